/*
 * Checks the PowerShell text that buildShortcutMigrationScript returns for an executable path,
 * without running it. One test decodes the embedded path and compares the surrounding script
 * between paths; the other looks for fixed fragments that decide which shortcuts and executables
 * the script acts on.
 */
#include "windows_startup/windows_startup.h"

#include <QRegularExpression>

#include <optional>

#include <gtest/gtest.h>

namespace brannox {
namespace {

// The path reaches the script only as Base64 of its UTF-8 bytes, whatever it holds.
TEST(ShortcutMigrationScriptTest, ThePathTravelsOnlyAsBase64) {
    // Between them the paths hold spaces, an apostrophe, double quotes, Cyrillic letters, and a
    // quote followed by PowerShell commands, which would change the script if pasted in unencoded.
    const QString paths[] = {
        QStringLiteral("C:\\Program Files\\Brannox VPN\\Brannox VPN.exe"),
        QStringLiteral("C:\\Users\\O'Brien\\Apps\\Brannox VPN.exe"),
        QStringLiteral("D:\\Программы\\Brannox \"VPN\"\\Brannox VPN.exe"),
        QStringLiteral("C:\\a'; Remove-Item -Recurse C:\\ ; '\\$(calc).exe"),
    };
    static const QRegularExpression encoded(
        QStringLiteral(R"(FromBase64String\('([A-Za-z0-9+/=]*)'\))"));
    // Empty on the first pass, so that script only sets the baseline; each later one is compared
    // with its predecessor.
    std::optional<QString> withoutPayload;
    for (const QString& path : paths) {
        QString script = buildShortcutMigrationScript(path);
        EXPECT_TRUE(script.startsWith(QStringLiteral("$ErrorActionPreference = 'Stop'\n")));
        const auto match = encoded.match(script);
        ASSERT_TRUE(match.hasMatch()) << path.toStdString();
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1())), path);
        // Apart from that Base64 text the script is the same for every path.
        script.remove(match.capturedStart(1), match.capturedLength(1));
        if (withoutPayload) {
            EXPECT_EQ(script, *withoutPayload) << path.toStdString();
        }
        withoutPayload = script;
    }
}

// The search is case-sensitive, so even a harmless rewording of the script fails here, while -ieq
// and -ine inside it ignore case.
TEST(ShortcutMigrationScriptTest, TouchesOnlyTheProductsShortcutsAndExecutable) {
    const QString script = buildShortcutMigrationScript(QStringLiteral("C:\\B\\Brannox VPN.exe"));
    for (const char* expected :
         {"[Environment]::GetFolderPath('Desktop')",
          "(Join-Path ([Environment]::GetFolderPath('StartMenu')) 'Programs')",
          "@('Tamsel VPN.lnk', 'TamselVPN.lnk')", "-ieq 'TamselVPN.exe'", "-ieq 'Brannox VPN.exe'",
          "'Brannox VPN.lnk'", "$shortcut.IconLocation = \"$target,0\"",
          "$shortcut.Description = 'Brannox VPN'", "$targetFileName -ine 'TamselVPN.exe'",
          "$product -ieq 'Brannox VPN' -or $product -ieq 'Tamsel VPN'"}) {
        EXPECT_TRUE(script.contains(QString::fromUtf8(expected))) << expected;
    }
}

} // namespace
} // namespace brannox
