#pragma once

#include <QObject>

namespace brannox {

// The system's requests to stop this program (SIGINT and SIGTERM; on Windows Ctrl+C, Ctrl+Break
// and closing the console), delivered on the event loop as they come, without polling: the
// handler only writes to a pipe that a socket notifier watches, so an idle program sleeps.
// One watcher at a time per process; the default handling comes back when it is destroyed.
class StopSignalWatcher : public QObject {
    Q_OBJECT

public:
    explicit StopSignalWatcher(QObject* parent = nullptr);
    ~StopSignalWatcher() override;

    StopSignalWatcher(const StopSignalWatcher&) = delete;
    StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

    int count() const { return m_count; }
    // Hands requests that the platform's handler caught to whoever watches (on the event loop).
    void deliver(int requests);

Q_SIGNALS:
    // Once per request; `count` is 1 for the first (take the exit path), 2 and more for the
    // ones that follow (the user insists: the exit may be forced).
    void stopRequested(int count);

private:
    int m_count = 0;
    struct Native;
    Native* m_native = nullptr;
};

} // namespace brannox
