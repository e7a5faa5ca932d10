/*
 * Builds a Windows-style view of running processes from the Linux /proc folder. For one process,
 * stat decides whether it counts as live, and cmdline, comm, environ and status supply the rest. A
 * scan does this for each numeric folder, and the world filter works on the result of a scan.
 * Nothing is cached, so a returned list is a snapshot that processes may outlive or leave at any
 * moment.
 */
#include "world/process_table.h"

#include "world/world_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace brannox::world {

namespace {

std::optional<QByteArray> readProcFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    // The open fails when the process has ended or its file may not be read by this user; callers
    // treat both as no data.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return std::nullopt;
    }
    return file.readAll();
}

struct StatFields {
    char state = '?';
    qint64 parentPid = 0;
    quint64 startTime = 0;
    // Killed and being torn down by the kernel (PF_EXITING): it no longer runs anything, as a
    // Windows process that TerminateProcess has ended, though /proc still lists it for a moment
    // (long for a sanitizer build unmapping its shadow memory on a loaded machine).
    bool exiting = false;
};

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold spaces and parentheses, so the
// fields are counted from the last ')'.
std::optional<StatFields> readStat(qint64 pid) {
    const auto stat = readProcFile(pid, "stat");
    if (!stat) {
        return std::nullopt;
    }
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    // Skips ") ", so "42 (my prog) S 7 ..." yields "S" as fields[0] and "7" as the parent in
    // fields[1]. The start time is field 22, hence fields[19] and the minimum of 20 fields checked
    // below.
    const QList<QByteArray> fields = stat->mid(close + 2).split(' ');
    // fields[0] is the state (field 3), so field N of proc(5) is fields[N - 3].
    if (fields.size() < 20 || fields[0].isEmpty()) {
        return std::nullopt;
    }
    StatFields result;
    result.state = fields[0].at(0);
    result.parentPid = fields[1].toLongLong();
    result.startTime = fields[19].toULongLong();
    result.exiting = (fields[6].toULongLong() & 0x4u) != 0; // field 9: flags
    return result;
}

QString baseName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The kernel keeps at most 15 bytes of the file name in comm; argv[0] has it whole unless the
// starter chose another argv[0].
QString imageNameOf(const QString& comm, const QStringList& arguments) {
    if (!arguments.isEmpty()) {
        const QString fromArgv = baseName(arguments.first());
        // For "/w/tools/sing-box-helper.exe" comm holds just "sing-box-helper", which the base
        // name starts with, so the full name with ".exe" is used. If argv[0] does not start with
        // comm, comm wins.
        if (!comm.isEmpty() && fromArgv.startsWith(comm)) {
            return fromArgv;
        }
    }
    return comm;
}

QString worldDirOf(qint64 pid) {
    const auto environ = readProcFile(pid, "environ");
    if (!environ) {
        return {};
    }
    // The '=' keeps a longer variable name with the same beginning from matching. The environ file
    // shows the environment the process was started with, not later changes made inside it.
    const QByteArray prefix = QByteArray(kWorldDirVariable) + '=';
    for (const QByteArray& entry : environ->split('\0')) {
        if (entry.startsWith(prefix)) {
            return QString::fromUtf8(entry.mid(prefix.size()));
        }
    }
    return {};
}

