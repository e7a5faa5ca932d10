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
                               Console console)
    : m_directoryPath(std::move(directoryPath)), m_maxBytes(maxBytes), m_maxFiles(maxFiles),
      m_console(console ? std::move(console) : Console(printToConsole)),
      m_writer([this] { run(); }) {}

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
        return;
    }
    const QString path = currentFilePath();
    QFile file(path);
    std::int64_t size = QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
    for (const Entry& entry : batch) {
        if (size >= m_maxBytes) {
            file.close();
            rotate();
            size = QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
            if (size >= m_maxBytes) {
                continue; // a link blocked the rotation: the file does not grow past its limit
            }
        }
        if (!file.isOpen() &&
            (isLink(path) || !file.open(QIODevice::WriteOnly | QIODevice::Append))) {
            continue; // this line is lost; the next one tries again
        }
        // Redacted again here so that a caller that skipped the controller's entry point is
        // still covered.
        const QByteArray line = (utcTimestamp(entry.at) + QLatin1Char(' ') +
                                 SafeLogSanitizer::redact(entry.message) + QLatin1String("\r\n"))
                                    .toUtf8();
        if (file.write(line) == line.size()) {
            size += line.size();
        } else {
            file.close();
            size = QFileInfo(path).size();
        }
    }
}

void SafeFileLogger::rotate() {
    // A link among the files is left where it is; renaming onto it fails, so the files before
    // it stay as they are.
    const auto remove = [this](const QString& path) {
        if (!isLink(path)) {
            QFile::remove(path);
        }
    };
    const auto rename = [this](const QString& from, const QString& to) {
        if (!isLink(from) && !isLink(to)) {
            QFile::rename(from, to);
        }
    };
    remove(rotatedFilePath(m_maxFiles));
    for (int n = m_maxFiles - 1; n >= 1; --n) {
        const QString from = rotatedFilePath(n);
        if (QFileInfo::exists(from) || isLink(from)) {
            const QString to = rotatedFilePath(n + 1);
            remove(to);
            rename(from, to);
        }
    }
    const QString newest = rotatedFilePath(1);
    remove(newest);
    rename(currentFilePath(), newest);
}

} // namespace brannox
