#include "connection_state/candidate_reachability.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QTcpSocket>

namespace brannox {

QCoro::Task<bool> _probeCandidateReachability(PreparedVpnCandidate candidate,
                                              std::chrono::milliseconds timeout) {
    if (candidate.serverPort < 1 || candidate.serverPort > 65535) {
        co_return false;
    }
    QTcpSocket socket;
    socket.connectToHost(candidate.server, static_cast<quint16>(candidate.serverPort));
    const QDeadlineTimer deadline(timeout);
    // Waiting for the state to settle (not only for "connected") ends a refused or unresolvable
    // attempt as soon as it fails instead of at the time limit.
    while (socket.state() != QAbstractSocket::ConnectedState &&
           socket.state() != QAbstractSocket::UnconnectedState) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline.remainingTimeAsDuration());
        if (remaining.count() <= 0) {
            break;
        }
        const auto changed = co_await qCoro(&socket, &QAbstractSocket::stateChanged, remaining);
        if (!changed) {
            break; // time limit reached
        }
    }
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    co_return connected;
}

} // namespace brannox
