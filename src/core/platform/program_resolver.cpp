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
    if (length == 0 || length >= MAX_PATH) {
        return QStringLiteral("C:\\Windows\\System32");
    }
    return QString::fromWCharArray(buffer, static_cast<int>(length));
}

} // namespace

QString resolveSystemProgram(const QString& name) {
    QString file = name;
    if (!file.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        file += QLatin1String(".exe");
    }
    const QString system = systemFolder();
    const QString lower = file.toLower();
    QString folder = system;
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

QString shellQuotedPath(const QString& path) {
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

} // namespace brannox
