// The engine against the test world: real sing-box stand-in processes, real Windows tool
// stand-ins, real files.

#include "common/errors.h"
#include "common/timed_wait.h"
#include "engine/tamsel_vpn_engine.h"
#include "vpn_config/windows_vpn_candidates.h"

#include "event_wait.h"
#include "heap_usage.h"
#include "task_outcome.h"
#include "test_world.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace brannox {
namespace {

using testing::heapInUse;
using testing::waitUntil;

// Both places are filled by one arg call, so a percent sign in one value is not taken for a marker
// of the other. The texts go into the JSON as they are: an apostrophe in the alias is fine, but a
// double quote or a backslash would break the document, and log has to be a JSON value, not bare
// text.
QString configWithAlias(const QString& alias, const char* log = R"({"level": "info"})") {
    return QStringLiteral(R"({
  "log": %2,
  "inbounds": [{"type": "tun", "tag": "tun-in", "interface_name": "%1",
                "address": ["172.27.255.1/30"], "auto_route": true, "stack": "gvisor"}],
  "outbounds": [
    {"type": "vless", "tag": "DE-Reality", "server": "127.0.0.1", "server_port": 443,
     "uuid": "bf000d23-0752-40b4-affe-68f7707a9661"},
    {"type": "direct", "tag": "direct"}
  ],
  "route": {"final": "DE-Reality"}
})")
        .arg(alias, QString::fromLatin1(log));
}

// Many expected log lines below spell this alias out in full, so a change here has to be made
// there too.
const QString alias = QStringLiteral("Brannox-TUN");

// The outcome of one start as plain values, so that a test can compare it after the coroutine has
// ended. At most one of the three flags is set; with no flag and no success, the start failed with
// some other exception and only the error text tells which.
struct Attempt {
    bool succeeded = false;
    QString error;
    bool cancelled = false;
    bool localTunnel = false;
    bool foreignVpn = false;
};

// Holds the emulated machine, the directories, the engine settings and a record of everything the
// engine reports. A test usually sets timeouts and tool behaviour, calls makeEngine, drives a
// start or a stop, and then compares logs, stages and statuses with what the world shows. The
// callbacks append to members of the fixture, so the engine has to be stopped while those still
// exist.
class EngineWorldTest : public ::testing::Test {
protected:
    // The members, world among them, are built before this body runs, so the environment read here
    // is the one the world has already prepared. Tests that need shorter timeouts change settings
    // before makeEngine, which passes them to the engine's constructor.
    EngineWorldTest() {
        settings.applicationDir = appDir.path();
        settings.workingDirectory = workDir.path();
        settings.environment = QProcessEnvironment::systemEnvironment(); // the world's PATH
        settings.environment.insert(QStringLiteral("APPDATA"), userDir.path());
        singBox = world.installSingBox(appDir.path());
    }

    // Stops whatever a test left running, also after a failed assertion, and then turns a TUN that
    // stayed up into a failure of that test. The engine is null when a test did not get as far as
    // making one. Only the default alias is looked at here; a test with another alias has to check
    // its own.
    ~EngineWorldTest() override {
        if (engine) {
            QCoro::waitFor(engine->stop(true));
        }
        EXPECT_FALSE(world.interfaceUp(alias)) << "no emulated interface is left behind";
    }

    // May be called again in one test: the new engine replaces the old one, so a reference
    // returned earlier must no longer be used. The recorded logs, stages and statuses carry on
    // from the previous engine unless the test clears them.
    TamselVpnEngine& makeEngine() {
        engine = std::make_unique<TamselVpnEngine>(
            [this](const VpnEngineStatus& status) { statuses.append(status); },
            [this](const QString& line) { logs.append(line); }, settings);
        // As the client does at start-up: only the tunnel's owner adopts, stops and cleans up.
        QCoro::waitFor(engine->claimOwnership());
        return *engine;
    }

    // Turns the engine's exceptions into an Attempt. The configuration and the cancel callback are
    // taken by value because the coroutine may still run after the caller's temporaries are gone.
    // A QCoro task begins to run at the call, so a test can keep the returned task, act while the
    // start is under way, and wait for it later.
    QCoro::Task<Attempt> start(QString config, std::function<bool()> isCancelled = {},
                               bool reconnecting = false) {
        Attempt attempt;
        try {
            co_await engine->start(
                config, isCancelled, [this](const QString& stage) { stages.append(stage); },
                reconnecting);
            attempt.succeeded = true;
        } catch (const ConnectionCancelledException& e) {
            // The first handler that matches wins, so the three specific types have to stand
            // before std::exception, which sets no flag.
            attempt.cancelled = true;
            attempt.error = errorText(e);
        } catch (const LocalTunnelStartupException& e) {
            attempt.localTunnel = true;
            attempt.error = errorText(e);
        } catch (const ForeignVpnActiveException& e) {
            attempt.foreignVpn = true;
            attempt.error = errorText(e);
        } catch (const std::exception& e) {
            attempt.error = errorText(e);
        }
        co_return attempt;
    }

    // For tests that do nothing while the start runs: waitFor keeps the event loop turning until
    // the attempt is over. No cancel callback is passed and the start is not a reconnect.
    Attempt startAndWait(const QString& config = configWithAlias(alias)) {
        return QCoro::waitFor(start(config));
    }

    // The engine's own lines, without sing-box's output.
    QStringList ownLogs() const {
        QStringList own;
        for (const QString& line : logs) {
            // The colon and the blank belong to the test: "sing-box process started: pid=…" is a
            // line of the engine and must be kept, while "sing-box: …" is output passed on from
            // the process.
            if (!line.startsWith(QStringLiteral("sing-box: "))) {
                own.append(line);
            }
        }
        return own;
    }

    // Keeps the order and the repeats, so a ticker that reports the same state twice shows up
    // twice.
    QList<VpnConnectionState> states() const {
        QList<VpnConnectionState> list;
        for (const auto& status : statuses) {
            list.append(status.state);
        }
        return list;
    }

