// The engine against the test world: real sing-box stand-in processes, real Windows tool
// stand-ins, real files.

#include "common/errors.h"
#include "common/timed_wait.h"
#include "engine/tamsel_vpn_engine.h"

#include "test_world.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace brannox {
namespace {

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

const QString alias = QStringLiteral("Brannox-TUN");

struct Attempt {
    bool succeeded = false;
    QString error;
    bool cancelled = false;
    bool localTunnel = false;
    bool foreignVpn = false;
};

class EngineWorldTest : public ::testing::Test {
protected:
    EngineWorldTest() {
        settings.applicationDir = appDir.path();
        settings.workingDirectory = workDir.path();
        settings.environment = QProcessEnvironment::systemEnvironment(); // the world's PATH
        settings.environment.insert(QStringLiteral("APPDATA"), userDir.path());
        singBox = world.installSingBox(appDir.path());
    }

    ~EngineWorldTest() override {
        if (engine) {
            QCoro::waitFor(engine->stop(true));
        }
        EXPECT_FALSE(world.interfaceUp(alias)) << "no emulated interface is left behind";
    }

    TamselVpnEngine& makeEngine() {
        engine = std::make_unique<TamselVpnEngine>(
            [this](const VpnEngineStatus& status) { statuses.append(status); },
            [this](const QString& line) { logs.append(line); }, settings);
        return *engine;
    }

