// brannoxctl running the client itself (connect, diagnose, check-update) against a test world,
// as support staff and our own end-to-end checks use it.

#include "ctl_runner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace brannox {
namespace {

using testing::finishCtl;
using testing::runCtl;
using testing::SessionRun;
using testing::startCtl;
using testing::waitUntil;

// GoogleTest builds a new fixture object for each test, so changes such as setAdmin(false) or an
// absent tool end with the test that made them. Runs inside one test share the same world, and
// DiagnoseReportsWithoutSecrets depends on that: its second run reports on what the first one left
// behind.
class BrannoxctlSessionTest : public ::testing::Test {
protected:
    std::unique_ptr<QProcess> start(const QStringList& args) { return startCtl(world, args); }
    SessionRun run(const QStringList& args) { return runCtl(world, args); }
    static SessionRun finish(QProcess& process) { return finishCtl(process); }

    world::TestWorld world;
};

// Every line is one of the three event forms.
void expectOnlyEvents(const QStringList& lines) {
    // Static, so the pattern is compiled once and not on each call. [^|]+ refuses a further bar,
    // so a status line has exactly three fields: "status connected | VPN подключён | Подключение
    // проверено: 00:00:00" matches, and the same line with a fourth field does not.
    static const QRegularExpression event(
        QStringLiteral(R"(^(status \w+ \| [^|]+ \| [^|]+|snack .+|stage .+)$)"));
    for (const QString& line : lines) {
        EXPECT_TRUE(event.match(line).hasMatch()) << line.toStdString();
    }
}

TEST_F(BrannoxctlSessionTest, ConnectOnceConnectsChecksAndDisconnects) {
    const SessionRun result = run({QStringLiteral("connect"), QStringLiteral("--once")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    expectOnlyEvents(result.lines);
    EXPECT_EQ(result.lines.first(), QStringLiteral("status inactive | Проверка подключения | "
                                                   "Проверяем профиль и VPN-компоненты…"));
    // contains() compares whole lines, so a longer line that merely includes one of these texts
    // does not count. The loop proves presence and not order; only the first and last line have a
    // fixed place.
    for (const char* expected :
         {"stage нажали Подключить", "stage Reality handshake и первый HTTPS-трафик",
          "status connected | VPN подключён | Подключение проверено: 00:00:00",
          "stage финальный статус подключено", "snack VPN подключён", "snack VPN отключён"}) {
        EXPECT_TRUE(result.lines.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_EQ(result.lines.last(), QStringLiteral("snack VPN отключён"));
    // run() returns after the client has ended, so a process still listed here was left behind by
    // the disconnect.
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
}

// Recent Windows 11 releases no longer install wmic.exe: the process list comes from PowerShell.
TEST_F(BrannoxctlSessionTest, ConnectOnceWorksWithoutWmic) {
    // Has to come before run(), as the client looks for its tools while it is running.
    world.setToolAbsent(QStringLiteral("wmic"));
    const SessionRun result = run({QStringLiteral("connect"), QStringLiteral("--once")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.lines.contains(QStringLiteral("snack VPN подключён")));
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
}

TEST_F(BrannoxctlSessionTest, ConnectWithoutAdministratorRightsFails) {
    world.setAdmin(false);
    const SessionRun result = run({QStringLiteral("connect"), QStringLiteral("--once")});
    // A refused connection is 1, which a script can tell from the 2 of a mistyped command line.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.lines.last(),
              QStringLiteral("snack Ошибка подключения: запустите Brannox VPN от имени "
                             "администратора"));
}

TEST_F(BrannoxctlSessionTest, ConnectStaysUntilInterruptedOnAChosenServer) {
    // Without --once the command stays connected until it gets a signal, so run() would only use
    // up its 60 seconds. start() leaves the process in the test's hands while the connection is
    // up.
    auto process = start(
        {QStringLiteral("connect"), QStringLiteral("--server"), QStringLiteral("FI-Reality")});
    QStringList lines;
    // ASSERT, because the node check and the signal below mean nothing without a connection.
    // Returning early destroys the QProcess, which kills the child.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each read drains what has arrived since the last poll, so the lines have to be
            // gathered in a list outside the lambda. A local list would lose the earlier ones.
            lines += QString::fromUtf8(process->readAllStandardOutput())
                         .split(u'\n', Qt::SkipEmptyParts);
            return lines.contains(QStringLiteral("snack VPN подключён"));
        },
        std::chrono::seconds(30)));
    // Asked while the client is still connected, since the signal that follows takes the
    // connection down.
    EXPECT_EQ(world.activeNode(), QStringLiteral("FI-Reality"));
    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&process] { return process->state() == QProcess::NotRunning; }));
    // finish() also expects a normal exit. SIGTERM therefore has to be handled by the client,
    // because a process killed by the signal itself is reported as a crash. The lines collected
    // here are only those not yet drained by the polling above.
    const SessionRun rest = finish(*process);
    EXPECT_EQ(rest.exitCode, 0);
    EXPECT_EQ(rest.lines.last(), QStringLiteral("snack VPN отключён"));
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
}

