#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace brannox::world {

// One live process as the Windows tool stand-ins see it.
struct ProcessEntry {
    qint64 pid = 0;
    qint64 parentPid = 0;
    quint64 startTime = 0; // clock ticks after boot; tells a reused id from the original
    QString imageName;     // base name of the file it was started as, e.g. "sing-box.exe"
    QStringList arguments; // argv, argv[0] included
    QString commandLine;   // the arguments joined the way Windows shows a command line
    QString worldDir;      // the world the process belongs to (its BRANNOX_WORLD_DIR), or empty
    qint64 residentKb = 0;
};

// Every live (not zombie) process this user may inspect. A process belongs to a world through the
// BRANNOX_WORLD_DIR it was started with, so several worlds on one machine never see each other.
QList<ProcessEntry> scanProcesses();

// The live processes of one world.
QList<ProcessEntry> worldProcesses(const QString& worldDir);

// One process by id, when it is alive.
std::optional<ProcessEntry> processById(qint64 pid);

// True while the process with this id and start time is alive (not a zombie).
bool processAlive(qint64 pid, quint64 startTime);

// The start time of a live process, 0 when it is gone.
quint64 processStartTime(qint64 pid);

// Ids of all descendants of pid (children before grandchildren), among the given processes.
QList<qint64> descendantsOf(qint64 pid, const QList<ProcessEntry>& processes);

// Joins arguments the way a Windows command line shows them: an argument with white space or
// nothing in it is put between double quotes.
QString windowsCommandLine(const QStringList& arguments);

} // namespace brannox::world
