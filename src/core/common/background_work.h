#pragma once

#include "common/detached.h"
#include "common/shared_result.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace brannox {

// Counts the work an object starts without waiting for it, so that the object is destroyed only
// once none of that work can resume on it any more. The count lives in a shared state: a counted
// task that ends after its owner has gone still has somewhere to report to.
class BackgroundWork {
    struct State {
        int count = 0;
        std::optional<Completer<void>> idle;

        void enter() { ++count; }
        void leave() {
            if (--count == 0 && idle) {
                // Moved out first: a waiter may start new work and wait for idle again.
                auto done = std::move(*idle);
                idle.reset();
                done.complete();
            }
        }
    };

public:
    // Starts a task without waiting for it; it is counted until it has ended, either way.
    template <typename T> void start(QCoro::Task<T>&& task) {
        startDetached(counted(std::move(task)));
    }

    // The same task, counted from now until it has ended; for work whose outcome is shared.
    template <typename T> QCoro::Task<T> counted(QCoro::Task<T>&& task) {
        m_state->enter();
        return _run(std::move(task), m_state);
    }

    int count() const { return m_state->count; }

    // Finished once nothing counted runs any more (at once when nothing does).
    SharedResult<void> idle() const {
        if (m_state->count == 0) {
            Completer<void> done;
            done.complete();
            return done.result();
        }
        if (!m_state->idle) {
            m_state->idle.emplace();
        }
        return m_state->idle->result();
    }

private:
    template <typename T>
    static QCoro::Task<T> _run(QCoro::Task<T> task, std::shared_ptr<State> state) {
        std::exception_ptr failure;
        std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
            } else {
                value.emplace(co_await task);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        state->leave();
        if (failure) {
            std::rethrow_exception(failure);
        }
        if constexpr (!std::is_void_v<T>) {
            co_return std::move(*value);
        }
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace brannox
