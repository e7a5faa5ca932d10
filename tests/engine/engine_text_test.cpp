/*
 * Checks the text side of the engine: reading WMIC's process listing, building PowerShell scripts,
 * counting route lines and formatting a duration. The input comes from string literals or fixture
 * files, and the tests share no state. The scripts are compared character for character, so a
 * change of wording in a script builder needs the same change here.
 */
#include "engine/powershell_scripts.h"
#include "engine/vpn_engine_status.h"
#include "engine/windows_process.h"

#include "fixtures.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace brannox {
namespace {

TEST(WmicParseTest, Samples) {
    using testing::fixtureText;
    const auto two =
        parseWmicProcessList(fixtureText(QStringLiteral("windows/wmic_two_records.txt")));
    ASSERT_EQ(two.size(), 2);
    // The first record has an id but no command line; it is kept with an empty one, not dropped.
    EXPECT_EQ(two[0], (WindowsProcessSnapshot{1880, QString()}));
    EXPECT_EQ(two[1].pid, 4242);
    EXPECT_TRUE(two[1].commandLine.endsWith(QStringLiteral("tamsel-sing-box.json\"")))
        << two[1].commandLine;
    EXPECT_EQ(
        parseWmicProcessList(fixtureText(QStringLiteral("windows/wmic_foreign_record.txt"))).size(),
        1);
    EXPECT_TRUE(
        parseWmicProcessList(fixtureText(QStringLiteral("windows/wmic_no_instance_stderr.txt")))
            .isEmpty());
}

// A command line is held until the next ProcessId, which takes it and clears it. In the first row
// 0 is not a usable id, so nothing is recorded, yet the held "a" is cleared and 7 gets an empty
// command line. Blanks around lines and values are cut, a lone carriage return ends a line, and
// the key must match in case, so "commandline=" is ignored.
TEST(WmicParseTest, RecordRules) {
    const struct {
        const char* text;
        QList<WindowsProcessSnapshot> expected;
    } rows[] = {
        // The command line resets after every id, even an unusable one.
        {"CommandLine=a\nProcessId=0\nProcessId=7\n", {{7, QString()}}},
        {"CommandLine=  spaced  \rProcessId= 12 \r", {{12, QStringLiteral("spaced")}}},
        {"CommandLine=x\nProcessId=abc\nProcessId=-3\n", {}},
        {"  CommandLine=indented\n  ProcessId=9", {{9, QStringLiteral("indented")}}},
        {"commandline=lower\nProcessId=5", {{5, QString()}}},
        {"", {}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(parseWmicProcessList(QString::fromUtf8(row.text)), row.expected) << row.text;
    }
}

// "Nothing matched" is read from the exit code and the empty listing, never from WMIC's words,
// which a Russian Windows prints in Russian (and in the OEM code page).
TEST(WmicParseTest, NoneFoundIsToldByExitCodeAndEmptyListing) {
    using testing::fixtureText;
    const QString records = fixtureText(QStringLiteral("windows/wmic_two_records.txt"));
    const struct {
        const char* name;
        int exitCode;
        QString standardOutput;
        bool none;
    } rows[] = {
        {"English Windows, nothing matched", 1, QStringLiteral("\r\r\n"), true},
        // Standard error said "Нет доступных экземпляров." (wmic_no_instance_stderr_russian.txt).
        {"Russian Windows, nothing matched", 1, QString(), true},
        {"nothing matched, exit 0", 0, QString(), true},
        {"processes listed", 0, records, false},
        {"a WMI error (0x80041017)", static_cast<int>(0x80041017u), QString(), false},
        {"access denied, listed on standard output", 2,
         QStringLiteral("ERROR:\r\nDescription = Access denied\r\n"), false},
    };
    for (const auto& row : rows) {
        // Exit codes 0 and 1 with a blank listing mean none found. Printed text rules that out,
        // and so does the WMI error code even with nothing printed; as a signed int 0x80041017 is
        // -2147217385.
        EXPECT_EQ(wmicFoundNone(row.exitCode, row.standardOutput), row.none) << row.name;
    }
}

TEST(PowerShellScriptTest, AliasIsALiteralWithQuotesDoubledOnce) {
    EXPECT_EQ(powerShellLiteral(QStringLiteral("O'Brien's TUN")),
              QStringLiteral("'O''Brien''s TUN'"));
    // PowerShell ends a quoted string at typographic single quotes too.
    EXPECT_EQ(powerShellLiteral(QStringLiteral("a\u2018b\u2019c\u201Ad\u201Be")),
              QStringLiteral("'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'"));
    // Inside single quotes PowerShell does not expand $(...), so the alias stays plain text and
    // only its quotes need doubling.
    EXPECT_EQ(powerShellLiteral(QStringLiteral("$(Remove-Item C:\\)")),
              QStringLiteral("'$(Remove-Item C:\\)'"));
    // The script embeds the alias in two queries, and the quote has to be doubled in both.
    EXPECT_EQ(tunReadyScript(QStringLiteral("a'b")),
              QStringLiteral("$interface = Get-NetIPInterface -InterfaceAlias 'a''b' -ErrorAction "
                             "SilentlyContinue; $routes = @(Get-NetRoute -InterfaceAlias 'a''b' "
                             "-ErrorAction SilentlyContinue); if ($interface -and $routes.Count "
                             "-gt 0) { 'READY' } else { 'WAIT' }"));
    EXPECT_EQ(
        tunRoutesScript(QStringLiteral("Brannox-TUN")),
        QStringLiteral("Get-NetRoute -InterfaceAlias 'Brannox-TUN' -ErrorAction "
                       "SilentlyContinue | Select-Object "
                       "DestinationPrefix,NextHop,RouteMetric,InterfaceAlias | ConvertTo-Json "
                       "-Compress"));
    EXPECT_EQ(removeTunRoutesScript(QStringLiteral("Brannox-TUN")),
              QStringLiteral("Get-NetRoute -InterfaceAlias 'Brannox-TUN' -ErrorAction "
                             "SilentlyContinue | Remove-NetRoute -Confirm:$false -ErrorAction "
                             "SilentlyContinue"));
    // The script asks again after 150 ms pauses for about 4 seconds and exits at the first empty
    // answer, so it prints either RELEASED or PRESENT.
    EXPECT_EQ(waitForTunReleasedScript(QStringLiteral("Brannox-TUN")),
              QStringLiteral("$deadline = [DateTime]::UtcNow.AddSeconds(4); do { $interface = "
                             "@(Get-NetIPInterface -InterfaceAlias 'Brannox-TUN' -ErrorAction "
                             "SilentlyContinue); if ($interface.Count -eq 0) { Write-Output "
                             "'RELEASED'; exit 0 }; Start-Sleep -Milliseconds 150 } while "
                             "([DateTime]::UtcNow -lt $deadline); Write-Output 'PRESENT'"));
}

TEST(PowerShellScriptTest, RouteLineCount) {
    using testing::fixtureText;
    EXPECT_EQ(_routeLineCount(QString()), 0);
    // Lines of blanks are not routes, which is also why the closing newline below does not make
    // three lines four.
    EXPECT_EQ(_routeLineCount(QStringLiteral(" \n ")), 0);
    EXPECT_EQ(_routeLineCount(fixtureText(QStringLiteral("windows/powershell_routes_one.json"))),
              1);
    EXPECT_EQ(_routeLineCount(QStringLiteral("a\nb\nc\n")), 3);
}

TEST(DurationTextTest, Format) {
    // Parts of a second are cut, not rounded: 999999us stays 00:00:00. Hours do not wrap into
    // days, so 100h prints three digits, and a missing duration reads as zero.
    const std::pair<std::optional<std::chrono::microseconds>, const char*> rows[] = {
        {std::nullopt, "00:00:00"},   {0us, "00:00:00"},
        {999999us, "00:00:00"},       {1s, "00:00:01"},
        {1h + 2min + 3s, "01:02:03"}, {59min + 59s + 999ms, "00:59:59"},
        {100h, "100:00:00"},
    };
    for (const auto& [elapsed, text] : rows) {
        EXPECT_EQ(_durationText(elapsed), QString::fromLatin1(text));
    }
}

} // namespace
} // namespace brannox