    // A missing file and an empty one both give an empty string; tests that care about the
    // difference ask QFile::exists.
    QString pidFileContent() const {
        QFile file(engine->runtimeFiles().pidFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Declared first and so destroyed last: the engine and the temporary directories go while the
    // emulated machine is still there.
    world::TestWorld world{world::TestWorld::Options{false}};
    QTemporaryDir appDir;
    QTemporaryDir workDir;
    QTemporaryDir userDir;
    EngineSettings settings;
    QString singBox;
    // Null until makeEngine runs or a test builds its own engine with other callbacks.
    std::unique_ptr<TamselVpnEngine> engine;
    QStringList logs;
    QStringList stages;
    QList<VpnEngineStatus> statuses;
};

// Waits with the event loop running, so timers and process signals of the engine still arrive; a
// plain sleep would hold them back and hide what the test is waiting to see.
void wait(std::chrono::milliseconds duration) {
    QCoro::waitFor(delayFor(duration));
}

// Compares log lines; an expected line that ends in "…" only has to start with the rest.
void expectLines(const QStringList& actual, const QStringList& expected) {
    // Each matching line in a copy is replaced by its pattern, and then the whole lists are
    // compared, so a failure prints both lists in full. For example "TimeoutException: …" loses
    // its last character and matches any line that starts with "TimeoutException: ". Only the
    // common length is rewritten, so a missing or an extra line still fails.
    QStringList shown = actual;
    for (qsizetype i = 0; i < std::min(shown.size(), expected.size()); ++i) {
        if (expected[i].endsWith(u'…') && shown[i].startsWith(expected[i].chopped(1))) {
            shown[i] = expected[i];
        }
    }
    EXPECT_EQ(shown, expected);
}

// Takes one Windows tool off the PATH the engine finds its tools through, for the life of the
// object, so that starting it fails; the other tools stay reachable under their own names.
class ToolMissingFromPath {
public:
    // Builds a directory of links to the other tools and puts it at the front of PATH, leaving out
    // the world's own tools directory. This changes only the environment of the test process;
    // settings.environment was captured in the fixture's constructor and keeps the earlier PATH.
    ToolMissingFromPath(const world::TestWorld& world, const QString& tool)
        : m_savedPath(qgetenv("PATH")) {
        const QDir tools(world.toolsDir());
        for (const QString& name : tools.entryList(QDir::Files)) {
            if (name != tool) {
                QFile::link(tools.filePath(name), m_dir.filePath(name));
            }
        }
        QByteArray path = QFile::encodeName(m_dir.path());
        for (const QByteArray& entry : m_savedPath.split(':')) {
            // Both sides are normalised, since an entry written with a trailing slash would
            // otherwise stay on PATH and the tool would still be found.
            if (QDir::cleanPath(QFile::decodeName(entry)) != QDir::cleanPath(tools.path())) {
                path += ':' + entry;
            }
        }
        qputenv("PATH", path);
    }
    // Runs before m_dir removes its directory, so PATH does not name a directory that is already
    // gone.
    ~ToolMissingFromPath() { qputenv("PATH", m_savedPath); }
    // A second owner would put the saved PATH back a second time, perhaps over a later change.
    ToolMissingFromPath(const ToolMissingFromPath&) = delete;
    ToolMissingFromPath& operator=(const ToolMissingFromPath&) = delete;

private:
    QByteArray m_savedPath;
    QTemporaryDir m_dir;
};

// Follows one tunnel through its whole life and pins the exact order of log lines, stages and
// states. The log is cleared after initialize so that the list below holds nothing but the start.
TEST_F(EngineWorldTest, CleanStartReportsEveryStepAndTicksOnceConnected) {
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    logs.clear();

    const Attempt attempt = startAndWait();
    ASSERT_TRUE(attempt.succeeded) << attempt.error;

    // Read from the PID file, not from the engine, so the comparison below also proves that the
    // file and the log name the same process.
    const QString pid = pidFileContent();
    EXPECT_FALSE(pid.isEmpty());
    EXPECT_EQ(
        ownLogs(),
        (QStringList{QStringLiteral("cleanupTunRoutes started"),
                     QStringLiteral("cleanupTunRoutes skipped: no Brannox ownership evidence"),
                     QStringLiteral("cleanupTunRoutes completed"),
                     QStringLiteral("sing-box config check passed"),
                     QStringLiteral("TUN plan: alias=Brannox-TUN address=172.27.255.1/30 "
                                    "stack=gvisor system-proxy=disabled"),
                     QStringLiteral("sing-box process started: pid=") + pid,
                     QStringLiteral("waiting for sing-box TUN startup signal: alias=Brannox-TUN"),
                     QStringLiteral("sing-box reported TUN started: alias=Brannox-TUN"),
                     QStringLiteral("sing-box reported service started: alias=Brannox-TUN")}));
    // sing-box's own lines come after the launch, between the engine's lines.
    const auto launched = logs.indexOf(QStringLiteral("sing-box process started: pid=") + pid);
    const auto firstOutput = std::find_if(logs.begin(), logs.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("sing-box: "));
    });
    ASSERT_NE(firstOutput, logs.end());
    // ownLogs drops the output of the process, so the full log is needed to see that none of it
    // was recorded before the launch line.
    EXPECT_GT(firstOutput - logs.begin(), launched);
    EXPECT_EQ(stages, (QStringList{QStringLiteral("подготовка VPN-компонентов"),
                                   QStringLiteral("проверка прав VPN"),
                                   QStringLiteral("проверка запущенных подключений"),
                                   QStringLiteral("очистка старого подключения"),
                                   QStringLiteral("запись конфигурации"),
                                   QStringLiteral("проверка конфигурации"),
                                   QStringLiteral("запуск подключения"),
                                   QStringLiteral("ожидание сетевого интерфейса"),
                                   QStringLiteral("TUN, маршруты и DNS готовы к проверке")}));
    // A start that returns has only brought the tunnel up. The state stays at connecting until the
    // caller has checked the connection and calls confirmConnected.
    EXPECT_EQ(vpn.state(), VpnConnectionState::connecting);
    EXPECT_TRUE(world.interfaceUp(alias));
    EXPECT_EQ(world.activeNode(), QStringLiteral("DE-Reality"));

    // From here on only the confirmation and the ticks count, which makes the first three entries
    // predictable.
    statuses.clear();
    QElapsedTimer clock;
    clock.start();
    vpn.confirmConnected();
    EXPECT_EQ(vpn.state(), VpnConnectionState::connected);
    // The confirmation's own report, then two ticks; a busy machine may deliver them late, so
    // the wait is for the reports, not for a fixed time.
    ASSERT_TRUE(waitUntil([this] { return statuses.size() >= 3; }, 15s));
    // The bound is a little under two seconds because timers may fire slightly early.
    EXPECT_GE(clock.elapsed(), 1900) << "two ticks take two seconds";
    QStringList durations;
    // More ticks may have come in while waiting, so only the first three are compared.
    for (const auto& status : statuses.first(3)) {
        EXPECT_EQ(status.state, VpnConnectionState::connected);
        durations.append(status.durationText);
    }
    EXPECT_EQ(durations, (QStringList{QStringLiteral("00:00:00"), QStringLiteral("00:00:01"),
                                      QStringLiteral("00:00:02")}));

    statuses.clear();
    QCoro::waitFor(vpn.stop());
    // The ticker ends only once sing-box is down, so a tick may repeat "disconnecting".
    QList<VpnConnectionState> seen = states();
    // unique joins only neighbouring repeats. Disconnecting, disconnecting, disconnected becomes
    // the expected pair, but a return to disconnecting after disconnected would remain and fail.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, (QList{VpnConnectionState::disconnecting, VpnConnectionState::disconnected}));
    EXPECT_EQ(logs.last(), QStringLiteral("VPN stopped"));
    EXPECT_FALSE(QFile::exists(vpn.runtimeFiles().pidFilePath()));
}

// Initialisation itself goes through without the rights; the start is what refuses.
TEST_F(EngineWorldTest, WithoutAdministratorRightsNothingIsStarted) {
    world.setAdmin(false);
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    logs.clear();
    const Attempt attempt = startAndWait();
    EXPECT_EQ(attempt.error,
              QStringLiteral("Запустите Brannox VPN от имени администратора для системного TUN"));
    EXPECT_EQ(vpn.state(), VpnConnectionState::error);
    EXPECT_EQ(states(), (QList{VpnConnectionState::connecting, VpnConnectionState::error}));
    // The full log is compared here, not ownLogs, so a configuration check, a launch or any output
    // of sing-box would break the match.
    EXPECT_EQ(logs, (QStringList{
                        QStringLiteral("cleanupTunRoutes started"),
                        QStringLiteral("cleanupTunRoutes skipped: no Brannox ownership evidence"),
                        QStringLiteral("cleanupTunRoutes completed")}));
}

// The order matters: the leftover starts after initialize, so its command line cannot have been
// seen there and the PID file is the only evidence that it belongs to the client.
TEST_F(EngineWorldTest, ConnectedForeignAdapterBlocksButOwnLeftoverIsStillStopped) {
    // A sing-box of an earlier run of this client, known by the PID file.
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    // Foreign means only that the process is started outside the engine. Run on the engine's own
    // configuration path it plays the client's leftover.
    const qint64 leftover = world.startForeignSingBox(vpn.runtimeFiles().configPath());
    vpn.runtimeFiles().writeOwnedPid(leftover);
    world.setForeignAdapters(QStringLiteral("ipconfig_all_wireguard_connected.txt"));

    const Attempt attempt = startAndWait();
    EXPECT_TRUE(attempt.foreignVpn);
    EXPECT_EQ(attempt.error, QStringLiteral("Другой VPN уже подключён (WireGuard). Отключите его "
                                            "перед запуском Brannox VPN."));
    EXPECT_TRUE(logs.contains(QStringLiteral("foreign VPN interface detected: WireGuard")));
    EXPECT_TRUE(world.leftoverProcesses().isEmpty());
    // The start was refused, yet the record of the leftover is gone, so dealing with the client's
    // own process does not depend on the start being allowed.
    EXPECT_FALSE(QFile::exists(vpn.runtimeFiles().pidFilePath()));
    EXPECT_EQ(vpn.state(), VpnConnectionState::error);
}

