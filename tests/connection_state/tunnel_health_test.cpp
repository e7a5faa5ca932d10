// What the tunnel watch makes of its checks: one failure is not a loss, two in a row are, a pass
// after a loss restores, sing-box ending is a loss at once, and a loss is counted once.

#include "connection_state/candidate_ordering.h"
#include "connection_state/tunnel_health.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

using Change = TunnelHealth::Change;

// Runs all steps on one TunnelHealth, so each row depends on those before it and cannot be moved
// on its own.
TEST(TunnelHealthTest, ChecksInOrder) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1800000000);
    // The pass in the second step ends the run of failures: the next fail is again a first one,
    // and only the fourth step is a loss. Once lost, further failures and endings change nothing.
    // The loss count outlives both a restore and a new connection, while the last fail shows that
    // a new connection starts counting failures afresh.
    const struct {
        const char* step; // "pass", "fail", "ended", "new connection"
        Change change;
        bool lost;
        int losses;
    } steps[] = {
        {"fail", Change::none, false, 0},
        {"pass", Change::none, false, 0},
        {"fail", Change::none, false, 0},
        {"fail", Change::lost, true, 1},
        {"fail", Change::none, true, 1},
        {"pass", Change::restored, false, 1},
        {"ended", Change::lost, true, 2},
        {"ended", Change::none, true, 2},
        {"new connection", Change::none, false, 2},
        {"fail", Change::none, false, 2},
    };
    TunnelHealth health;
    int n = 0;
    for (const auto& step : steps) {
        const std::string name = step.step;
        Change change = Change::none;
        if (name == "pass" || name == "fail") {
            // n is also the number of seconds after the base time, so every step has a time of its
            // own.
            change = health.recordCheck(name == "pass", at.addSecs(n));
            EXPECT_EQ(health.lastCheckPassed(), name == "pass") << "step " << n;
            EXPECT_EQ(health.lastCheckAt(), at.addSecs(n)) << "step " << n;
        } else if (name == "ended") {
            change = health.recordEnded(at.addSecs(n));
        } else {
            health.startConnection();
        }
        EXPECT_EQ(change, step.change) << "step " << n;
        EXPECT_EQ(health.lost(), step.lost) << "step " << n;
        EXPECT_EQ(health.losses(), step.losses) << "step " << n;
        ++n;
    }
}

TEST(TunnelHealthTest, TheLostNodeGoesLastAndTheOthersKeepTheirOrder) {
    QList<PreparedVpnCandidate> candidates;
    for (const char* tag : {"DE-Reality", "FI-Reality", "SW-Reality"}) {
        PreparedVpnCandidate candidate;
        candidate.tag = QString::fromLatin1(tag);
        candidates.append(candidate);
    }
    QStringList order;
    for (const auto& candidate : moveNodeLast(candidates, QStringLiteral("DE-Reality"))) {
        order.append(candidate.tag);
    }
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(order, (QStringList{QStringLiteral("FI-Reality"), QStringLiteral("SW-Reality"),
                                  QStringLiteral("DE-Reality")}));
    // An unknown tag must not drop any candidate from the list.
    EXPECT_EQ(moveNodeLast(candidates, QStringLiteral("XX")).size(), 3);
}

} // namespace
} // namespace brannox