    QCoro::Task<Attempt> start(QString config, std::function<bool()> isCancelled = {},
                               bool reconnecting = false) {
        Attempt attempt;
        try {
            co_await engine->start(
                config, isCancelled, [this](const QString& stage) { stages.append(stage); },
                reconnecting);
            attempt.succeeded = true;
        } catch (const ConnectionCancelledException& e) {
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

    Attempt startAndWait(const QString& config = configWithAlias(alias)) {
        return QCoro::waitFor(start(config));
    }

    // The engine's own lines, without sing-box's output.
    QStringList ownLogs() const {
        QStringList own;
        for (const QString& line : logs) {
            if (!line.startsWith(QStringLiteral("sing-box: "))) {
                own.append(line);
            }
        }
        return own;
    }

    QList<VpnConnectionState> states() const {
        QList<VpnConnectionState> list;
        for (const auto& status : statuses) {
            list.append(status.state);
        }
        return list;
    }

    QString pidFileContent() const {
        QFile file(engine->runtimeFiles().pidFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    world::TestWorld world{world::TestWorld::Options{false}};
    QTemporaryDir appDir;
    QTemporaryDir workDir;
    QTemporaryDir userDir;
    EngineSettings settings;
    QString singBox;
    std::unique_ptr<TamselVpnEngine> engine;
    QStringList logs;
    QStringList stages;
    QList<VpnEngineStatus> statuses;
};

void wait(std::chrono::milliseconds duration) {
    QCoro::waitFor(delayFor(duration));
}

TEST_F(EngineWorldTest, CleanStartReportsEveryStepAndTicksOnceConnected) {
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    logs.clear();

    const Attempt attempt = startAndWait();
    ASSERT_TRUE(attempt.succeeded) << attempt.error;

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
    EXPECT_EQ(vpn.state(), VpnConnectionState::connecting);
    EXPECT_TRUE(world.interfaceUp(alias));
    EXPECT_EQ(world.activeNode(), QStringLiteral("DE-Reality"));

    statuses.clear();
    vpn.confirmConnected();
    EXPECT_EQ(vpn.state(), VpnConnectionState::connected);
    wait(2300ms);
    QStringList durations;
    for (const auto& status : statuses) {
        EXPECT_EQ(status.state, VpnConnectionState::connected);
        durations.append(status.durationText);
    }
    EXPECT_EQ(durations, (QStringList{QStringLiteral("00:00:00"), QStringLiteral("00:00:01"),
                                      QStringLiteral("00:00:02")}));

    statuses.clear();
    QCoro::waitFor(vpn.stop());
    EXPECT_EQ(states(),
              (QList{VpnConnectionState::disconnecting, VpnConnectionState::disconnected}));
    EXPECT_EQ(logs.last(), QStringLiteral("VPN stopped"));
    EXPECT_FALSE(QFile::exists(vpn.runtimeFiles().pidFilePath()));
}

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
    EXPECT_EQ(logs, (QStringList{
                        QStringLiteral("cleanupTunRoutes started"),
                        QStringLiteral("cleanupTunRoutes skipped: no Brannox ownership evidence"),
                        QStringLiteral("cleanupTunRoutes completed")}));
}

TEST_F(EngineWorldTest, ConnectedForeignAdapterBlocksButOwnLeftoverIsStillStopped) {
    // A sing-box of an earlier run of this client, known by the PID file.
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    const qint64 leftover = world.startForeignSingBox(vpn.runtimeFiles().configPath());
    vpn.runtimeFiles().writeOwnedPid(leftover);
    world.setForeignAdapters(QStringLiteral("ipconfig_all_wireguard_connected.txt"));

    const Attempt attempt = startAndWait();
    EXPECT_TRUE(attempt.foreignVpn);
    EXPECT_EQ(attempt.error, QStringLiteral("Другой VPN уже подключён (WireGuard). Отключите его "
                                            "перед запуском Brannox VPN."));
    EXPECT_TRUE(logs.contains(QStringLiteral("foreign VPN interface detected: WireGuard")));
    EXPECT_TRUE(world.leftoverProcesses().isEmpty());
    EXPECT_FALSE(QFile::exists(vpn.runtimeFiles().pidFilePath()));
    EXPECT_EQ(vpn.state(), VpnConnectionState::error);
}

// A process that runs (not ended, not a zombie waiting to be reaped).
bool processRuns(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const auto state = text.mid(text.lastIndexOf(')') + 2, 1);
    return state != "Z" && state != "X";
}

TEST_F(EngineWorldTest, ForeignSingBoxIsRefusedAndLeftAlone) {
    QTemporaryDir other;
    const qint64 foreign = world.startForeignSingBox(other.filePath(QStringLiteral("config.json")));
    auto& vpn = makeEngine();
    const Attempt attempt = startAndWait();
    EXPECT_EQ(attempt.error, QStringLiteral("Другой sing-box уже запущен. Отключите другой VPN "
                                            "перед подключением."));
    EXPECT_EQ(vpn.state(), VpnConnectionState::error);
    QCoro::waitFor(vpn.stop(true)); // not even a stop touches it
    wait(200ms);
    EXPECT_TRUE(processRuns(foreign));
}

TEST_F(EngineWorldTest, OwnLeftoverOfAnEarlierRunIsEndedAndTheStartGoesOn) {
    // Known by the PID file, or (the file lost) by its command line seen at initialisation.
    for (const bool withPidFile : {true, false}) {
        SCOPED_TRACE(withPidFile ? "PID file" : "command line");
        const RuntimeFiles files(settings);
        files.writeConfig(configWithAlias(alias));
        const qint64 leftover = world.startForeignSingBox(files.configPath());
        if (withPidFile) {
            files.writeOwnedPid(leftover);
        }
        for (int i = 0; i < 100 && !world.interfaceUp(alias); ++i) {
            wait(50ms);
        }
        auto& vpn = makeEngine();
        QCoro::waitFor(vpn.initialize());
        const Attempt attempt = startAndWait();
        ASSERT_TRUE(attempt.succeeded) << attempt.error;
        EXPECT_FALSE(processRuns(leftover));
        EXPECT_NE(pidFileContent(), QString::number(leftover));
        EXPECT_TRUE(world.interfaceUp(alias));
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
    world.queueSingBoxBehaviour(QStringLiteral("version ok"));
    world.queueSingBoxBehaviour(QStringLiteral("check hang"));
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    QElapsedTimer clock;
    clock.start();
    const Attempt attempt = startAndWait();
    EXPECT_EQ(attempt.error, QStringLiteral("Локальная проверка VPN-службы не завершилась"));
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
}

TEST_F(EngineWorldTest, ExitBeforeTheTunLine) {
    const struct {
        const char* behaviour;
        const char* log;
        const char* message;
    } rows[] = {
        {"run exit-before-tun 1 \x1b[31mFATAL\x1b[0m[0015] start service: start "
         "inbound/tun[tun-in]: configure tun interface: The device is not ready for use.",
         R"({"level": "info"})",
         "sing-box завершился: FATAL[0015] start service: start inbound/tun[tun-in]: configure "
         "tun interface: The device is not ready for use."},
        // With its log switched off sing-box says nothing before it exits.
        {"run exit-before-tun 3", R"({"disabled": true})",
         "sing-box завершился сразу после запуска (код 3)"},
    };
    auto& vpn = makeEngine();
    for (const auto& row : rows) {
        world.queueSingBoxBehaviour(QString::fromUtf8(row.behaviour));
        logs.clear();
        const Attempt attempt = startAndWait(configWithAlias(alias, row.log));
        EXPECT_EQ(attempt.error, QString::fromUtf8(row.message));
        EXPECT_FALSE(attempt.localTunnel);
        EXPECT_EQ(vpn.state(), VpnConnectionState::error);
        EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("sing-box stopped: exit="));
        }));
    }
}

TEST_F(EngineWorldTest, WindowsReadyRescuesAStartWithoutTheTunLine) {
    settings.timeouts.tunStartSignal = 1500ms;
    world.queueSingBoxBehaviour(QStringLiteral("run ready-without-tun-line"));
    makeEngine();
    const Attempt attempt = startAndWait();
    ASSERT_TRUE(attempt.succeeded) << attempt.error;
    EXPECT_TRUE(logs.contains(
        QStringLiteral("TUN startup signal was not recognized, but Windows reports READY")));
    EXPECT_FALSE(
        logs.contains(QStringLiteral("sing-box reported service started: alias=Brannox-TUN")));
}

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
        EXPECT_TRUE(attempt.localTunnel) << attempt.error.toStdString();
        EXPECT_EQ(attempt.error, QString::fromUtf8(row.message));
        EXPECT_EQ(vpn.state(), VpnConnectionState::error);
        EXPECT_TRUE(world.leftoverProcesses().isEmpty());
    }
}

