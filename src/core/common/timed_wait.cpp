/*
 * Suspends the awaiting coroutine on a QCoro timer for the duration.
 */
#include "common/timed_wait.h"

#include <QCoro/QCoroTimer>

namespace brannox {

QCoro::Task<void> delayFor(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

} // namespace brannox
