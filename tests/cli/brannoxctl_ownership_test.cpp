// One owner of the tunnel per machine, and a headless client that can be interrupted at any
// moment: commands that only read leave a running tunnel alone, a second client that would run
// the tunnel refuses and changes nothing, connect leaves a tunnel that is already up as it is,
// and a stop request in any stage of connect leaves no process and no route behind.

#include "ctl_runner.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>

namespace brannox {
namespace {

using namespace std::chrono_literals;
using testing::finishCtl;
using testing::runCtl;
using testing::SessionRun;
using testing::startCtl;
using testing::waitUntil;

const QString alias = QStringLiteral("Brannox-TUN");

// The client's own sing-box runs of the world: their process ids.
QList<qint64> singBoxRuns(const world::TestWorld& world) {
    QList<qint64> pids;
    for (const QString& line : world.leftoverProcesses()) {
        if (line.contains(QLatin1String("sing-box.exe run"))) {
            pids.append(line.section(u' ', 0, 0).toLongLong());
        }
    }
    return pids;
}

class BrannoxctlOwnershipTest : public ::testing::Test {
protected:
    // A client that connects and stays connected until told to stop.
    std::unique_ptr<QProcess> connectAndStay() {
        auto client = startCtl(world, {QStringLiteral("connect")});
        EXPECT_TRUE(waitForLine(*client, QStringLiteral("snack VPN подключён")))
            << output.toStdString();
        return client;
    }

    bool waitForLine(QProcess& client, const QString& line, std::chrono::milliseconds limit = 30s) {
        return waitUntil(
            [&] {
                output += QString::fromUtf8(client.readAllStandardOutput());
                return output.split(u'\n').contains(line);
            },
            limit);
    }

    void stopClient(QProcess& client) {
        ::kill(static_cast<pid_t>(client.processId()), SIGINT);
        ASSERT_TRUE(waitUntil([&client] { return client.state() == QProcess::NotRunning; }, 30s));
    }

