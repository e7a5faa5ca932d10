/*
 * Builds the single-line PowerShell scripts with which the engine asks Windows about its TUN
 * interface, removes routes and lists sing-box processes. Each function taking an alias passes it
 * through powerShellLiteral, so a name from the configuration stays plain text inside the script.
 * Nothing runs here: the engine executes the strings and reads the words, JSON or lines they
 * print.
 */
#include "engine/powershell_scripts.h"

#include <string>

namespace brannox {

QString powerShellLiteral(const QString& text) {
    // PowerShell also ends a single-quoted string at the typographic single quotes, so each of
    // them is doubled like the plain one.
    static constexpr char16_t singleQuotes[] = u"'\u2018\u2019\u201A\u201B";
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('\'');
    for (const QChar c : text) {
        quoted += c;
        // The length 5 leaves out the array's closing zero, so a null character is not doubled. As
        // an example, it's becomes 'it''s'.
        if (std::char_traits<char16_t>::find(singleQuotes, 5, c.unicode())) {
            quoted += c;
        }
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QString tunReadyScript(const QString& alias) {
    const QString quoted = powerShellLiteral(alias);
    // An unknown alias gives empty results and so WAIT, not an error. The @() makes Count work for
    // a single route too.
    return QStringLiteral("$interface = Get-NetIPInterface -InterfaceAlias ") + quoted +
           QStringLiteral(" -ErrorAction SilentlyContinue; $routes = @(Get-NetRoute "
                          "-InterfaceAlias ") +
           quoted +
           QStringLiteral(" -ErrorAction SilentlyContinue); if ($interface -and $routes.Count "
                          "-gt 0) { 'READY' } else { 'WAIT' }");
}

QString tunRoutesScript(const QString& alias) {
    return QStringLiteral("Get-NetRoute -InterfaceAlias ") + powerShellLiteral(alias) +
           QStringLiteral(" -ErrorAction SilentlyContinue | Select-Object "
                          "DestinationPrefix,NextHop,RouteMetric,InterfaceAlias | ConvertTo-Json "
                          "-Compress");
}

QString removeTunRoutesScript(const QString& alias) {
    // Without Confirm:$false the cmdlet could stop to ask for confirmation.
    return QStringLiteral("Get-NetRoute -InterfaceAlias ") + powerShellLiteral(alias) +
           QStringLiteral(" -ErrorAction SilentlyContinue | Remove-NetRoute -Confirm:$false "
                          "-ErrorAction SilentlyContinue");
}

QString waitForTunReleasedScript(const QString& alias) {
    // The interface is looked up before the clock is read, so at least one look takes place.
    return QStringLiteral("$deadline = [DateTime]::UtcNow.AddSeconds(4); do { $interface = "
                          "@(Get-NetIPInterface -InterfaceAlias ") +
           powerShellLiteral(alias) +
           QStringLiteral(" -ErrorAction SilentlyContinue); if ($interface.Count -eq 0) { "
                          "Write-Output 'RELEASED'; exit 0 }; Start-Sleep -Milliseconds 150 } "
                          "while ([DateTime]::UtcNow -lt $deadline); Write-Output 'PRESENT'");
}

int _routeLineCount(const QString& text) {
    const QString trimmed = text.trimmed();
    // Trimming keeps a closing line feed from counting: two lines ending in one give 1 + 1 = 2,
    // not 3.
    return trimmed.isEmpty() ? 0 : static_cast<int>(trimmed.count(QLatin1Char('\n'))) + 1;
}

QString singBoxProcessListScript() {
    return QStringLiteral(
        "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8; "
        "Get-CimInstance -ClassName Win32_Process -Filter \"Name = 'sing-box.exe'\" | "
        "ForEach-Object { 'CommandLine=' + $_.CommandLine; 'ProcessId=' + $_.ProcessId; '' }");
}

} // namespace brannox
