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

} // namespace brannox