// Waits until the line is logged (the log is cleared by the caller first).
void waitForLog(const QStringList& logs, const QString& line) {
    for (int i = 0; i < 150 && !logs.contains(line); ++i) {
        wait(100ms);
    }
}

TEST_F(EngineWorldTest, CrashAfterConfirmationCleansTheStaleRoutes) {
    world.queueSingBoxBehaviour(QStringLiteral("run crash-after 2000"));
    auto& vpn = makeEngine();
    ASSERT_TRUE(startAndWait().succeeded);
    vpn.confirmConnected();
    statuses.clear();
    logs.clear();
    // Exit, then 180 ms, then the clean-up with its PowerShell queries.
    waitForLog(logs, QStringLiteral("cleanupTunRoutes completed"));
    EXPECT_EQ(vpn.state(), VpnConnectionState::error);
    const auto error = std::find_if(statuses.begin(), statuses.end(), [](const auto& status) {
        return status.state == VpnConnectionState::error;
    });
    ASSERT_NE(error, statuses.end());
    EXPECT_EQ(error->durationText, QStringLiteral("00:00:00"));
    EXPECT_EQ(error + 1, statuses.end()) << "nothing after the error";
    EXPECT_TRUE(logs.contains(QStringLiteral("sing-box stopped: exit=2")));
    EXPECT_TRUE(logs.contains(QStringLiteral("removed stale TUN routes")));
    EXPECT_TRUE(logs.contains(QStringLiteral("TUN interface released")));
    EXPECT_TRUE(world.routes(alias).isEmpty());
    const auto count = statuses.size();
    wait(1200ms);
    EXPECT_EQ(statuses.size(), count) << "the ticker stopped";
}