// A process that runs (not ended, not a zombie waiting to be reaped).
bool processRuns(qint64 pid) {
    // The stat line reads like "4242 (name) S 1 …". The name may itself hold blanks or brackets,
    // so the search is for the last closing bracket; two characters after it stands the state
    // letter, S in this example. When the file cannot be opened the process counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const auto state = text.mid(text.lastIndexOf(')') + 2, 1);
    return state != "Z" && state != "X";
}

// sing-box at level info prints a line per connection for as long as it runs; a week-long
// session must not hold them all.
TEST_F(EngineWorldTest, AMillionSingBoxLinesLeaveTheMemoryFlat) {
    constexpr qint64 printed = 1000000;
    world.queueSingBoxBehaviour(QStringLiteral("run chatty %1").arg(printed));
    qint64 connectionLines = 0;
    // Built by hand instead of through makeEngine, because the fixture's callback keeps each line
    // and the test would then measure its own log. This callback only counts, and the status
    // callback is left out.
    engine = std::make_unique<TamselVpnEngine>(
        nullptr,
        [&connectionLines](const QString& line) {
            if (line.contains(QLatin1String("inbound connection from"))) {
                ++connectionLines;
            }
        },
        settings);
    ASSERT_TRUE(startAndWait().succeeded);
    // Taken after the start, so what the engine needs for a running tunnel is not counted as
    // growth.
    const std::size_t before = heapInUse();
    // The wait is for the exact number, which also shows that no connection line got lost on the
    // way.
    ASSERT_TRUE(waitUntil([&] { return connectionLines == printed; }, 300s)) << connectionLines;
    const std::size_t after = heapInUse();
    // 16 MB over a million lines is about 17 bytes a line. The searched phrase alone has 23
    // characters, so keeping the text of the lines would go past the limit, while buffers of a
    // fixed size stay below it.
    EXPECT_LT(after, before + 16 * 1024 * 1024)
        << "grew by " << (after - std::min(after, before)) / 1024 / 1024 << " MB";
}

// The configuration path lies in another directory and no PID file is written, so nothing ties
// this process to the client. That has to be enough for the start to refuse and for the stop to
// leave the process running.
TEST_F(EngineWorldTest, ForeignSingBoxIsRefusedAndLeftAlone) {
    QTemporaryDir other;
    const qint64 foreign = world.startForeignSingBox(other.filePath(QStringLiteral("config.json")));
    auto& vpn = makeEngine();
    const Attempt attempt = startAndWait();
    EXPECT_EQ(attempt.error, QStringLiteral("Другой sing-box уже запущен. Отключите другой VPN "
                                            "перед подключением."));
    EXPECT_EQ(vpn.state(), VpnConnectionState::error);
    QCoro::waitFor(vpn.stop(true)); // not even a stop touches it
    // A wrong kill would take a moment to show, so the process is looked at only after a pause.
    wait(200ms);
    EXPECT_TRUE(processRuns(foreign));
}

TEST_F(EngineWorldTest, OwnLeftoverOfAnEarlierRunIsEndedAndTheStartGoesOn) {
    // Known by the PID file, or (the file lost) by its command line seen at initialisation.
    for (const bool withPidFile : {true, false}) {
        SCOPED_TRACE(withPidFile ? "PID file" : "command line");
        const RuntimeFiles files(settings);
        // Written before the process starts, because the leftover takes the name of its TUN from
        // this file.
        files.writeConfig(configWithAlias(alias));
        const qint64 leftover = world.startForeignSingBox(files.configPath());
        if (withPidFile) {
            files.writeOwnedPid(leftover);
        }
        // The start has to meet a leftover with a live adapter, not one that is still coming up.
        ASSERT_TRUE(waitUntil([this] { return world.interfaceUp(alias); }, 5s));
        // Made only now, with the leftover already running, so that initialize can see its command
        // line; in the pass without a PID file that is the only evidence.
        auto& vpn = makeEngine();
        QCoro::waitFor(vpn.initialize());
        const Attempt attempt = startAndWait();
        ASSERT_TRUE(attempt.succeeded) << attempt.error;
        EXPECT_FALSE(processRuns(leftover));
        // The file has to name the new process, or a later stop would look for the one that is
        // already gone.
        EXPECT_NE(pidFileContent(), QString::number(leftover));
        EXPECT_TRUE(world.interfaceUp(alias));
        // Ends the tunnel of this pass; otherwise the interface would still be up and the wait in
        // the next pass would succeed at once.
        QCoro::waitFor(vpn.stop(true));
    }
}

TEST_F(EngineWorldTest, FailedCheckShowsTheLastTwoThousandCharacters) {
    world.queueSingBoxBehaviour(QStringLiteral("check fail 5000"));
    auto& vpn = makeEngine();
    const Attempt attempt = startAndWait();
    const QString prefix = QStringLiteral("sing-box config check failed: ");
    ASSERT_TRUE(attempt.error.startsWith(prefix)) << attempt.error;
    EXPECT_EQ(attempt.error.size() - prefix.size(), 2000);
    EXPECT_EQ(vpn.state(), VpnConnectionState::error);
}

TEST_F(EngineWorldTest, HangingCheckIsEndedAtItsLimit) {
    settings.timeouts.singBoxCommand = 1500ms;
    // The version run belongs to initialize and is answered normally; the hanging check is then
    // met by the start.
    world.queueSingBoxBehaviour(QStringLiteral("version ok"));
    world.queueSingBoxBehaviour(QStringLiteral("check hang"));
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    // Started after initialize, so the measured time belongs to the start alone. At least 1500 ms
    // shows that the limit was waited out, not that the check failed early for another reason.
    QElapsedTimer clock;
    clock.start();
    const Attempt attempt = startAndWait();
    EXPECT_EQ(attempt.error, QStringLiteral("Локальная проверка VPN-службы не завершилась"));
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
}

// Each row ends sing-box during a start and names the message the user gets. A last error line
// with text is shown without its colour codes: "\x1b[31mFATAL\x1b[0m[0015]" becomes "FATAL[0015]".
// With no such text the exit code is shown instead, and the wording then depends on whether the
// TUN had been reported.
TEST_F(EngineWorldTest, ExitDuringStartUpShowsTheLastErrorLineOrTheCode) {
    const struct {
        const char* behaviour;
        const char* log;
        // Whether the line about the started TUN is expected before the exit.
        bool afterTun;
        const char* message;
    } rows[] = {
        {"run exit-before-tun 1 \x1b[31mFATAL\x1b[0m[0015] start service: start "
         "inbound/tun[tun-in]: configure tun interface: The device is not ready for use.",
         R"({"level": "info"})", false,
         "sing-box завершился: FATAL[0015] start service: start inbound/tun[tun-in]: configure "
         "tun interface: The device is not ready for use."},
        // With its log switched off sing-box says nothing before it exits.
        {"run exit-before-tun 3", R"({"disabled": true})", false,
         "sing-box завершился сразу после запуска (код 3)"},
        {"run exit-after-tun 1 \x1b[31mFATAL\x1b[0m[0000] start service: start dns/local[local]: "
         "listen udp 127.0.0.1:53: bind: address already in use",
         R"({"level": "info"})", true,
         "sing-box завершился: FATAL[0000] start service: start dns/local[local]: listen udp "
         "127.0.0.1:53: bind: address already in use"},
        // A last error line that is only a colour reset says nothing either: the code is shown.
        {"run exit-after-tun 4 \x1b[0m", R"({"level": "info"})", true,
         "sing-box завершился после создания TUN (код 4)"},
    };
    // One engine serves all the rows, which also shows that a failed start leaves it able to start
    // again.
    auto& vpn = makeEngine();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.behaviour);
        world.queueSingBoxBehaviour(QString::fromUtf8(row.behaviour));
        logs.clear();
        const Attempt attempt = startAndWait(configWithAlias(alias, row.log));
        EXPECT_EQ(attempt.error, QString::fromUtf8(row.message));
        // A process that ended by itself is not a local tunnel failure; that flag is for a
        // sing-box that runs while the tunnel does not get ready.
        EXPECT_FALSE(attempt.localTunnel);
        EXPECT_EQ(vpn.state(), VpnConnectionState::error);
        EXPECT_EQ(logs.contains(QStringLiteral("sing-box reported TUN started: alias=Brannox-TUN")),
                  row.afterTun);
        EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("sing-box stopped: exit="));
        }));
    }
}

