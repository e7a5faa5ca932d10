/*
 * Probes real TCP ports on the local machine and checks that the answer is a plain yes or no, also
 * when no connection can be made. Open ports come from a QTcpServer inside the test; the failing
 * cases use a port that has been closed again, unusable port numbers and hosts that cannot be
 * found.
 */
#include "connection_state/candidate_reachability.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace brannox {
namespace {

using namespace std::chrono_literals;

PreparedVpnCandidate candidateAt(const QString& server, qint64 port) {
    return {QStringLiteral("DE-Reality"), server, port};
}

TEST(CandidateReachabilityTest, OpenPortAnswersTrue) {
    QTcpServer server;
    // Port 0 lets the system choose a free port, so parallel runs do not collide.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(QCoro::waitFor(_probeCandidateReachability(
        candidateAt(QStringLiteral("127.0.0.1"), server.serverPort()))));
    EXPECT_TRUE(QCoro::waitFor(_probeCandidateReachability(
        candidateAt(QStringLiteral("localhost"), server.serverPort()))));
}

// A refusal is known at once; waiting out the time limit for it would stall the ranking.
TEST(CandidateReachabilityTest, ClosedPortAnswersFalseWithoutWaitingForTheLimit) {
    // The server lives only in the inner block; its destructor closes the port, which leaves a
    // number that has no listener.
    quint16 port = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        port = server.serverPort();
    }
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(QCoro::waitFor(
        _probeCandidateReachability(candidateAt(QStringLiteral("127.0.0.1"), port))));
    EXPECT_LT(elapsed.elapsed(), 2000);
}

TEST(CandidateReachabilityTest, ImpossibleTargetsAnswerFalse) {
    // 70443 does not fit into 16 bits; cut down it would become 4907, a different port that might
    // even answer.
    for (const auto& candidate :
         {candidateAt(QStringLiteral("127.0.0.1"), 70000 + 443),
          candidateAt(QStringLiteral("127.0.0.1"), 0),
          candidateAt(QStringLiteral("no-such-host.invalid"), 443), candidateAt(QString(), 443)}) {
        EXPECT_FALSE(QCoro::waitFor(_probeCandidateReachability(candidate, 2s)))
            << candidate.server.toStdString() << ":" << candidate.serverPort;
    }
}

} // namespace
} // namespace brannox
