// The Windows tool stand-ins: each one's main answers, in the shape the real tool prints, and one
// fault each through its knobs.
#include "test_world.h"
#include "world_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brannox::world {
namespace {

using ::testing::HasSubstr;
using namespace brannox::world::worldtest;

constexpr char kConfig[] = R"({
  "log": {"level": "info"},
  "inbounds": [{"type": "tun", "tag": "tun-in", "interface_name": "Bran'nox-TUN", "address": ["172.27.255.1/30"], "auto_route": true}],
  "outbounds": [{"type": "selector", "tag": "proxy", "outbounds": ["DE-Reality"], "default": "DE-Reality"},
                {"type": "vless", "tag": "DE-Reality", "server": "127.0.0.1", "server_port": 443, "uuid": "3f6c2a1e-9b4d-4e7a-8c21-5d0e9f1a2b3c"},
                {"type": "direct", "tag": "direct"}],
  "route": {"final": "proxy"}
})";

// The apostrophe makes the scripts depend on correct quoting. startTunnel looks up the world's
// routes by this name, so it has to match interface_name in kConfig.
const QString kAlias = QStringLiteral("Bran'nox-TUN");

// Builds a PowerShell single-quoted literal, in which an inner quote is written twice:
// Bran'nox-TUN becomes 'Bran''nox-TUN'. The copy is needed because replace works in place and
// alias is const.
QString quoted(const QString& alias) {
    return QLatin1Char('\'') + QString(alias).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// READY needs both the interface and at least one route; an interface without routes still gives
// WAIT. The @() turns no route or a single one into an array, so Count works in either case. One
// arg() call fills both %1 places.
QString readyProbe(const QString& alias) {
    return QStringLiteral("$interface = Get-NetIPInterface -InterfaceAlias %1 -ErrorAction "
                          "SilentlyContinue; $routes = "
                          "@(Get-NetRoute -InterfaceAlias %1 -ErrorAction SilentlyContinue); if "
                          "($interface -and "
                          "$routes.Count -gt 0) { 'READY' } else { 'WAIT' }")
        .arg(quoted(alias));
}

// The order of the Select-Object names is the order of the keys in the JSON, which the route test
// compares as exact text.
QString routeListing(const QString& alias) {
    return QStringLiteral(
               "Get-NetRoute -InterfaceAlias %1 -ErrorAction SilentlyContinue | Select-Object "
               "DestinationPrefix,NextHop,RouteMetric,InterfaceAlias | ConvertTo-Json -Compress")
        .arg(quoted(alias));
}

// Prints nothing when it works, so the caller checks the exit code and then lists the routes
// again. -Confirm:$false matters because the run is non-interactive and nobody could answer a
// prompt.
QString routeRemoval(const QString& alias) {
    return QStringLiteral(
               "Get-NetRoute -InterfaceAlias %1 -ErrorAction SilentlyContinue | Remove-NetRoute "
               "-Confirm:$false -ErrorAction SilentlyContinue")
        .arg(quoted(alias));
}

// Looks for the interface at least once, then about every 150 ms for up to 4 seconds. RELEASED is
// printed as soon as it is gone, and PRESENT only when the time is up. The 4 seconds have to stay
// below the 10 second default limit of powershell(), or the run would be cut off before it could
// answer.
QString releaseWait(const QString& alias) {
    return QStringLiteral(
               "$deadline = [DateTime]::UtcNow.AddSeconds(4); do { $interface = "
               "@(Get-NetIPInterface "
               "-InterfaceAlias %1 -ErrorAction SilentlyContinue); if ($interface.Count -eq 0) { "
               "Write-Output 'RELEASED'; exit 0 }; Start-Sleep -Milliseconds 150 } while "
               "([DateTime]::UtcNow -lt $deadline); Write-Output 'PRESENT'")
        .arg(quoted(alias));
}

// A run that outlasts limitMs comes back with finished set to false, which is how the hang test
// below recognises it.
ProgramRun tool(const QString& name, const QStringList& arguments, int limitMs = 10000) {
    return runProgram(name, arguments, limitMs);
}

// The script is passed as one argument, and the last one, so no shell splits or unquotes it. The
// check of the recorded arguments relies on that position.
ProgramRun powershell(const QString& script, int limitMs = 10000) {
    return tool(QStringLiteral("powershell.exe"),
                {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                 QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                 QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"),
                 QStringLiteral("-Command"), script},
                limitMs);
}

// Each test gets a new world without the emulator, and a sing-box process that stays idle until
// startTunnel is called.
class WindowsTools : public ::testing::Test {
protected:
    // Ends the tunnel while m_world still exists. Tests that never started it, or have already
    // killed it, skip this.
    void TearDown() override {
        if (m_singBox.state() != QProcess::NotRunning) {
            m_singBox.terminate();
            m_singBox.waitForFinished(5000);
        }
    }

    // A sing-box run of this test (the client's own, as far as the tools can tell).
    void startTunnel() {
        const QString config =
            QDir(m_world.worldDir()).filePath(QStringLiteral("tamsel-sing-box.json"));
        QFile file(config);
        // A failed ASSERT leaves only startTunnel and not the test, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kConfig);
        // Closing flushes the buffered text, so sing-box finds the whole config when it starts.
        file.close();
        // readAll below reads standard output, so merging lets the start message be found
        // whichever stream it is written to.
        m_singBox.setProcessChannelMode(QProcess::MergedChannels);
        m_singBox.start(
            m_world.installSingBox(QDir(m_world.worldDir()).filePath(QStringLiteral("app"))),
            {QStringLiteral("run"), QStringLiteral("-c"), config});
        ASSERT_TRUE(m_singBox.waitForStarted(5000));
        // Each pass takes the output so far and, without the message, waits up to 10 seconds for
        // more. The loop also ends when that wait fails, for instance because the process has
        // exited, so leaving it does not prove a start. The route check that follows does.
        while (!m_singBox.readAll().contains("sing-box started") &&
               m_singBox.waitForReadyRead(10000)) {
        }
        ASSERT_FALSE(m_world.routes(kAlias).isEmpty());
    }

    // Declared before m_singBox, so it is built first and destroyed last: the process starts in
    // this world's environment and is gone before the world is.
    TestWorld m_world{TestWorld::Options{.startEmulator = false}};
    QProcess m_singBox;
};

TEST_F(WindowsTools, TasklistAnswersFromTheProcessTable) {
    const qint64 pid =
        m_world.startForeignSingBox(QDir(m_world.worldDir()).filePath(QStringLiteral("user.json")));
    const ProgramRun byImage =
        tool(QStringLiteral("tasklist.exe"),
             {QStringLiteral("/FI"), QStringLiteral("IMAGENAME eq sing-box.exe"),
              QStringLiteral("/FO"), QStringLiteral("CSV"), QStringLiteral("/NH")});
    EXPECT_EQ(byImage.exitCode, 0);
    // The pattern has to match the whole output, so a second sing-box row would fail the test. The
    // memory figure varies, so any digits and commas are accepted there.
    EXPECT_THAT(byImage.out.toStdString(),
                ::testing::MatchesRegex("\"sing-box\\.exe\",\"" + std::to_string(pid) +
                                        "\",\"Console\",\"1\",\"[0-9,]+ K\"\r\n"));

    const ProgramRun byPid =
        tool(QStringLiteral("tasklist.exe"),
             {QStringLiteral("/FI"), QStringLiteral("PID eq %1").arg(pid), QStringLiteral("/FO"),
              QStringLiteral("CSV"), QStringLiteral("/NH")});
    // The same row (the memory column moves while the process starts up).
    EXPECT_EQ(byPid.out.left(byPid.out.lastIndexOf(",\"")),
              byImage.out.left(byImage.out.lastIndexOf(",\"")));

    // No match still exits with 0, so a caller has to read the text to tell it from a hit.
    const ProgramRun none =
        tool(QStringLiteral("tasklist.exe"),
             {QStringLiteral("/FI"), QStringLiteral("PID eq 1"), QStringLiteral("/FO"),
              QStringLiteral("CSV"), QStringLiteral("/NH")});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "INFO: No tasks are running which match the specified criteria.\r\n");
}