// Here the TUN comes up but sing-box does not print the line the engine waits for. After the
// shortened wait the engine asks Windows, and a READY answer is enough for the start to succeed.
TEST_F(EngineWorldTest, WindowsReadyRescuesAStartWithoutTheTunLine) {
    settings.timeouts.tunStartSignal = 1500ms;
    world.queueSingBoxBehaviour(QStringLiteral("run ready-without-tun-line"));
    makeEngine();
    const Attempt attempt = startAndWait();
    ASSERT_TRUE(attempt.succeeded) << attempt.error;
    EXPECT_TRUE(logs.contains(
        QStringLiteral("TUN startup signal was not recognized, but Windows reports READY")));
    // Success through Windows must not be logged as if sing-box had reported its service.
    EXPECT_FALSE(
        logs.contains(QStringLiteral("sing-box reported service started: alias=Brannox-TUN")));
}

// Two waits follow each other in a start, one for the TUN and one for the service behind it. The
// first row lets the first wait run out, the second row passes it and lets the other run out. Both
// limits are shortened because each row waits a full one.
TEST_F(EngineWorldTest, LocalTunnelFailures) {
    settings.timeouts.tunStartSignal = 1200ms;
    settings.timeouts.serviceStartSignal = 1200ms;
    const struct {
        const char* behaviour;
        const char* message;
    } rows[] = {
        {"run no-tun", "Windows не завершила создание TUN Brannox за безопасное время"},
        {"run no-service-line", "VPN-служба создала TUN, но не завершила внутренний запуск"},
    };
    auto& vpn = makeEngine();
    for (const auto& row : rows) {
        world.queueSingBoxBehaviour(QString::fromUtf8(row.behaviour));
        const Attempt attempt = startAndWait();
        // The caller can tell this kind of failure by its exception type, so the flag is checked
        // as well as the text.
        EXPECT_TRUE(attempt.localTunnel) << attempt.error.toStdString();
        EXPECT_EQ(attempt.error, QString::fromUtf8(row.message));
        EXPECT_EQ(vpn.state(), VpnConnectionState::error);
        // The engine gave up waiting, so it has to end the process it had started.
        EXPECT_TRUE(world.leftoverProcesses().isEmpty());
    }
}

// Waits until the line is logged (the log is cleared by the caller first).
bool waitForLog(const QStringList& logs, const QString& line) {
    // The list is captured by reference, so lines that arrive while the event loop runs are seen.
    // The limit is generous because several tool runs may come before the line; a match returns
    // early.
    return waitUntil([&] { return logs.contains(line); }, 15s);
}

TEST_F(EngineWorldTest, CrashAfterConfirmationCleansTheStaleRoutes) {
    world.queueSingBoxBehaviour(QStringLiteral("run crash-after 2000"));
    auto& vpn = makeEngine();
    ASSERT_TRUE(startAndWait().succeeded);
    vpn.confirmConnected();
    // Cleared after the confirmation, so the lists hold what follows it: perhaps some ticks, then
    // the crash.
    statuses.clear();
    logs.clear();
    // Exit, then 180 ms, then the clean-up with its PowerShell queries.
    ASSERT_TRUE(waitForLog(logs, QStringLiteral("cleanupTunRoutes completed")));
    EXPECT_EQ(vpn.state(), VpnConnectionState::error);
    const auto error = std::find_if(statuses.begin(), statuses.end(), [](const auto& status) {
        return status.state == VpnConnectionState::error;
    });
    ASSERT_NE(error, statuses.end());
    // The error report goes back to zero, even if ticks had already counted up.
    EXPECT_EQ(error->durationText, QStringLiteral("00:00:00"));
    EXPECT_EQ(error + 1, statuses.end()) << "nothing after the error";
    EXPECT_TRUE(logs.contains(QStringLiteral("sing-box stopped: exit=2")));
    EXPECT_TRUE(logs.contains(QStringLiteral("removed stale TUN routes")));
    EXPECT_TRUE(logs.contains(QStringLiteral("TUN interface released")));
    EXPECT_TRUE(world.routes(alias).isEmpty());
    const auto count = statuses.size();
    // Longer than the one-second tick, so a ticker still running would have added at least one
    // report.
    wait(1200ms);
    EXPECT_EQ(statuses.size(), count) << "the ticker stopped";
}

TEST_F(EngineWorldTest, CancelDuringTheCheckEndsTheCheckProcess) {
    world.queueSingBoxBehaviour(QStringLiteral("check hang"));
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    bool cancelled = false;
    // The task is kept, not awaited, and runs on whenever the event loop turns. The callback reads
    // the flag by reference, so the flag has to live until the task has ended.
    auto running = start(configWithAlias(alias), [&cancelled] { return cancelled; });
    // Cancel once the check runs, the way the controller does: flag, then a silent stop.
    ASSERT_TRUE(
        waitUntil([this] { return stages.contains(QStringLiteral("проверка конфигурации")); }, 5s));
    // The stage is reported before the check process is up; the pause gives it time to start, so
    // that there is something to end.
    wait(200ms);
    // The flag has to be set before the stop. The stop ends the check process, and the start then
    // has to find the flag to report a cancellation and not a failed check.
    cancelled = true;
    // Stop and start overlap on purpose: the stop is already under way when the start is waited
    // for.
    auto stopping = vpn.stop(true);
    const Attempt attempt = QCoro::waitFor(std::move(running));
    QCoro::waitFor(std::move(stopping));
    EXPECT_TRUE(attempt.cancelled) << attempt.error;
    EXPECT_EQ(vpn.state(), VpnConnectionState::disconnected);
    EXPECT_TRUE(world.leftoverProcesses().isEmpty());
}

// Here the process is already launched and the start waits for its TUN. The stop is waited for
// first, so it has to complete while the start is still unwinding.
TEST_F(EngineWorldTest, StopDuringAStartLeavesNothingRunning) {
    world.queueSingBoxBehaviour(QStringLiteral("run slow-start 1500"));
    auto& vpn = makeEngine();
    bool stopRequested = false;
    auto running = start(configWithAlias(alias), [&stopRequested] { return stopRequested; });
    ASSERT_TRUE(waitUntil(
        [this] { return stages.contains(QStringLiteral("ожидание сетевого интерфейса")); }, 5s));
    stopRequested = true;
    QCoro::waitFor(vpn.stop(true));
    const Attempt attempt = QCoro::waitFor(std::move(running));
    EXPECT_FALSE(attempt.succeeded);
    // Checked after both have ended, since the failing start must not put an error over the state
    // the stop has set.
    EXPECT_EQ(vpn.state(), VpnConnectionState::disconnected);
    EXPECT_TRUE(world.leftoverProcesses().isEmpty());
}

