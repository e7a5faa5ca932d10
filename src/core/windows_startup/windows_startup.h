#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace brannox {

// The PowerShell script that leaves exactly one current "Brannox VPN.lnk" on the user's desktop
// and in the Start menu's Programs folder, pointing at `targetPath`; removes the older shortcuts
// that pointed at the client and a stale sibling executable of the technical build name. The
// path travels as Base64 of its UTF-8 bytes: no character of it is ever quoted inside the script.
QString buildShortcutMigrationScript(const QString& targetPath);

// Runs that script for `targetPath` (the running executable) within `limit` and reports the
// outcome as one log line. Never fails.
QCoro::Task<void>
migrateWindowsShortcuts(std::function<void(const QString&)> log, QString targetPath,
                        std::chrono::milliseconds limit = std::chrono::seconds(12));

} // namespace brannox
