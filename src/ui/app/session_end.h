#pragma once

#include "common/shared_result.h"

#include <QAbstractNativeEventFilter>

#include <chrono>
#include <functional>

class QWidget;

namespace brannox::ui {

// What the program does when the system ends the session (log-off, shutdown, an installer that
// closes running programs): the silent stop of sing-box and the clean-up of its routes must be
// done before the process may go, or the PID file and the routes stay behind. The system is told
// why it waits (its shutdown screen shows the reason) and gets its answer once the stop is done
// or the bound has passed. Nothing happens when the end is called off.
class SessionEndStop {
public:
    struct Ports {
        std::function<void()> blockWithReason; // the system shows the reason while it waits
        std::function<void()> releaseBlock;
        std::function<SharedResult<void>()> runExitPath; // starts it, or gives the running one
        // Keeps the program answering the system until `work` has ended or `bound` has passed.
        std::function<void(SharedResult<void> work, std::chrono::milliseconds bound)> waitWithin;
    };

    explicit SessionEndStop(Ports ports,
                            std::chrono::milliseconds bound = std::chrono::seconds(15));

    // The system asks whether the session may end: yes — with the reason ready, should the
    // stop take long.
    bool onQueryEnd();
    // The session ends now (`ending`), or the end was called off.
    void onEnd(bool ending);

private:
    Ports m_ports;
    std::chrono::milliseconds m_bound;
    bool m_blocked = false;
};

#ifdef Q_OS_WIN
// Feeds the window's session-end messages to a SessionEndStop (Windows only).
class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    SessionEndFilter(QWidget* window, std::function<SharedResult<void>()> runExitPath);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget* m_window;
    SessionEndStop m_stop;
};
#endif

} // namespace brannox::ui
