#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace brannox {

// How long a child that was asked to stop gets before it is forced.
inline constexpr std::chrono::milliseconds childStopGrace{900};
// How long a forced end may take to be reported.
inline constexpr std::chrono::milliseconds childKillWait{2000};

// What ending one child needs from the platform. The real port drives a ChildProcess; tests give
// a fake, so the order "ask first, then force" is held without real processes.
class ChildStopPort {
public:
    virtual ~ChildStopPort() = default;

    virtual bool hasExited() const = 0;
    // The polite request the child listens for (Ctrl+Break to its process group on Windows,
    // SIGTERM elsewhere). False when it could not be delivered at all.
    virtual bool requestStop() = 0;
    // True once the child has exited, false when `limit` passed first.
    virtual QCoro::Task<bool> waitForExit(std::chrono::milliseconds limit) = 0;
    // Ends the child and its descendants by force ("taskkill /T /F"); never fails.
    virtual QCoro::Task<void> killTree() = 0;
    // Ends the child itself by force: the last resort.
    virtual void kill() = 0;
};

// Asks the child to stop and gives it childStopGrace to exit; a child that keeps running, or
// that could not be asked, is ended by force, its process tree first. Nothing happens to a
// child that is already gone. Never fails.
QCoro::Task<void> stopChild(std::shared_ptr<ChildStopPort> port);

} // namespace brannox
