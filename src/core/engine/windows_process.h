#pragma once

#include <QList>
#include <QString>

namespace brannox {

// One running sing-box.exe as Windows reports it.
struct WindowsProcessSnapshot {
    qint64 pid = 0;      // always > 0
    QString commandLine; // trimmed, may be empty

    bool operator==(const WindowsProcessSnapshot&) const = default;
};

// Reads WMIC's "/value" records: a CommandLine= line, then a ProcessId= line that closes the
// record. Records without a usable id are dropped; the command line resets after every id.
QList<WindowsProcessSnapshot> parseWmicProcessList(const QString& text);

// WMIC found no process: its standard output holds nothing but blank lines and it ended with 0
// or 1. What it says about that on standard error is translated ("No Instance(s) Available." on
// an English Windows) and not read; a real failure ends with a WMI error code (0x8004xxxx, a
// negative number here) or prints an error record on standard output.
bool wmicFoundNone(int exitCode, const QString& standardOutput);

} // namespace brannox
