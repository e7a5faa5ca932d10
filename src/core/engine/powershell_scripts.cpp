#include "engine/powershell_scripts.h"

namespace brannox {

QString powerShellLiteral(const QString& text) {
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QString tunReadyScript(const QString& alias) {
    const QString quoted = powerShellLiteral(alias);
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
    return QStringLiteral("Get-NetRoute -InterfaceAlias ") + powerShellLiteral(alias) +
           QStringLiteral(" -ErrorAction SilentlyContinue | Remove-NetRoute -Confirm:$false "
                          "-ErrorAction SilentlyContinue");
}

QString waitForTunReleasedScript(const QString& alias) {
    return QStringLiteral("$deadline = [DateTime]::UtcNow.AddSeconds(4); do { $interface = "
                          "@(Get-NetIPInterface -InterfaceAlias ") +
           powerShellLiteral(alias) +
           QStringLiteral(" -ErrorAction SilentlyContinue); if ($interface.Count -eq 0) { "
                          "Write-Output 'RELEASED'; exit 0 }; Start-Sleep -Milliseconds 150 } "
                          "while ([DateTime]::UtcNow -lt $deadline); Write-Output 'PRESENT'");
}

int _routeLineCount(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? 0 : static_cast<int>(trimmed.count(QLatin1Char('\n'))) + 1;
}

} // namespace brannox
