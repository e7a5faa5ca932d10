#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace brannox {

// A duration as stages show it: "999 мс" below one second, "12.3 с" from one second on.
QString formatStageDuration(std::chrono::milliseconds duration);

// One timed stage of the current connection.
struct ConnectionStageTiming {
    QString stage;
    QDateTime at;
    std::chrono::milliseconds sinceStart{0};
    std::chrono::milliseconds sincePrevious{0};

    // "<stage>: +<since previous> (всего <since start>)"
    QString reportLine() const;
};

// The stages of the current connection. Marking and keeping are separate steps because the
// controller computes a mark even when it is no longer attached, but only keeps it when it is.
class ConnectionStageRecorder {
public:
    static constexpr int maxEntries = 18;

    void reset(const QDateTime& now);

    // Times a stage against the start (taken from this mark when there was no reset) and the
    // previous kept entry.
    ConnectionStageTiming mark(const QString& stage, const QDateTime& now);

    // Keeps an entry; only the newest maxEntries remain.
    void append(ConnectionStageTiming timing);

    const std::optional<QDateTime>& start() const { return m_start; }
    const QList<ConnectionStageTiming>& entries() const { return m_entries; }

private:
    std::optional<QDateTime> m_start;
    QList<ConnectionStageTiming> m_entries;
};

} // namespace brannox
