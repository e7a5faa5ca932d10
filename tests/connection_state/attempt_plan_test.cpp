/*
 * Checks how candidates become a list of connection attempts, and how reachability probes reorder
 * candidates. Tables write lists as space-separated tags, which split() takes apart, and
 * describe() renders a plan in the same notation, so that expected and actual values compare as
 * plain strings. The ranking tests pass in a fake probe that waits on a timer instead of opening
 * sockets and notes each tag it was asked about.
 */
#include "connection_state/connection_attempt.h"
#include "connection_state/reachability_ranking.h"
#include "vpn_config/prepared_vpn_config.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace brannox {
namespace {

using namespace std::chrono_literals;

// Skipping empty parts turns "" into an empty list, not a list with one empty tag; the rows
// without candidates or without a plan rely on it.
QStringList split(const char* tags) {
    return QString::fromUtf8(tags).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString tagOf(const QString& tag) {
    return tag;
}

// Attempts written as "tag#number" with "+" for reconnecting.
QStringList describe(const QList<ConnectionAttempt<QString>>& plan) {
    QStringList lines;
    for (const auto& attempt : plan) {
        // For example, the first attempt on PL-Reality reads PL-Reality#1 and the second
        // PL-Reality#2+.
        lines.append(QStringLiteral("%1#%2%3")
                         .arg(attempt.candidate)
                         .arg(attempt.attemptNumber)
                         .arg(attempt.reconnecting ? QStringLiteral("+") : QString()));
    }
    return lines;
}

struct PlanRow {
    const char* name;
    const char* tags;
    const char* selected;
    const char* expected;
};

const PlanRow planRows[] = {
    {"AUTO: one attempt each, all but the first reconnecting", "FI-Reality DE-Reality SW-Reality",
     "AUTO", "FI-Reality#1 DE-Reality#1+ SW-Reality#1+"},
    {"a chosen node: two attempts on it", "DE-Reality FI-Reality PL-Reality", "PL-Reality",
     "PL-Reality#1 PL-Reality#2+"},
    {"a chosen code matches exactly", "DE-Reality", "de-reality", ""},
    {"a chosen code not among the tags", "DE-Reality FI-Reality", "NL-Reality", ""},
    {"AUTO without candidates", "", "AUTO", ""},
};

TEST(AttemptPlanTest, Plans) {
    for (const auto& row : planRows) {
        EXPECT_EQ(describe(buildConnectionAttemptPlan(split(row.tags),
                                                      QString::fromUtf8(row.selected), tagOf)),
                  split(row.expected))
            << row.name;
    }
}

TEST(AttemptPlanTest, WorksOnPreparedCandidates) {
    const QList<PreparedVpnCandidate> list{{QStringLiteral("A"), QStringLiteral("a"), 1, {}},
                                           {QStringLiteral("B"), QStringLiteral("b"), 2, {}}};
    // "B" is second in the list, so the plan must carry the whole entry list[1] twice and leave
    // "A" out.
    const auto plan = buildConnectionAttemptPlan(
        list, QStringLiteral("B"), [](const PreparedVpnCandidate& c) { return c.tag; });
    ASSERT_EQ(plan.size(), 2);
    EXPECT_EQ(plan[0], (ConnectionAttempt<PreparedVpnCandidate>{list[1], 1, false}));
    EXPECT_EQ(plan[1], (ConnectionAttempt<PreparedVpnCandidate>{list[1], 2, true}));
}

// A fake probe: the tags listed in `answering` answer after a short wait, "throws" fails.
struct FakeProbe {
    QStringList answering;
    // Shared, so that copies of the probe write to the list the test reads, and so that the const
    // call operator can append to it.
    std::shared_ptr<QStringList> probed = std::make_shared<QStringList>();

    QCoro::Task<bool> operator()(QString tag) const {
        // Noted before the first suspension, so the list shows the order in which the probes were
        // started, not the order in which they ended.
        probed->append(tag);
        co_await QCoro::sleepFor(100ms);
        // Throws after the wait, so the failure reaches the ranking through the awaited task. It
        // also comes before the lookup in answering: listing "throws" there does not make it
        // reachable.
        if (tag == QLatin1String("throws")) {
            throw std::runtime_error("probe failed");
        }
        co_return answering.contains(tag);
    }
};

struct RankRow {
    const char* name;
    const char* tags;
    const char* answering;
    const char* expected;
};

const RankRow rankRows[] = {
    {"only the third answers", "A B C D", "C", "C A B D"},
    {"none answers: order unchanged", "A B C D", "", "A B C D"},
    {"reachable and unreachable keep their own order", "A B C D", "D B", "B D A C"},
    {"a failing probe counts as unreachable", "throws B", "throws B", "B throws"},
    {"the moved last node stays first when it answers", "FI DE SW", "FI SW", "FI SW DE"},
    {"the moved last node falls behind when it does not", "FI DE SW", "DE SW", "DE SW FI"},
};

TEST(AttemptPlanTest, ReachabilityRanking) {
    for (const auto& row : rankRows) {
        const FakeProbe probe{split(row.answering)};
        const auto ranked = QCoro::waitFor(rankReachableCandidates(split(row.tags), probe));
        EXPECT_EQ(ranked, split(row.expected)) << row.name;
        EXPECT_EQ(*probe.probed, split(row.tags)) << row.name;
    }
}

TEST(AttemptPlanTest, ProbesRunAtTheSameTime) {
    const FakeProbe probe{split("B")};
    // The limit sits between one shared wait of 100 ms and six in a row, with room for a slow
    // machine.
    QElapsedTimer elapsed;
    elapsed.start();
    const auto ranked = QCoro::waitFor(rankReachableCandidates(split("A B C D E F"), probe));
    EXPECT_EQ(ranked, split("B A C D E F"));
    // Six probes of 100 ms each, one after another, would take 600 ms.
    EXPECT_LT(elapsed.elapsed(), 400);
}

TEST(AttemptPlanTest, FewerThanTwoCandidatesAreNotProbed) {
    for (const char* tags : {"", "A"}) {
        const FakeProbe probe{};
        EXPECT_EQ(QCoro::waitFor(rankReachableCandidates(split(tags), probe)), split(tags));
        // One candidate or none leaves nothing to reorder, so a probe would only cost time.
        EXPECT_TRUE(probe.probed->isEmpty());
    }
}

} // namespace
} // namespace brannox
