/*
 * Interprets what WMIC left behind: one function turns its text into process snapshots, the other
 * tells an empty answer from a failed call.
 */
#include "engine/windows_process.h"

#include "common/number_text.h"

#include <QRegularExpression>

namespace brannox {

QList<WindowsProcessSnapshot> parseWmicProcessList(const QString& text) {
    // "\r\n" is tried first so that a pair is one break; a stray "\r" only adds an empty line,
    // which matches neither key.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    static const QLatin1String commandLineKey("CommandLine=");
    static const QLatin1String processIdKey("ProcessId=");
    QList<WindowsProcessSnapshot> snapshots;
    QString commandLine;
    for (const QString& rawLine : text.split(lineBreak)) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(commandLineKey)) {
            commandLine = line.mid(commandLineKey.size()).trimmed();
        } else if (line.startsWith(processIdKey)) {
            const auto pid =
                parseDecimalInteger(line.mid(processIdKey.size()).trimmed().toStdString());
            if (pid && *pid > 0) {
                snapshots.append({*pid, commandLine});
            }
            // Cleared even when the id was rejected, or a following record without a command line
            // would inherit this one.
            commandLine.clear();
        }
    }
    return snapshots;
}

bool wmicFoundNone(int exitCode, const QString& standardOutput) {
    return (exitCode == 0 || exitCode == 1) && standardOutput.trimmed().isEmpty();
}

} // namespace brannox
