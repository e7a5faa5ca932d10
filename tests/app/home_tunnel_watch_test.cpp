// The watch of a connected tunnel: a node that stops carrying traffic, sing-box ending by
// itself and a network change are noticed, said plainly and (with the setting on) recovered on
// another node; a press or an exit always wins over the recovery.

#include "home_harness.h"

#include "common/timed_wait.h"
#include "engine/tamsel_vpn_engine.h"

namespace brannox::testing {
namespace {

using namespace std::chrono_literals;

// Shared set-up for the watch tests. The world plays the failing nodes, and attempts() and
// singBoxRuns() show whether the controller really started a new tunnel or only changed its state.
class HomeTunnelWatchTest : public HomeWorldTest {
protected:
    HomeTunnelWatchTest() {
        // The waits are shortened before any test starts the controller, so that a loss and its
        // recovery fit into the limits of the waitUntil calls. Tests that need a longer period or
        // pause overwrite the value before connect().
        harness.timeouts.tunnelWatchPeriod = 400ms;
        harness.timeouts.reachabilityCheck = 1500ms;
        harness.timeouts.publicIpLookup = 1500ms;
        // One pause for each round of the recovery; with three entries it ends after three rounds.
        harness.timeouts.reconnectPauses = {100ms, 200ms, 300ms};
        harness.engineSettings.timeouts.tunStartSignal = 3000ms;
        harness.engineSettings.timeouts.serviceStartSignal = 3000ms;
    }

    // Brings the controller to a settled connection. The check inside is an EXPECT because gtest's
    // ASSERT macros need a function returning void, so a failed connection is reported but the
    // test goes on.
    TamselHomeState& connect(bool autoReconnect) {
        TamselHomeState& home = startAndSettle();
        home._setAutoReconnect(autoReconnect);
        QCoro::waitFor(home._toggleVpn());
        harness.waitUntilIdle();
        EXPECT_TRUE(home.fields().connected);
        // Drops the messages of the deliberate connection, so that later checks see only what the
        // watch and the recovery say.
        harness.snacks.clear();
        return home;
    }

