#pragma once

#include <QString>

#include <memory>

namespace brannox {

// The one owner of the tunnel on this machine. Whichever client runs the engine (the window, or
// the headless client's connect) holds this lock on a file in the protected runtime folder; the
// operating system releases it when the holder ends, however it ends. The runtime folder is
// machine-wide while the single-instance rule is per user, so without it a second client (another
// Windows user's window, or a command-line run beside the window) could adopt or end a tunnel
// that is not its own.
class EngineOwnerLock {
public:
    enum class Outcome { acquired, heldElsewhere, failed };

    // Tries once, without waiting. The lock stays held while the returned object lives.
    static std::unique_ptr<EngineOwnerLock> tryAcquire(const QString& path, Outcome* outcome);
    ~EngineOwnerLock();

    EngineOwnerLock(const EngineOwnerLock&) = delete;
    EngineOwnerLock& operator=(const EngineOwnerLock&) = delete;

private:
    EngineOwnerLock() = default;
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace brannox
