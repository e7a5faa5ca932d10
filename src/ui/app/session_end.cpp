/*
 * Delays the answer to the end of a Windows session until the exit path has finished or the bound
 * has passed. SessionEndFilter picks its window's two session messages and hands them to
 * SessionEndStop, which keeps the order: register the reason at the query, then run the exit path,
 * wait and release. SessionEndStop acts on the system only through its Ports.
 */
#include "ui/app/session_end.h"

#include "ui/theme/window_texts.h"

#ifdef Q_OS_WIN
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <memory>

#include <qt_windows.h>
#endif

namespace brannox::ui {

SessionEndStop::SessionEndStop(Ports ports, std::chrono::milliseconds bound)
    : m_ports(std::move(ports)), m_bound(bound) {}

bool SessionEndStop::onQueryEnd() {
    if (!m_blocked) {
        m_blocked = true;
        m_ports.blockWithReason();
    }
    return true;
}

void SessionEndStop::onEnd(bool ending) {
    if (ending) {
        // The process may be ended as soon as this answer is given: the stop runs first.
        m_ports.waitWithin(m_ports.runExitPath(), m_bound);
    }
    // Reached for a called-off end too, so a later query can register the reason again. An end
    // without a query before it has nothing to release.
    if (m_blocked) {
        m_blocked = false;
        m_ports.releaseBlock();
    }
}

#ifdef Q_OS_WIN

namespace {
HWND windowHandle(QWidget* window) {
    return reinterpret_cast<HWND>(window->winId());
}
} // namespace

SessionEndFilter::SessionEndFilter(QWidget* window, std::function<SharedResult<void>()> runExitPath)
    : m_window(window),
      m_stop(SessionEndStop::Ports{
          [window] {
              ShutdownBlockReasonCreate(windowHandle(window),
                                        texts::sessionEndReason().toStdWString().c_str());
          },
          [window] { ShutdownBlockReasonDestroy(windowHandle(window)); }, std::move(runExitPath),
          [](SharedResult<void> work, std::chrono::milliseconds bound) {
              // The one wait that must keep the message loop turning inside a message: Windows
              // ends the process once this message is answered.
              if (work.isFinished()) {
                  // quit() has no effect on a loop that is not running yet, so finished work must
                  // not enter it.
                  return;
              }
              auto loop = std::make_shared<QEventLoop>();
              QTimer::singleShot(bound, loop.get(), &QEventLoop::quit);
              // When the bound passes first, this callback outlives the loop; the weak pointer
              // then fails to lock and nothing is touched. The timeout ends only the wait, not the
              // work.
              work.onFinished([weak = std::weak_ptr<QEventLoop>(loop)](const SharedResult<void>&) {
                  if (const auto running = weak.lock()) {
                      running->quit();
                  }
              });
              loop->exec();
          }}) {}

bool SessionEndFilter::nativeEventFilter(const QByteArray& eventType, void* message,
                                         qintptr* result) {
    if (eventType != "windows_generic_MSG") {
        return false;
    }
    const MSG* msg = static_cast<const MSG*>(message);
    // Each top-level window gets these messages; answering for one window keeps the others from
    // running the stop again.
    if (msg->hwnd != windowHandle(m_window)) {
        return false;
    }
    if (msg->message == WM_QUERYENDSESSION) {
        *result = m_stop.onQueryEnd() ? TRUE : FALSE;
        return true;
    }
    if (msg->message == WM_ENDSESSION) {
        // A zero wParam means the end was called off.
        m_stop.onEnd(msg->wParam != FALSE);
        *result = 0;
        return true;
    }
    return false;
}

#endif

} // namespace brannox::ui
