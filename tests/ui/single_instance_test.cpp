// One client per user: a second start raises the first and ends with 0; a socket left by a
// crashed run is taken over.

#include "ui/app/single_instance.h"

#include "event_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace brannox::testing {
namespace {

using namespace std::chrono_literals;

// Starts the probe program: it claims the instance under `name` and ends with 0 when it found
// a running one (and asked it to come to the front), 3 when it became the running one.
int runSecondStart(const QString& name) {
    QProcess probe;
    probe.start(QStringLiteral(BRANNOX_SINGLE_INSTANCE_PROBE), {name});
    bool done = false;
    QObject::connect(&probe, &QProcess::finished, [&done] { done = true; });
    EXPECT_TRUE(waitUntil([&done] { return done; }, 20s));
    return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString name() const { return dir.filePath(QStringLiteral("instance")); }
};

TEST_F(SingleInstanceTest, SecondStartRaisesTheFirstAndEndsWithZero) {
    ui::SingleInstance first(name());
    EXPECT_EQ(QCoro::waitFor(first.claim()), ui::SingleInstance::Role::primary);
    EXPECT_TRUE(first.isListening());
    QSignalSpy raised(&first, &ui::SingleInstance::raiseRequested);

    EXPECT_EQ(runSecondStart(name()), 0);
    EXPECT_TRUE(waitUntil([&raised] { return raised.size() == 1; }));
    EXPECT_EQ(runSecondStart(name()), 0);
    EXPECT_TRUE(waitUntil([&raised] { return raised.size() == 2; }));
}

TEST_F(SingleInstanceTest, WithNobodyRunningTheStartRuns) {
    EXPECT_EQ(runSecondStart(name()), 3);
}

#ifdef Q_OS_UNIX
TEST_F(SingleInstanceTest, SocketOfACrashedRunIsTakenOver) {
    // What a crashed run leaves: the socket file, with nobody listening.
    const QByteArray path = QFile::encodeName(name());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(name()));

    ui::SingleInstance restarted(name());
    EXPECT_EQ(QCoro::waitFor(restarted.claim(1s)), ui::SingleInstance::Role::primary);
    QSignalSpy raised(&restarted, &ui::SingleInstance::raiseRequested);
    EXPECT_EQ(runSecondStart(name()), 0);
    EXPECT_TRUE(waitUntil([&raised] { return raised.size() == 1; }));
}
#endif

#ifdef Q_OS_UNIX
// Something that is not a socket sits under the name (a folder cannot be removed as a stale
// socket): the start listens under the next variant, and a later start still finds it there.
TEST_F(SingleInstanceTest, BlockedNameFallsOverToAVariantThatLaterStartsFind) {
    ASSERT_TRUE(QDir().mkpath(name()));
    ui::SingleInstance first(name());
    EXPECT_EQ(QCoro::waitFor(first.claim(1s)), ui::SingleInstance::Role::primary);
    EXPECT_TRUE(first.isListening());
    EXPECT_NE(first.listeningName(), name());
    QSignalSpy raised(&first, &ui::SingleInstance::raiseRequested);
    EXPECT_EQ(runSecondStart(name()), 0);
    EXPECT_TRUE(waitUntil([&raised] { return raised.size() == 1; }));
}

// No name can be listened on: the start is refused instead of running where no later start
// could find it.
TEST_F(SingleInstanceTest, NoUsableNameRefusesTheStart) {
    for (const char* suffix : {"", "-2", "-3"}) {
        ASSERT_TRUE(QDir().mkpath(name() + QString::fromLatin1(suffix)));
    }
    ui::SingleInstance start(name());
    EXPECT_EQ(QCoro::waitFor(start.claim(1s)), ui::SingleInstance::Role::unavailable);
    EXPECT_FALSE(start.isListening());
    EXPECT_EQ(runSecondStart(name()), 4);
}
#endif

TEST_F(SingleInstanceTest, NameIsPerUser) {
    const QString mine = ui::SingleInstance::nameForThisUser();
    EXPECT_EQ(mine, ui::SingleInstance::nameForThisUser());
    const QByteArray saved = qgetenv("APPDATA");
    qputenv("APPDATA", QByteArrayLiteral("/home/someone-else/AppData/Roaming"));
    EXPECT_NE(ui::SingleInstance::nameForThisUser(), mine);
    if (saved.isNull()) {
        qunsetenv("APPDATA");
    } else {
        qputenv("APPDATA", saved);
    }
}

} // namespace
} // namespace brannox::testing
