// The client killed outright (as a crash, a power loss of the session or the task manager would
// end it) in each phase of a connection, with or without its sing-box: the next start adopts
// the tunnel that still runs or cleans up after it, leaves no process or route of its own
// behind, and never touches a sing-box that is not its own.

#include "ctl_runner.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace brannox {
namespace {

using namespace std::chrono_literals;
using testing::runCtl;
using testing::SessionRun;
using testing::startCtl;
using testing::waitUntil;

const QString alias = QStringLiteral("Brannox-TUN");

enum class Phase { connecting, connected, disconnecting };

struct CrashRow {
    const char* name;
    Phase phase;
    bool killSingBox;
    // What the next start finds: the tunnel adopted (connected) or cleaned up; no value where
    // either is right (a sing-box that was still starting may have come up in between).
    std::optional<bool> adopted;
};

bool processRuns(qint64 pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// The world's processes whose command line contains `needle`: their ids.
QList<qint64> worldProcesses(const world::TestWorld& world, const QString& needle) {
    QList<qint64> pids;
    for (const QString& line : world.leftoverProcesses()) {
        if (line.contains(needle)) {
            pids.append(line.section(u' ', 0, 0).toLongLong());
        }
    }
    return pids;
}

qint64 ownSingBox(const world::TestWorld& world) {
    return worldProcesses(world, QStringLiteral("sing-box.exe run")).value(0, 0);
}

bool toolRan(const world::TestWorld& world, const QString& tool) {
    for (const QJsonValue& run : world.toolRuns()) {
        if (run.toObject().value(QStringLiteral("tool")).toString() == tool) {
            return true;
        }
    }
    return false;
}

class BrannoxctlCrashTest : public ::testing::TestWithParam<CrashRow> {
protected:
    world::TestWorld world;
};

TEST_P(BrannoxctlCrashTest, NextStartAdoptsOrCleansUp) {
    const CrashRow& row = GetParam();
    if (row.phase == Phase::connecting) {
        world.queueSingBoxBehaviour(QStringLiteral("run slow-start 4000"));
    } else if (row.phase == Phase::disconnecting) {
        // It outlasts the stop request, so the client is still disconnecting when it is killed.
        world.queueSingBoxBehaviour(QStringLiteral("run ignore-sigterm"));
    }
    auto client = startCtl(world, {QStringLiteral("connect")});
    const auto clientPid = static_cast<pid_t>(client->processId());
    QString output;
    if (row.phase == Phase::connecting) {
        ASSERT_TRUE(waitUntil([this] { return ownSingBox(world) > 0; }, 30s));
    } else {
        ASSERT_TRUE(waitUntil(
            [&] {
                output += QString::fromUtf8(client->readAllStandardOutput());
                return output.contains(QStringLiteral("snack VPN подключён"));
            },
            30s))
            << output.toStdString() << client->readAllStandardError().toStdString();
    }
    if (row.phase == Phase::disconnecting) {
        // The forced end never comes: the client is caught between its request and the kill.
        world.setToolHang(QStringLiteral("taskkill"), true);
        ::kill(clientPid, SIGTERM);
        ASSERT_TRUE(waitUntil([this] { return toolRan(world, QStringLiteral("taskkill")); }, 10s));
    }
    const qint64 singBox = ownSingBox(world);
    ASSERT_GT(singBox, 0);
    // Another program's sing-box, started once the client's own runs (the client starts nothing
    // beside a sing-box it does not own).
    QTemporaryDir foreignDir;
    ASSERT_TRUE(foreignDir.isValid());
    const qint64 foreign =
        world.startForeignSingBox(foreignDir.filePath(QStringLiteral("foreign.json")));
    ASSERT_TRUE(processRuns(foreign));

    ::kill(clientPid, SIGKILL);
    ASSERT_TRUE(waitUntil([&client] { return client->state() == QProcess::NotRunning; }));
    if (row.killSingBox) {
        ::kill(static_cast<pid_t>(singBox), SIGKILL);
        ASSERT_TRUE(waitUntil([singBox] { return !processRuns(singBox); }));
    }
    world.setToolHang(QStringLiteral("taskkill"), false);
    for (const qint64 hung : worldProcesses(world, QStringLiteral("taskkill"))) {
        ::kill(static_cast<pid_t>(hung), SIGKILL);
    }
    ASSERT_EQ(processRuns(singBox), !row.killSingBox);
    if (row.killSingBox && row.phase != Phase::connecting) {
        // A killed sing-box leaves its routes: the next start has something to clean.
        ASSERT_FALSE(world.routes(alias).isEmpty());
    }

    // The next client that runs the tunnel: its start-up adopts or cleans up, then it stops
    // what it adopted.
    const SessionRun next = runCtl(world, {QStringLiteral("disconnect")});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    if (row.adopted) {
        const bool adopted = next.lines.contains(QStringLiteral("snack VPN отключён"));
        EXPECT_EQ(adopted, *row.adopted) << next.lines.join(u'\n').toStdString();
    }
    // Nothing of the client's own is left, and the foreign sing-box was never named.
    EXPECT_TRUE(waitUntil([this] { return world.leftoverProcesses().isEmpty(); }, 5s))
        << world.leftoverProcesses().join(u'\n').toStdString();
    EXPECT_TRUE(world.routes(alias).isEmpty()) << world.routes(alias).join(u' ').toStdString();
    EXPECT_TRUE(processRuns(foreign));
    for (const QJsonValue& run : world.toolRuns()) {
        const QJsonObject entry = run.toObject();
        if (entry.value(QStringLiteral("tool")).toString() == QStringLiteral("taskkill")) {
            EXPECT_FALSE(entry.value(QStringLiteral("arguments"))
                             .toArray()
                             .contains(QString::number(foreign)));
        }
    }
}

const CrashRow crashRows[] = {
    {"ClientKilledWhileConnecting", Phase::connecting, false, std::nullopt},
    {"ClientAndSingBoxKilledWhileConnecting", Phase::connecting, true, false},
    {"ClientKilledWhileConnected", Phase::connected, false, true},
    {"ClientAndSingBoxKilledWhileConnected", Phase::connected, true, false},
    {"ClientKilledWhileDisconnecting", Phase::disconnecting, false, true},
    {"ClientAndSingBoxKilledWhileDisconnecting", Phase::disconnecting, true, false},
};

INSTANTIATE_TEST_SUITE_P(Crashes, BrannoxctlCrashTest, ::testing::ValuesIn(crashRows),
                         [](const ::testing::TestParamInfo<CrashRow>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
} // namespace brannox
