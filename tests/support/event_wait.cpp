/*
 * Polls the condition about every 10 ms and lets a nested event loop run in between, so that
 * pending work can make it true.
 */
#include "event_wait.h"

#include "common/timed_wait.h"

#include <QCoro/QCoroTask>

namespace brannox::testing {

using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so even a zero limit checks it once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QCoro::waitFor(delayFor(10ms));
    }
    return true;
}

} // namespace brannox::testing
