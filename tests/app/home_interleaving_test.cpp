// The interleavings a kind test world never showed: sing-box ending between the tunnel's start
// and its confirmation on a network where the check targets answer anyway, a cancel followed at
// once by a new press while the cancelled start is still inside a slow step, the post-connect
// check of an earlier connection finishing during the next one, a take-over on resume racing a
// start. In each, what the screen says must be what runs.

#include "home_harness.h"

#include "common/timed_wait.h"
#include "engine/runtime_files.h"
#include "engine/tamsel_vpn_engine.h"

#include <QJsonArray>

namespace brannox::testing {
namespace {

using namespace std::chrono_literals;

const QString alias = QStringLiteral("Brannox-TUN");

QByteArray oneNodeCatalog(const char* tag) {
    return QByteArray(R"({"body": "json", "json": {"ok": true, "servers": [{"name": ")") + tag +
           R"(", "title": ")" + tag + R"("}]}})";
}

class HomeInterleavingTest : public HomeWorldTest {
protected:
    HomeInterleavingTest() {
        harness.engineSettings.timeouts.tunStartSignal = 3000ms;
        harness.engineSettings.timeouts.serviceStartSignal = 3000ms;
        harness.timeouts.reachabilityCheck = 2000ms;
        harness.timeouts.publicIpLookup = 2000ms;
    }

    int toolRuns(const QString& tool) const {
        int runs = 0;
        for (const QJsonValue& run : world.toolRuns()) {
            runs += run[QStringLiteral("tool")].toString() == tool ? 1 : 0;
        }
        return runs;
    }

    int singBoxRuns() const {
        int runs = 0;
        for (const QString& line : world.leftoverProcesses()) {
            runs += line.contains(QLatin1String("sing-box.exe run")) ? 1 : 0;
        }
        return runs;
    }

    // The screen, the engine and the world tell the same story.
    void expectScreenEngineAndWorldAgree() const {
        const HomeFields& f = harness.fields();
        const auto engineState = harness.home().services().engine->state();
        EXPECT_EQ(f.connected, engineState == VpnConnectionState::connected)
            << f.vpnStatus.toStdString();
        EXPECT_EQ(f.connected, f.vpnStatus == QLatin1String("connected"));
        EXPECT_EQ(f.connected, singBoxRuns() == 1) << world.leftoverProcesses().join(u'\n');
        EXPECT_LE(singBoxRuns(), 1) << world.leftoverProcesses().join(u'\n');
        EXPECT_FALSE(f.busy);
        EXPECT_FALSE(f.connecting);
    }
};

// sing-box ends at several moments after its TUN line, on a network where the check targets
// answer without the tunnel: the connection may fail, never shows as up without sing-box, and
// leaves no route behind.
class CrashAfterTunTest : public HomeInterleavingTest, public ::testing::WithParamInterface<int> {};

TEST_P(CrashAfterTunTest, NeverShowsATunnelThatDoesNotRun) {
    world.setOpenNetwork(true);
    world.setScenarioText(QStringLiteral("server-catalog"), oneNodeCatalog("FI-Reality"));
    TamselHomeState& home = startAndSettle();
    world.queueSingBoxBehaviour(QStringLiteral("run crash-after %1").arg(GetParam()));
    harness.snacks.clear();
    QCoro::waitFor(home._toggleVpn());
    harness.waitUntilIdle();
    // Past the crash and the clean-up after it.
    ASSERT_TRUE(waitUntil([this] { return singBoxRuns() == 0; }, 10s));
    harness.waitUntilIdle();
    const HomeFields& f = home.fields();
    EXPECT_FALSE(f.connected);
    EXPECT_EQ(f.vpnStatus, QStringLiteral("error"));
    EXPECT_NE(home._statusTitle(), QStringLiteral("VPN подключён"));
    EXPECT_NE(home.services().engine->state(), VpnConnectionState::connected);
    EXPECT_TRUE(waitUntil([this] { return world.routes(alias).isEmpty(); }, 5s))
        << world.routes(alias).join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Moments, CrashAfterTunTest, ::testing::Values(0, 5, 20, 60, 200, 600));

// A cancel during each slow step of a start, then at once a new press: the cancelled start
// winds down without touching the new one, which connects with exactly one sing-box.
struct SlowStepRow {
    const char* name;
    const char* tool;      // slowed by the tool knob (the cancel comes once it runs), or empty
    const char* singBox;   // a behaviour queued for the first start, or empty
    const char* scenario;  // an emulator endpoint answering slowly, or empty
    const char* waitStage; // the stage after which the cancel comes
    bool stalePidFile;     // an earlier run's PID file: the route clean-up has work to do
};

void PrintTo(const SlowStepRow& row, std::ostream* out) {
    *out << row.name;
}

const SlowStepRow slowSteps[] = {
    {"ForeignVpnCheck", "ipconfig", "", "", "проверка запущенных подключений", false},
    {"ProcessCheck", "tasklist", "", "", "проверка запущенных подключений", false},
    {"RouteCleanUp", "netsh", "", "", "очистка старого подключения", true},
    {"ConfigCheck", "", "check slow 2500", "", "проверка конфигурации", false},
    {"TunnelWait", "", "run slow-start 2500", "", "ожидание сетевого интерфейса", false},
    {"TrafficCheck", "", "", "telegram", "Reality handshake и первый HTTPS-трафик", false},
};