TEST_F(WindowsTools, ProcessesOfAnotherWorldStayInvisible) {
    // Another test's world on the same machine, with a process of the same name as one of ours.
    QTemporaryDir otherWorld;
    // This copy already holds the BRANNOX_WORLD_DIR that m_world set. Replacing it is the only
    // difference between the two sleep processes, as ours inherits the variable unchanged.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRANNOX_WORLD_DIR"), otherWorld.path());
    QProcess theirs;
    theirs.setProcessEnvironment(environment);
    theirs.start(QStringLiteral("sleep"), {QStringLiteral("5")});
    QProcess ours;
    ours.start(QStringLiteral("sleep"), {QStringLiteral("5")});
    ASSERT_TRUE(theirs.waitForStarted(5000) && ours.waitForStarted(5000));

    const ProgramRun wmic =
        tool(QStringLiteral("wmic.exe"),
             {QStringLiteral("process"), QStringLiteral("where"), QStringLiteral("name='sleep'"),
              QStringLiteral("get"), QStringLiteral("ProcessId"), QStringLiteral("/value")});
    // The whole output is compared, so a second ProcessId entry for the other world's process
    // would fail here. The lines end with CR CR LF, as in wmic output.
    EXPECT_EQ(wmic.out, "\r\r\n\r\r\nProcessId=" + QByteArray::number(ours.processId()) +
                            "\r\r\n\r\r\n\r\r\n");
    // Both are killed so that the test does not have to sit out their 5 second sleeps.
    for (QProcess* process : {&theirs, &ours}) {
        process->kill();
        process->waitForFinished(5000);
    }
}

