#pragma once

#include <QtGlobal>

namespace brannox {

// Asks the system, now, whether a child process of this program has ended. The child's own
// exit notice travels through the event loop and may still be waiting there behind other work;
// a decision that must not outlive the child (a tunnel confirmed as up) asks directly. The child
// stays waitable: the process machinery that reaps it is not disturbed.
bool childHasEnded(qint64 pid);

} // namespace brannox
