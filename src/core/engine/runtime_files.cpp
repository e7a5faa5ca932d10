/*
 * Manages the configuration and PID files on disk and lists where sing-box.exe may be. Both file
 * paths are built on runtimeDir, so merely asking for one creates and secures the folder, and can
 * throw. Writes share one helper that refuses links and replaces the file whole. The object keeps
 * only folder paths, so every read sees what is on disk at that moment.
 */
#include "engine/runtime_files.h"

#include "common/errors.h"
#include "common/number_text.h"
#include "platform/app_paths.h"
#include "platform/private_folder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace brannox {

namespace {

const QString singBoxRelative = QStringLiteral("third_party/sing-box/sing-box.exe");

bool writeAtomically(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes through a link to its target: never here.
    if (isFileSystemLink(path)) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The result needs no check here: QSaveFile remembers a failed write, and commit then returns
    // false and leaves the earlier file in place.
    file.write(bytes);
    return file.commit();
}

} // namespace

RuntimeFiles::RuntimeFiles(const EngineSettings& settings)
    : m_baseDir(machineDataFolder(settings.environment, settings.workingDirectory)),
      m_applicationDir(settings.applicationDir), m_workingDirectory(settings.workingDirectory) {}

QString RuntimeFiles::runtimeDir() const {
    // The parent is secured first, since rights to change it would allow the folder inside to be
    // replaced.
    ensurePrivateFolder(nativeJoin(m_baseDir, QStringLiteral("Tamsel VPN")));
    return ensurePrivateFolder(nativeJoin(m_baseDir, QStringLiteral("Tamsel VPN/runtime")));
}

QString RuntimeFiles::configPath() const {
    return nativeJoin(runtimeDir(), QStringLiteral("tamsel-sing-box.json"));
}

QString RuntimeFiles::pidFilePath() const {
    return nativeJoin(runtimeDir(), QStringLiteral("tamsel-sing-box.pid"));
}

void RuntimeFiles::writeOwnedPid(qint64 pid) const {
    writeAtomically(pidFilePath(), QByteArray::number(pid));
}

std::optional<qint64> RuntimeFiles::readOwnedPid() const {
    if (isFileSystemLink(pidFilePath())) {
        return std::nullopt;
    }
    QFile file(pidFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A PID file is a handful of digits; anything large is not a process id.
    if (file.size() > 4096) {
        return std::nullopt;
    }
    return parseDecimalInteger(file.readAll().trimmed().toStdString());
}

// A link counts as no file, as in readOwnedPid, so it is never evidence of an own process.
bool RuntimeFiles::pidFileExists() const {
    const QString path = pidFilePath();
    return QFile::exists(path) && !isFileSystemLink(path);
}

void RuntimeFiles::clearOwnedPid(std::optional<qint64> expectedPid) const {
    const QString path = pidFilePath();
    if (!QFile::exists(path)) {
        return;
    }
    // Protects a newer run: if the exit of process 100 is handled when the file already holds 200,
    // the file stays. Content that is not a number stays too.
    if (expectedPid && readOwnedPid() != expectedPid) {
        return;
    }
    QFile::remove(path);
}

void RuntimeFiles::writeConfig(const QString& configText) const {
    // This has to throw, because the start would otherwise go on to check and run the previous
    // configuration.
    if (!writeAtomically(configPath(), configText.toUtf8())) {
        throw std::runtime_error("cannot write the sing-box configuration file");
    }
}

QStringList RuntimeFiles::singBoxSearchPaths() const {
    return {
        nativeJoin(applicationAssetDir(m_applicationDir), singBoxRelative),
        nativeJoin(m_applicationDir, singBoxRelative),
        nativeJoin(m_workingDirectory, singBoxRelative),
        nativeJoin(applicationAssetDir(m_workingDirectory), singBoxRelative),
    };
}

} // namespace brannox
