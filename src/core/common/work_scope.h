#pragma once

#include "common/detached.h"
#include "common/shared_result.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace brannox {

namespace detail {

// What a scope's work and the references it handed out share: it outlives the scope, so work
// that ends after its owner has gone still has somewhere to report to and something to ask.
struct WorkScopeState {
    int count = 0;
    bool open = true;
    std::optional<Completer<void>> idle;

    void leave() {
        if (--count == 0 && idle) {
            // Moved out first: a waiter may start new work and wait for idle again.
            auto done = std::move(*idle);
            idle.reset();
            done.complete();
        }
    }
};

} // namespace detail

// A pointer to an object that owns a WorkScope, usable only while that scope is open. Work that
// waits keeps one instead of its owner's `this`: after the wait it finds the owner still there,
// or nothing (the scope was closed, or its owner destroyed).
template <typename T> class ScopeRef {
public:
    ScopeRef() = default;
    ScopeRef(T* object, std::shared_ptr<const detail::WorkScopeState> state)
        : m_object(object), m_state(std::move(state)) {}

    T* get() const { return m_state && m_state->open ? m_object : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* m_object = nullptr;
    std::shared_ptr<const detail::WorkScopeState> m_state;
};

// The one way an object owns work it does not wait for: the scope starts it, counts it until it
// has ended, and cancels it by closing: every ScopeRef it handed out is empty from then on, so no
// such work touches its owner again. Work runs on to its end either way; a closed scope still
// counts it.
//
// Its end differs by layer. In the core an owner is destroyed only once its scope is idle (the
// work also uses the services it owns), so its end waits; in the window a scope closes with its
// owner (the destructor), and the work it started lets go of it at its next step.
class WorkScope {
public:
    WorkScope() = default;
    ~WorkScope() { close(); }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;

    // Starts a task without waiting for it; it is counted until it has ended, either way.
    template <typename T> void start(QCoro::Task<T>&& task) {
        startDetached(counted(std::move(task)));
    }

    // The same task, counted from now until it has ended; for work whose outcome is shared.
    template <typename T> QCoro::Task<T> counted(QCoro::Task<T>&& task) {
        ++m_state->count;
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

    bool isOpen() const { return m_state->open; }
    // Cancels: the references handed out are empty from now on. It cannot be opened again.
    void close() { m_state->open = false; }

    // `owner` (the object this scope belongs to) for work that waits.
    template <typename T> ScopeRef<T> ref(T* owner) const { return ScopeRef<T>(owner, m_state); }

private:
    template <typename T>
    static QCoro::Task<T> _run(QCoro::Task<T> task, std::shared_ptr<detail::WorkScopeState> state) {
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

    std::shared_ptr<detail::WorkScopeState> m_state = std::make_shared<detail::WorkScopeState>();
};

} // namespace brannox
