/*
 * Runs the exit steps strictly in order; a wait that hits its bound yields an empty optional,
 * which becomes the false result after the handle is released.
 */
#include "app/home_exit.h"

#include "common/timed_wait.h"

namespace brannox {

QCoro::Task<bool> exitHome(HomeStateHandle home, std::chrono::milliseconds bound,
                           bool leaveTunnel) {
    co_await home->onExitRequested(leaveTunnel);
    const SharedResult<void> workEnded = home->whenIdle();
    const auto ended = co_await awaitWithin(workEnded, bound);
    const bool idle = ended.has_value();
    home.reset();
    co_return idle;
}

} // namespace brannox
