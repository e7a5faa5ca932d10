#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QString>

#include <optional>

namespace brannox::world {

// Small file helpers for world state: whole-file reads, atomic replacement (a reader never sees
// half a file) and one lock that serialises read-modify-write of the world's shared files.
std::optional<QByteArray> readWholeFile(const QString& path);
bool writeFileAtomically(const QString& path, const QByteArray& content);
void removeFile(const QString& path);

class WorldLock {
public:
    explicit WorldLock(const QString& lockPath);
    ~WorldLock();
    WorldLock(const WorldLock&) = delete;
    WorldLock& operator=(const WorldLock&) = delete;

private:
    QLockFile m_lock;
};

} // namespace brannox::world