    // Counts live tunnel processes by their command line. Matching "run" as well leaves out short
    // calls such as the version query. A result of 1 after a recovery means the old process is
    // gone.
    int singBoxRuns() const {
        int runs = 0;
        for (const QString& line : world.leftoverProcesses()) {
            runs += line.contains(QLatin1String("sing-box.exe run")) ? 1 : 0;
        }
        return runs;
    }
};

TEST_F(HomeTunnelWatchTest, ADeadNodeIsNoticedSaidAndForgottenOnceItCarriesAgain) {
    TamselHomeState& home = connect(false);
    int lost = 0;
    QObject::connect(&home, &TamselHomeState::connectionLost, [&lost] { ++lost; });
    world.markNodeDead(QStringLiteral("DE-Reality"));
    ASSERT_TRUE(waitUntil([&home] { return home.fields().tunnelHealth.lost(); }, 10s));
    // Being lost and being connected are separate: the health reports the missing traffic, while
    // the tunnel itself is left running.
    EXPECT_TRUE(home.fields().connected); // the setting is off: the tunnel stays as it is
    EXPECT_EQ(home._statusTitle(), QStringLiteral("Нет трафика через туннель"));
    EXPECT_EQ(home._statusSubtitle(), QStringLiteral("Проверяем соединение…"));
    // Two checks in a row make a loss, and the signal comes once for the loss, not once for each
    // failed check.
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(harness.logMessages().contains(
        QStringLiteral("tunnel watch: connection lost (no traffic in 2 checks in a row)")));
    const QString report = home._buildDiagnosticsReport();
    EXPECT_TRUE(report.contains(QStringLiteral("Проверка туннеля: ")));
    EXPECT_TRUE(report.contains(QStringLiteral("трафика нет; потерь за сеанс: 1")))
        << report.toStdString();
    // Still the first process and the first attempt, so nothing was restarted with the setting
    // off.
    EXPECT_EQ(singBoxRuns(), 1);
    EXPECT_TRUE(attempts().size() == 1) << attempts().join(u'\n').toStdString();

    world.markNodeDead(QStringLiteral("DE-Reality"), false);
    ASSERT_TRUE(waitUntil([&home] { return !home.fields().tunnelHealth.lost(); }, 10s));
    EXPECT_EQ(home._statusTitle(), QStringLiteral("VPN подключён"));
    EXPECT_TRUE(home._statusSubtitle().startsWith(QStringLiteral("Подключение")));
    EXPECT_TRUE(
        harness.logMessages().contains(QStringLiteral("tunnel watch: traffic flows again")));
    // The count belongs to the session: it stays at 1 although the traffic is back.
    EXPECT_TRUE(
        home._buildDiagnosticsReport().contains(QStringLiteral("трафик идёт; потерь за сеанс: 1")));
}

TEST_F(HomeTunnelWatchTest, ANetworkChangeIsCheckedAtOnce) {
    // With a minute between regular checks, the 5 seconds below can only be met by the check that
    // the network change sets off.
    harness.timeouts.tunnelWatchPeriod = 60s;
    TamselHomeState& home = connect(false);
    world.markNodeDead(QStringLiteral("DE-Reality"));
    home.onNetworkChanged();
    ASSERT_TRUE(waitUntil([&home] { return home.fields().tunnelHealth.lost(); }, 5s));
}

TEST_F(HomeTunnelWatchTest, WithTheSettingOnTheNextNodeTakesOverAndTheDeadOneComesLast) {
    TamselHomeState& home = connect(true);
    ASSERT_EQ(home.fields().lastSuccessfulNodeTag, QStringLiteral("DE-Reality"));
    world.markNodeDead(QStringLiteral("DE-Reality"));
    ASSERT_TRUE(waitUntil(
        [&home] {
            // Both conditions are needed: right after the node dies the old connection still
            // counts as connected, so that alone would end the wait too early.
            return home.fields().connected &&
                   home.fields().lastSuccessfulNodeTag != QStringLiteral("DE-Reality");
        },
        20s));
    harness.waitUntilIdle();
    EXPECT_EQ(world.activeNode(), home.fields().lastSuccessfulNodeTag);
    EXPECT_EQ(singBoxRuns(), 1);
    EXPECT_FALSE(home.fields().tunnelHealth.lost());
    EXPECT_EQ(home.fields().vpnStatus, QStringLiteral("connected"));
    // Silent: no retry texts, no second "connected".
    EXPECT_TRUE(harness.snacks.isEmpty()) << harness.snacks.join(u'\n').toStdString();
    const QStringList tried = attempts();
    ASSERT_GE(tried.size(), 2);
    // An attempt reads like "FI-Reality attempt 1", so the part before the first blank is the
    // node. Which other node comes next is left open.
    EXPECT_NE(tried.at(1).section(u' ', 0, 0), QStringLiteral("DE-Reality"));
}

TEST_F(HomeTunnelWatchTest, EveryNodeDeadEndsInTheErrorAfterThreeRounds) {
    // Cuts the catalog down to two nodes, which makes the order of all attempts predictable. It
    // must be in place before connect(), because the start loads the catalog.
    world.setScenarioText(QStringLiteral("server-catalog"),
                          R"({"body": "json", "json": {"ok": true, "servers": [)"
                          R"({"name": "DE-Reality", "title": "DE"},)"
                          R"({"name": "FI-Reality", "title": "FI"}]}})");
    TamselHomeState& home = connect(true);
    world.markNodeDead(QStringLiteral("DE-Reality"));
    world.markNodeDead(QStringLiteral("FI-Reality"));
    ASSERT_TRUE(
        waitUntil([&home] { return home.fields().vpnStatus == QLatin1String("error"); }, 60s));
    harness.waitUntilIdle();
    EXPECT_FALSE(home.fields().connected);
    EXPECT_FALSE(home.fields().busy);
    // The first connection, then three rounds of both nodes, the dead one last in each.
    const QStringList tried = attempts();
    // 1 connection plus 3 rounds of 2 nodes makes 7. In the loop below, round 0 covers entries 1
    // and 2, and round 2 covers entries 5 and 6.
    ASSERT_EQ(tried.size(), 7) << tried.join(u'\n').toStdString();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(tried.at(1 + round * 2), QStringLiteral("FI-Reality attempt 1"));
        EXPECT_EQ(tried.at(2 + round * 2), QStringLiteral("DE-Reality attempt 1"));
    }
    // One message for the whole recovery, given at its end; the single failed attempts stay
    // silent.
    EXPECT_EQ(harness.snacks,
              QStringList{QStringLiteral(
                  "Ошибка подключения: VPN-сервер запустился, но не передаёт трафик")});
    expectNothingRunning();
}

TEST_F(HomeTunnelWatchTest, APressDuringThePauseCancelsTheRecovery) {
    // Long pauses, so that the press surely falls between the loss and the first new attempt.
    harness.timeouts.reconnectPauses = {3s, 3s, 3s};
    TamselHomeState& home = connect(true);
    world.markNodeDead(QStringLiteral("DE-Reality"));
    // The state already shows connecting during the pause, and that is why the same toggle acts as
    // a cancel here.
    ASSERT_TRUE(waitUntil([&home] { return home.fields().connecting; }, 10s));
    EXPECT_EQ(home._statusTitle(), QStringLiteral("Подключаем"));
    QCoro::waitFor(home._toggleVpn());
    harness.waitUntilIdle();
    EXPECT_EQ(harness.snacks.last(), QStringLiteral("Подключение отменено"));
    EXPECT_EQ(home.fields().vpnStatus, QStringLiteral("idle"));
    // Only the first connection: the cancelled pause must not be followed by an attempt.
    EXPECT_EQ(attempts().size(), 1);
    expectNothingRunning();
}

TEST_F(HomeTunnelWatchTest, AnExitDuringARoundStopsEverythingSilently) {
    TamselHomeState& home = connect(true);
    // Queued after connect(), so it applies to the sing-box of the recovery. The slow start keeps
    // the round open long enough for the exit to arrive in the middle of it.
    world.queueSingBoxBehaviour(QStringLiteral("run slow-start 4000"));
    // Slow tools: the round's rights check and the device id's mirror are still running when the
    // exit comes (as they may be on a busy machine).
    world.setToolDelay(QStringLiteral("net"), 1500);
    world.setToolDelay(QStringLiteral("reg"), 1500);
    world.markNodeDead(QStringLiteral("DE-Reality"));
    // The second attempt is the recovery's first, so from here on the exit interrupts a running
    // round.
    ASSERT_TRUE(waitUntil([this] { return attempts().size() == 2; }, 10s));
    QCoro::waitFor(home.onExitRequested());
    // The tunnel is gone when the exit is done; a tool run already under way may finish after it,
    // but nothing it leads to starts a tunnel again.
    EXPECT_EQ(world.activeNode().toStdString(), std::string());
    EXPECT_FALSE(world.leftoverProcesses().join(u'\n').contains(QLatin1String("sing-box")))
        << world.leftoverProcesses().join(u'\n').toStdString();
    harness.waitUntilIdle();
    expectNothingRunning();
    // No further attempt was made after the exit, even once the delayed tools had finished.
    EXPECT_EQ(attempts().size(), 2);
    EXPECT_TRUE(harness.snacks.isEmpty()) << harness.snacks.join(u'\n').toStdString();
}

TEST_F(HomeTunnelWatchTest, SingBoxEndingByItselfIsALossThatTheSettingRecovers) {
    TamselHomeState& home = startAndSettle();
    home._setAutoReconnect(true);
    // Has to be queued before the first connection, so this test cannot use connect(), which would
    // already have started sing-box.
    world.queueSingBoxBehaviour(QStringLiteral("run crash-after 1500"));
    int lost = 0;
    QObject::connect(&home, &TamselHomeState::connectionLost, [&lost] { ++lost; });
    QCoro::waitFor(home._toggleVpn());
    // The loss is awaited first, because connected may still be true from the first connection and
    // would end the second wait at once.
    ASSERT_TRUE(waitUntil([&lost] { return lost == 1; }, 10s));
    ASSERT_TRUE(waitUntil([&home] { return home.fields().connected; }, 20s));
    harness.waitUntilIdle();
    EXPECT_EQ(singBoxRuns(), 1);
    // The recovery does not reset the count: the new connection still knows of the one loss.
    EXPECT_EQ(home.fields().tunnelHealth.losses(), 1);
}

} // namespace
} // namespace brannox::testing
