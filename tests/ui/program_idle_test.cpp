// The real program at rest: started in a test world with its window on screen and nothing
// pressed, its main thread sleeps between the few steps the screen shows. An event loop that
// never goes idle (a timer that fires without pause, a 60 Hz tick where nothing moves) keeps a
// whole core busy and fails here.

#include "test_world.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace brannox::testing {
namespace {

// CPU time of a process's main thread so far, in ms (Linux).
double mainThreadCpuMs(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(ProgramIdleTest, TheRealProgramSleepsWhileNothingHappens) {
    if (!BRANNOX_PROGRAM_TAKES_WORLD) {
        GTEST_SKIP() << "this build's program cannot be pointed at a test world";
    }
    world::TestWorld world;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The program's user folders are the world's own (and so its single-instance name).
    for (const char* variable : {"APPDATA", "LOCALAPPDATA", "USERPROFILE", "PROGRAMDATA"}) {
        environment.remove(QString::fromLatin1(variable));
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(BRANNOX_PROGRAM), {QStringLiteral("--world"), world.worldDir()});
    ASSERT_TRUE(program.waitForStarted(10000));
    const qint64 pid = program.processId();

    // Started up (the start-up check and the catalog are done well before) and left alone.
    QTest::qWait(5000);
    ASSERT_EQ(program.state(), QProcess::Running);
    const double before = mainThreadCpuMs(pid);
    constexpr int idleMs = 3000;
    QTest::qWait(idleMs);
    const double used = mainThreadCpuMs(pid) - before;
    ASSERT_GE(before, 0);
    // The globe turns and the halo breathes (about 20 small steps a second); a loop that never
    // sleeps would use the whole 3 s. Generous for a sanitised build on a shared machine.
    EXPECT_LT(used / idleMs, 0.5) << "main thread busy " << used << " ms of " << idleMs;

    // It leaves through its exit path when asked.
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
}

} // namespace
} // namespace brannox::testing
