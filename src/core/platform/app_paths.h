#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace brannox {

// Where the installed client keeps its packaged assets: the folder "assets" inside the folder
// "data" beside the executable (sing-box, its version file, the earth textures).
QString applicationAssetDir(const QString& applicationDir);

// A per-user base folder from the environment: `variable` when set, else USERPROFILE (else the
// working directory) joined with `profileRelative` (e.g. "AppData/Roaming").
QString userFolderFromEnvironment(const QProcessEnvironment& environment, const QString& variable,
                                  const QString& profileRelative, const QString& workingDirectory);

// Windows' ProgramData folder from the known-folder API; nothing elsewhere. The PROGRAMDATA
// variable is the user's to set (HKCU\Environment), so it must not steer an elevated program.
std::optional<QString> knownProgramDataFolder();

// The machine-wide folder the elevated client keeps what only administrators may change in:
// knownProgramDataFolder() on Windows; elsewhere (the test world) PROGRAMDATA as
// userFolderFromEnvironment reads it, with "ProgramData" under the profile as the fallback.
QString machineDataFolder(const QProcessEnvironment& environment, const QString& workingDirectory);

// Joins with QDir and gives the platform's native separators.
QString nativeJoin(const QString& base, const QString& relative);

} // namespace brannox
