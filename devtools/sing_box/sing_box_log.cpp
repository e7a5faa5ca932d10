/*
 * Formats log lines in sing-box's style and writes them to a file or standard error. A log starts
 * with default settings and a running clock; configure then sets the filter, the timestamp and the
 * target that write obeys. fatal is static and bypasses all of those settings, sharing only the
 * line format.
 */
#include "sing_box/sing_box_log.h"

#include <QDateTime>

#include <unistd.h>

namespace brannox::world {

namespace {

struct LevelStyle {
    const char* word;
    const char* colour;
};

// The colours are ANSI foreground codes, which formatLogLine puts into the escape sequence.
LevelStyle styleOf(LogLevel level) {
    switch (level) {
    case LogLevel::Trace:
        return {"TRACE", "37"};
    case LogLevel::Debug:
        return {"DEBUG", "37"};
    case LogLevel::Info:
        return {"INFO", "36"};
    case LogLevel::Warn:
        return {"WARN", "33"};
    case LogLevel::Error:
        return {"ERROR", "31"};
    case LogLevel::Fatal:
        return {"FATAL", "31"};
    }
    return {"INFO", "36"};
}

// Ignores case and surrounding blanks. Anything unknown, an empty string included, falls back to
// Info.
LogLevel parseLevel(const QString& level) {
    const QString lower = level.trimmed().toLower();
    if (lower == QLatin1String("trace"))
        return LogLevel::Trace;
    if (lower == QLatin1String("debug"))
        return LogLevel::Debug;
    if (lower == QLatin1String("warn") || lower == QLatin1String("warning"))
        return LogLevel::Warn;
    if (lower == QLatin1String("error"))
        return LogLevel::Error;
    if (lower == QLatin1String("fatal") || lower == QLatin1String("panic"))
        return LogLevel::Fatal;
    return LogLevel::Info;
}

} // namespace

QString formatLogLine(LogLevel level, qint64 elapsedSeconds, const QString& message) {
    const LevelStyle style = styleOf(level);
    // The message is filled in last, so a percent sign and digit inside it are not taken for a
    // placeholder. Seconds are padded to four digits: 7 gives [0007], 12345 stays whole.
    return QStringLiteral("\x1b[%1m%2\x1b[0m[%3] %4")
        .arg(QLatin1String(style.colour), QLatin1String(style.word))
        .arg(elapsedSeconds, 4, 10, QLatin1Char('0'))
        .arg(message);
}

SingBoxLog::SingBoxLog() {
    m_clock.start();
}

void SingBoxLog::configure(bool disabled, const QString& level, const QString& outputPath,
                           bool timestamp) {
    m_disabled = disabled;
    m_minimum = parseLevel(level);
    m_timestamp = timestamp;
    if (!outputPath.isEmpty()) {
        m_output = std::make_unique<QFile>(outputPath);
        // Appending keeps what earlier runs logged, and unbuffered writing leaves no line behind
        // in Qt's buffer. If the file cannot be opened, the reset makes write use standard error.
        if (!m_output->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            m_output.reset();
        }
    }
}

void SingBoxLog::write(LogLevel level, const QString& message) {
    // The comparison relies on LogLevel being declared from least to most severe.
    if (m_disabled || level < m_minimum) {
        return;
    }
    QString line = formatLogLine(level, m_clock.elapsed() / 1000, message);
    if (m_timestamp) {
        line =
            QDateTime::currentDateTime().toString(QStringLiteral("t yyyy-MM-dd HH:mm:ss ")) + line;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    if (m_output) {
        m_output->write(bytes);
    } else {
        writeAll(STDERR_FILENO, bytes);
    }
}

void SingBoxLog::fatal(const QString& message, qint64 elapsedSeconds) {
    writeAll(STDERR_FILENO,
             formatLogLine(LogLevel::Fatal, elapsedSeconds, message).toUtf8() + '\n');
}

} // namespace brannox::world
