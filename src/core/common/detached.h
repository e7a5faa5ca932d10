#pragma once

#include <QCoro/QCoroTask>
#include <QDebug>

#include <exception>

namespace brannox {

namespace detail {
template <typename T> QCoro::Task<void> runDetached(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        // Detached work is expected to handle its own failures; this only keeps a stray one
        // visible instead of losing it silently.
        qWarning("detached task failed: %s", e.what());
    } catch (...) {
        qWarning("detached task failed");
    }
}
} // namespace detail

// Marks a task that is started and deliberately not awaited ("start without waiting"). The task
// already runs; this keeps it running to the end after the caller lets go of it.
template <typename T> void startDetached(QCoro::Task<T>&& task) {
    detail::runDetached(std::move(task));
}

} // namespace brannox