TEST_F(BrannoxctlSessionTest, WrongUsageAndAnUnknownServer) {
    // The option is misspelt on purpose. The next line uses a real option of connect with a
    // command that does not take it; both are usage errors.
    EXPECT_EQ(run({QStringLiteral("connect"), QStringLiteral("--sever")}).exitCode, 2);
    EXPECT_EQ(run({QStringLiteral("diagnose"), QStringLiteral("--once")}).exitCode, 2);
    const SessionRun unknown =
        run({QStringLiteral("connect"), QStringLiteral("--server"), QStringLiteral("XX")});
    // The command line is well formed here and only the server name is wrong, so the code is 1 and
    // not 2.
    EXPECT_EQ(unknown.exitCode, 1);
    // The expected text stops after the second name, so the list of known servers may go on
    // without breaking the test.
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("no server XX (known: AUTO, DE-Reality")))
        << unknown.err.toStdString();
}

TEST_F(BrannoxctlSessionTest, DiagnoseReportsWithoutSecrets) {
    // The session has to come first in the same world: the report is expected to name DE-Reality
    // as the last server.
    ASSERT_EQ(run({QStringLiteral("connect"), QStringLiteral("--once")}).exitCode, 0);
    const SessionRun result = run({QStringLiteral("diagnose")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.lines.first(), QStringLiteral("Brannox VPN Windows"));
    const QString report = result.lines.join(u'\n');
    for (const char* line : {"Статус API: доступен", "Каталог серверов: актуален (4, fresh)",
                             "Конфигурация VPN: получена", "Права VPN: есть",
                             "Последний сервер: DE-Reality", "Версия движка подключения: 1.13.2"}) {
        EXPECT_TRUE(result.lines.contains(QString::fromUtf8(line))) << line;
    }
    // What a support chat must never see: the token, the ids, the subscription link.
    const QString preferences = [this] {
        QFile file(
            QDir(world.worldDir())
                .filePath(QStringLiteral("user/AppData/Roaming/Tamsel VPN/preferences.json")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    // The lambda gives an empty string when the file cannot be opened, so this one check covers
    // both a missing and an empty file.
    ASSERT_FALSE(preferences.isEmpty());
    // The first two are beginnings of values, so a token or id is found whatever follows the
    // prefix. The subscription link is searched for as a whole.
    for (const QString& secret :
         {QStringLiteral("tok_"), QStringLiteral("windows_"), world.urls().subscription}) {
        EXPECT_FALSE(report.contains(secret)) << secret.toStdString();
    }
}

TEST_F(BrannoxctlSessionTest, CheckUpdatePrintsTheResult) {
    const SessionRun same = run({QStringLiteral("check-update")});
    EXPECT_EQ(same.exitCode, 0);
    // The whole list is compared, so one extra line on standard output would fail the test.
    EXPECT_EQ(same.lines, QStringList{QStringLiteral("Установлена актуальная версия")});
    world.setScenarioText(QStringLiteral("update-mirror-1"),
                          R"({"body": "json", "json": {"version": "9.0.0", "build": 3,
                              "download_url": "https://brannox.example/BrannoxVPN-9.0.0.zip"}})");
    const SessionRun newer = run({QStringLiteral("check-update")});
    // Version and build are joined with a plus: "9.0.0" and 3 give 9.0.0+3. A found update still
    // exits with 0.
    EXPECT_EQ(newer.lines, QStringList{QStringLiteral("Доступна версия 9.0.0+3")});
    EXPECT_EQ(newer.exitCode, 0);
    // No mirror answers: the dialog's text, and a failure for whoever scripts it.
    for (const char* mirror : {"update-mirror-1", "update-mirror-2", "update-mirror-3"}) {
        // Mirror 1 is included to replace the good answer set above; otherwise it would still
        // offer 9.0.0.
        world.setScenario(QString::fromLatin1(mirror), {{QStringLiteral("status"), 503}});
    }
    const SessionRun failed = run({QStringLiteral("check-update")});
    // Standard output is the same as in the first run, so only the exit code and the error text
    // tell "up to date" from "could not ask".
    EXPECT_EQ(failed.lines, QStringList{QStringLiteral("Установлена актуальная версия")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("no update mirror")))
        << failed.err.toStdString();
}

} // namespace
} // namespace brannox
