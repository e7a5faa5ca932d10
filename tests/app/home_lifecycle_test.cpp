// How the controller follows the engine's status reports and the application's lifecycle: the
// status table, resume, the exit request while idle and while a start runs, teardown.

#include "home_harness.h"

#include "engine/tamsel_vpn_engine.h"

#include <QJsonArray>

namespace brannox::testing {
namespace {

using State = VpnConnectionState;

class HomeLifecycleTest : public HomeWorldTest {};

TEST_F(HomeLifecycleTest, EngineStatusTable) {
    TamselHomeState& home = startAndSettle();
    struct Flags {
        bool connected;
        bool connecting;
        bool trafficVerified;
        const char* vpnStatus;
    };
    const struct {
        Flags before;
        bool stopRequested;
        State state;
        Flags after;
    } rows[] = {
        {{false, true, false, "connecting"},
         false,
         State::connected,
         {true, false, false, "connected"}},
        {{true, false, true, "connected"},
         false,
         State::connecting,
         {false, true, true, "connecting"}},
        {{true, false, true, "connected"},
         false,
         State::reconnecting,
         {false, true, true, "reconnecting"}},
        // Disconnecting changes the word only.
        {{true, false, true, "connected"},
         false,
         State::disconnecting,
         {true, false, true, "disconnecting"}},
        {{false, true, true, "connecting"},
         true,
         State::disconnecting,
         {false, true, true, "disconnecting"}},
        // An error while an attempt goes on: the next attempt follows.
        {{true, true, true, "connecting"},
         false,
         State::error,
         {false, true, true, "reconnecting"}},
        {{true, true, true, "connecting"}, true, State::error, {false, false, false, "error"}},
        {{true, false, true, "connected"}, false, State::error, {false, false, false, "error"}},
        // Disconnected while an attempt goes on keeps the screen connecting.
        {{true, true, true, "reconnecting"},
         false,
         State::disconnected,
         {false, true, true, "connecting"}},
        // Otherwise an error stays visible...
        {{true, true, true, "error"}, true, State::disconnected, {true, true, true, "error"}},
        {{false, false, false, "error"},
         false,
         State::disconnected,
         {false, false, false, "error"}},
        // ...and anything else becomes idle.
        {{true, true, true, "connecting"},
         true,
         State::disconnected,
         {false, false, false, "idle"}},
        {{true, false, true, "disconnecting"},
         false,
         State::disconnected,
         {false, false, false, "idle"}},
    };
    int row = 0;
    for (const auto& r : rows) {
        HomeStateTestAccess::change(home, [&r](HomeFields& f) {
            f.connected = r.before.connected;
            f.connecting = r.before.connecting;
            f.trafficVerified = r.before.trafficVerified;
            f.vpnStatus = QString::fromLatin1(r.before.vpnStatus);
            f.stopRequested = r.stopRequested;
            f.durationText = QStringLiteral("00:00:00");
        });
        const auto changes = harness.states.size();
        const QString duration = QStringLiteral("01:02:%1").arg(row, 2, 10, QLatin1Char('0'));
        home._handleVpnStatus({r.state, duration});
        EXPECT_EQ(harness.states.size(), changes + 1) << "one state change, row " << row;
        const HomeFields& f = home.fields();
        EXPECT_EQ(f.durationText, duration) << "row " << row;
        EXPECT_EQ(f.connected, r.after.connected) << "row " << row;
        EXPECT_EQ(f.connecting, r.after.connecting) << "row " << row;
        EXPECT_EQ(f.trafficVerified, r.after.trafficVerified) << "row " << row;
        EXPECT_EQ(f.vpnStatus, QString::fromLatin1(r.after.vpnStatus)) << "row " << row;
        ++row;
    }
    HomeStateTestAccess::change(home, [](HomeFields& f) { f.stopRequested = false; });
}

TEST_F(HomeLifecycleTest, ExitRequestWhileIdle) {
    TamselHomeState& home = startAndSettle();
    QCoro::waitFor(home.onExitRequested());
    EXPECT_TRUE(home.fields().stopRequested);
    EXPECT_EQ(home.fields().connectionGeneration, 1);
    EXPECT_EQ(home.fields().vpnStatus, QStringLiteral("idle"));
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
}

TEST_F(HomeLifecycleTest, ExitRequestWhileAnEngineStartRunsEndsItBeforeTheExit) {
    TamselHomeState& home = startAndSettle();
    const auto prepared = runToEnd(home._fetchPreparedVpnConfig(*home.fields().serverCatalog));
    ASSERT_FALSE(prepared.failed()) << prepared.error;
    world.queueSingBoxBehaviour(QStringLiteral("run slow-start 5000"));

    // A start as the connect flow makes it: it checks the stop flag at each of its steps, and it
    // runs in the controller's scope, as the flow does.
    QStringList stages;
    auto starting = detail::captureOutcome(home.counted(home.services().engine->start(
        prepared.value->candidates.first().configJson(),
        [&home] { return home.fields().stopRequested; },
        [&stages](const QString& stage) { stages.append(stage); })));
    ASSERT_TRUE(waitUntil(
        [&stages] { return stages.contains(QStringLiteral("ожидание сетевого интерфейса")); }));
    EXPECT_FALSE(world.leftoverProcesses().isEmpty()) << "sing-box runs";
    EXPECT_TRUE(home.fields().connecting);

    // Slow route clean-ups (the start's own and the stop's): the exit waits for them.
    world.setToolDelay(QStringLiteral("netsh"), 1500);
    QCoro::waitFor(home.onExitRequested());
    // The stop has ended sing-box and its tunnel at once.
    const QStringList atStop = world.leftoverProcesses();
    EXPECT_FALSE(atStop.join(u'\n').contains(QLatin1String("sing-box"))) << atStop.join(u'\n');
    EXPECT_FALSE(world.interfaceUp(QStringLiteral("Brannox-TUN")));
    // The exit goes on once the work still winding down has ended, and then nothing is left.
    QCoro::waitFor(home.whenIdle());
    const QStringList atExit = world.leftoverProcesses();
    EXPECT_TRUE(atExit.isEmpty()) << atExit.join(u'\n');
    const auto start = QCoro::waitFor(std::move(starting));
    // The engine reports its ended child as the start's failure; the connect flow's next cancel
    // check is what turns that into a cancellation.
    EXPECT_TRUE(start.failed()) << "the start ended without a tunnel";
    EXPECT_EQ(home.services().engine->state(), State::disconnected);
    EXPECT_FALSE(home.fields().connecting);
    EXPECT_FALSE(home.fields().connected);
}

TEST_F(HomeLifecycleTest, ResumeTakesOverALeftTunnelOnlyWhenNoAttemptRuns) {
    TamselHomeState& home = startAndSettle();
    leaveOwnTunnelRunning();

    // A connection attempt owns the engine: a resume leaves everything to it.
    HomeStateTestAccess::change(home, [](HomeFields& f) { f.connecting = true; });
    const auto runsBefore = world.toolRuns().size();
    home.onResumed();
    harness.waitUntilIdle();
    EXPECT_EQ(world.toolRuns().size(), runsBefore);
    EXPECT_FALSE(home.fields().connected);

    // Ready and idle: the resume takes the tunnel over, without a second start-up.
    HomeStateTestAccess::change(home, [](HomeFields& f) { f.connecting = false; });
    home.onResumed();
    harness.waitUntilIdle();
    EXPECT_TRUE(home.fields().connected);
    EXPECT_FALSE(home.fields().trafficVerified);
    EXPECT_EQ(harness.preferencesOpens, 1);
    EXPECT_TRUE(
        harness.logMessages().contains(QStringLiteral("restored existing Brannox tunnel state")));
}

TEST_F(HomeLifecycleTest, LogAndStageLinesReachConsoleAndFileRedacted) {
    TamselHomeState& home = startAndSettle();
    home._logVpn(QStringLiteral("sent Authorization: Bearer abc.def"));
    EXPECT_EQ(harness.console.last(), QStringLiteral("[TamselWindows] sent Bearer [redacted]"));

    home._resetConnectionTimings();
    home._markConnectionStage(QStringLiteral("проверка прав VPN"));
    ASSERT_EQ(home.fields().connectionTimings.entries().size(), 1);
    const QString line = home.fields().connectionTimings.entries().last().reportLine();
    EXPECT_TRUE(line.startsWith(QStringLiteral("проверка прав VPN: +"))) << line.toStdString();
    EXPECT_EQ(harness.console.last(), QStringLiteral("[TamselWindows] stage ") + line);

    // Once the screen is gone a stage is still reported, but no longer kept for it.
    home.teardown();
    home._markConnectionStage(QStringLiteral("запуск подключения"));
    EXPECT_TRUE(harness.console.last().startsWith(
        QStringLiteral("[TamselWindows] stage запуск подключения: +")));
    EXPECT_EQ(home.fields().connectionTimings.entries().size(), 1);
    harness.finish();
    const QStringList logged = harness.logMessages();
    EXPECT_TRUE(logged.contains(QStringLiteral("sent Bearer [redacted]")));
    EXPECT_TRUE(logged.contains(QStringLiteral("stage ") + line));
}

TEST_F(HomeLifecycleTest, DestroyedWhileConnectedStopsSingBoxWithoutWaiting) {
    TamselHomeState& home = startAndSettle();
    const auto prepared = runToEnd(home._fetchPreparedVpnConfig(*home.fields().serverCatalog));
    ASSERT_FALSE(prepared.failed()) << prepared.error;
    TamselVpnEngine& engine = *home.services().engine;
    const auto started =
        runToEnd(engine.start(prepared.value->candidates.first().configJson(), {}, {}));
    ASSERT_FALSE(started.failed()) << started.error;
    engine.confirmConnected();
    ASSERT_FALSE(world.leftoverProcesses().isEmpty()) << "sing-box runs";

    // The stop runs on after the controller has gone; the engine must live until it ends.
    const auto runsBefore = world.toolRuns().size();
    harness.destroyWithoutExit();
    EXPECT_TRUE(waitUntil([this] { return world.leftoverProcesses().isEmpty(); }));
    // Its last step looks for the adapter before it would clean any route.
    EXPECT_TRUE(waitUntil([this, runsBefore] {
        const QJsonArray runs = world.toolRuns();
        return runs.size() > runsBefore &&
               runs.last()[QStringLiteral("tool")].toString() == QStringLiteral("netsh");
    }));
    waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(world.interfaceUp(QStringLiteral("Brannox-TUN")));
}

TEST_F(HomeLifecycleTest, AfterTeardownNothingReachesTheScreen) {
    TamselHomeState& home = startAndSettle();
    home._showSnack(QStringLiteral("Первое"));
    home._showSnack(QStringLiteral("Второе"));
    EXPECT_EQ(harness.snacks, (QStringList{QStringLiteral("Первое"), QStringLiteral("Второе")}));

    home.teardown();
    EXPECT_FALSE(home.ref()) << "the window's references to it are empty";
    const auto changes = harness.states.size();
    home._showSnack(QStringLiteral("Третье"));
    home._handleVpnStatus({State::connected, QStringLiteral("00:00:01")});
    QCoro::waitFor(home._refreshServerCatalog());
    EXPECT_EQ(harness.snacks.size(), 2);
    EXPECT_EQ(harness.states.size(), changes);
    EXPECT_FALSE(home.fields().connected);
}

} // namespace
} // namespace brannox::testing
