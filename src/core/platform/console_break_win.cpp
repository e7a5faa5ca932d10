// Windows only: Ctrl+Break is the one stop request a console child without a window listens to
// (a terminate request of the process API posts WM_CLOSE, which it never sees).
#include "platform/console_break.h"

#ifdef Q_OS_WIN

#include <windows.h>

#include <vector>

namespace brannox {

namespace {

// Keeps the client alive through the event meant for the child. The console host delivers an
// event by starting a thread in every attached process, possibly after we have detached again,
// so the handler stays installed: without it the default handler would end the client. Only a
// process without a console of its own installs it, so a user's Ctrl+C in a terminal still
// reaches brannoxctl.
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

bool sharesThisConsole(DWORD processId) {
    std::vector<DWORD> ids(64);
    for (;;) {
        const DWORD count = GetConsoleProcessList(ids.data(), static_cast<DWORD>(ids.size()));
        if (count == 0) {
            return false;
        }
        if (count <= ids.size()) {
            ids.resize(count);
            break;
        }
        ids.resize(count);
    }
    for (const DWORD id : ids) {
        if (id == processId) {
            return true;
        }
    }
    return false;
}

bool attachAndSend(DWORD childPid) {
    ignoreConsoleBreakInThisProcess();
    const StandardHandles savedHandles;
    if (!AttachConsole(childPid)) {
        return false;
    }
    const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, childPid) != FALSE;
    FreeConsole();
    return sent;
}

} // namespace

bool callerHasConsole() {
    DWORD id = 0;
    return GetConsoleProcessList(&id, 1) != 0;
}

bool sendCtrlBreakToProcessGroup(qint64 processGroupId) {
    if (processGroupId <= 0 || processGroupId > static_cast<qint64>(MAXDWORD)) {
        return false;
    }
    // The group's id is its first process's id: the console to reach is that child's.
    const DWORD childPid = static_cast<DWORD>(processGroupId);
    const bool hasConsole = callerHasConsole();
    switch (consoleBreakRoute(hasConsole, hasConsole && sharesThisConsole(childPid))) {
    case BreakRoute::sameConsole:
        return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, childPid) != FALSE;
    case BreakRoute::attachToChildConsole:
        return attachAndSend(childPid);
    case BreakRoute::none:
        break;
    }
    return false;
}

bool askProcessToStop(qint64 processId) {
    // Every sing-box the client starts leads its own process group (ChildProcess::start).
    return sendCtrlBreakToProcessGroup(processId);
}

} // namespace brannox

#endif // Q_OS_WIN