qint64 residentKbOf(qint64 pid) {
    const auto status = readProcFile(pid, "status");
    if (!status) {
        return 0;
    }
    for (const QByteArray& line : status->split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // "VmRSS:   1234 kB" becomes "1234 kB" after the label is cut and the blanks trimmed,
            // and its first word gives 1234. A process without this line reports 0.
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

std::optional<ProcessEntry> readProcess(qint64 pid) {
    const auto stat = readStat(pid);
    // The same three conditions are tested in processAlive; keep them in step, or a process could
    // be listed yet reported as ended.
    if (!stat || stat->state == 'Z' || stat->state == 'X' || stat->exiting) {
        return std::nullopt;
    }
    ProcessEntry entry;
    entry.pid = pid;
    entry.parentPid = stat->parentPid;
    entry.startTime = stat->startTime;
    if (const auto cmdline = readProcFile(pid, "cmdline")) {
        QByteArray raw = *cmdline;
        // Each argument ends with a NUL. Just one is removed, so a trailing empty argument
        // survives: "a\0\0" splits into "a" and "".
        if (raw.endsWith('\0')) {
            raw.chop(1);
        }
        if (!raw.isEmpty()) {
            for (const QByteArray& argument : raw.split('\0')) {
                entry.arguments.append(QString::fromUtf8(argument));
            }
        }
    }
    const QString comm =
        QString::fromUtf8(readProcFile(pid, "comm").value_or(QByteArray()).trimmed());
    entry.imageName = imageNameOf(comm, entry.arguments);
    entry.commandLine = windowsCommandLine(entry.arguments);
    entry.worldDir = worldDirOf(pid);
    entry.residentKb = residentKbOf(pid);
    return entry;
}

} // namespace

QList<ProcessEntry> scanProcesses() {
    QList<ProcessEntry> result;
    const QStringList names =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool isNumber = false;
        const qint64 pid = name.toLongLong(&isNumber);
        // /proc also holds folders that are not processes, such as "sys".
        if (!isNumber) {
            continue;
        }
        // A process that ended after the folder was listed is simply left out.
        if (auto entry = readProcess(pid)) {
            result.append(std::move(*entry));
        }
    }
    return result;
}

QList<ProcessEntry> worldProcesses(const QString& worldDir) {
    QList<ProcessEntry> result;
    if (worldDir.isEmpty()) {
        return result;
    }
    // Both sides are cleaned so that "/tmp/w/" and "/tmp/w" compare equal. The comparison is
    // textual and does not resolve symbolic links.
    const QString wanted = QDir::cleanPath(worldDir);
    for (ProcessEntry& entry : scanProcesses()) {
        if (!entry.worldDir.isEmpty() && QDir::cleanPath(entry.worldDir) == wanted) {
            result.append(std::move(entry));
        }
    }
    return result;
}

std::optional<ProcessEntry> processById(qint64 pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    return readProcess(pid);
}

bool processAlive(qint64 pid, quint64 startTime) {
    if (pid <= 0) {
        return false;
    }
    const auto stat = readStat(pid);
    return stat && stat->state != 'Z' && stat->state != 'X' && !stat->exiting &&
           (startTime == 0 || stat->startTime == startTime);
}

quint64 processStartTime(qint64 pid) {
    const auto stat = readStat(pid);
    return stat ? stat->startTime : 0;
}

QList<qint64> descendantsOf(qint64 pid, const QList<ProcessEntry>& processes) {
    QList<qint64> result;
    // Walks the tree level by level: with 2 a child of 1 and 3 a child of 2, asking for 1 finds 2,
    // then 3. Skipping the root and ids already found makes the loop end even if the parent ids
    // form a cycle.
    QList<qint64> frontier{pid};
    while (!frontier.isEmpty()) {
        QList<qint64> next;
        for (const ProcessEntry& entry : processes) {
            if (frontier.contains(entry.parentPid) && entry.pid != pid &&
                !result.contains(entry.pid)) {
                result.append(entry.pid);
                next.append(entry.pid);
            }
        }
        frontier = next;
    }
    return result;
}

QString windowsCommandLine(const QStringList& arguments) {
    QStringList parts;
    for (const QString& argument : arguments) {
        // An empty argument becomes "", as it would otherwise vanish between the joining spaces.
        const bool needsQuotes = argument.isEmpty() || argument.contains(QLatin1Char(' ')) ||
                                 argument.contains(QLatin1Char('\t'));
        parts.append(needsQuotes ? QLatin1Char('"') + argument + QLatin1Char('"') : argument);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace brannox::world