TEST_F(EngineWorldTest, CancelDuringTheCheckEndsTheCheckProcess) {
    world.queueSingBoxBehaviour(QStringLiteral("check hang"));
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    bool cancelled = false;
    auto running = start(configWithAlias(alias), [&cancelled] { return cancelled; });
    // Cancel once the check runs, the way the controller does: flag, then a silent stop.
    for (int i = 0; i < 100 && !stages.contains(QStringLiteral("проверка конфигурации")); ++i) {
        wait(50ms);
    }
    wait(200ms);
    cancelled = true;
    auto stopping = vpn.stop(true);
    const Attempt attempt = QCoro::waitFor(std::move(running));
    QCoro::waitFor(std::move(stopping));
    EXPECT_TRUE(attempt.cancelled) << attempt.error;
    EXPECT_EQ(vpn.state(), VpnConnectionState::disconnected);
    EXPECT_TRUE(world.leftoverProcesses().isEmpty());
}

TEST_F(EngineWorldTest, StopDuringAStartLeavesNothingRunning) {
    world.queueSingBoxBehaviour(QStringLiteral("run slow-start 1500"));
    auto& vpn = makeEngine();
    bool stopRequested = false;
    auto running = start(configWithAlias(alias), [&stopRequested] { return stopRequested; });
    for (int i = 0; i < 200 && !stages.contains(QStringLiteral("ожидание сетевого интерфейса"));
         ++i) {
        wait(25ms);
    }
    stopRequested = true;
    QCoro::waitFor(vpn.stop(true));
    const Attempt attempt = QCoro::waitFor(std::move(running));
    EXPECT_FALSE(attempt.succeeded);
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
    for (int i = 0; i < 100 && world.routes(alias).isEmpty(); ++i) {
        wait(50ms);
    }
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    QCoro::waitFor(vpn.restoreOwnedConnection());
    EXPECT_EQ(states(), (QList{VpnConnectionState::connected}));
    EXPECT_EQ(statuses.first().durationText, QStringLiteral("00:00:00"));
    EXPECT_TRUE(logs.contains(QStringLiteral("restored existing Brannox tunnel state")));
    EXPECT_EQ(vpn.state(), VpnConnectionState::connected);
    QCoro::waitFor(vpn.stop(true)); // ends the adopted sing-box through the PID file
    EXPECT_TRUE(world.leftoverProcesses().isEmpty());
    EXPECT_FALSE(QFile::exists(files.pidFilePath()));
}

TEST_F(EngineWorldTest, RestoreWithOnlyAStalePidFileCleansUp) {
    auto& vpn = makeEngine();
    QCoro::waitFor(vpn.initialize());
    vpn.runtimeFiles().writeOwnedPid(999999);
    QCoro::waitFor(vpn.restoreOwnedConnection());
    EXPECT_TRUE(logs.contains(QStringLiteral("recovering incomplete Brannox tunnel state")));
    EXPECT_EQ(states(), (QList{VpnConnectionState::disconnected}));
    EXPECT_FALSE(QFile::exists(vpn.runtimeFiles().pidFilePath()));
    EXPECT_EQ(logs.last(), QStringLiteral("cleanupTunRoutes completed"));
}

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

TEST_F(EngineWorldTest, AliasWithAQuoteReachesPowerShellIntact) {
    const QString quoted = QStringLiteral("O'Brien-TUN");
    world.queueSingBoxBehaviour(QStringLiteral("run crash-after 2000"));
    auto& vpn = makeEngine();
    ASSERT_TRUE(startAndWait(configWithAlias(quoted)).succeeded);
    EXPECT_EQ(vpn.tunAlias(), quoted);
    vpn.confirmConnected();
    logs.clear();
    waitForLog(logs, QStringLiteral("cleanupTunRoutes completed"));
    // The stand-in read the alias back from every script: it found and removed the routes.
    EXPECT_TRUE(logs.contains(QStringLiteral("removed stale TUN routes")));
    EXPECT_TRUE(logs.contains(QStringLiteral("TUN interface released")));
    EXPECT_FALSE(world.interfaceUp(quoted));
}

} // namespace
} // namespace brannox