TEST_F(WindowsTools, WmicListsCommandLinesAndHangsOnceWhenTold) {
    // The space in the file name makes quoting visible: the expected command line has quotes
    // around this path but none around run or -c.
    const QString config = QDir(m_world.worldDir()).filePath(QStringLiteral("my config.json"));
    const qint64 pid = m_world.startForeignSingBox(config);
    const QStringList query{QStringLiteral("process"),
                            QStringLiteral("where"),
                            QStringLiteral("name='sing-box.exe'"),
                            QStringLiteral("get"),
                            QStringLiteral("CommandLine,ProcessId"),
                            QStringLiteral("/value")};
    // The hang is used up by one run. The first query hits the 500 ms limit, and the same query
    // right after it has to answer normally.
    m_world.setToolHangOnce(QStringLiteral("wmic.exe"));
    EXPECT_FALSE(tool(QStringLiteral("wmic.exe"), query, 500).finished);

    const ProgramRun run = tool(QStringLiteral("wmic.exe"), query);
    EXPECT_EQ(run.exitCode, 0);
    const QByteArray expected = "\r\r\n\r\r\nCommandLine=" + m_world.worldDir().toUtf8() +
                                "/foreign-sing-box/sing-box.exe run -c \"" + config.toUtf8() +
                                "\"\r\r\nProcessId=" + QByteArray::number(pid) +
                                "\r\r\n\r\r\n\r\r\n";
    EXPECT_EQ(run.out, expected);
}

