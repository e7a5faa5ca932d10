/*
 * Builds folder paths in native separators without checking that they exist or creating them. The
 * machine-wide lookup asks Windows first and reads the environment only where that yields nothing,
 * which is on other platforms alone. Environment and working directory come in as arguments.
 */
#include "platform/app_paths.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <shlobj.h>
#include <windows.h>
#endif

namespace brannox {

QString nativeJoin(const QString& base, const QString& relative) {
    // An absolute `relative` comes back without `base`, because QDir::filePath does not join it.
    return QDir::toNativeSeparators(QDir(base).filePath(relative));
}

QString applicationAssetDir(const QString& applicationDir) {
    return nativeJoin(applicationDir, QStringLiteral("data/assets"));
}

QString userFolderFromEnvironment(const QProcessEnvironment& environment, const QString& variable,
                                  const QString& profileRelative, const QString& workingDirectory) {
    const QString direct = environment.value(variable);
    // A variable set to an empty string counts as unset; otherwise its value is the whole folder,
    // without `profileRelative`.
    if (!direct.isEmpty()) {
        return QDir::toNativeSeparators(direct);
    }
    QString profile = environment.value(QStringLiteral("USERPROFILE"));
    if (profile.isEmpty()) {
        profile = workingDirectory;
    }
    return nativeJoin(profile, profileRelative);
}

std::optional<QString> knownProgramDataFolder() {
#ifdef Q_OS_WIN
    PWSTR path = nullptr;
    std::optional<QString> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &path))) {
        folder = QDir::toNativeSeparators(QString::fromWCharArray(path));
    }
    // Needed after a failed call too; `folder` already holds its own copy.
    CoTaskMemFree(path);
    if (!folder || folder->isEmpty()) {
        // Not seen in practice; the system drive's folder, never a value the user can set.
        wchar_t windows[MAX_PATH];
        const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
        // A length of 0 means failure, MAX_PATH or more a buffer too small; "D:\Windows" gives
        // "D:\" and so "D:\ProgramData".
        const QString drive = length >= 3 && length < MAX_PATH ? QString::fromWCharArray(windows, 3)
                                                               : QStringLiteral("C:\\");
        folder = drive + QStringLiteral("ProgramData");
    }
    return folder;
#else
    return std::nullopt;
#endif
}

QString machineDataFolder(const QProcessEnvironment& environment, const QString& workingDirectory) {
    if (auto known = knownProgramDataFolder()) {
        return *known;
    }
    return userFolderFromEnvironment(environment, QStringLiteral("PROGRAMDATA"),
                                     QStringLiteral("ProgramData"), workingDirectory);
}

} // namespace brannox
