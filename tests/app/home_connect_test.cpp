// The connect, disconnect and cancel flow through the controller against the test world: every
// retry rule, the cancel check points, the traffic checks and what the screen shows after each.

#include "home_harness.h"

#include "engine/tamsel_vpn_engine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

namespace brannox::testing {
namespace {

using namespace std::chrono_literals;

// Plays connection attempts from the button press to the final screen state, with queued sing-box
// behaviours, dead nodes and service scenarios deciding how they end. Faults are prepared before
// the press, because queued behaviours are used up by the coming runs in order. The outcome is
// then read from attempts, snacks, fields, log and leftover processes, which must tell the same
// story. The button is a toggle: one call connects, the next disconnects or, during a start,
// cancels. Tests that act in the middle of a start therefore keep the unfinished task and wait for
// a stage.
QByteArray catalogOf(const QStringList& tags) {
    QStringList servers;
    for (const QString& tag : tags) {
        // arg() replaces both occurrences of %1, so a tag such as DE-Reality is the server's name
        // and its title, and one string serves for comparing node tags and displayed names.
        servers.append(QStringLiteral(R"({"name": "%1", "title": "%1"})").arg(tag));
    }
    return R"({"body": "json", "json": {"ok": true, "servers": [)" +
           servers.join(QLatin1Char(',')).toUtf8() + "]}}";
}

// Counts as an ordinary failure of a node: automatic choice moves on to the next node. A run with
// "no-tun" counts as a local failure instead and repeats the same node.
constexpr const char* exitBeforeTun =
    "run exit-before-tun 1 FATAL[0000] start service: initialize outbound";

// The tables keep their texts as plain literals. They contain Russian, so they have to be decoded
// as UTF-8 before they are compared with what the controller shows.
QStringList texts(const std::vector<const char*>& items) {
    QStringList list;
    for (const char* item : items) {
        list.append(QString::fromUtf8(item));
    }
    return list;
}

class HomeConnectTest : public HomeWorldTest {
protected:
    HomeConnectTest() {
        // The waits that only a failing start reaches, shortened.
        harness.engineSettings.timeouts.tunStartSignal = 1500ms;
        harness.engineSettings.timeouts.serviceStartSignal = 1500ms;
        // These two bound the traffic checks, which a dead node leaves without an answer.
        harness.timeouts.reachabilityCheck = 2000ms;
        harness.timeouts.publicIpLookup = 2000ms;
    }

