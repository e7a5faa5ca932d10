#include "platform/console_break.h"

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/types.h>
#endif

namespace brannox {

BreakRoute consoleBreakRoute(bool senderHasConsole, bool childSharesSendersConsole) {
    if (!senderHasConsole) {
        return BreakRoute::attachToChildConsole;
    }
    // A process can be attached to one console only: giving up its own (a terminal the user
    // reads) to reach another is not worth a polite stop.
    return childSharesSendersConsole ? BreakRoute::sameConsole : BreakRoute::none;
}

bool childrenGetOwnConsole(bool callerHasConsole) {
    return !callerHasConsole;
}

#ifndef Q_OS_WIN
bool askProcessToStop(qint64 processId) {
    return processId > 0 && ::kill(static_cast<pid_t>(processId), SIGTERM) == 0;
}
#endif

} // namespace brannox
