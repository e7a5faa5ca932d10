#pragma once

#include <QString>

namespace brannox::world {

// The client's PowerShell scripts, told apart by the cmdlets they use.
enum class ScriptKind {
    TunReadyProbe,     // Get-NetIPInterface + Get-NetRoute, answers READY or WAIT
    RouteListing,      // Get-NetRoute | Select-Object ... | ConvertTo-Json -Compress
    RouteRemoval,      // Get-NetRoute | Remove-NetRoute
    ReleaseWait,       // polls Get-NetIPInterface, answers RELEASED or PRESENT
    ShortcutMigration, // WScript.Shell shortcuts for a Base64-encoded target path
    ProcessList,       // Get-CimInstance Win32_Process -Filter "Name = '...'", WMIC's records
    Unknown,
};

struct RecognisedScript {
    ScriptKind kind = ScriptKind::Unknown;
    QString alias;      // the -InterfaceAlias literal with doubled quotes undone
    QString targetPath; // the decoded target of the shortcut migration
    QString imageName;  // the process list's name filter
    QString error;      // a parse error PowerShell would report; empty when none
};

RecognisedScript recogniseScript(const QString& script);

// Reads a PowerShell single-quoted literal starting at `start` (the opening quote). Gives the
// text with each doubled quote undone and sets `end` past the closing quote; an unterminated
// literal, or one followed by anything but white space, ';', '|' or ')', is a parse error
// (empty optional semantics: ok is set to false).
QString readSingleQuotedLiteral(const QString& text, qsizetype start, qsizetype* end, bool* ok);

} // namespace brannox::world