    // Presses the button and waits for everything the press set going.
    void press() {
        // The toggle returns once the connection stands, while the post-connect check is still to
        // come. Waiting for idle as well makes trafficVerified and trafficCheckText final when
        // press() returns.
        QCoro::waitFor(harness.home()._toggleVpn());
        harness.waitUntilIdle();
    }
};

TEST_F(HomeConnectTest, AutoWithSeveralNodesProbesConnectsChecksAndDisconnects) {
    TamselHomeState& home = startAndSettle();
    // Drops whatever start-up has shown, so the exact comparison below covers this press alone.
    harness.snacks.clear();
    press();
    // A reference to the live fields, so the checks after the disconnect read the new state
    // through the same name.
    const HomeFields& f = home.fields();
    EXPECT_TRUE(f.connected);
    EXPECT_FALSE(f.connecting);
    EXPECT_FALSE(f.busy);
    EXPECT_EQ(f.vpnStatus, QStringLiteral("connected"));
    EXPECT_EQ(f.connectionStageText, QStringLiteral("Подключено"));
    EXPECT_EQ(f.lastError, QStringLiteral("нет"));
    EXPECT_EQ(f.lastSuccessfulNodeTag, QStringLiteral("DE-Reality"));
    EXPECT_EQ(f.lastConnectedServer, QStringLiteral("DE-Reality"));
    EXPECT_EQ(f.apiStatus, QStringLiteral("доступен"));
    EXPECT_EQ(world.activeNode(), QStringLiteral("DE-Reality"));
    EXPECT_EQ(attempts(), QStringList{QStringLiteral("DE-Reality attempt 1")});
    EXPECT_EQ(harness.snacks, QStringList{QStringLiteral("VPN подключён")});
    EXPECT_EQ(harness.storedPreferences()[QStringLiteral("lastSuccessfulNodeTag")].toString(),
              QStringLiteral("DE-Reality"));

    const QStringList labels = stages();
    // Eight is what the checks below need: five leading labels, the one at index 5 and the last
    // two. How many engine stages lie between them is left open.
    ASSERT_GE(labels.size(), 8);
    // The probe and the ordering appear because the catalog offers several nodes; with a single
    // node the probe stage is absent.
    EXPECT_EQ(labels.mid(0, 5),
              (QStringList{QStringLiteral("нажали Подключить"),
                           QStringLiteral("получение VPN-конфигурации"),
                           QStringLiteral("VPN-конфигурация получена"),
                           QStringLiteral("быстрая проверка доступности серверов"),
                           QStringLiteral("доступные серверы упорядочены")}));
    EXPECT_EQ(labels.at(5), QStringLiteral("подготовка VPN-компонентов"));
    EXPECT_EQ(labels.at(labels.size() - 2),
              QStringLiteral("Reality handshake и первый HTTPS-трафик"));
    EXPECT_EQ(labels.last(), QStringLiteral("финальный статус подключено"));

    // The post-connect check has run: the exit address of the node, every target answered.
    EXPECT_EQ(f.trafficCheckText,
              QStringLiteral("до: не получен; после: 203.0.113.10; Telegram: да; YouTube: да; "
                             "российские сайты: да"));
    EXPECT_EQ(f.ipBeforeVpn, QStringLiteral("не получен"));
    EXPECT_EQ(f.ipAfterVpn, QStringLiteral("203.0.113.10"));
    EXPECT_TRUE(f.trafficVerified);
    EXPECT_TRUE(home._statusSubtitle().startsWith(QStringLiteral("Подключение проверено: ")));
    EXPECT_TRUE(harness.logMessages().contains(QStringLiteral("post-connect traffic check: ") +
                                               f.trafficCheckText));
    EXPECT_EQ(requestsTo(QStringLiteral("device-stats")).size(), 2) << "start-up and connect";

    press(); // disconnect
    EXPECT_FALSE(f.connected);
    EXPECT_EQ(f.vpnStatus, QStringLiteral("idle"));
    EXPECT_EQ(f.durationText, QStringLiteral("00:00:00"));
    EXPECT_EQ(harness.snacks.last(), QStringLiteral("VPN отключён"));
    EXPECT_TRUE(harness.logMessages().contains(QStringLiteral("VPN stopped")));
    expectNothingRunning();
    // The stages of the last connection stay for the diagnostics.
    EXPECT_EQ(stages(), labels);
}

TEST_F(HomeConnectTest, AutoWithOneNodeNeverProbesAndShowsTheClassifiedFailure) {
    world.setScenarioText(QStringLiteral("server-catalog"),
                          catalogOf({QStringLiteral("FI-Reality")}));
    TamselHomeState& home = startAndSettle();
    world.queueSingBoxBehaviour(QString::fromUtf8(exitBeforeTun));
    press();
    // One attempt only: with a single node there is no next one, and automatic choice does not
    // repeat a node after an ordinary failure, unlike a server chosen by hand.
    EXPECT_EQ(attempts(), QStringList{QStringLiteral("FI-Reality attempt 1")});
    EXPECT_FALSE(stages().contains(QStringLiteral("быстрая проверка доступности серверов")));
    // lastError keeps the node's tag and the raw text for diagnosis, while the snack and the
    // subtitle show the short classified reason.
    const QString error = home.fields().lastError;
    EXPECT_TRUE(error.startsWith(QStringLiteral("FI-Reality: sing-box"))) << error.toStdString();
    EXPECT_EQ(home.fields().vpnStatus, QStringLiteral("error"));
    EXPECT_EQ(home.fields().connectionStageText, QStringLiteral("Подключение не удалось"));
    EXPECT_EQ(harness.snacks.last(),
              QStringLiteral("Ошибка подключения: VPN-клиент не запустился"));
    EXPECT_EQ(home._statusTitle(), QStringLiteral("Ошибка подключения"));
    EXPECT_EQ(home._statusSubtitle(), QStringLiteral("VPN-клиент не запустился"));
    // What stays after a failure: the earlier choice, and the engine's own clean-up.
    EXPECT_EQ(home.fields().lastSuccessfulNodeTag, QString());
    expectNothingRunning();
}

// The retry rules, one row per situation; each row runs against a fresh world.
struct RetryRow {
    // Also becomes the suffix of the generated test's name, so it must be unique and contain only
    // letters, digits and underscores.
    const char* name;
    std::vector<const char*> catalog;             // empty: the world's default catalog
    const char* selectedServer;                   // empty: AUTO
    std::vector<const char*> singBoxQueue;        // behaviours of the coming runs, in order
    // Here sing-box starts and its adapter appears, so the failure comes from the traffic check
    // and not from the start itself.
    std::vector<const char*> deadNodes;           // tunnels through these carry nothing
    bool foreignVpn;                              // another VPN's adapter is connected
    std::vector<const char*> expectedAttempts;    // "tag attempt N" in order
    // The test appends expectedOutcome to these and compares the whole list, so an extra or
    // missing message fails the row.
    std::vector<const char*> expectedRetrySnacks; // between the press and the outcome
    const char* expectedOutcome;                  // the last snack
    const char* expectedNode;                     // the connected node, or empty
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RetryRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const RetryRow& row, std::ostream* out) {
    *out << row.name;
}

// The text tells which rule is at work: another node follows, a chosen server is repeated, or only
// the local start is repeated on the same node.
constexpr const char* nextServer = "Подключение не запустилось, пробуем следующий сервер…";
constexpr const char* sameAgain = "Первая попытка не удалась, повторяем один раз…";
constexpr const char* tunAgain = "TUN не создался, повторяем локальный запуск один раз…";
constexpr const char* connectedSnack = "VPN подключён";

// Automatic choice gives each node one attempt after ordinary failures; a chosen server has two
// attempts in all. A local TUN failure repeats the same node once, and a second one ends the start
// even if nodes remain. For example, an ordinary failure followed by "no-tun" gives DE attempt 1,
// FI attempt 1, FI attempt 2: the repeat is added after the last node, the queue is used up, and
// the third run connects. For a chosen server the repeat takes the second attempt already planned,
// so no third one follows.
const RetryRow retryRows[] = {
    {"AutoOrdinaryFailureTriesTheNextNode",
     {"DE-Reality", "FI-Reality"},
     "",
     {exitBeforeTun},
     {},
     false,
     {"DE-Reality attempt 1", "FI-Reality attempt 1"},
     {nextServer},
     connectedSnack,
     "FI-Reality"},
    {"AutoEveryNodeFailsWithTheLastError",
     {"DE-Reality", "FI-Reality"},
     "",
     {exitBeforeTun, exitBeforeTun},
     {},
     false,
     {"DE-Reality attempt 1", "FI-Reality attempt 1"},
     {nextServer},
     "Ошибка подключения: VPN-клиент не запустился",
     ""},
    {"ChosenServerRepeatsOnceAfterAnOrdinaryFailure",
     {},
     "FI-Reality",
     {exitBeforeTun},
     {},
     false,
     {"FI-Reality attempt 1", "FI-Reality attempt 2"},
     {sameAgain},
     connectedSnack,
     "FI-Reality"},
    {"ChosenServerFailsTwice",
     {},
     "FI-Reality",
     {exitBeforeTun, exitBeforeTun},
     {},
     false,
     {"FI-Reality attempt 1", "FI-Reality attempt 2"},
     {sameAgain},
     "Ошибка подключения: VPN-клиент не запустился",
     ""},
    {"LocalTunFailureRepeatsTheSameNodeOnce",
     {"DE-Reality", "FI-Reality"},
     "",
     {"run no-tun"},
     {},
     false,
     {"DE-Reality attempt 1", "DE-Reality attempt 2"},
     {tunAgain},
     connectedSnack,
     "DE-Reality"},
    {"SecondLocalTunFailureEndsTheStartAtOnce",
     {"DE-Reality", "FI-Reality"},
     "",
     {"run no-tun", "run no-tun"},
     {},
     false,
     {"DE-Reality attempt 1", "DE-Reality attempt 2"},
     {tunAgain},
     "Ошибка подключения: Windows не завершила создание TUN Brannox за безопасное время",
     ""},
    {"LocalTunFailureOnTheLastAutoNodeAppendsItsRepeat",
     {"DE-Reality", "FI-Reality"},
     "",
     {exitBeforeTun, "run no-tun"},
     {},
     false,
     {"DE-Reality attempt 1", "FI-Reality attempt 1", "FI-Reality attempt 2"},
     {nextServer, tunAgain},
     connectedSnack,
     "FI-Reality"},
    {"ChosenServerLocalTunFailureUsesThePlannedRepeat",
     {},
     "FI-Reality",
     {"run no-tun"},
     {},
     false,
     {"FI-Reality attempt 1", "FI-Reality attempt 2"},
     {tunAgain},
     connectedSnack,
     "FI-Reality"},
    {"ForeignVpnStopsAtOnce",
     {"DE-Reality", "FI-Reality"},
     "",
     {},
     {},
     true,
     {"DE-Reality attempt 1"},
     {},
     "Ошибка подключения: Другой VPN уже подключён (WireGuard). Отключите его перед запуском "
     "Brannox VPN.",
     ""},
    {"DeadNodeIsStoppedAndTheNextOneConnects",
     {"DE-Reality", "FI-Reality"},
     "",
     {},
     {"DE-Reality"},
     false,
     {"DE-Reality attempt 1", "FI-Reality attempt 1"},
     {nextServer},
     connectedSnack,
     "FI-Reality"},
    {"EveryNodeDead",
     {"DE-Reality", "FI-Reality"},
     "",
     {},
     {"DE-Reality", "FI-Reality"},
     false,
     {"DE-Reality attempt 1", "FI-Reality attempt 1"},
     {nextServer},
     "Ошибка подключения: VPN-сервер запустился, но не передаёт трафик",
     ""},
    {"ChosenServerNotAmongTheNodes",
     // The catalog still lists it, the subscription no longer has it.
     {"DE-Reality", "FI-Reality", "XX-Reality"},
     "XX-Reality",
     {},
     {},
     false,
     {},
     {},
     "Ошибка подключения: Выбранный сервер больше не входит в публичный каталог",
     ""},
};

// The parameter interface adds GetParam() to the connection fixture, so the rows run with the same
// shortened waits and the same press() as the single tests.
class HomeRetryTest : public HomeConnectTest, public ::testing::WithParamInterface<RetryRow> {};

TEST_P(HomeRetryTest, FollowsTheRetryRules) {
    const RetryRow& row = GetParam();
    // An empty list must leave the world's catalog alone. Passing it to catalogOf would produce a
    // catalog without servers, which is a different situation.
    if (!row.catalog.empty()) {
        world.setScenarioText(QStringLiteral("server-catalog"), catalogOf(texts(row.catalog)));
    }
    // The other VPN is noticed inside an attempt, not before it: the matching row expects one
    // recorded attempt and then no retry on any node.
    if (row.foreignVpn) {
        world.setForeignAdapters(QStringLiteral("ipconfig_all_wireguard_connected.txt"));
    }
    TamselHomeState& home = startAndSettle();
    const QString selected = QString::fromUtf8(row.selectedServer);
    if (!selected.isEmpty()) {
        // The selector of the settings screen sets exactly these two.
        HomeStateTestAccess::change(home, [&selected](HomeFields& f) {
            f.selectedServerCode = selected;
            f.lastConnectedServer = selected;
        });
    }
    // One line is used per run, and runs beyond the queue behave normally. With a single queued
    // fault the second attempt can therefore connect.
    for (const QString& line : texts(row.singBoxQueue)) {
        world.queueSingBoxBehaviour(line);
    }
    for (const QString& tag : texts(row.deadNodes)) {
        world.markNodeDead(tag);
    }
    // The list compared below starts at the press, without the messages of start-up.
    harness.snacks.clear();
    press();

    const QStringList expectedAttempts = texts(row.expectedAttempts);
    const QString expectedNode = QString::fromUtf8(row.expectedNode);
    EXPECT_EQ(attempts(), expectedAttempts);
    QStringList expectedSnacks = texts(row.expectedRetrySnacks);
    expectedSnacks.append(QString::fromUtf8(row.expectedOutcome));
    EXPECT_EQ(harness.snacks, expectedSnacks);
    const HomeFields& f = home.fields();
    EXPECT_FALSE(f.busy);
    EXPECT_FALSE(f.connecting);
    if (expectedNode.isEmpty()) {
        EXPECT_FALSE(f.connected);
        EXPECT_EQ(f.vpnStatus, QStringLiteral("error"));
        // Which node failed stays in the raw text for the diagnostics (another VPN is not a
        // node's failure).
        if (!expectedAttempts.isEmpty() && !row.foreignVpn) {
            // Takes the part before the first space: "FI-Reality attempt 1" gives "FI-Reality",
            // and the error must then begin with "FI-Reality: ". A row without attempts has no
            // such node and skips this check.
            const QString lastTag = expectedAttempts.last().section(u' ', 0, 0);
            EXPECT_TRUE(f.lastError.startsWith(lastTag + QStringLiteral(": ")))
                << f.lastError.toStdString();
        }
        expectNothingRunning();
    } else {
        EXPECT_TRUE(f.connected);
        // The world's view of the tunnel is compared as well as the controller's, since the
        // controller could remember one node while traffic runs through another.
        EXPECT_EQ(world.activeNode(), expectedNode);
        EXPECT_EQ(f.lastSuccessfulNodeTag, expectedNode);
        // Exactly one sing-box: every failed attempt was cleaned up before the next.
        EXPECT_EQ(world.leftoverProcesses().size(), 1) << world.leftoverProcesses().join(u'\n');
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, HomeRetryTest, ::testing::ValuesIn(retryRows),
                         [](const ::testing::TestParamInfo<RetryRow>& row) {
                             // Gives tests readable names in place of index numbers, such as
                             // Rules/HomeRetryTest.FollowsTheRetryRules/ForeignVpnStopsAtOnce,
                             // which can also be used in a filter.
                             return std::string(row.param.name);
                         });

TEST_F(HomeConnectTest, PressDuringTheConfigurationDownloadCancelsQuietly) {
    // The slow download leaves ample time to press again while the start has not yet reached any
    // node.
    world.setScenario(QStringLiteral("subscription"), {{QStringLiteral("delayMs"), 3000}});
    TamselHomeState& home = startAndSettle();
    harness.snacks.clear();
    // Kept without waiting: waiting here would let the start finish before it could be cancelled.
    auto connecting = home._toggleVpn();
    // Waits for the stage and not for a fixed time, so the second press lands inside the download
    // on a slow machine too.
    ASSERT_TRUE(waitUntil(
        [this] { return stages().contains(QStringLiteral("получение VPN-конфигурации")); }));
    EXPECT_EQ(home._statusTitle(), QStringLiteral("Подключаем"));
    EXPECT_TRUE(home.fields().busy);
    QCoro::waitFor(home._toggleVpn()); // the same button: cancel
    // The cancelled start has to be awaited as well, because its own ending writes the fields
    // checked below.
    QCoro::waitFor(connecting);
    harness.waitUntilIdle();
    EXPECT_EQ(harness.snacks, QStringList{QStringLiteral("Подключение отменено")});
    EXPECT_TRUE(harness.logMessages().contains(QStringLiteral("connection attempt cancelled")));
    // A cancel is not a failure: the error text stays at "нет" and the status returns to idle
    // instead of error.
    EXPECT_EQ(home.fields().lastError, QStringLiteral("нет"));
    EXPECT_EQ(home.fields().vpnStatus, QStringLiteral("idle"));
    EXPECT_FALSE(home.fields().connecting);
    EXPECT_FALSE(home.fields().busy);
    // The cancel took effect before the first attempt, so there was no sing-box to stop.
    EXPECT_TRUE(attempts().isEmpty());
    expectNothingRunning();
}

TEST_F(HomeConnectTest, ExitRequestWhileConnectingEndsTheStartSilently) {
    TamselHomeState& home = startAndSettle();
    // Holds the start in its wait for the network interface, so the exit request arrives in the
    // middle of an attempt.
    world.queueSingBoxBehaviour(QStringLiteral("run slow-start 5000"));
    harness.snacks.clear();
    auto connecting = home._toggleVpn();
    ASSERT_TRUE(waitUntil(
        [this] { return stages().contains(QStringLiteral("ожидание сетевого интерфейса")); }));
    // onExitRequested is awaited alone, and the processes are checked before the start itself is
    // awaited. This order proves that the exit handler does not finish ahead of the clean-up.
    QCoro::waitFor(home.onExitRequested());
    // By the time the application may go, sing-box is gone.
    expectNothingRunning();
    QCoro::waitFor(connecting);
    // A cancel by the button shows a message; one caused by leaving the application shows none,
    // though both write the same log line.
    EXPECT_TRUE(harness.snacks.isEmpty()) << harness.snacks.join(u'\n').toStdString();
    EXPECT_TRUE(harness.logMessages().contains(QStringLiteral("connection attempt cancelled")));
    EXPECT_EQ(home.fields().lastError, QStringLiteral("нет"));
}

TEST_F(HomeConnectTest, DisconnectDuringThePostConnectCheckKeepsItsTextsButNotItsVerdict) {
    // The pause keeps the check waiting after the connection stands, so the disconnect below comes
    // before it has begun.
    harness.timeouts.postConnectPause = 1500ms;
    TamselHomeState& home = startAndSettle();
    // A bare toggle and not press(), which would also wait for the check and leave nothing to
    // interrupt.
    QCoro::waitFor(home._toggleVpn());
    ASSERT_TRUE(home.fields().connected);
    // This interim text comes from the first check during the start and stays until the
    // post-connect check replaces it.
    EXPECT_EQ(home.fields().trafficCheckText,
              QStringLiteral("первый HTTPS-трафик через туннель подтверждён"));
    QCoro::waitFor(home._toggleVpn()); // disconnect while the check waits
    ASSERT_FALSE(home.fields().connected);
    harness.waitUntilIdle();
    // The tunnel is gone: the check ran without it and wrote what it saw.
    EXPECT_TRUE(
        home.fields().trafficCheckText.startsWith(QStringLiteral("до: не получен; после: ")))
        << home.fields().trafficCheckText.toStdString();
    // The summary is written but not judged: without the tunnel its answers say nothing about the
    // connection, so neither the flag nor the log takes a verdict from it.
    EXPECT_FALSE(home.fields().trafficVerified);
    EXPECT_FALSE(
        harness.logMessages().join(u'\n').contains(QStringLiteral("post-connect traffic")));
}

TEST_F(HomeConnectTest, PostConnectCheckVerdicts) {
    struct Row {
        const char* name;
        std::vector<const char*> failingEndpoints;
        const char* expectedMessage; // empty: the summary itself
        bool expectedOk;
        const char* expectedSummaryEnd;
    };
    // A silent YouTube or a missing public address spoils the verdict, while a silent shop is
    // reported in the summary and leaves the verdict good.
    const Row rows[] = {
        {"YouTube silent",
         {"youtube"},
         "YouTube не отвечает через VPN",
         false,
         "YouTube: нет; российские сайты: да"},
        {"shop silent", {"shop"}, "", true, "YouTube: да; российские сайты: нет"},
        {"no public address",
         {"ip-echo-1", "ip-echo-2"},
         "не удалось получить внешний IP",
         false,
         "российские сайты: да"},
    };
    TamselHomeState& home = startAndSettle();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList failing = texts(row.failingEndpoints);
        // Set only after start-up, so the faults meet nothing but the checks of this connection.
        for (const QString& endpoint : failing) {
            world.setScenario(endpoint, {{QStringLiteral("status"), 500}});
        }
        // The first check needs Telegram only; its verdict comes from the post-connect check.
        press();
        ASSERT_TRUE(home.fields().connected);
        const QString summary = home.fields().trafficCheckText;
        // Only the end is compared: the summary begins with the addresses, which differ between
        // rows.
        EXPECT_TRUE(summary.endsWith(QString::fromUtf8(row.expectedSummaryEnd)))
            << summary.toStdString();
        EXPECT_EQ(home.fields().trafficVerified, row.expectedOk);
        // Takes the text before the first colon, which tells a verified connection from one that
        // merely works; what follows depends on the check.
        EXPECT_EQ(home._statusSubtitle().section(u':', 0, 0),
                  row.expectedOk ? QStringLiteral("Подключение проверено")
                                 : QStringLiteral("Подключение работает"));
        // A good check logs the whole summary, a bad one only its reason, so the expected log line
        // depends on the verdict.
        const QString message = row.expectedOk ? summary : QString::fromUtf8(row.expectedMessage);
        EXPECT_TRUE(harness.logMessages().contains(QStringLiteral("post-connect traffic check: ") +
                                                   message));
        // Only the row that silences both address services lists this name, so testing for the
        // first is enough. The address then reads as not obtained.
        if (failing.contains(QStringLiteral("ip-echo-1"))) {
            EXPECT_EQ(home.fields().ipAfterVpn, QStringLiteral("не получен"));
        }
        // The rows share one controller. If it stayed connected, the next row's press would
        // disconnect instead of connecting.
        press(); // disconnect
        // A fault left over would change the next row: with YouTube still silent, the shop row
        // could not reach its good verdict.
        for (const QString& endpoint : failing) {
            world.clearScenario(endpoint);
        }
    }
}

// Missing rights are this machine's problem: no other node is tried and no "next server" text
// is shown before the administrator message.
TEST_F(HomeConnectTest, WithoutAdministratorRightsTheStartEndsAtOnce) {
    TamselHomeState& home = startAndSettle();
    // Taken away only after start-up has settled, so the refusal comes from the connection attempt
    // and not from the preparation.
    world.setAdmin(false);
    harness.snacks.clear();
    press();
    EXPECT_EQ(attempts(), QStringList{QStringLiteral("DE-Reality attempt 1")});
    EXPECT_EQ(harness.snacks,
              QStringList{QStringLiteral(
                  "Ошибка подключения: запустите Brannox VPN от имени администратора")});
    EXPECT_EQ(home.fields().vpnStatus, QStringLiteral("error"));
    expectNothingRunning();
}

TEST_F(HomeConnectTest, ManyStagesKeepTheLastEighteenCountedFromThePress) {
    TamselHomeState& home = startAndSettle();
    // One failure for each of the four nodes in the default catalog, so the start runs through
    // them all and records more stages than are kept.
    for (int i = 0; i < 4; ++i) {
        world.queueSingBoxBehaviour(QString::fromUtf8(exitBeforeTun));
    }
    press();
    ASSERT_EQ(home.fields().vpnStatus, QStringLiteral("error"));
    const auto& entries = home.fields().connectionTimings.entries();
    ASSERT_EQ(entries.size(), 18);
    // The press is always the first stage, so its absence shows that the oldest entries are the
    // ones dropped.
    EXPECT_NE(entries.first().stage, QStringLiteral("нажали Подключить"));
    // The times still count from the press. If they were counted from the oldest entry kept, its
    // time since the start could not exceed its time since the stage before.
    EXPECT_GT(entries.first().sinceStart, entries.first().sincePrevious);
    // Eighteen lines joined together have 17 line breaks between them.
    EXPECT_EQ(home._connectionTimingsText().count(u'\n'), 17);
}

TEST_F(HomeConnectTest, PressAfterAFailedStartUpCheckRunsItAgain) {
    const QString singBox =
        QDir(harness.assetDir()).filePath(QStringLiteral("third_party/sing-box/sing-box.exe"));
    // Asserted because with the program still in place the start-up check would pass and the rest
    // would test nothing.
    ASSERT_TRUE(QFile::remove(singBox));
    TamselHomeState& home = harness.start();
    harness.waitForInitialization();
    ASSERT_FALSE(home.fields().initialized);
    EXPECT_EQ(home._statusTitle(), QStringLiteral("Подготовка не завершена"));
    EXPECT_EQ(home._statusSubtitle(), QStringLiteral("Нажмите кнопку, чтобы повторить проверку"));

    // While the controller is not initialized the button repeats the check first, and a failure
    // there ends the press before any attempt is made.
    press(); // the check fails again: nothing is started
    EXPECT_EQ(harness.snacks.last(),
              QStringLiteral("Не удалось подготовить VPN-компоненты: VPN-клиент не запустился"));
    EXPECT_FALSE(home.fields().busy);
    EXPECT_TRUE(attempts().isEmpty());

    // Puts the missing program back while the controller keeps running, so recovery needs no
    // restart.
    world.installSingBox(harness.appDir());
    // A single press now does both: it repeats the check and, once that passes, goes on to
    // connect.
    press();
    EXPECT_TRUE(home.fields().initialized);
    EXPECT_TRUE(home.fields().connected);
}

} // namespace
} // namespace brannox::testing