    world::TestWorld world;
    QString output;
};

TEST_F(BrannoxctlOwnershipTest, ReadingCommandsBesideAConnectedClientLeaveItsTunnel) {
    auto client = connectAndStay();
    const QList<qint64> running = singBoxRuns(world);
    ASSERT_EQ(running.size(), 1);
    const QStringList routes = world.routes(alias);
    ASSERT_FALSE(routes.isEmpty());

    for (const char* command : {"diagnose", "check-update"}) {
        SCOPED_TRACE(command);
        const SessionRun run = runCtl(world, {QString::fromLatin1(command)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(singBoxRuns(world), running);
        EXPECT_EQ(world.routes(alias), routes);
        EXPECT_EQ(world.activeNode(), QStringLiteral("DE-Reality"));
    }
    stopClient(*client);
    EXPECT_EQ(finishCtl(*client).exitCode, 0);
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
}

TEST_F(BrannoxctlOwnershipTest, ASecondClientThatWouldRunTheTunnelRefuses) {
    auto client = connectAndStay();
    const QList<qint64> running = singBoxRuns(world);
    ASSERT_EQ(running.size(), 1);

    for (const char* command : {"connect", "disconnect"}) {
        SCOPED_TRACE(command);
        const SessionRun second = runCtl(world, {QString::fromLatin1(command)});
        EXPECT_EQ(second.exitCode, 1);
        const QString said = second.lines.join(u'\n') + second.err;
        EXPECT_TRUE(said.contains(
            QStringLiteral("Подключением уже управляет другой запущенный Brannox VPN")))
            << said.toStdString();
        EXPECT_EQ(singBoxRuns(world), running);
        EXPECT_EQ(world.activeNode(), QStringLiteral("DE-Reality"));
    }
    stopClient(*client);
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
}

TEST_F(BrannoxctlOwnershipTest, ConnectLeavesATunnelThatIsAlreadyUpAsItIs) {
    auto crashed = connectAndStay();
    const QList<qint64> running = singBoxRuns(world);
    ASSERT_EQ(running.size(), 1);
    // The client dies; its tunnel runs on.
    ::kill(static_cast<pid_t>(crashed->processId()), SIGKILL);
    ASSERT_TRUE(waitUntil([&crashed] { return crashed->state() == QProcess::NotRunning; }));

    const SessionRun again = runCtl(world, {QStringLiteral("connect"), QStringLiteral("--once")});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("already up"))) << again.err.toStdString();
    EXPECT_TRUE(
        again.lines.join(u'\n').contains(QStringLiteral("status connected | VPN подключён")))
        << again.lines.join(u'\n').toStdString();
    EXPECT_EQ(singBoxRuns(world), running);
    EXPECT_EQ(world.activeNode(), QStringLiteral("DE-Reality"));

    const SessionRun stopped = runCtl(world, {QStringLiteral("disconnect")});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err.toStdString();
    EXPECT_EQ(stopped.lines.last(), QStringLiteral("snack VPN отключён"));
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
    EXPECT_TRUE(world.routes(alias).isEmpty());
}

// A stop request (Ctrl+C) in each stage of connect: the start is cancelled and the exit path
// runs; nothing of the client is left running and no route stays.
struct InterruptRow {
    const char* name;
    const char* tool;     // slowed, or empty
    const char* singBox;  // a behaviour for the start's sing-box, or empty
    const char* scenario; // an endpoint answering slowly, or empty
    const char* waitLine; // the event line after which the request comes
    int expectedExitCode; // 0 once connected (an ordinary end), 1 before
};

void PrintTo(const InterruptRow& row, std::ostream* out) {
    *out << row.name;
}

const InterruptRow interruptRows[] = {
    {"StartUpCheck", "wmic", "", "",
     "status inactive | Проверка подключения | "
     "Проверяем профиль и VPN-компоненты…",
     1},
    {"Configuration", "", "", "subscription", "stage получение VPN-конфигурации", 1},
    {"ForeignVpnCheck", "ipconfig", "", "", "stage проверка запущенных подключений", 1},
    {"ConfigCheck", "", "check slow 3000", "", "stage проверка конфигурации", 1},
    {"TunnelWait", "", "run slow-start 3000", "", "stage ожидание сетевого интерфейса", 1},
    {"TrafficCheck", "", "", "telegram", "stage Reality handshake и первый HTTPS-трафик", 1},
    {"Connected", "", "", "", "snack VPN подключён", 0},
};

class BrannoxctlInterruptTest : public BrannoxctlOwnershipTest,
                                public ::testing::WithParamInterface<InterruptRow> {};

TEST_P(BrannoxctlInterruptTest, LeavesNoProcessAndNoRoute) {
    const InterruptRow& row = GetParam();
    if (*row.tool) {
        world.setToolDelay(QString::fromLatin1(row.tool), 3000);
    }
    if (*row.singBox) {
        world.queueSingBoxBehaviour(QString::fromUtf8(row.singBox));
    }
    if (*row.scenario) {
        world.setScenario(QString::fromLatin1(row.scenario), {{QStringLiteral("delayMs"), 3000}});
        if (QString::fromLatin1(row.scenario) == QStringLiteral("telegram")) {
            world.setScenario(QStringLiteral("youtube"), {{QStringLiteral("delayMs"), 3000}});
        }
    }
    auto client = startCtl(world, {QStringLiteral("connect")});
    ASSERT_TRUE(waitForLine(*client, QString::fromUtf8(row.waitLine))) << output.toStdString();
    stopClient(*client);
    const SessionRun rest = finishCtl(*client);
    EXPECT_EQ(rest.exitCode, row.expectedExitCode) << rest.err.toStdString();
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
    EXPECT_FALSE(world.interfaceUp(alias));
    EXPECT_TRUE(world.routes(alias).isEmpty()) << world.routes(alias).join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stages, BrannoxctlInterruptTest, ::testing::ValuesIn(interruptRows),
                         [](const ::testing::TestParamInfo<InterruptRow>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
} // namespace brannox
