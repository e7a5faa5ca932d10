#include "platform/child_stop.h"

namespace brannox {

QCoro::Task<void> stopChild(std::shared_ptr<ChildStopPort> port) {
    if (port->hasExited()) {
        co_return;
    }
    // A child that stops by itself closes what it opened (sing-box takes its TUN adapter and
    // routes down); a forced end leaves them behind.
    // The awaited answer goes to a named local: GCC 12 miscompiled `if (co_await ...)` here (the
    // awaiting frame was resumed after it had gone).
    bool exited = false;
    if (port->requestStop()) {
        exited = co_await port->waitForExit(childStopGrace);
    }
    if (exited) {
        co_return;
    }
    co_await port->killTree();
    if (!port->hasExited()) {
        port->kill();
        co_await port->waitForExit(childKillWait);
    }
}

} // namespace brannox
