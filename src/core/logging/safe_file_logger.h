#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QProcessEnvironment;

namespace brannox {

// Appends time-stamped, redacted lines to "tamsel.log" in the log folder and rotates it by size,
// keeping "tamsel.1.log" (newest) to "tamsel.5.log" (oldest).
//
// The elevated client writes in a folder that every program of the user can change, so it never
// goes through a link there: a log folder (or the folder holding it) or a log file that is a
// symbolic link or a junction is not written, renamed or deleted, and one console line says so.
//
// write() only queues the line; one background writer does the file work, so the caller never
// waits on the disk. Lines reach the file in the order of the write() calls. A failed write (an
// unwritable folder, say) loses that line without stopping later ones, and the next line that
// reaches the file is preceded by one saying how many were lost.
//
// On Windows a rename meets a file that another program holds open (an indexer, a virus
// scanner, an editor): a rotation whose rename fails is tried again briefly, and if it still
// fails the current file goes on growing (with a line saying so) and the rotation is tried
// again once it has grown by another limit's worth.
class SafeFileLogger {
public:
    static constexpr std::int64_t defaultMaxBytes = 524288;
    static constexpr int defaultMaxFiles = 5;

    // Where the one line about a refused link goes: the debug console (standard output, after
    // "[TamselWindows] ") unless another is given.
    using Console = std::function<void(const QString& line)>;
    // How a rotation renames a file (QFile::rename unless another is given): tests stand in for
    // a file that another program holds open.
    using Renamer = std::function<bool(const QString& from, const QString& to)>;

    explicit SafeFileLogger(QString directoryPath, std::int64_t maxBytes = defaultMaxBytes,
                            int maxFiles = defaultMaxFiles, Console console = {},
                            Renamer renamer = {});
    // Writes what is still queued, then stops the writer.
    ~SafeFileLogger();

    SafeFileLogger(const SafeFileLogger&) = delete;
    SafeFileLogger& operator=(const SafeFileLogger&) = delete;

    // The log folder from the environment: LOCALAPPDATA, else USERPROFILE (else the working
    // directory) joined with AppData\Local; then TamselVPN\logs.
    static QString defaultDirectoryPath(const QProcessEnvironment& environment,
                                        const QString& workingDirectory);
    static QString defaultDirectoryPath();

    const QString& directoryPath() const { return m_directoryPath; }
    QString currentFilePath() const;
    QString rotatedFilePath(int number) const;

    void write(const QString& message);

    // Blocks until every line queued before the call is written (or lost). For tests, benchmarks
    // and orderly shutdown; never called on the event loop's hot path.
    void flush();

private:
    struct Entry {
        std::chrono::system_clock::time_point at;
        QString message;
    };

    void run();
    void writeBatch(std::deque<Entry>& batch);
    // True when the current file was moved away.
    bool rotate();
    bool folderUsable();
    bool isLink(const QString& path);

    const QString m_directoryPath;
    const std::int64_t m_maxBytes;
    const int m_maxFiles;
    const Console m_console;
    const Renamer m_rename;
    // Writer thread only:
    bool m_linkReported = false;
    std::int64_t m_rotateAt;       // the current file's size that starts the next rotation
    std::uint64_t m_lostLines = 0; // lost since the last line that reached the file

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Entry> m_queue;
    std::uint64_t m_queued = 0;  // lines handed to write()
    std::uint64_t m_written = 0; // lines the writer has finished with
    bool m_writerWaiting = false;
    bool m_stopping = false;
    std::thread m_writer;
};

// "2026-12-15T10:27:16.123Z", or with six fraction digits when the microseconds are not zero.
QString utcTimestamp(std::chrono::system_clock::time_point at);

} // namespace brannox