TEST_F(EngineWorldTest, RestoreAdoptsAnOwnRunningTunnel) {
    // What an earlier run of the client left: its configuration, its sing-box still running
    // (started outside this process, as after a crash of the client) and the PID file.
    const RuntimeFiles files(settings);
    files.writeConfig(configWithAlias(alias));
    const qint64 pid = world.startForeignSingBox(files.configPath());
    files.writeOwnedPid(pid);
    // Waits for routes and not just for the interface, because the readiness script asks for both;
    // a restore that came too early would find the tunnel not ready.
    ASSERT_TRUE(waitUntil([this] { return !world.routes(alias).isEmpty(); }, 5s));
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    QCoro::waitFor(vpn.restoreOwnedConnection());
    // A restored tunnel goes straight to connected, with no connecting report before it.
    EXPECT_EQ(states(), (QList{VpnConnectionState::connected}));
    // The duration counts from the adoption, as the engine cannot show how long the earlier run
    // had been connected.
    EXPECT_EQ(statuses.first().durationText, QStringLiteral("00:00:00"));
    EXPECT_TRUE(logs.contains(QStringLiteral("restored existing Brannox tunnel state")));
    EXPECT_EQ(vpn.state(), VpnConnectionState::connected);
    QCoro::waitFor(vpn.stop(true)); // ends the adopted sing-box through the PID file
    EXPECT_TRUE(world.leftoverProcesses().isEmpty());
    EXPECT_FALSE(QFile::exists(files.pidFilePath()));
}

// The id stands for a process that does not exist. It is written after initialize, so the restore
// is what comes upon the stale file.
TEST_F(EngineWorldTest, RestoreWithOnlyAStalePidFileCleansUp) {
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    vpn.runtimeFiles().writeOwnedPid(999999);
    QCoro::waitFor(vpn.restoreOwnedConnection());
    EXPECT_TRUE(logs.contains(QStringLiteral("recovering incomplete Brannox tunnel state")));
    // With nothing to adopt, a single disconnected report is all the caller gets; a failed
    // recovery of old state is not shown as an error.
    EXPECT_EQ(states(), (QList{VpnConnectionState::disconnected}));
    EXPECT_FALSE(QFile::exists(vpn.runtimeFiles().pidFilePath()));
    EXPECT_EQ(logs.last(), QStringLiteral("cleanupTunRoutes completed"));
}

// Only the first WMIC call hangs. It runs into the 800 ms limit, the second call answers, and
// initialize ends normally with its ready line.
TEST_F(EngineWorldTest, ProcessInspectionTimeOutAtInitialisationIsRetriedOnce) {
    settings.timeouts.windowsQuery = 800ms;
    world.setToolHangOnce(QStringLiteral("wmic"));
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    EXPECT_TRUE(logs.contains(
        QStringLiteral("Windows process inspection timed out during cold start; retrying once")));
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("VPN components ready in "));
    }));
}

// In a PowerShell literal this alias has to be written 'O''Brien-TUN'. A script with the quote
// left single would not reach the adapter, so the crash is used to run the whole clean-up under
// this name.
TEST_F(EngineWorldTest, AliasWithAQuoteReachesPowerShellIntact) {
    const QString quoted = QStringLiteral("O'Brien-TUN");
    world.queueSingBoxBehaviour(QStringLiteral("run crash-after 2000"));
    auto& vpn = makeEngine();
    ASSERT_TRUE(startAndWait(configWithAlias(quoted)).succeeded);
    EXPECT_EQ(vpn.tunAlias(), quoted);
    vpn.confirmConnected();
    logs.clear();
    ASSERT_TRUE(waitForLog(logs, QStringLiteral("cleanupTunRoutes completed")));
    // The stand-in read the alias back from every script: it found and removed the routes.
    EXPECT_TRUE(logs.contains(QStringLiteral("removed stale TUN routes")));
    EXPECT_TRUE(logs.contains(QStringLiteral("TUN interface released")));
    // The fixture's destructor looks only at the default alias, so this interface has to be
    // checked here.
    EXPECT_FALSE(world.interfaceUp(quoted));
}

// The check for a foreign VPN is a courtesy to the user: if ipconfig fails, hangs or cannot start,
// the start logs that and goes on. Each row breaks the tool in one of these ways with the same
// adapter connected.
TEST_F(EngineWorldTest, ForeignVpnCheckThatFailsLetsTheStartGoAhead) {
    settings.timeouts.adapterListing = 800ms;
    // A WireGuard adapter is connected, so only a check that fails lets a start through.
    world.setForeignAdapters(QStringLiteral("ipconfig_all_wireguard_connected.txt"));
    QFile fixture(
        world::TestWorld::fixturePath(QStringLiteral("ipconfig_all_wireguard_connected.txt")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString listing = QString::fromUtf8(fixture.readAll());
    const struct {
        const char* name;
        std::function<void()> knobs;
        const char* missingTool;
        QString line;
    } rows[] = {
        // The failed run even prints the WireGuard adapter: its output is not read.
        {"exit code", [&] { world.setToolFailure(QStringLiteral("ipconfig"), 1, listing); },
         nullptr, QStringLiteral("foreign VPN check skipped: ipconfig exit=1")},
        {"time-out", [&] { world.setToolHang(QStringLiteral("ipconfig"), true); }, nullptr,
         QStringLiteral("foreign VPN check timed out")},
        {"cannot start",
         {},
         "ipconfig.exe",
         QStringLiteral("foreign VPN check skipped: failed to start ipconfig.exe…")},
    };
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row for the missing tool has no knobs, and calling an empty std::function would
        // throw.
        if (row.knobs) {
            row.knobs();
        }
        logs.clear();
        Attempt attempt;
        {
            // Lives only for this start, so PATH is whole again when the knobs are cleared and the
            // tunnel is stopped.
            std::optional<ToolMissingFromPath> missing;
            if (row.missingTool) {
                missing.emplace(world, QString::fromLatin1(row.missingTool));
            }
            attempt = startAndWait();
        }
        EXPECT_TRUE(attempt.succeeded) << attempt.error.toStdString();
        // The first two lines are enough: the skipped check has to be logged, and the route
        // clean-up has to follow it directly.
        expectLines(ownLogs().mid(0, 2), {row.line, QStringLiteral("cleanupTunRoutes started")});
        world.clearToolKnobs(QStringLiteral("ipconfig"));
        // The next row needs a fresh start, and the tunnel of this one would be in its way.
        QCoro::waitFor(vpn.stop(true));
        EXPECT_TRUE(world.leftoverProcesses().isEmpty())
            << world.leftoverProcesses().join(u'\n').toStdString();
    }
    // The same machine with ipconfig answering is refused.
    EXPECT_TRUE(startAndWait().foreignVpn);
}

// A subscription as providers write them for sing-box 1.13: `domain_strategy` on the nodes and on
// direct, the TUN asking for sniffing through its old flag, and a URL-test group of the nodes.
QByteArray providerSubscription(const char* urlTestMembers) {
    // The members are put in as raw JSON, so the argument has to be a whole array such as
    // ["DE-Reality"]. The names in it are not compared with the nodes below, which lets a test
    // name one that does not exist.
    return QStringLiteral(R"({
  "inbounds": [{"type": "tun", "tag": "tun-in", "interface_name": "sing-tun",
                "address": ["172.19.0.1/30"], "auto_route": true, "stack": "system",
                "sniff": true, "sniff_override_destination": true}],
  "outbounds": [
    {"type": "selector", "tag": "proxy", "outbounds": ["auto", "DE-Reality", "FI-Reality"],
     "default": "auto"},
    {"type": "urltest", "tag": "auto", "outbounds": %1},
    {"type": "vless", "tag": "DE-Reality", "server": "127.0.0.1", "server_port": 443,
     "uuid": "bf000d23-0752-40b4-affe-68f7707a9661", "domain_strategy": "prefer_ipv4"},
    {"type": "vless", "tag": "FI-Reality", "server": "127.0.0.1", "server_port": 8443,
     "uuid": "0c6d7f4e-93a1-4b52-8e0d-5f2a9c3b1d7e", "domain_strategy": "prefer_ipv4"},
    {"type": "direct", "tag": "direct", "domain_strategy": "prefer_ipv4"}
  ],
  "route": {"rules": [{"protocol": "dns", "action": "hijack-dns"}], "final": "proxy"}
})")
        .arg(QLatin1String(urlTestMembers))
        .toUtf8();
}

