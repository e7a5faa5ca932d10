#pragma once

#include <QtGlobal>

namespace brannox {

// How a console child is sent Ctrl+Break, the stop request console programs such as sing-box
// listen to. An event reaches only processes of the sender's own console.
enum class BreakRoute {
    attachToChildConsole, // the sender has no console: attach to the child's, send, detach
    sameConsole,          // the child shares the sender's console: send at once
    none,                 // the child is in another console and the sender keeps its own
};
BreakRoute consoleBreakRoute(bool senderHasConsole, bool childSharesSendersConsole);

// A child started now gets a hidden console of its own only when the caller has none to share.
bool childrenGetOwnConsole(bool callerHasConsole);

// Asks a process (a sing-box this run did not start, found by its id) to stop the way it
// listens on this platform: Ctrl+Break to the process group it leads on Windows, SIGTERM
// elsewhere. False when the request could not be delivered.
bool askProcessToStop(qint64 processId);

#ifdef Q_OS_WIN
// This process has a console (shown or hidden).
bool callerHasConsole();

// Sends Ctrl+Break to the process group of a console child that was started with
// CREATE_NEW_PROCESS_GROUP (the group's id is the child's process id), by the route
// consoleBreakRoute gives. False when it could not be sent.
bool sendCtrlBreakToProcessGroup(qint64 processGroupId);
#endif

} // namespace brannox
