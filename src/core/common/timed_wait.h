#pragma once

#include "common/shared_result.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace brannox {

// Waits for an outcome for at most `limit`: the value, nothing on time-out, or the failure
// rethrown. The timer is stopped as soon as the outcome arrives.
template <typename T>
QCoro::Task<std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>>>
awaitWithin(SharedResult<T> outcome, std::chrono::milliseconds limit) {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    if (!outcome.isFinished()) {
        Completer<bool> done; // true: the outcome came first
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        // A coarse timer may fire up to 5 % early; a limit is a limit.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [done]() mutable { done.complete(false); });
        outcome.onFinished([done, timer](const SharedResult<T>&) mutable {
            timer->stop();
            done.complete(true);
        });
        timer->start(limit);
        const SharedResult<bool> firstEvent = done.result();
        const bool outcomeCameFirst = co_await firstEvent;
        if (!outcomeCameFirst) {
            co_return std::nullopt;
        }
    }
    // Always the exact result type: QCoro stores a co_returned std::monostate as "no result yet"
    // (the first alternative of its own variant), and the awaiting coroutine then fails.
    if constexpr (std::is_void_v<T>) {
        outcome.get();
        co_return std::optional<Value>(Value{});
    } else {
        co_return std::optional<Value>(outcome.get());
    }
}

// A pause on the event loop.
QCoro::Task<void> delayFor(std::chrono::milliseconds duration);

} // namespace brannox
