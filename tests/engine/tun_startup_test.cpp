/*
 * Checks how the start of the sing-box tunnel is recognised. Log lines are normalised and matched
 * against two markers, the TUN inbound coming up and the whole service coming up, and the adapter
 * name to look for is read from the config. A wait then races the startup signal against the
 * process exit and a time limit, and turns whichever decides into one outcome. The race tests
 * drive both sides by hand through Race.
 */
#include "common/errors.h"
#include "common/timed_wait.h"
#include "engine/tun_startup.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace brannox {
namespace {

const QString alias = QStringLiteral("Brannox-TUN");

// The TUN marker needs the tun inbound and the adapter name together; the name is trimmed and
// compared without case, and a blank one matches nothing. The service marker needs the opening
// bracket after "started". A hyphen may come before "sing-box" but a letter may not, so
// "my-sing-box" matches and "xsing-box" does not.
TEST(TunStartupTest, LogLineMarkers) {
    const struct {
        const char* line;
        const char* alias;
        bool tunStarted;
        bool serviceStarted;
    } rows[] = {
        {"\x1b[36mINFO\x1b[0m[0000] inbound/tun[tun-in]: started at Brannox-TUN", "Brannox-TUN",
         true, false},
        {"INFO[0000] inbound/tun[tun-in]: started at BRANNOX-TUN", " brannox-tun ", true, false},
        {"INFO[0000] inbound/tun[tun-in]: started at Other-TUN", "Brannox-TUN", false, false},
        {"INFO[0000] inbound/mixed[mixed-in]: started at Brannox-TUN", "Brannox-TUN", false, false},
        {"INFO[0000] inbound/tun[tun-in]: started at Brannox-TUN", "", false, false},
        {"INFO[0000] inbound/tun[tun-in]: started at Brannox-TUN", "   ", false, false},
        {"\x1b[36mINFO\x1b[0m[0000] sing-box started (0.55s)", "Brannox-TUN", false, true},
        {"INFO[0001] SING-BOX STARTED (1.2s)", "Brannox-TUN", false, true},
        {"INFO[0000] sing-box starting", "Brannox-TUN", false, false},
        {"INFO[0000] my-sing-box started (1s)", "Brannox-TUN", false, true},
        {"INFO[0000] xsing-box started (1s)", "Brannox-TUN", false, false},
        {"INFO[0000] sing-box started", "Brannox-TUN", false, false},
    };
    for (const auto& row : rows) {
        const QString line = QString::fromUtf8(row.line);
        EXPECT_EQ(isTunStartedLogLine(line, QString::fromUtf8(row.alias)), row.tunStarted)
            << row.line;
        EXPECT_EQ(isSingBoxServiceStartedLogLine(line), row.serviceStarted) << row.line;
    }
}

// Only bracket sequences that begin with the escape character are removed; the plain "[0015]"
// stays.
TEST(TunStartupTest, NormalisationDropsEscapesAndCase) {
    EXPECT_EQ(_normalizeSingBoxLogLine(QStringLiteral("\x1b[31mERROR\x1b[0m[0015] Start Service")),
              QStringLiteral("error[0015] start service"));
}

// The first inbound whose type is exactly "tun" and whose name is not blank decides. The type is
// case-sensitive, so "TUN" is passed over; a number is turned into text. Whatever cannot be used,
// broken JSON included, gives the default name and no exception.
TEST(TunStartupTest, AliasFromConfig) {
    const std::pair<const char*, const char*> rows[] = {
        {R"({"inbounds":[{"type":"tun","interface_name":"Brannox-TUN"}]})", "Brannox-TUN"},
        {R"({"inbounds":[{"type":"tun","interface_name":"  "},
                         {"type":"tun","interface_name":"Second"}]})",
         "Second"},
        {R"({"inbounds":[{"type":"mixed","interface_name":"Mixed"},
                         {"type":"TUN","interface_name":"Upper"}]})",
         "Brannox-TUN"},
        {R"({"inbounds":[{"type":"tun","interface_name":42}]})", "42"},
        {R"({"inbounds":[{"type":"tun"}]})", "Brannox-TUN"},
        {R"({"inbounds":{"type":"tun"}})", "Brannox-TUN"},
        {R"([1,2])", "Brannox-TUN"},
        {"not json", "Brannox-TUN"},
        {"", "Brannox-TUN"},
    };
    for (const auto& [config, expected] : rows) {
        EXPECT_EQ(_tunAliasFromConfig(QString::fromUtf8(config)), QString::fromUtf8(expected))
            << config;
    }
}

// Copies must share their completion state: the timers complete the copy they captured while the
// wait holds another.
struct Race {
    Completer<int> exit;
    Completer<void> signal;
};

// Takes the race by value so that the coroutine frame keeps its own copy across suspension.
QCoro::Task<TunStartupOutcome> wait(Race race, std::chrono::milliseconds limit) {
    co_return co_await waitForTunStartupSignal(race.exit.result(), race.signal.result(), limit);
}

// The exit is completed first and still loses, so when both are known the kind of event decides,
// not the order.
TEST(TunStartupTest, SignalAndExitAlreadyKnownSignalWins) {
    Race race;
    race.exit.complete(1);
    race.signal.complete();
    EXPECT_EQ(QCoro::waitFor(wait(race, 1s)), TunStartupOutcome::started());
}

TEST(TunStartupTest, FirstEventDecidesLaterOnesAreIgnored) {
    Race race;
    // The timers fire because QCoro::waitFor runs an event loop. Each lambda owns a copy, so the
    // one due at 30 ms stays valid after the wait has ended at about 10 ms.
    QTimer::singleShot(10ms, [race]() mutable { race.exit.complete(3); });
    QTimer::singleShot(30ms, [race]() mutable { race.signal.complete(); });
    EXPECT_EQ(QCoro::waitFor(wait(race, 2s)), TunStartupOutcome::processExited(3));

    Race second;
    QTimer::singleShot(10ms, [second]() mutable { second.signal.complete(); });
    EXPECT_EQ(QCoro::waitFor(wait(second, 2s)), TunStartupOutcome::started());
}

TEST(TunStartupTest, NothingHappensWithinTheLimit) {
    Race race;
    EXPECT_EQ(QCoro::waitFor(wait(race, 20ms)), TunStartupOutcome::timedOut());
    race.signal.complete(); // after the decision: ignored, nothing breaks
}

// Turns the exception into its text; a wait that ends normally gives an empty string, which fails
// the comparison in the test.
QCoro::Task<QString> failedWait(Race race) {
    try {
        co_await waitForTunStartupSignal(race.exit.result(), race.signal.result(), 1s);
    } catch (const std::exception& e) {
        co_return errorText(e);
    }
    co_return QString();
}

// A broken signal source is passed on as an exception and is not reported as an exit or a timeout.
TEST(TunStartupTest, FailedSignalFailsTheWait) {
    Race race;
    race.signal.fail(std::make_exception_ptr(std::runtime_error("stream broke")));
    EXPECT_EQ(QCoro::waitFor(failedWait(race)), QStringLiteral("stream broke"));
}

} // namespace
} // namespace brannox
