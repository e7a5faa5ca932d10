#include "engine/child_liveness.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <sys/types.h>
#include <sys/wait.h>
#endif

namespace brannox {

bool childHasEnded(qint64 pid) {
    if (pid <= 0) {
        return true;
    }
#ifdef Q_OS_WIN
    // The child's handle is still held by its owner, so its id cannot have been reused.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) {
        return true;
    }
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
#else
    siginfo_t info{};
    // WNOWAIT: looked at, not reaped. __WALL: a child started without the usual exit signal
    // (as a process library may start it) is seen too.
    int options = WEXITED | WNOHANG | WNOWAIT;
#ifdef __linux__
    options |= __WALL;
#endif
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, options) != 0) {
        return errno == ECHILD; // already reaped: long gone
    }
    return info.si_pid == static_cast<pid_t>(pid);
#endif
}

} // namespace brannox