class CancelThenPressTest : public HomeInterleavingTest,
                            public ::testing::WithParamInterface<SlowStepRow> {};

TEST_P(CancelThenPressTest, OnlyTheNewStartRuns) {
    const SlowStepRow& row = GetParam();
    world.setScenarioText(QStringLiteral("server-catalog"), oneNodeCatalog("FI-Reality"));
    TamselHomeState& home = startAndSettle();
    const QString tool = QString::fromUtf8(row.tool);
    const QString scenario = QString::fromUtf8(row.scenario);
    if (row.stalePidFile) {
        RuntimeFiles(harness.engineSettings).writeOwnedPid(999999);
    }
    const int runsBefore = toolRuns(tool);
    if (!tool.isEmpty()) {
        world.setToolDelay(tool, 2500);
    }
    if (*row.singBox) {
        world.queueSingBoxBehaviour(QString::fromUtf8(row.singBox));
    }
    if (!scenario.isEmpty()) {
        world.setScenario(scenario, {{QStringLiteral("delayMs"), 1500}});
        world.setScenario(QStringLiteral("youtube"), {{QStringLiteral("delayMs"), 1500}});
    }
    home.pressConnectButton();
    ASSERT_TRUE(waitUntil(
        [&] {
            return stages().contains(QString::fromUtf8(row.waitStage)) &&
                   (tool.isEmpty() || toolRuns(tool) > runsBefore);
        },
        20s));
    // The slow step has begun; whatever follows answers at once again.
    if (!tool.isEmpty()) {
        world.clearToolKnobs(tool);
    }
    if (!scenario.isEmpty()) {
        world.clearScenario(scenario);
        world.clearScenario(QStringLiteral("youtube"));
    }
    QCoro::waitFor(home._toggleVpn()); // cancel
    EXPECT_EQ(harness.snacks.last(), QStringLiteral("Подключение отменено"));
    QCoro::waitFor(home._toggleVpn()); // and at once connect again
    harness.waitUntilIdle();
    // Time for a late step of the cancelled start, had it been left to run.
    QCoro::waitFor(delayFor(500ms));
    EXPECT_TRUE(home.fields().connected) << home.fields().lastError.toStdString();
    EXPECT_EQ(world.activeNode(), QStringLiteral("FI-Reality"));
    expectScreenEngineAndWorldAgree();
}

INSTANTIATE_TEST_SUITE_P(Steps, CancelThenPressTest, ::testing::ValuesIn(slowSteps),
                         [](const ::testing::TestParamInfo<SlowStepRow>& row) {
                             return std::string(row.param.name);
                         });

// The post-connect check of a connection that has been replaced by a newer one finishes late: its
// texts and its verdict belong to the old connection and change nothing of the new one.
TEST_F(HomeInterleavingTest, LatePostConnectCheckOfAnEarlierConnectionChangesNothing) {
    TamselHomeState& home = startAndSettle();
    // The first connection's address lookups hang past their limit; the next ones answer.
    for (const char* service : {"ip-echo-1", "ip-echo-2"}) {
        world.setScenario(QString::fromLatin1(service),
                          {{QStringLiteral("delayMs"), 5000}, {QStringLiteral("times"), 1}});
    }
    QCoro::waitFor(home._toggleVpn());
    ASSERT_TRUE(home.fields().connected);
    QCoro::waitFor(home._toggleVpn()); // disconnect while the first check waits
    QCoro::waitFor(home._toggleVpn()); // and connect again
    ASSERT_TRUE(home.fields().connected);
    harness.waitUntilIdle();
    const HomeFields& f = home.fields();
    EXPECT_TRUE(f.trafficVerified);
    EXPECT_EQ(f.ipAfterVpn, QStringLiteral("203.0.113.10"));
    EXPECT_TRUE(f.trafficCheckText.contains(QStringLiteral("после: 203.0.113.10")))
        << f.trafficCheckText.toStdString();
    EXPECT_FALSE(harness.logMessages().contains(
        QStringLiteral("post-connect traffic check: не удалось получить внешний IP")));
}

// A take-over looked for on resume is still asking Windows when the user presses Connect: it
// gives way to the start and changes nothing under it.
TEST_F(HomeInterleavingTest, TakeOverOnResumeGivesWayToAStart) {
    TamselHomeState& home = startAndSettle();
    // What an earlier run may leave: its own sing-box, still running, without a ready tunnel.
    const RuntimeFiles files(harness.engineSettings);
    files.writeOwnedPid(world.startForeignSingBox(files.configPath()));
    const QString powerShell = QStringLiteral("powershell");
    const int runsBefore = toolRuns(powerShell);
    world.setToolDelay(powerShell, 1500);
    home.onResumed();
    // The take-over asks whether the tunnel is ready; the press comes while it waits.
    ASSERT_TRUE(waitUntil([&] { return toolRuns(powerShell) > runsBefore; }));
    world.clearToolKnobs(powerShell);
    QCoro::waitFor(home._toggleVpn());
    harness.waitUntilIdle();
    QCoro::waitFor(delayFor(500ms));
    EXPECT_TRUE(home.fields().connected) << home.fields().lastError.toStdString();
    expectScreenEngineAndWorldAgree();
}

} // namespace
} // namespace brannox::testing
