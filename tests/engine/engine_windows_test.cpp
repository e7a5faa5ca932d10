// What only Windows would show, through the seams this machine has: a tool that cannot even
// start fails inside start(), and Windows without WMIC.

#include "engine/runtime_files.h"
#include "engine/tamsel_vpn_engine.h"

#include "event_wait.h"
#include "task_outcome.h"
#include "test_world.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brannox {
namespace {

using testing::runToEnd;

// Alive and not a zombie waiting for its parent.
bool processAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

class EngineWindowsTest : public ::testing::Test {
protected:
    EngineWindowsTest() {
        settings.applicationDir = appDir.path();
        settings.workingDirectory = appDir.path();
        settings.environment = QProcessEnvironment::systemEnvironment(); // the world's PATH
        settings.environment.insert(QStringLiteral("APPDATA"), userDir.path());
        world.installSingBox(appDir.path());
    }
    QStringList toolsRun() const {
        QStringList tools;
        for (const QJsonValue& run : world.toolRuns()) {
            tools.append(run[QStringLiteral("tool")].toString());
        }
        return tools;
    }

    world::TestWorld world{world::TestWorld::Options{false}};
    QTemporaryDir appDir;
    QTemporaryDir userDir;
    EngineSettings settings;
    QStringList log;
};

// Neither WMIC nor PowerShell can start: the initialisation fails before its first wait, and
// every caller sees that failure (never a success), and a later call tries again.
TEST_F(EngineWindowsTest, InitialisationThatFailsBeforeItsFirstWait) {
    TamselVpnEngine engine(nullptr, nullptr, settings);
    world.setToolAbsent(QStringLiteral("wmic"));
    world.setToolAbsent(QStringLiteral("powershell"));
    for (int call = 0; call < 2; ++call) {
        const auto outcome = runToEnd(engine.initialize());
        ASSERT_TRUE(outcome.failed()) << "call " << call;
        EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("failed to start"))) << outcome.error;
    }
    world.setToolAbsent(QStringLiteral("powershell"), false);
    const auto outcome = runToEnd(engine.initialize());
    EXPECT_FALSE(outcome.failed()) << outcome.error;
}

TEST_F(EngineWindowsTest, TheProcessListComesFromWmicOrElseFromPowerShell) {
    const RuntimeFiles files(settings);
    const struct {
        const char* name;
        bool wmicPresent;
        const char* source;
    } rows[] = {
        {"WMIC present", true, "Windows process inspection answered by WMIC"},
        {"no WMIC", false, "Windows process inspection answered by PowerShell CIM (no wmic.exe)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        world.setToolAbsent(QStringLiteral("wmic"), !row.wmicPresent);
        // A sing-box of an earlier run of this client, found only by its command line.
        const qint64 leftover = world.startForeignSingBox(files.configPath());
        log.clear();
        const auto runsBefore = toolsRun().size();
        TamselVpnEngine fresh(
            nullptr, [this](const QString& line) { log.append(line); }, settings);
        ASSERT_FALSE(runToEnd(fresh.initialize()).failed());
        EXPECT_TRUE(log.contains(QString::fromUtf8(row.source))) << log.join(u'\n').toStdString();
        const QStringList runs = toolsRun().mid(runsBefore);
        EXPECT_EQ(runs.contains(QStringLiteral("wmic")), row.wmicPresent);
        EXPECT_EQ(runs.contains(QStringLiteral("powershell")), !row.wmicPresent);
        // Seen at start-up, so it counts as this client's own and is ended by the next stop of
        // the tunnel's owner.
        ASSERT_FALSE(runToEnd(fresh.claimOwnership()).failed());
        QCoro::waitFor(fresh.stop(true));
        EXPECT_TRUE(testing::waitUntil([leftover] { return !processAlive(leftover); }));
    }
}

} // namespace
} // namespace brannox