TEST_F(WindowsTools, TaskkillEndsATreeOfThisWorldOnly) {
    const qint64 pid =
        m_world.startForeignSingBox(QDir(m_world.worldDir()).filePath(QStringLiteral("user.json")));
    const ProgramRun killed =
        tool(QStringLiteral("taskkill"), {QStringLiteral("/PID"), QString::number(pid),
                                          QStringLiteral("/T"), QStringLiteral("/F")});
    EXPECT_EQ(killed.exitCode, 0);
    // The parent's pid is not checked, so the line is matched in two parts around it.
    EXPECT_THAT(killed.out.toStdString(),
                HasSubstr("SUCCESS: The process with PID " + std::to_string(pid) +
                          " (child process of PID "));
    EXPECT_THAT(killed.out.toStdString(), HasSubstr(") has been terminated.\r\n"));

    // The same pid a second time shows that the process is really gone. The error goes to standard
    // error with exit code 128, while the success text went to standard output.
    const ProgramRun again =
        tool(QStringLiteral("taskkill.exe"), {QStringLiteral("/PID"), QString::number(pid),
                                              QStringLiteral("/T"), QStringLiteral("/F")});
    EXPECT_EQ(again.exitCode, 128);
    EXPECT_EQ(again.err, "ERROR: The process \"" + QByteArray::number(pid) + "\" not found.\r\n");

    // Pid 1 does not belong to this world, so it gets the same exit code as a pid that is not
    // found.
    const ProgramRun outsider =
        tool(QStringLiteral("taskkill"),
             {QStringLiteral("/PID"), QStringLiteral("1"), QStringLiteral("/F")});
    EXPECT_EQ(outsider.exitCode, 128);
}

