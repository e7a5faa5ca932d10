// Windows only: Ctrl+Break is the one stop request a console child without a window listens to
// (a terminate request of the process API posts WM_CLOSE, which it never sees).
#include "platform/console_break.h"

#ifdef Q_OS_WIN

#include <windows.h>

namespace brannox {

namespace {

// Keeps the client alive through the event meant for the child. The console host delivers an
// event by starting a thread in every attached process, possibly after we have detached again,
// so the handler stays installed: without it the default handler would end the client.
BOOL WINAPI ignoreConsoleBreak(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

void ignoreConsoleBreakInThisProcess() {
    static const bool installed = SetConsoleCtrlHandler(ignoreConsoleBreak, TRUE) != FALSE;
    Q_UNUSED(installed);
}

// Attaching to another console may replace the standard handles; they are put back afterwards
// so the client's own output keeps its destination.
class StandardHandles {
public:
    StandardHandles()
        : m_input(GetStdHandle(STD_INPUT_HANDLE)), m_output(GetStdHandle(STD_OUTPUT_HANDLE)),
          m_error(GetStdHandle(STD_ERROR_HANDLE)) {}
    ~StandardHandles() {
        SetStdHandle(STD_INPUT_HANDLE, m_input);
        SetStdHandle(STD_OUTPUT_HANDLE, m_output);
        SetStdHandle(STD_ERROR_HANDLE, m_error);
    }
    StandardHandles(const StandardHandles&) = delete;
    StandardHandles& operator=(const StandardHandles&) = delete;

private:
    HANDLE m_input;
    HANDLE m_output;
    HANDLE m_error;
};

} // namespace

bool sendCtrlBreakToProcessGroup(qint64 processGroupId) {
    if (processGroupId <= 0 || processGroupId > static_cast<qint64>(MAXDWORD)) {
        return false;
    }
    // A client with a console of its own (a debug run from a terminal) does not give it up for
    // this; the caller then ends the child by force.
    if (GetConsoleWindow() != nullptr) {
        return false;
    }
    // The group's id is its first process's id: the console to attach to is that child's.
    const DWORD childPid = static_cast<DWORD>(processGroupId);
    ignoreConsoleBreakInThisProcess();
    const StandardHandles savedHandles;
    if (!AttachConsole(childPid)) {
        return false;
    }
    const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, childPid) != FALSE;
    FreeConsole();
    return sent;
}

} // namespace brannox

#endif // Q_OS_WIN