TEST_F(EngineWorldTest, NodesWithDomainStrategyPassTheCheckAndRun) {
    const auto candidates =
        buildWindowsVpnCandidates(providerSubscription(R"(["DE-Reality", "FI-Reality"])"));
    // Only the two nodes become candidates; the selector, the URL-test group and direct do not.
    ASSERT_EQ(candidates.size(), 2);
    ASSERT_EQ(candidates[1].tag, QStringLiteral("FI-Reality"));
    auto& vpn = makeEngine();
    // The second candidate is used because the first would also come out if the choice were
    // ignored. The active node checked below then shows that the configuration really leads to
    // FI-Reality.
    const Attempt attempt = startAndWait(candidates[1].configJson());
    ASSERT_TRUE(attempt.succeeded) << attempt.error;
    EXPECT_TRUE(logs.contains(QStringLiteral("sing-box config check passed")));
    // sing-box saw the legacy option and was told to accept it.
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("sing-box: ")) &&
               line.contains(QStringLiteral("WARN")) &&
               line.contains(QStringLiteral("legacy domain strategy options is deprecated"));
    }));
    EXPECT_EQ(world.activeNode(), QStringLiteral("FI-Reality"));
    EXPECT_EQ(vpn.state(), VpnConnectionState::connecting);
}

// sing-box's check builds the service without starting it: a group member that does not exist
// passes the check and ends the run before the TUN comes up.
TEST_F(EngineWorldTest, UrlTestGroupNamingAMissingNodeFailsOnlyWhenItRuns) {
    const auto candidates =
        buildWindowsVpnCandidates(providerSubscription(R"(["DE-Reality", "GONE-Reality"])"));
    // The missing member does not stop the candidates from being built, so the failure can only
    // come from sing-box.
    ASSERT_FALSE(candidates.isEmpty());
    auto& vpn = makeEngine();
    const Attempt attempt = startAndWait(candidates.first().configJson());
    EXPECT_EQ(attempt.error, QStringLiteral("sing-box завершился: FATAL[0000] start service: "
                                            "dependency[GONE-Reality] not found for "
                                            "outbound[auto]"));
    EXPECT_FALSE(attempt.localTunnel);
    // The passed check together with the missing TUN line places the failure between the two
    // steps.
    EXPECT_TRUE(logs.contains(QStringLiteral("sing-box config check passed")));
    EXPECT_FALSE(logs.contains(QStringLiteral("sing-box reported TUN started: alias=Brannox-TUN")));
    EXPECT_EQ(vpn.state(), VpnConnectionState::error);
    EXPECT_TRUE(world.leftoverProcesses().isEmpty());
}

// Each row makes initialize fail in one way and compares the reported error; then the same engine
// is asked again with the cause gone. That second call has to succeed, so a failure must not be
// remembered as the result of the initialisation.
TEST_F(EngineWorldTest, FailedInitialisationIsReportedAndTheNextCallStartsAfresh) {
    settings.timeouts.singBoxCommand = 800ms;
    settings.timeouts.windowsQuery = 800ms;
    const QString retrying =
        QStringLiteral("Windows process inspection timed out during cold start; retrying once");
    const struct {
        const char* name;
        std::function<void()> knobs;
        QString error;
        // How often the retry line is expected. Only a time-out of the process inspection is worth
        // a second try; an answer that reports an error is taken as final.
        int retries;
    } rows[] = {
        {"version fails with output",
         [&] {
             world.queueSingBoxBehaviour(
                 QStringLiteral("version exit 1 FATAL[0000] wintun.dll: Access is denied."));
         },
         QStringLiteral("VPN-компонент не готов: FATAL[0000] wintun.dll: Access is denied."), 0},
        {"version fails silently",
         [&] { world.queueSingBoxBehaviour(QStringLiteral("version exit 3")); },
         QStringLiteral("VPN-компонент завершился с кодом 3"), 0},
        {"version hangs", [&] { world.queueSingBoxBehaviour(QStringLiteral("version hang")); },
         QStringLiteral("Подготовка локального VPN-компонента не завершилась"), 0},
        {"wmic fails",
         [&] {
             world.setToolFailure(QStringLiteral("wmic"), 2,
                                  QStringLiteral("ERROR:\r\nDescription = Access denied\r\n"));
         },
         QStringLiteral("Windows process inspection failed: 2"), 0},
        // One time-out is retried; the second one is final.
        {"wmic times out twice", [&] { world.setToolHang(QStringLiteral("wmic"), true); },
         QStringLiteral("TimeoutException: …"), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new engine for each row, because the previous one has already been initialised by the
        // end of its row.
        auto& vpn = makeEngine();
        row.knobs();
        // Wrapped in lists of one so that the "…" rule of expectLines also applies to an error
        // text.
        expectLines({testing::failureText(vpn.initialize())}, {row.error});
        EXPECT_EQ(logs.count(retrying), row.retries);
        EXPECT_TRUE(world.leftoverProcesses().isEmpty())
            << world.leftoverProcesses().join(u'\n').toStdString();

        // Only WMIC's settings need clearing. A queued sing-box behaviour is used up by the run
        // that met it, which is why the next version call answers normally.
        world.clearToolKnobs(QStringLiteral("wmic"));
        logs.clear();
        QCoro::waitFor(vpn.initialize());
        EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("VPN components ready in "));
        }));
    }
}

// What the client's TUN looks like when the route clean-up runs.
enum class Tun {
    absent,
    staleRoutes,           // a crashed sing-box of the client left it, known by the PID file
    ownSingBoxByPidFile,   // the client's sing-box still runs on it
    ownSingBoxSeenAtStart, // the same, known only by its command line at initialisation
};

// One row of the clean-up table. The rows are written without field names, so their values follow
// the order of the fields here.
struct CleanupCase {
    const char* name;
    Tun tun;
    // Applied after initialize, so a hanging or failing tool meets only the clean-up. Empty when
    // the tools answer normally.
    std::function<void(world::TestWorld&)> knobs;
    const char* missingTool; // off the PATH while the clean-up runs
    // The whole log of the clean-up, in order; an entry ending in "…" is compared by its
    // beginning.
    QStringList logs;
    bool routesRemoved;
};

// GoogleTest finds this by the type's namespace and prints the case name in its messages; without
// it a failure would show the bytes of the struct.
void PrintTo(const CleanupCase& row, std::ostream* out) {
    *out << row.name;
}

class EngineTunRouteCleanupTest : public EngineWorldTest,
                                  public ::testing::WithParamInterface<CleanupCase> {
protected:
    // The rows with a hanging tool wait these limits out, so they are kept short.
    EngineTunRouteCleanupTest() {
        settings.timeouts.interfacePresence = 800ms;
        settings.timeouts.windowsQuery = 1500ms;
    }

    // A sing-box on the client's configuration, started outside this process as by an earlier
    // run of the client; returns once its TUN has its routes.
    qint64 startSingBoxOnOwnConfig() {
        const RuntimeFiles files(settings);
        files.writeConfig(configWithAlias(alias));
        const qint64 pid = world.startForeignSingBox(files.configPath());
        // The emulated TUN gets three routes. Waiting for all of them keeps the list taken before
        // the clean-up from being a partial one.
        EXPECT_TRUE(waitUntil([this] { return world.routes(alias).size() == 3; }, 10s));
        return pid;
    }
};

