// tasklist, wmic and taskkill: answers from the real process table of this world.
#include "tools/tool_context.h"
#include "world/process_table.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace brannox::world {

namespace {

// Works from the right so that each inserted comma leaves the positions still to come unchanged:
// 1234567 becomes 1234,567 and then 1,234,567. Up to three digits stay as they are. The value must
// not be negative, since a minus sign would be counted as a digit.
QString thousands(qint64 value) {
    QString digits = QString::number(value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QLatin1Char(','));
    }
    return digits;
}

bool equalsIgnoringCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Reads the options first, then turns each matching process into one CSV row. The header is added
// only after it is known that there are rows.
int tasklistTool(const ToolContext& context) {
    QString filter;
    QString format = QStringLiteral("TABLE");
    bool header = true;
    for (qsizetype i = 0; i < context.arguments.size(); ++i) {
        const QString argument = context.arguments[i].toUpper();
        // The value is consumed together with its option. When /FI or /FO is the last argument the
        // bounds test fails, and the option itself is reported as invalid. A repeated option
        // overrides the earlier one.
        if (argument == QLatin1String("/FI") && i + 1 < context.arguments.size()) {
            filter = context.arguments[++i];
        } else if (argument == QLatin1String("/FO") && i + 1 < context.arguments.size()) {
            format = context.arguments[++i].toUpper();
        } else if (argument == QLatin1String("/NH")) {
            header = false;
        } else {
            writeStderr(crlf("ERROR: Invalid argument/option - '" + context.arguments[i].toUtf8() +
                             "'.\nType \"TASKLIST /?\" for usage.\n"));
            return 1;
        }
    }
    // Accepts filters such as "PID eq 1234" or "IMAGENAME eq client.exe". The lazy capture drops
    // blanks at the end but keeps those inside a name. Other fields and operators don't match.
    static const QRegularExpression filterForm(
        QStringLiteral("^\\s*(PID|IMAGENAME)\\s+eq\\s+(.+?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = filterForm.match(filter);
    // An empty filter is allowed and lists every process, while one that is given but not
    // understood is an error. The default format TABLE is refused as well, so the caller must pass
    // /FO CSV.
    if ((!filter.isEmpty() && !match.hasMatch()) || format != QLatin1String("CSV")) {
        writeStderr(crlf("ERROR: The search filter cannot be recognized.\n"));
        return 1;
    }
    QByteArray rows;
    for (const ProcessEntry& process : worldProcesses(context.worldDir)) {
        if (match.hasMatch()) {
            // The PID is compared as text, so "0123" doesn't find process 123. Image names are
            // compared without regard to case.
            const bool byPid = equalsIgnoringCase(match.captured(1), QStringLiteral("PID"));
            const bool hit = byPid ? QString::number(process.pid) == match.captured(2)
                                   : equalsIgnoringCase(process.imageName, match.captured(2));
            if (!hit) {
                continue;
            }
        }
        // A row looks like "client.exe","1234","Console","1","12,345 K". The session columns are
        // the same for every process.
        rows += QStringLiteral("\"%1\",\"%2\",\"Console\",\"1\",\"%3 K\"\n")
                    .arg(process.imageName)
                    .arg(process.pid)
                    .arg(thousands(process.residentKb))
                    .toUtf8();
    }
    // Finding nothing is a success with exit code 0, so a caller has to tell it from the text. The
    // test must come before the header is added, or the rows would never be empty.
    if (rows.isEmpty()) {
        writeStdout(crlf("INFO: No tasks are running which match the specified criteria.\n"));
        return 0;
    }
    if (header) {
        rows.prepend("\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\"\n");
    }
    writeStdout(crlf(rows));
    return 0;
}

// Answers one query form from the process table. The output is gathered in full before anything is
// printed, so an error halfway through leaves standard output empty.
int wmicTool(const ToolContext& context) {
    // process where name='<image>' get <fields> /value
    const QString query = context.arguments.join(QLatin1Char(' '));
    // The arguments were joined with blanks, so it doesn't matter how the caller split the query.
    // The first capture is the image name, the second the comma-separated field list, which can't
    // contain blanks, as in "CommandLine,ProcessId". The brackets around the condition are
    // optional.
    static const QRegularExpression form(
        QStringLiteral(
            "^process\\s+where\\s+\\(?name\\s*=\\s*'([^']*)'\\)?\\s+get\\s+(\\S+)\\s+/value$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(query.trimmed());
    if (!match.hasMatch()) {
        writeStderr(crlf("Node - DESKTOP-7K2Q1LM\nERROR:\nDescription = Invalid query\n"));
        return 1;
    }
    QStringList fields = match.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // WMIC lists the requested properties in alphabetical order.
    std::sort(fields.begin(), fields.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QByteArray records;
    for (const ProcessEntry& process : worldProcesses(context.worldDir)) {
        if (!equalsIgnoringCase(process.imageName, match.captured(1))) {
            continue;
        }
        // WMIC ends its redirected lines with CR CR LF, and readers of its output have to cope
        // with that, so the records carry this ending themselves. Two empty lines come before each
        // record.
        records += "\r\r\n\r\r\n";
        for (const QString& field : fields) {
            QString value;
            if (equalsIgnoringCase(field, QStringLiteral("CommandLine"))) {
                value = process.commandLine;
            } else if (equalsIgnoringCase(field, QStringLiteral("ProcessId"))) {
                value = QString::number(process.pid);
            } else if (equalsIgnoringCase(field, QStringLiteral("Name"))) {
                value = process.imageName;
            } else {
                // Field names are checked only while a matching process is being printed. With no
                // match, an unknown field ends in the "No Instance(s)" answer instead.
                writeStderr(crlf("Node - DESKTOP-7K2Q1LM\nERROR:\nDescription = Invalid query\n"));
                return 1;
            }
            records += field.toUtf8() + '=' + value.toUtf8() + "\r\r\n";
        }
    }
    // Unlike tasklist, an empty result here is reported on standard error with exit code 1.
    if (records.isEmpty()) {
        writeStderr(crlf("No Instance(s) Available.\n"));
        return 1;
    }
    writeStdout(records + "\r\r\n\r\r\n");
    return 0;
}

// Takes one snapshot of the world's processes, picks the victims from it, kills them and waits for
// them to go before it reports.
int taskkillTool(const ToolContext& context) {
    qint64 pid = 0;
    bool tree = false;
    bool force = false;
    for (qsizetype i = 0; i < context.arguments.size(); ++i) {
        const QString argument = context.arguments[i].toUpper();
        if (argument == QLatin1String("/PID") && i + 1 < context.arguments.size()) {
            // Text that isn't a number converts to 0, the same value as when /PID is missing. Both
            // are turned away below as a process that wasn't found.
            pid = context.arguments[++i].toLongLong();
        } else if (argument == QLatin1String("/T")) {
            tree = true;
        } else if (argument == QLatin1String("/F")) {
            force = true;
        } else {
            writeStderr(crlf("ERROR: Invalid argument/option - '" + context.arguments[i].toUtf8() +
                             "'.\nType \"TASKKILL /?\" for usage.\n"));
            return 1;
        }
    }
    // Only processes of this world can be ended: a test's mistake never reaches anything else.
    const QList<ProcessEntry> processes = worldProcesses(context.worldDir);
    const auto target =
        std::find_if(processes.begin(), processes.end(),
                     [&](const ProcessEntry& process) { return process.pid == pid; });
    // The tool refuses to end itself, answering as if its own PID didn't exist. All these cases
    // return 128, which lets a caller tell them from the exit code 1 of the other errors.
    if (pid <= 0 || target == processes.end() || pid == getpid()) {
        writeStderr(crlf("ERROR: The process \"" + QByteArray::number(pid) + "\" not found.\n"));
        return 128;
    }
    // Without /F no signal is sent at all, not even a gentler one. This test follows the lookup,
    // so an unknown PID gets 128 with or without /F.
    if (!force) {
        writeStderr(crlf(
            "ERROR: The process with PID " + QByteArray::number(pid) +
            " could not be terminated.\nReason: This process can only be terminated forcefully "
            "(with /F option).\n"));
        return 1;
    }
    // Without /T the list holds just the named process. With /T its descendants are put in front,
    // so the named process is the last to be killed.
    QList<qint64> victims = tree ? descendantsOf(pid, processes) : QList<qint64>();
    std::reverse(victims.begin(), victims.end());
    victims.append(pid);
    QByteArray report;
    for (const qint64 victim : victims) {
        const auto entry =
            std::find_if(processes.begin(), processes.end(),
                         [&](const ProcessEntry& process) { return process.pid == victim; });
        // The order of these tests matters: kill is reached only for a PID that is in the snapshot
        // and isn't this tool. A victim that can't be signalled, for example because it has
        // already gone, gets no SUCCESS line, but the others are still handled and the exit code
        // stays 0.
        if (victim == getpid() || entry == processes.end() ||
            ::kill(static_cast<pid_t>(victim), SIGKILL) != 0) {
            continue;
        }
        report += "SUCCESS: The process with PID " + QByteArray::number(victim) +
                  " (child process of PID " + QByteArray::number(entry->parentPid) +
                  ") has been terminated.\n";
    }
    // Like TerminateProcess, the answer comes once the processes are gone.
    QElapsedTimer clock;
    // One clock serves the whole list, so the wait is about two seconds in total and not for each
    // victim. When the time is up the report is printed anyway.
    clock.start();
    for (const qint64 victim : victims) {
        while (processAlive(victim, 0) && clock.elapsed() < 2000) {
            QThread::msleep(5);
        }
    }
    writeStdout(crlf(report));
    return 0;
}

} // namespace brannox::world
