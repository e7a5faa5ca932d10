/*
 * Builds the program paths and argument lists for starting system tools, shell command lines and
 * PowerShell scripts. resolveSystemProgram() settles the program on Windows, and the shell and
 * PowerShell helpers go through it there; nothing here starts a process or checks that the tool
 * exists, so a missing one shows up only at the start.
 */
#include "platform/program_resolver.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace brannox {

#ifdef Q_OS_WIN
namespace {

QString systemFolder() {
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    // On success the length excludes the terminating null; a buffer that is too small gives the
    // size needed instead, so MAX_PATH or more means the buffer holds no usable path.
    if (length == 0 || length >= MAX_PATH) {
        return QStringLiteral("C:\\Windows\\System32");
    }
    return QString::fromWCharArray(buffer, static_cast<int>(length));
}

} // namespace

QString resolveSystemProgram(const QString& name) {
    QString file = name;
    // "taskkill" becomes "taskkill.exe", while "WMIC.EXE" stays as it is.
    if (!file.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        file += QLatin1String(".exe");
    }
    const QString system = systemFolder();
    const QString lower = file.toLower();
    QString folder = system;
    // These two tools live in subfolders of the system folder; other names are taken to lie
    // directly in it. The lower-case copy serves only this comparison.
    if (lower == QLatin1String("wmic.exe")) {
        folder = system + QLatin1String("\\wbem");
    } else if (lower == QLatin1String("powershell.exe")) {
        folder = system + QLatin1String("\\WindowsPowerShell\\v1.0");
    }
    return folder + QLatin1Char('\\') + file;
}

ShellInvocation shellInvocation(const QString& commandLine) {
    return {resolveSystemProgram(QStringLiteral("cmd.exe")), {QStringLiteral("/c"), commandLine}};
}

#else

QString resolveSystemProgram(const QString& name) {
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? name : found;
}

ShellInvocation shellInvocation(const QString& commandLine) {
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine}};
}

#endif

#ifdef Q_OS_WIN
QString shellQuotedPath(const QString& path) {
    // The system folder has no spaces, and quotes of our own would meet QProcess's quoting of the
    // whole "/c" argument and cmd.exe's quote stripping; the path goes in as it is.
    return QDir::toNativeSeparators(path);
}
#else
QString shellQuotedPath(const QString& path) {
    // Single quotes: nothing inside is expanded by /bin/sh.
    QString quoted = path;
    // A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds
    // an escaped quote and opens it again: a'b becomes 'a'\''b'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
#endif

PowerShellInvocation powerShellInvocation(const QString& script) {
    // The script has to come last, because -Command takes everything after it as script text.
    return {resolveSystemProgram(QStringLiteral("powershell.exe")),
            {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
             QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
             QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"), QStringLiteral("-Command"),
             script}};
}

} // namespace brannox
