#pragma once

#include <QString>
#include <QStringList>

namespace brannox {

// The path to start a system tool by ("wmic.exe", "tasklist.exe", "taskkill", "powershell.exe",
// "reg", "net", ...). On Windows it is always the absolute path under the system folder, never a
// bare name: an elevated process that searched the working directory or user-writable PATH
// folders could be made to run a planted program. Elsewhere (the development host, where the
// test world's stand-ins live) PATH is searched at every call; an unknown name comes back as it
// is and then fails to start.
QString resolveSystemProgram(const QString& name);

// "powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -WindowStyle Hidden -Command
// <script>": the program (resolved as above) and its arguments, the one way the client runs its
// scripts. -NonInteractive: a cmdlet that would ask something (a confirmation, a credential)
// fails at once instead of waiting for an answer nobody can give until the time limit.
struct PowerShellInvocation {
    QString program;
    QStringList arguments;
};
PowerShellInvocation powerShellInvocation(const QString& script);

// Program and leading arguments of "run this command line through the command shell":
// cmd.exe /c on Windows, /bin/sh -c elsewhere.
struct ShellInvocation {
    QString program;
    QStringList arguments;
};
ShellInvocation shellInvocation(const QString& commandLine);

// A program path as it stands in a command line given to shellInvocation: quoted for /bin/sh so
// that nothing in it is expanded; unchanged for cmd.exe (system folder paths have no spaces).
QString shellQuotedPath(const QString& path);

} // namespace brannox
