#pragma once

#include <QDateTime>

#include <optional>

namespace brannox {

// What the watch of a connected tunnel has seen: the light checks through the tunnel, whether
// the connection counts as lost, and how often that happened this session.
class TunnelHealth {
public:
    enum class Change { none, lost, restored };

    // Failed checks in a row that mean the connection is lost (one may be a dropped packet).
    static constexpr int failuresForLoss = 2;

    // One check through the tunnel has ended.
    Change recordCheck(bool passed, const QDateTime& at);
    // sing-box ended by itself: lost at once.
    Change recordEnded(const QDateTime& at);
    // A new connection is up: nothing is lost and nothing has failed yet; the session's count of
    // losses stays.
    void startConnection();

    bool lost() const { return m_lost; }
    int failuresInRow() const { return m_failuresInRow; }
    int losses() const { return m_losses; }
    std::optional<QDateTime> lastCheckAt() const { return m_lastCheckAt; }
    std::optional<bool> lastCheckPassed() const { return m_lastCheckPassed; }

private:
    Change _lose();

    bool m_lost = false;
    int m_failuresInRow = 0;
    int m_losses = 0;
    std::optional<QDateTime> m_lastCheckAt;
    std::optional<bool> m_lastCheckPassed;
};

// Automatic reconnection after a loss: at most this many rounds of the attempt plan.
inline constexpr int reconnectRounds = 3;

} // namespace brannox
