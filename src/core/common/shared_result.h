#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace brannox {

template <typename T> class Completer;

// The outcome of one operation that any number of coroutines may co_await, before or after it
// finishes. Success and failure reach every awaiter alike; a copy of the handle refers to the
// same operation. The outcome comes either from a task (share) or from a Completer.
template <typename T> class SharedResult {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool finished = false;
        // Plain callbacks rather than coroutine handles only: a callback dies with the state, so
        // an outcome that never comes leaks nothing.
        std::vector<std::function<void()>> continuations;

        void finish() {
            finished = true;
            // A continuation may register another one on this state; run from a moved-out list.
            auto pending = std::move(continuations);
            continuations.clear();
            for (auto& continuation : pending) {
                continuation();
            }
        }
    };

    friend class Completer<T>;

public:
    SharedResult() = default;

    // Starts sharing the outcome of a running task.
    static SharedResult share(QCoro::Task<T> task) {
        SharedResult result;
        result.m_state = std::make_shared<State>();
        drive(std::move(task), result.m_state);
        return result;
    }

    bool isValid() const { return m_state != nullptr; }
    bool isFinished() const { return m_state && m_state->finished; }
    bool hasFailed() const { return isFinished() && m_state->error != nullptr; }
    bool refersToSameOperation(const SharedResult& other) const { return m_state == other.m_state; }

    // Calls the callback with the outcome's handle once it is known (at once when it already
    // is). The callback gets the handle as its argument so that it never needs to hold one
    // itself: a stored callback that held its own outcome would keep an outcome that never comes
    // alive forever.
    void onFinished(std::function<void(const SharedResult&)> callback) const {
        if (m_state->finished) {
            callback(*this);
            return;
        }
        std::weak_ptr<State> weakState = m_state;
        m_state->continuations.push_back([weakState, callback = std::move(callback)] {
            if (auto state = weakState.lock()) {
                SharedResult self;
                self.m_state = std::move(state);
                callback(self);
            }
        });
    }

    // The outcome of a finished operation: the value, or the failure rethrown.
    T get() const {
        if (m_state->error) {
            std::rethrow_exception(m_state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            return *m_state->value;
        }
    }

    std::exception_ptr error() const { return m_state ? m_state->error : nullptr; }

    auto operator co_await() const {
        struct Awaiter {
            SharedResult result;
            bool await_ready() const noexcept { return result.isFinished(); }
            void await_suspend(std::coroutine_handle<> handle) {
                result.m_state->continuations.push_back([handle] { handle.resume(); });
            }
            T await_resume() const { return result.get(); }
        };
        return Awaiter{*this};
    }

private:
    // Runs to completion on its own; the frame ends when the task has finished.
    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<State> state) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                state->value.emplace();
            } else {
                state->value.emplace(co_await task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finish();
    }

    std::shared_ptr<State> m_state;
};

// The producing side of a SharedResult: completes it once with a value or a failure; later
// attempts are ignored, so racing sources can all try and the first one decides.
template <typename T> class Completer {
public:
    Completer() : m_result(makeResult()) {}

    SharedResult<T> result() const { return m_result; }
    bool isCompleted() const { return m_result.isFinished(); }

    template <typename... Args> bool complete(Args&&... args) {
        if (isCompleted()) {
            return false;
        }
        if constexpr (std::is_void_v<T>) {
            static_assert(sizeof...(Args) == 0);
            m_result.m_state->value.emplace();
        } else {
            m_result.m_state->value.emplace(std::forward<Args>(args)...);
        }
        m_result.m_state->finish();
        return true;
    }

    bool fail(std::exception_ptr error) {
        if (isCompleted()) {
            return false;
        }
        m_result.m_state->error = std::move(error);
        m_result.m_state->finish();
        return true;
    }

private:
    static SharedResult<T> makeResult() {
        SharedResult<T> result;
        result.m_state = std::make_shared<typename SharedResult<T>::State>();
        return result;
    }

    SharedResult<T> m_result;
};

} // namespace brannox
