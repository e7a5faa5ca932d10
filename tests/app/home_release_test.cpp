// A controller released while work it started without waiting is still in flight: that work
// must end on live objects, and the controller with its services goes only afterwards. Each
// row slows one kind of work down in the world so that the release lands in its middle.

#include "home_harness.h"

#include "app/home_exit.h"
#include "engine/tamsel_vpn_engine.h"

#include <QElapsedTimer>

namespace brannox::testing {
namespace {

constexpr int slow = 1500; // ms

class HomeReleaseTest;

struct ReleaseRow {
    const char* name;
    // Set before the controller starts (endpoint delays for the work of the start-up).
    std::function<void(world::TestWorld&)> prepareWorld;
    // After the start-up: slows down and starts the work; empty when the start-up started it.
    std::function<void(HomeReleaseTest&)> startWork;
};

void PrintTo(const ReleaseRow& row, std::ostream* out) {
    *out << row.name;
}

class HomeReleaseTest : public HomeWorldTest, public ::testing::WithParamInterface<ReleaseRow> {
public:
    using HomeWorldTest::leaveOwnTunnelRunning;
    world::TestWorld& theWorld() { return world; }
    HomeHarness& theHarness() { return harness; }
};

void delayTools(world::TestWorld& world, std::initializer_list<const char*> tools) {
    for (const char* tool : tools) {
        world.setToolDelay(QString::fromLatin1(tool), slow);
    }
}

std::function<void(world::TestWorld&)> delayEndpoint(const char* endpoint) {
    return [endpoint](world::TestWorld& world) {
        world.setScenario(QString::fromLatin1(endpoint), {{QStringLiteral("delayMs"), slow}});
    };
}

void connectThroughEngine(HomeHarness& harness) {
    TamselHomeState& home = harness.home();
    const auto prepared = runToEnd(home._fetchPreparedVpnConfig(*home.fields().serverCatalog));
    ASSERT_FALSE(prepared.failed()) << prepared.error;
    TamselVpnEngine& engine = *home.services().engine;
    const auto started =
        runToEnd(engine.start(prepared.value->candidates.first().configJson(), {}, {}));
    ASSERT_FALSE(started.failed()) << started.error;
    engine.confirmConnected();
}

const ReleaseRow releaseRows[] = {
    {"DeviceIdMirror",
     {},
     [](HomeReleaseTest& t) {
         delayTools(t.theWorld(), {"reg"});
         t.theHarness().home()._savePreferences();
     }},
    {"StartupSync", delayEndpoint("device"), {}},
    {"Statistics", delayEndpoint("device-stats"), {}},
    {"CatalogRefresh", delayEndpoint("server-catalog"), {}},
    {"TakeOverOnResume",
     {},
     [](HomeReleaseTest& t) {
         t.leaveOwnTunnelRunning();
         delayTools(t.theWorld(), {"wmic", "tasklist", "powershell", "netsh"});
         t.theHarness().home().onResumed();
     }},
    {"CleanUpAfterSingBoxEndedByItself",
     {},
     [](HomeReleaseTest& t) {
         connectThroughEngine(t.theHarness());
         delayTools(t.theWorld(), {"powershell", "netsh"});
         ASSERT_FALSE(t.theWorld().stopLeftovers().isEmpty()) << "sing-box was running";
         // The engine learns of the exit and starts its route clean-up.
         ASSERT_TRUE(waitUntil([&t] { return t.theHarness().home().backgroundWorkCount() > 0; }));
     }},
    {"DisposingStop",
     {},
     [](HomeReleaseTest& t) {
         // The release itself starts the silent stop of the running sing-box.
         connectThroughEngine(t.theHarness());
         delayTools(t.theWorld(), {"powershell", "netsh", "taskkill", "tasklist", "wmic"});
     }},
};

TEST_P(HomeReleaseTest, WorkInFlightEndsBeforeTheControllerGoes) {
    const ReleaseRow& row = GetParam();
    if (row.prepareWorld) {
        row.prepareWorld(world);
    }
    harness.start();
    if (row.startWork) {
        harness.waitUntilIdle();
        row.startWork(*this);
        if (HasFatalFailure()) {
            return;
        }
    } else {
        harness.waitForInitialization();
    }
    harness.destroyWithoutExit();
    ASSERT_FALSE(harness.destroyed()) << "the work runs when the screen goes, and keeps it";
    harness.waitUntilDestroyed();
    EXPECT_TRUE(harness.destroyed());
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
}

INSTANTIATE_TEST_SUITE_P(Kinds, HomeReleaseTest, ::testing::ValuesIn(releaseRows),
                         [](const ::testing::TestParamInfo<ReleaseRow>& row) {
                             return std::string(row.param.name);
                         });

// The exit path waits for background work, but a hanging child ends at its own time limit and
// does not keep the process any longer.
TEST_F(HomeWorldTest, ExitPathEndsWithinTheLimitOfAHangingChild) {
    harness.regLimit = std::chrono::milliseconds(1000);
    startAndSettle();
    world.setToolHang(QStringLiteral("reg"), true);
    harness.home()._savePreferences(); // the device id mirror now waits for "reg"
    QPointer<TamselHomeState> home = &harness.home();
    QElapsedTimer clock;
    clock.start();
    const bool idle = QCoro::waitFor(exitHome(harness.release(), std::chrono::seconds(20)));
    EXPECT_TRUE(idle);
    // The reg limit, then the terminate request and its short grace: far below the bound.
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_TRUE(waitUntil([&home] { return home.isNull(); }));
    world.setToolHang(QStringLiteral("reg"), false);
}

} // namespace
} // namespace brannox::testing