// Sets up the TUN as the row says, disturbs the tools, runs one clean-up and compares the log and
// the routes that are left. Routes may go only when there is evidence that the client made them
// and its sing-box no longer runs.
TEST_P(EngineTunRouteCleanupTest, RemovesOnlyRoutesProvablyLeftByTheClient) {
    const CleanupCase& row = GetParam();
    const RuntimeFiles files(settings);
    qint64 running = 0;
    switch (row.tun) {
    case Tun::absent:
        break;
    case Tun::staleRoutes: {
        const qint64 crashed = startSingBoxOnOwnConfig();
        files.writeOwnedPid(crashed);
        ::kill(static_cast<pid_t>(crashed), SIGKILL); // a crash leaves adapter and routes
        // The killed process has to be gone before the engine looks, or the clean-up would see an
        // active sing-box and skip. A zombie counts as ended here.
        EXPECT_TRUE(waitUntil([crashed] { return !processRuns(crashed); }, 5s));
        break;
    }
    case Tun::ownSingBoxByPidFile:
        running = startSingBoxOnOwnConfig();
        files.writeOwnedPid(running);
        break;
    case Tun::ownSingBoxSeenAtStart:
        // No PID file is written, so only the command line seen by initialize can tell whose
        // process it is.
        running = startSingBoxOnOwnConfig();
        break;
    }
    const QStringList routesBefore = world.routes(alias);
    // Guards the set-up itself: without routes at the start, a row that expects them to be removed
    // would prove nothing.
    ASSERT_EQ(routesBefore.isEmpty(), row.tun == Tun::absent);
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    if (row.knobs) {
        row.knobs(world);
    }
    logs.clear();
    {
        // Covers the clean-up under test only; the second clean-up below needs the tool again.
        std::optional<ToolMissingFromPath> missing;
        if (row.missingTool) {
            missing.emplace(world, QString::fromLatin1(row.missingTool));
        }
        QCoro::waitFor(vpn.cleanupTunRoutes(true, alias));
    }

    expectLines(logs, row.logs);
    // Asks the emulated machine and not the log, so a clean-up that only claims to have removed
    // the routes fails here.
    EXPECT_EQ(world.routes(alias), row.routesRemoved ? QStringList() : routesBefore);
    // Zero means that the row has no live sing-box. A clean-up may skip its work because of such a
    // process but must not end it. The list of leftovers is expected to be empty even while it
    // runs, so that list is about other processes.
    if (running) {
        EXPECT_TRUE(processRuns(running));
    }
    EXPECT_TRUE(world.leftoverProcesses().isEmpty())
        << world.leftoverProcesses().join(u'\n').toStdString();

    // With the tools answering again, what is left goes, so the next test starts clean.
    world.clearToolKnobs(QStringLiteral("netsh"));
    world.clearToolKnobs(QStringLiteral("powershell"));
    // With a live sing-box a clean-up would be skipped again; in those rows the stop in the
    // fixture's destructor takes the tunnel down.
    if (!running) {
        QCoro::waitFor(vpn.cleanupTunRoutes(true, alias));
    }
}

// A full clean-up logs started, removed, noneLeft, released and completed, in that order. noneLeft
// therefore does not mean that nothing was removed; it can also be the result of looking again
// afterwards.
const QString started = QStringLiteral("cleanupTunRoutes started");
const QString completed = QStringLiteral("cleanupTunRoutes completed");
const QString removed = QStringLiteral("removed stale TUN routes");
const QString noneLeft = QStringLiteral("no stale TUN routes found");
const QString released = QStringLiteral("TUN interface released");
const QString releaseTimedOut = QStringLiteral("TUN interface release timed out");
const QString ownSingBoxRuns = QStringLiteral("cleanupTunRoutes skipped: active sing-box detected");

// The last argument uses the case name as the suffix of the test name, so names have to be unique
// and made of letters and digits. The rows differ in how doubt is treated: a presence check
// without an answer lets the clean-up go on, while PowerShell without a usable answer leaves the
// routes where they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineTunRouteCleanupTest,
    ::testing::Values(
        CleanupCase{"NoTun",
                    Tun::absent,
                    {},
                    nullptr,
                    {started,
                     QStringLiteral("cleanupTunRoutes skipped: Brannox-TUN is not present"),
                     completed},
                    false},
        CleanupCase{"OwnSingBoxByPidFile",
                    Tun::ownSingBoxByPidFile,
                    {},
                    nullptr,
                    {started, ownSingBoxRuns, completed},
                    false},
        CleanupCase{"OwnSingBoxSeenAtInitialisation",
                    Tun::ownSingBoxSeenAtStart,
                    {},
                    nullptr,
                    {started, ownSingBoxRuns, completed},
                    false},
        CleanupCase{"StaleRoutes",
                    Tun::staleRoutes,
                    {},
                    nullptr,
                    {started, removed, noneLeft, released, completed},
                    true},
        // A presence check in doubt counts as present.
        CleanupCase{"PresenceCheckTimesOut",
                    Tun::staleRoutes,
                    [](world::TestWorld& w) { w.setToolHang(QStringLiteral("netsh"), true); },
                    nullptr,
                    {started, QStringLiteral("TUN presence check timed out: Brannox-TUN"), removed,
                     noneLeft, released, completed},
                    true},
        CleanupCase{"PresenceCheckCannotStart",
                    Tun::staleRoutes,
                    {},
                    "netsh.exe",
                    {started,
                     QStringLiteral("TUN presence check skipped: failed to start netsh.exe…"),
                     removed, noneLeft, released, completed},
                    true},
        // PowerShell's exit code is not read: its error text looks like routes that stay.
        CleanupCase{
            "PowerShellAnswersWithAnError",
            Tun::staleRoutes,
            [](world::TestWorld& w) {
                // The count of remaining routes is a count of non-blank lines. This error text has
                // two of them, hence "TUN routes remain: 2" in the expected log, although the
                // emulated TUN has three routes.
                w.setToolFailure(QStringLiteral("powershell"), 1,
                                 QStringLiteral("Get-NetRoute : Access is denied.\r\n"
                                                "    + FullyQualifiedErrorId : "
                                                "Windows System Error 5,Get-NetRoute\r\n"));
            },
            nullptr,
            {started, removed, QStringLiteral("TUN routes remain: 2"), releaseTimedOut, completed},
            false},
        CleanupCase{
            "PowerShellTimesOut",
            Tun::staleRoutes,
            [](world::TestWorld& w) { w.setToolHang(QStringLiteral("powershell"), true); },
            nullptr,
            {started, QStringLiteral("cleanupTunRoutes error: TimeoutException: …"), completed},
            false},
        // A PowerShell that cannot start answers nothing, like one that prints nothing.
        CleanupCase{"PowerShellCannotStart",
                    Tun::staleRoutes,
                    {},
                    "powershell.exe",
                    {started, noneLeft, releaseTimedOut, completed},
                    false}),
    [](const ::testing::TestParamInfo<CleanupCase>& row) { return std::string(row.param.name); });

// ---- branches a regression could turn dangerous ------------------------------------------

