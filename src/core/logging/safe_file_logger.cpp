#include "logging/safe_file_logger.h"

#include "logging/safe_log_sanitizer.h"
#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cstdio>

namespace brannox {

QString utcTimestamp(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    const auto micros = floor<microseconds>(at);
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    const hh_mm_ss time{micros - day};
    const auto fraction = time.subseconds().count(); // microseconds
    QString text =
        QString::asprintf("%04d-%02u-%02uT%02d:%02d:%02d.", int(date.year()),
                          unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                          int(time.minutes().count()), int(time.seconds().count()));
    if (fraction % 1000 == 0) {
        text += QString::asprintf("%03d", int(fraction / 1000));
    } else {
        text += QString::asprintf("%06d", int(fraction));
    }
    text += QLatin1Char('Z');
    return text;
}

namespace {

void printToConsole(const QString& line) {
    std::fputs((QStringLiteral("[TamselWindows] ") + line + QLatin1Char('\n')).toUtf8().constData(),
               stdout);
    std::fflush(stdout);
}

} // namespace

SafeFileLogger::SafeFileLogger(QString directoryPath, std::int64_t maxBytes, int maxFiles,
                               Console console, Renamer renamer)
    : m_directoryPath(std::move(directoryPath)), m_maxBytes(maxBytes), m_maxFiles(maxFiles),
      m_console(console ? std::move(console) : Console(printToConsole)),
      m_rename(renamer ? std::move(renamer) : Renamer([](const QString& from, const QString& to) {
          return QFile::rename(from, to);
      })),
      m_rotateAt(maxBytes), m_writer([this] { run(); }) {}

SafeFileLogger::~SafeFileLogger() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_writer.join();
}

QString SafeFileLogger::defaultDirectoryPath(const QProcessEnvironment& environment,
                                             const QString& workingDirectory) {
    const QString base =
        userFolderFromEnvironment(environment, QStringLiteral("LOCALAPPDATA"),
                                  QStringLiteral("AppData/Local"), workingDirectory);
    return nativeJoin(base, QStringLiteral("TamselVPN/logs"));
}

QString SafeFileLogger::defaultDirectoryPath() {
    return defaultDirectoryPath(QProcessEnvironment::systemEnvironment(), QDir::currentPath());
}

QString SafeFileLogger::currentFilePath() const {
    return nativeJoin(m_directoryPath, QStringLiteral("tamsel.log"));
}

QString SafeFileLogger::rotatedFilePath(int number) const {
    return nativeJoin(m_directoryPath, QStringLiteral("tamsel.%1.log").arg(number));
}

void SafeFileLogger::write(const QString& message) {
    Entry entry{std::chrono::system_clock::now(), message};
    bool wakeWriter = false;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(entry));
        ++m_queued;
        // Only a sleeping writer needs the (comparatively costly) wake-up; a busy one picks the
        // line up with its next batch.
        wakeWriter = m_writerWaiting;
        m_writerWaiting = false;
    }
    if (wakeWriter) {
        m_wake.notify_one();
    }
}

void SafeFileLogger::flush() {
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_queued;
    if (m_writerWaiting && m_written < target) {
        m_writerWaiting = false;
        m_wake.notify_one();
    }
    m_drained.wait(lock, [&] { return m_written >= target; });
}

void SafeFileLogger::run() {
    std::deque<Entry> batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            if (m_stopping) {
                return;
            }
            m_writerWaiting = true;
            m_wake.wait(lock, [&] { return !m_queue.empty() || m_stopping; });
            m_writerWaiting = false;
            continue;
        }
        batch.swap(m_queue);
        lock.unlock();
        const auto count = batch.size();
        writeBatch(batch);
        batch.clear();
        lock.lock();
        m_written += count;
        m_drained.notify_all();
    }
}

bool SafeFileLogger::isLink(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymbolicLink() && !info.isJunction()) {
        return false;
    }
    if (!m_linkReported) {
        m_linkReported = true;
        m_console(
            QStringLiteral("log file skipped: %1 is a link").arg(QDir::toNativeSeparators(path)));
    }
    return true;
}

bool SafeFileLogger::folderUsable() {
    // The folder that holds the log folder is looked at before anything is created in it.
    const QString parent = QFileInfo(m_directoryPath).absolutePath();
    if (isLink(parent)) {
        return false;
    }
    // Created every time: someone may have removed the folder meanwhile.
    return !isLink(m_directoryPath) && QDir().mkpath(m_directoryPath) && !isLink(m_directoryPath);
}

void SafeFileLogger::writeBatch(std::deque<Entry>& batch) {
    if (!folderUsable()) {
        m_lostLines += batch.size();
        return;
    }
    const QString path = currentFilePath();
    QFile file(path);
    std::int64_t size = QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
    const auto stamped = [](std::chrono::system_clock::time_point at, const QString& message) {
        // Redacted again here so that a caller that skipped the controller's entry point is
        // still covered.
        return (utcTimestamp(at) + QLatin1Char(' ') + SafeLogSanitizer::redact(message) +
                QLatin1String("\r\n"))
            .toUtf8();
    };
    for (const Entry& entry : batch) {
        QByteArray lines;
        if (size >= m_rotateAt) {
            file.close();
            if (rotate()) {
                m_rotateAt = m_maxBytes;
            } else {
                // Nothing is lost: the file grows on and the rotation waits for another limit.
                m_rotateAt = size + m_maxBytes;
                lines += stamped(entry.at, QStringLiteral("log rotation postponed: %1 could not "
                                                          "be renamed, writing on")
                                               .arg(QDir::toNativeSeparators(path)));
            }
            size = QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
        }
        if (!file.isOpen() &&
            (isLink(path) || !file.open(QIODevice::WriteOnly | QIODevice::Append))) {
            ++m_lostLines; // the next line that gets through says so
            continue;
        }
        if (m_lostLines > 0) {
            lines.prepend(stamped(entry.at, QStringLiteral("log lines lost: %1 (the log file "
                                                           "could not be written)")
                                                .arg(m_lostLines)));
        }
        lines += stamped(entry.at, entry.message);
        if (file.write(lines) == lines.size()) {
            size += lines.size();
            m_lostLines = 0;
        } else {
            ++m_lostLines;
            file.close();
            size = QFileInfo(path).size();
        }
    }
}

bool SafeFileLogger::rotate() {
    // A link among the files is left where it is and never renamed onto.
    const auto remove = [this](const QString& path) {
        if (!isLink(path)) {
            QFile::remove(path);
        }
    };
    const auto rename = [this](const QString& from, const QString& to) {
        return !isLink(from) && !isLink(to) && m_rename(from, to);
    };
    const QString current = currentFilePath();
    const QString newest = rotatedFilePath(1);
    // The older files move up only when the newest place is taken: after a rotation that could
    // not finish it is free already, and moving them again would drop one more of them.
    if (QFileInfo::exists(newest) || isLink(newest)) {
        remove(rotatedFilePath(m_maxFiles));
        for (int n = m_maxFiles - 1; n >= 1; --n) {
            const QString from = rotatedFilePath(n);
            if (QFileInfo::exists(from) || isLink(from)) {
                const QString to = rotatedFilePath(n + 1);
                remove(to);
                rename(from, to);
            }
        }
    }
    if (isLink(current) || isLink(newest)) {
        return false;
    }
    // Another program holding the file open usually lets go within moments.
    std::chrono::milliseconds pause(20);
    for (int attempt = 1;; ++attempt) {
        remove(newest);
        if (rename(current, newest)) {
            return true;
        }
        if (attempt == 5) {
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause *= 2;
    }
}

} // namespace brannox