TEST_F(WindowsTools, IpconfigAddsTheEmulatedAdapterToTheFixtureAndHonoursItsDelay) {
    m_world.setForeignAdapters(QStringLiteral("ipconfig_all_wireguard_connected.txt"));
    ASSERT_NO_FATAL_FAILURE(startTunnel());
    // Set just before the timed run. Only the lower bound is checked, so a slow machine cannot
    // fail the test.
    m_world.setToolDelay(QStringLiteral("ipconfig.exe"), 300);
    QElapsedTimer clock;
    clock.start();
    const ProgramRun run = tool(QStringLiteral("ipconfig.exe"), {QStringLiteral("/all")});
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(run.exitCode, 0);
    QFile fixture(TestWorld::fixturePath(QStringLiteral("ipconfig_all_wireguard_connected.txt")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // The fixture has to come through byte for byte at the start, which puts the emulated adapter
    // after it.
    EXPECT_TRUE(run.out.startsWith(fixture.readAll()));
    EXPECT_THAT(run.out.toStdString(), HasSubstr("\r\nUnknown adapter Bran'nox-TUN:\r\n\r\n"));
    // A /30 prefix leaves two host bits, that is 4 addresses, so the last octet of the mask is 256
    // - 4 = 252.
    EXPECT_THAT(run.out.toStdString(),
                HasSubstr("   IPv4 Address. . . . . . . . . . . : 172.27.255.1(Preferred)\r\n"
                          "   Subnet Mask . . . . . . . . . . . : 255.255.255.252\r\n"));
    EXPECT_FALSE(run.out.contains("\n\n")) << "every line ends with CR LF";
}

TEST_F(WindowsTools, NetshKnowsTheEmulatedInterfaceOnly) {
    ASSERT_NO_FATAL_FAILURE(startTunnel());
    const QStringList show{QStringLiteral("interface"), QStringLiteral("show"),
                           QStringLiteral("interface")};
    // The name is part of one argument and passes through no shell, so its apostrophe needs no
    // escaping here.
    const ProgramRun present =
        tool(QStringLiteral("netsh.exe"), show + QStringList{QStringLiteral("name=") + kAlias});
    EXPECT_EQ(present.exitCode, 0);
    const ProgramRun missing =
        tool(QStringLiteral("netsh.exe"), show + QStringList{QStringLiteral("name=Other")});
    // An unknown interface is reported on standard output with exit code 1, not on standard error.
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "An interface with this name is not registered with the router.\r\n");
}

TEST_F(WindowsTools, PowershellRunsTheRouteScriptsAgainstTheWorld) {
    ASSERT_NO_FATAL_FAILURE(startTunnel());
    EXPECT_EQ(powershell(readyProbe(kAlias)).out, "READY\r\n");
    EXPECT_EQ(
        powershell(routeListing(kAlias)).out,
        "[{\"DestinationPrefix\":\"172.27.255.0/"
        "30\",\"NextHop\":\"0.0.0.0\",\"RouteMetric\":256,\"InterfaceAlias\":\"Bran'nox-TUN\"},"
        "{\"DestinationPrefix\":\"0.0.0.0/"
        "1\",\"NextHop\":\"0.0.0.0\",\"RouteMetric\":0,\"InterfaceAlias\":\"Bran'nox-TUN\"},"
        "{\"DestinationPrefix\":\"128.0.0.0/"
        "1\",\"NextHop\":\"0.0.0.0\",\"RouteMetric\":0,\"InterfaceAlias\":\"Bran'nox-TUN\"}]\r\n");

    // Killed hard, sing-box leaves its routes behind; removing them lets Windows release the
    // adapter.
    m_singBox.kill();
    m_singBox.waitForFinished(5000);
    EXPECT_EQ(powershell(readyProbe(kAlias)).out, "READY\r\n");
    EXPECT_EQ(powershell(routeRemoval(kAlias)).exitCode, 0);
    // With no routes left the pipeline has nothing to convert, so the output is empty and not an
    // empty JSON array. Code that parses the listing has to accept that.
    EXPECT_TRUE(powershell(routeListing(kAlias)).out.isEmpty());
    EXPECT_EQ(powershell(releaseWait(kAlias)).out, "RELEASED\r\n");
    // This has to stay the last tool run before toolRuns is read, because the last record is
    // compared with this very script.
    EXPECT_EQ(powershell(readyProbe(kAlias)).out, "WAIT\r\n");

    // Each run is on record with its exact arguments.
    const QJsonObject last = m_world.toolRuns().last().toObject();
    // The tool is recorded without .exe, although it was started as powershell.exe.
    EXPECT_EQ(last.value(QStringLiteral("tool")).toString(), QStringLiteral("powershell"));
    EXPECT_EQ(last.value(QStringLiteral("arguments")).toArray().last().toString(),
              readyProbe(kAlias));
}

TEST_F(WindowsTools, PowershellRefusesAnAliasQuotedWrongAndUnknownScripts) {
    // Like PowerShell, a typographic single quote ends the literal as the plain one does.
    for (const QString& alias :
         {QStringLiteral("'Bran'nox-TUN'"), QStringLiteral("'Bran\u2019nox-TUN'")}) {
        // The probe for X contains the literal 'X', which is swapped for an alias whose inner
        // quote is not doubled. The literal then ends after Bran, and nox-TUN' is left over as
        // stray text, which is a parse error.
        const ProgramRun badQuote =
            powershell(readyProbe(QStringLiteral("X")).replace(QStringLiteral("'X'"), alias));
        EXPECT_EQ(badQuote.exitCode, 1) << alias.toStdString();
        EXPECT_THAT(badQuote.err.toStdString(), HasSubstr("ParserError"));
    }
    const ProgramRun unknown = powershell(QStringLiteral("Get-Process"));
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_THAT(unknown.err.toStdString(), HasSubstr("does not know this script"));
}

TEST_F(WindowsTools, ShortcutMigrationRewritesTheWorldsShortcuts) {
    const QString desktop = m_world.shellDir() + QStringLiteral("/Desktop");
    QDir().mkpath(desktop);
    // The ASSERT is allowed here because the lambda returns nothing, but a failure ends only the
    // lambda. In this world a shortcut is a text file with a Target line.
    const auto writeShortcut = [&](const QString& name, const QByteArray& target) {
        QFile file(desktop + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Target=" + target + "\n");
    };
    // Both files carry an old name, but only this one points to TamselVPN.exe and is removed. The
    // other points to other.exe and has to survive, so the name alone must not decide.
    writeShortcut(QStringLiteral("Tamsel VPN.lnk"), "C:\\Old\\TamselVPN.exe");
    writeShortcut(QStringLiteral("TamselVPN.lnk"), "C:\\Tools\\other.exe");
    const QString target = QStringLiteral("C:\\Program Files\\Brannox VPN\\Brannox VPN.exe");
    const QString script =
        QStringLiteral(
            "$ErrorActionPreference = 'Stop'; $target = [Text.Encoding]::UTF8.GetString("
            "[Convert]::FromBase64String('%1')); $shell = New-Object -ComObject WScript.Shell")
            .arg(QString::fromLatin1(target.toUtf8().toBase64()));
    EXPECT_EQ(powershell(script).exitCode, 0);
    EXPECT_FALSE(QFile::exists(desktop + QStringLiteral("/Tamsel VPN.lnk")));
    EXPECT_TRUE(QFile::exists(desktop + QStringLiteral("/TamselVPN.lnk")));
    // The replacement is expected in the Start menu folder, which the test did not create, and not
    // in place of the removed desktop file.
    QFile current(m_world.shellDir() + QStringLiteral("/StartMenu/Programs/Brannox VPN.lnk"));
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    EXPECT_THAT(current.readAll().toStdString(),
                HasSubstr("Target=" + target.toStdString() + "\n"));
}

TEST_F(WindowsTools, RegKeepsValuesInTheWorldAndAnswersLikeReg) {
    const ProgramRun guid =
        tool(QStringLiteral("reg"),
             {QStringLiteral("query"), QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Cryptography"),
              QStringLiteral("/v"), QStringLiteral("MachineGuid")});
    QFile fixture(TestWorld::fixturePath(QStringLiteral("reg_query_machineguid.txt")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    EXPECT_EQ(guid.out, fixture.readAll());

    // std::nullopt makes the value missing, not empty, so the query fails with exit code 1.
    m_world.setMachineGuid(std::nullopt);
    const ProgramRun missing =
        tool(QStringLiteral("reg"),
             {QStringLiteral("query"), QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Cryptography"),
              QStringLiteral("/v"), QStringLiteral("MachineGuid")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err,
              "ERROR: The system was unable to find the specified registry key or value.\r\n");

    // /f stops reg from asking before it overwrites. The value is written under HKCU and read back
    // under HKEY_CURRENT_USER, so both spellings have to lead to the same key.
    EXPECT_EQ(tool(QStringLiteral("reg"),
                   {QStringLiteral("add"), QStringLiteral("HKCU\\Software\\TamselVPN"),
                    QStringLiteral("/v"), QStringLiteral("DeviceId"), QStringLiteral("/t"),
                    QStringLiteral("REG_SZ"), QStringLiteral("/d"),
                    QStringLiteral("windows_0123456789abcdef"), QStringLiteral("/f")})
                  .exitCode,
              0);
    EXPECT_EQ(m_world.registryValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\TamselVPN"),
                                    QStringLiteral("DeviceId")),
              QStringLiteral("windows_0123456789abcdef"));

    // The failure applies to the next reg run only. Its text appears on standard output, unlike
    // the missing value message above, and the repeated query then shows that the stored value is
    // still there.
    m_world.setToolFailure(QStringLiteral("reg"), 1, QStringLiteral("ERROR: Access is denied.\r\n"),
                           /*once=*/true);
    const ProgramRun refused =
        tool(QStringLiteral("reg"),
             {QStringLiteral("query"), QStringLiteral("HKCU\\Software\\TamselVPN"),
              QStringLiteral("/v"), QStringLiteral("DeviceId")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "ERROR: Access is denied.\r\n");
    EXPECT_EQ(tool(QStringLiteral("reg"),
                   {QStringLiteral("query"), QStringLiteral("HKCU\\Software\\TamselVPN"),
                    QStringLiteral("/v"), QStringLiteral("DeviceId")})
                  .exitCode,
              0);
}

TEST_F(WindowsTools, NetSessionThroughTheShellFollowsTheAdminKnob) {
    const ProgramRun admin =
        tool(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("net session")});
    EXPECT_EQ(admin.exitCode, 0);
    EXPECT_EQ(admin.out, "There are no entries in the list.\r\n\r\n");
    // The change applies from the next run on. The 5 in the message is the Windows access denied
    // error, while the exit code is 2, so the two must not be mixed up.
    m_world.setAdmin(false);
    const ProgramRun denied =
        tool(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("net session")});
    EXPECT_EQ(denied.exitCode, 2);
    EXPECT_EQ(denied.err, "System error 5 has occurred.\r\n\r\nAccess is denied.\r\n\r\n");
}

} // namespace
} // namespace brannox::world