// A PID file that names a running program other than sing-box (its id reused) never gets that
// program ended: not by a stop, a start or the restore.
TEST_F(EngineWorldTest, PidFileNamingAnotherProgramNeverEndsIt) {
    QProcess other; // started in the world: the stand-ins see it, as sleep, not sing-box.exe
    // Sleeps well beyond the length of the test, so if it has ended, something ended it.
    other.start(QStringLiteral("sleep"), {QStringLiteral("120")});
    ASSERT_TRUE(other.waitForStarted());
    const qint64 pid = other.processId();
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    const struct {
        const char* name;
        std::function<void()> run;
    } rows[] = {
        {"stop",
         [&] {
             QCoro::waitFor(vpn.stop(true));
         }},
        {"start",
         [&] {
             const Attempt attempt = startAndWait();
             EXPECT_TRUE(attempt.succeeded) << attempt.error;
             QCoro::waitFor(vpn.stop(true));
         }},
        {"restore",
         [&] {
             QCoro::waitFor(vpn.restoreOwnedConnection());
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Written anew for each row, because each of the three ways removes the file, as checked
        // below.
        vpn.runtimeFiles().writeOwnedPid(pid);
        row.run();
        EXPECT_TRUE(processRuns(pid));
        EXPECT_FALSE(QFile::exists(vpn.runtimeFiles().pidFilePath()));
    }
    // Looks at what was attempted as well: a taskkill aimed at this id would be an error even if
    // the program had survived it.
    for (const QJsonValue& run : world.toolRuns()) {
        const QJsonObject entry = run.toObject();
        EXPECT_FALSE(
            entry[QStringLiteral("tool")].toString().startsWith(QLatin1String("taskkill")) &&
            entry[QStringLiteral("arguments")].toArray().contains(QString::number(pid)));
    }
    // Ended and waited for here, because a QProcess destroyed while its program runs kills it with
    // a warning.
    other.kill();
    other.waitForFinished();
}

// The start waits out the TUN signal and asks Windows (a slow PowerShell); the user cancels and
// stops meanwhile: sing-box is ended, the probe's answer rescues nothing, and the start fails as
// cancelled (not with the Windows message, and not leaving the state at error after the stop).
TEST_F(EngineWorldTest, StopWhileTheReadinessProbeRunsLeavesNothingRunning) {
    settings.timeouts.tunStartSignal = 800ms;
    world.queueSingBoxBehaviour(QStringLiteral("run ready-without-tun-line"));
    // The probe begins after the 800 ms wait and then takes about 2.5 seconds, which leaves room
    // to cancel while it runs.
    world.setToolDelay(QStringLiteral("powershell"), 2500);
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    bool cancelled = false;
    auto running = start(configWithAlias(alias), [&cancelled] { return cancelled; });
    // Tells the readiness probe from the scripts that list or remove routes: those use
    // Get-NetRoute alone, while the probe also asks for Get-NetIPInterface.
    const auto probeRuns = [this] {
        for (const QJsonValue& run : world.toolRuns()) {
            const QJsonObject entry = run.toObject();
            if (entry[QStringLiteral("tool")].toString().startsWith(QLatin1String("powershell")) &&
                QJsonDocument(entry).toJson().contains("Get-NetIPInterface")) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(probeRuns, 15s));
    // Set before the stop, so that the start finds it when the probe returns.
    cancelled = true;
    QCoro::waitFor(vpn.stop(true));
    const Attempt attempt = QCoro::waitFor(std::move(running));
    EXPECT_FALSE(attempt.succeeded);
    // The emulated TUN was up, so the probe had READY to report; after the cancellation that
    // answer must not be used.
    EXPECT_FALSE(logs.contains(
        QStringLiteral("TUN startup signal was not recognized, but Windows reports READY")));
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
    EXPECT_FALSE(QFile::exists(vpn.runtimeFiles().pidFilePath()));
    // The start failed because it was cancelled: it says so, and leaves the state disconnected.
    EXPECT_TRUE(attempt.cancelled) << attempt.error;
    // The start ends after the stop was asked for, so the last report shows which of the two had
    // the final word.
    EXPECT_EQ(states().last(), VpnConnectionState::disconnected);
}

// An own sing-box (by the PID file) whose TUN Windows does not report ready is not adopted: it
// is ended and the routes are cleaned.
TEST_F(EngineWorldTest, RestoreEndsAnOwnSingBoxWhoseTunIsNotReady) {
    const RuntimeFiles files(settings);
    // No inbounds, so sing-box runs without a TUN and the readiness check has nothing to find.
    files.writeConfig(QStringLiteral(
        R"({"log": {"level": "info"}, "inbounds": [], "outbounds": [{"type": "direct", "tag": "direct"}]})"));
    const qint64 pid = world.startForeignSingBox(files.configPath());
    // The PID file makes the process the client's own, which is what allows the restore to end it.
    files.writeOwnedPid(pid);
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    QCoro::waitFor(vpn.restoreOwnedConnection());
    EXPECT_TRUE(logs.contains(QStringLiteral("recovering incomplete Brannox tunnel state")));
    EXPECT_FALSE(logs.contains(QStringLiteral("restored existing Brannox tunnel state")));
    EXPECT_EQ(states(), (QList{VpnConnectionState::disconnected}));
    // Polled, because the end of the process may become visible a little after the restore has
    // returned.
    EXPECT_TRUE(waitUntil([pid] { return !processRuns(pid); }, 5s));
    EXPECT_FALSE(QFile::exists(files.pidFilePath()));
}

// dispose stops without waiting whatever runs: sing-box, or only the configuration check; with
// nothing running it starts nothing.
TEST_F(EngineWorldTest, DisposeStopsARunningSingBoxOrARunningCheck) {
    auto& vpn = makeEngine();
    // With nothing started there is no work to hand over, so the count has to stay at zero.
    vpn.dispose();
    EXPECT_EQ(vpn.backgroundWork().count(), 0);

    ASSERT_TRUE(startAndWait().succeeded);
    vpn.dispose();
    // dispose returns at once and leaves the stop running as background work. The count is read
    // before the event loop turns again, so that one piece of work is still there.
    ASSERT_EQ(vpn.backgroundWork().count(), 1);
    // The future is the only way to learn that the stop has ended, since dispose itself gives
    // nothing to wait for.
    const auto withSingBox = vpn.backgroundWork().idle();
    ASSERT_TRUE(waitUntil([&] { return withSingBox.isFinished(); }, 30s));
    EXPECT_EQ(vpn.state(), VpnConnectionState::disconnected);
    EXPECT_FALSE(world.interfaceUp(alias));
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');

    logs.clear();
    world.queueSingBoxBehaviour(QStringLiteral("check hang"));
    auto running = start(configWithAlias(alias));
    // Asked again until the check runs: with nothing running, dispose only stops the ticker.
    ASSERT_TRUE(waitUntil([&] {
        vpn.dispose();
        return vpn.backgroundWork().count() > 0;
    }));
    const auto withCheck = vpn.backgroundWork().idle();
    // Ending the check is what lets the start return; without it the start would sit until the
    // limit of the check.
    const Attempt attempt = QCoro::waitFor(std::move(running));
    ASSERT_TRUE(waitUntil([&] { return withCheck.isFinished(); }, 30s));
    EXPECT_FALSE(attempt.succeeded);
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
    // The start must not go on to launch sing-box after its check was ended from outside.
    EXPECT_FALSE(std::any_of(logs.begin(), logs.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("sing-box process started"));
    }));
}

// The check for any running sing-box answers through tasklist; a tasklist that does not answer
// fails the start (nothing is started beside a sing-box that could not be ruled out).
TEST_F(EngineWorldTest, TasklistTimeOutInTheAnySingBoxCheckFailsTheStart) {
    settings.timeouts.windowsQuery = 800ms;
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    logs.clear();
    // Set after initialize, so the hanging tool is met by the start and not by the preparation.
    world.setToolHang(QStringLiteral("tasklist"), true);
    const Attempt attempt = startAndWait();
    world.clearToolKnobs(QStringLiteral("tasklist"));
    EXPECT_FALSE(attempt.succeeded);
    // The text carries the limit set at the top, which shows that the start failed through this
    // time-out and not for some other reason.
    EXPECT_TRUE(attempt.error.contains(QLatin1String("tasklist.exe did not finish within 800 ms")))
        << attempt.error;
    EXPECT_EQ(vpn.state(), VpnConnectionState::error);
    EXPECT_FALSE(std::any_of(logs.begin(), logs.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("sing-box process started"));
    }));
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
}

// After the TUN wait, a PowerShell probe that does not answer fails the start with its time-out:
// a Windows that would have answered READY rescues nothing it did not say.
TEST_F(EngineWorldTest, PowerShellTimeOutAfterTheTunWaitFailsTheStart) {
    // Two limits run out one after the other: first the wait for the TUN line, then the query to
    // PowerShell that follows it.
    settings.timeouts.tunStartSignal = 800ms;
    settings.timeouts.windowsQuery = 800ms;
    world.queueSingBoxBehaviour(QStringLiteral("run ready-without-tun-line"));
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    // Set after initialize, so only the start meets the hanging PowerShell.
    world.setToolHang(QStringLiteral("powershell"), true);
    const Attempt attempt = startAndWait();
    world.clearToolKnobs(QStringLiteral("powershell"));
    EXPECT_FALSE(attempt.succeeded);
    // The caller has to see the time-out of the query itself. Without an answer it is not known
    // whether Windows created the TUN, so the failure is not reported as a local tunnel one.
    EXPECT_FALSE(attempt.localTunnel);
    EXPECT_TRUE(
        attempt.error.contains(QLatin1String("powershell.exe did not finish within 800 ms")))
        << attempt.error;
    EXPECT_FALSE(logs.contains(
        QStringLiteral("TUN startup signal was not recognized, but Windows reports READY")));
    EXPECT_EQ(vpn.state(), VpnConnectionState::error);
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
}

} // namespace
} // namespace brannox
