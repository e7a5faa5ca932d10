#pragma once

#include <QString>

namespace brannox {

// A PowerShell literal string: the text between single quotes, each single quote doubled once.
// Nothing inside such a literal is expanded or executed.
QString powerShellLiteral(const QString& text);

// READY when Windows knows an IP interface of the alias and at least one route on it, else WAIT.
QString tunReadyScript(const QString& alias);
// The routes on the interface as compressed JSON (nothing when there are none).
QString tunRoutesScript(const QString& alias);
QString removeTunRoutesScript(const QString& alias);
// Polls for up to 4 s inside PowerShell; RELEASED once the interface is gone, else PRESENT.
QString waitForTunReleasedScript(const QString& alias);

// The running sing-box.exe processes through PowerShell's CIM cmdlets, printed as WMIC prints them
// ("CommandLine=..." and "ProcessId=..." lines, a blank line after each process) in UTF-8: the
// process list where Windows no longer ships wmic.exe.
QString singBoxProcessListScript();

// 0 for empty output, otherwise the number of line feeds plus one.
int _routeLineCount(const QString& text);

} // namespace brannox
