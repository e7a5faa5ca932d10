#pragma once

#include <QtGlobal>

namespace brannox {

#ifdef Q_OS_WIN
// Sends Ctrl+Break to the process group of a console child that was started with
// CREATE_NEW_PROCESS_GROUP (the group's id is the child's process id). Console programs such as
// sing-box see it as an interrupt and shut down in order. False when it could not be sent.
bool sendCtrlBreakToProcessGroup(qint64 processGroupId);
#endif

} // namespace brannox
