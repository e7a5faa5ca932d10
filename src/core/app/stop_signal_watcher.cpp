/*
 * Turns stop requests caught outside the event loop into stopRequested signals on it. The
 * platform's handler finds its target through a process-wide atomic: the watcher itself on
 * Windows, the write end of a pipe elsewhere. Both routes end in deliver(), which numbers the
 * requests.
 */
#include "app/stop_signal_watcher.h"

#include <QMetaObject>

#include <atomic>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace brannox {

#ifdef Q_OS_WIN

namespace {
std::atomic<StopSignalWatcher*> watching{nullptr};

BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    // Runs on a thread of its own: the request is handed to the event loop's thread.
    if (StopSignalWatcher* watcher = watching.load()) {
        QMetaObject::invokeMethod(
            watcher, [watcher] { watcher->deliver(1); }, Qt::QueuedConnection);
    }
    // TRUE keeps the default handler, which ends the process, from running on Ctrl+C or
    // Ctrl+Break.
    return TRUE;
}
} // namespace

struct StopSignalWatcher::Native {};

StopSignalWatcher::StopSignalWatcher(QObject* parent) : QObject(parent) {
    watching.store(this);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopSignalWatcher::~StopSignalWatcher() {
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    watching.store(nullptr);
}

#else

namespace {
// The write end, for the handler; -1 while nobody watches.
std::atomic<int> signalPipe{-1};

extern "C" void onStopSignal(int) {
    // write() may change errno while the interrupted code still needs its value, so it is put back
    // before returning.
    const int saved = errno;
    const int fd = signalPipe.load();
    if (fd >= 0) {
        const char byte = 1;
        // Async-signal-safe; a full pipe already holds enough unread requests.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}
} // namespace

struct StopSignalWatcher::Native {
    int pipe[2] = {-1, -1};
    QSocketNotifier* notifier = nullptr;
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
};

StopSignalWatcher::StopSignalWatcher(QObject* parent) : QObject(parent), m_native(new Native) {
    if (::pipe2(m_native->pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return; // without a pipe the default handling (an immediate end) stays
    }
    // Published before the handlers are installed, so the first signal already finds the pipe.
    signalPipe.store(m_native->pipe[1]);
    m_native->notifier = new QSocketNotifier(m_native->pipe[0], QSocketNotifier::Read, this);
    connect(m_native->notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        ssize_t read = 0;
        int requests = 0;
        // One byte is one request: three signals before the loop wakes give requests = 3. The pipe
        // is non-blocking, so read() returns -1 once it is empty and the loop ends.
        while ((read = ::read(m_native->pipe[0], bytes, sizeof bytes)) > 0) {
            requests += static_cast<int>(read);
        }
        deliver(requests);
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &m_native->previousInt);
    ::sigaction(SIGTERM, &action, &m_native->previousTerm);
}

StopSignalWatcher::~StopSignalWatcher() {
    // Still -1 when pipe2 failed: no handler was installed then, so there is nothing to restore.
    if (m_native->pipe[0] >= 0) {
        ::sigaction(SIGINT, &m_native->previousInt, nullptr);
        ::sigaction(SIGTERM, &m_native->previousTerm, nullptr);
        signalPipe.store(-1);
        delete m_native->notifier;
        ::close(m_native->pipe[0]);
        ::close(m_native->pipe[1]);
    }
    delete m_native;
}

#endif

void StopSignalWatcher::deliver(int requests) {
    for (int i = 0; i < requests; ++i) {
        // The count runs on across calls, so a second request is number 2 whether it comes in the
        // same batch or later.
        Q_EMIT stopRequested(++m_count);
    }
}

} // namespace brannox
