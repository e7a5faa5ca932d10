#pragma once

#include "engine/engine_settings.h"

#include <QStringList>

#include <optional>

namespace brannox {

// The engine's files: the runtime folder, the configuration file it hands to sing-box, and the
// PID file that proves which sing-box is its own. The folder is ProgramData\Tamsel VPN\runtime
// (machineDataFolder: the known folder on Windows, never the user's environment),
// which only administrators can change: the elevated client runs that configuration and ends
// the process that PID file names, so no program of the user may swap either in between. A file
// there that is a link is never followed.
class RuntimeFiles {
public:
    explicit RuntimeFiles(const EngineSettings& settings);

    // The runtime folder, created (with its product folder) when it does not exist and made
    // private every time; throws TamselApiException when it cannot be.
    QString runtimeDir() const;
    QString configPath() const;
    QString pidFilePath() const;

    // Writes the id atomically (never half a number on disk), replacing earlier content; a link
    // there is left alone (not followed, not written).
    void writeOwnedPid(qint64 pid) const;
    // The stored id, or nothing when the file is missing, is a link, or does not hold a number.
    std::optional<qint64> readOwnedPid() const;
    bool pidFileExists() const;
    // Deletes the file; with `expectedPid`, only when it holds exactly that id.
    void clearOwnedPid(std::optional<qint64> expectedPid = std::nullopt) const;

    // Writes a configuration atomically as UTF-8; throws when it cannot (a link there included).
    void writeConfig(const QString& configText) const;

    // Where sing-box.exe is looked for, in order: the application's own folders first, so that
    // an elevated client never prefers a copy planted in whatever folder it was started from.
    QStringList singBoxSearchPaths() const;

private:
    QString m_baseDir;
    QString m_applicationDir;
    QString m_workingDirectory;
};

} // namespace brannox
