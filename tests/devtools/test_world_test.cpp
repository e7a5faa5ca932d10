// The harness itself: the environment it sets and restores, where it installs sing-box, and that
// nothing it or the tests started outlives the world.
#include "event_wait.h"
#include "test_world.h"
#include "world/process_table.h"
#include "world_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace brannox::world {
namespace {

using namespace brannox::world::worldtest;

// PATH is saved before the world exists, and the inner block ends the world before the last three
// checks, so they see what it leaves behind.
TEST(TestWorldHarness, SetsTheEnvironmentForItsLifeOnly) {
    const QByteArray pathBefore = qgetenv("PATH");
    QString folder;
    {
        TestWorld world{TestWorld::Options{.startEmulator = false}};
        folder = world.worldDir();
        EXPECT_EQ(qEnvironmentVariable("BRANNOX_WORLD_DIR"), folder);
        EXPECT_TRUE(qEnvironmentVariable("PATH").startsWith(world.toolsDir() + QLatin1Char(':')));
        EXPECT_TRUE(QFileInfo(world.toolsDir() + QStringLiteral("/tasklist.exe")).isExecutable());
    }
    EXPECT_EQ(qgetenv("PATH"), pathBefore);
    // A variable set to an empty value still counts as set, so it has to be removed, not blanked.
    EXPECT_FALSE(qEnvironmentVariableIsSet("BRANNOX_WORLD_DIR"));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(TestWorldHarness, InstallsSingBoxWhereTheClientLooksAndACopyRunsAsWell) {
    TestWorld world{TestWorld::Options{.startEmulator = false}};
    const QString appDir = QDir(world.worldDir()).filePath(QStringLiteral("Brannox VPN"));
    const QString installed = world.installSingBox(appDir);
    EXPECT_EQ(installed, appDir + QStringLiteral("/data/assets/third_party/sing-box/sing-box.exe"));
    EXPECT_EQ(runProgram(installed, {QStringLiteral("version")}).exitCode, 0);

    // A real copy (not a link) is seen by the process table under its file name too.
    const QString copy = QDir(world.worldDir()).filePath(QStringLiteral("copy/sing-box.exe"));
    // QFile::copy does not create missing folders, so the parent has to exist first.
    QDir().mkpath(QFileInfo(copy).absolutePath());
    ASSERT_TRUE(QFile::copy(world.singBoxPath(), copy));
    // Queued before the copy starts, so that its check run is still alive when tasklist looks for
    // its pid.
    world.queueSingBoxBehaviour(QStringLiteral("check hang"));
    QProcess check;
    check.start(copy, {QStringLiteral("check"), QStringLiteral("-c"), QStringLiteral("x.json")});
    ASSERT_TRUE(check.waitForStarted(5000));
    const ProgramRun tasklist =
        runProgram(QStringLiteral("tasklist.exe"),
                   {QStringLiteral("/FI"), QStringLiteral("PID eq %1").arg(check.processId()),
                    QStringLiteral("/FO"), QStringLiteral("CSV"), QStringLiteral("/NH")});
    // Only the name and pid columns are compared. For pid 4321 the row has to begin with
    // "sing-box.exe","4321".
    EXPECT_TRUE(tasklist.out.startsWith("\"sing-box.exe\",\"" +
                                        QByteArray::number(check.processId()) + "\""));
    check.kill();
    check.waitForFinished(5000);
}

TEST(TestWorldHarness, FindsAndEndsLeftoverStandIns) {
    TestWorld world{TestWorld::Options{.startEmulator = false}};
    // The hang keeps the detached ipconfig.exe alive long enough to be found. Without it the run
    // could end before the first scan.
    world.setToolHang(QStringLiteral("ipconfig.exe"), true);
    qint64 strayPid = 0;
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("ipconfig.exe"), {QStringLiteral("/all")},
                                        QString(), &strayPid));
    // The stray needs a moment to exec before its name shows.
    ASSERT_TRUE(
        brannox::testing::waitUntil([&world] { return !world.leftoverProcesses().isEmpty(); }));
    const QStringList leftovers = world.leftoverProcesses();
    // This has to be fatal, because first() below needs a non-empty list.
    ASSERT_EQ(leftovers.size(), 1);
    EXPECT_TRUE(leftovers.first().startsWith(QStringLiteral("%1 ipconfig.exe ").arg(strayPid)));
    // stopLeftovers returns the entries it ended in the same form as leftoverProcesses, so the two
    // lists compare directly.
    EXPECT_EQ(world.stopLeftovers(), leftovers);
    EXPECT_TRUE(world.leftoverProcesses().isEmpty());
}

TEST(TestWorldHarness, StopsEverythingItStarted) {
    qint64 foreign = 0;
    qint64 emulatorParentOf = 0;
    quint16 apiPort = 0;
    {
        // The default options start the emulator as well, which gives the API port that is probed
        // before and after.
        TestWorld world;
        foreign =
            world.startForeignSingBox(QDir(world.worldDir()).filePath(QStringLiteral("user.json")));
        apiPort = static_cast<quint16>(QUrl(world.urls().api).port());
        EXPECT_TRUE(tcpConnects(apiPort));
        EXPECT_TRUE(processAlive(foreign, 0));
        EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << "its own processes are not leftovers";
        emulatorParentOf = getpid();
    }
    EXPECT_FALSE(processAlive(foreign, 0));
    EXPECT_FALSE(tcpConnects(apiPort));
    // Both conditions are needed: the parent pid limits the scan to children of this test process,
    // and the name prefix leaves out children that are not the world's own programs.
    for (const ProcessEntry& process : scanProcesses()) {
        EXPECT_FALSE(process.parentPid == emulatorParentOf &&
                     process.imageName.startsWith(QStringLiteral("brannox-world")))
            << process.commandLine.toStdString();
    }
}

} // namespace
} // namespace brannox::world
