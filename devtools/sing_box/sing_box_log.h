#pragma once

#include "world/write_all.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <memory>

namespace brannox::world {

enum class LogLevel { Trace, Debug, Info, Warn, Error, Fatal };

// sing-box's log format: the level word in colour (even when not on a terminal), "[NNNN]" whole
// seconds since start, then the message; one write per line, to standard error unless the
// configuration names an output file.
class SingBoxLog {
public:
    SingBoxLog();

    // Applies the configuration's "log" section: disabled, level, output, timestamp.
    void configure(bool disabled, const QString& level, const QString& outputPath, bool timestamp);

    void write(LogLevel level, const QString& message);

    // Errors before the log is configured go to standard error whatever the configuration says.
    static void fatal(const QString& message, qint64 elapsedSeconds = 0);

    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
    bool m_disabled = false;
    LogLevel m_minimum = LogLevel::Info;
    bool m_timestamp = false;
    std::unique_ptr<QFile> m_output;
};

// One formatted line, without its line break.
QString formatLogLine(LogLevel level, qint64 elapsedSeconds, const QString& message);

} // namespace brannox::world
