/*
 * Gives world state its file reads, whole-file replacement and cross-process lock.
 */
#include "world/world_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace brannox::world {

std::optional<QByteArray> readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

bool writeFileAtomically(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(content);
    // QSaveFile writes to a temporary file and commit renames it over the target; after a failed
    // write it returns false and the old file stays.
    return file.commit();
}

void removeFile(const QString& path) {
    QFile::remove(path);
}

WorldLock::WorldLock(const QString& lockPath) : m_lock(lockPath) {
    // The lock file is created in this folder, so the folder must exist first.
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    // Holders keep the lock for a few file operations only; a crashed holder's lock goes stale.
    m_lock.setStaleLockTime(5000);
    // The wait is longer than the 5-second stale time, which leaves time to take over an abandoned
    // lock.
    m_lock.tryLock(10000);
}

WorldLock::~WorldLock() {
    m_lock.unlock();
}

} // namespace brannox::world
