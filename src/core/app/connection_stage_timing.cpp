/*
 * Measures how long the stages of a connection take and formats them for a report line. mark only
 * computes a timing and append stores it, so each timing must be appended before the next mark for
 * sincePrevious to count from it.
 */
#include "app/connection_stage_timing.h"

#include "common/user_texts.h"

namespace brannox {

QString formatStageDuration(std::chrono::milliseconds duration) {
    const qint64 ms = duration.count();
    // 999 stays in milliseconds, while 1000 becomes 1.0 seconds.
    if (ms < 1000) {
        return texts::durationMilliseconds(QString::number(ms));
    }
    // One decimal of seconds, rounded half up on whole milliseconds: 1049 -> 1.0, 1050 -> 1.1.
    const qint64 tenths = (ms + 50) / 100;
    return texts::durationSeconds(QString::number(tenths / 10) + QLatin1Char('.') +
                                  QString::number(tenths % 10));
}

QString ConnectionStageTiming::reportLine() const {
    return texts::stageTimingLine(stage, formatStageDuration(sincePrevious),
                                  formatStageDuration(sinceStart));
}

void ConnectionStageRecorder::reset(const QDateTime& now) {
    m_start = now;
    m_entries.clear();
}

ConnectionStageTiming ConnectionStageRecorder::mark(const QString& stage, const QDateTime& now) {
    // Without a reset, the first mark becomes the start itself, and both its durations are 0.
    if (!m_start) {
        m_start = now;
    }
    const QDateTime previous = m_entries.isEmpty() ? *m_start : m_entries.last().at;
    return ConnectionStageTiming{
        stage,
        now,
        std::chrono::milliseconds(m_start->msecsTo(now)),
        std::chrono::milliseconds(previous.msecsTo(now)),
    };
}

void ConnectionStageRecorder::append(ConnectionStageTiming timing) {
    m_entries.append(std::move(timing));
    if (m_entries.size() > maxEntries) {
        // Drops the oldest entries only; m_start stays, so sinceStart still counts from the real
        // start.
        m_entries.erase(m_entries.begin(), m_entries.end() - maxEntries);
    }
}

} // namespace brannox
