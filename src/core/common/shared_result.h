#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace brannox {

// The outcome of one running operation that any number of coroutines may co_await, before or
// after it finishes. Success and failure reach every awaiter alike; a copy of the handle refers
// to the same operation.
template <typename T> class SharedResult {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool finished = false;
        std::vector<std::coroutine_handle<>> waiters;

        void finish() {
            finished = true;
            // An awaiter may start something that awaits this state again; resume from a copy.
            auto resumable = std::move(waiters);
            waiters.clear();
            for (auto handle : resumable) {
                handle.resume();
            }
        }
    };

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
    bool refersToSameOperation(const SharedResult& other) const { return m_state == other.m_state; }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->finished; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() const {
                if (state->error) {
                    std::rethrow_exception(state->error);
                }
                if constexpr (!std::is_void_v<T>) {
                    return *state->value;
                }
            }
        };
        return Awaiter{m_state};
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

} // namespace brannox
