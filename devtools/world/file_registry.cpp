/*
 * Emulates a small registry as one JSON object that maps full key paths to objects of named
 * values, each with a type and data. Every access loads the file again, so changes made by other
 * processes are seen. Key paths first get their long root name and are then matched to the
 * spelling already stored. The writers hold the world lock from load to save, while reading relies
 * on the file being replaced whole.
 */
#include "world/file_registry.h"

#include "world/world_files.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace brannox::world {

namespace {

QJsonObject load(const WorldPaths& paths) {
    // A missing or unparsable file gives an empty registry.
    return QJsonDocument::fromJson(readWholeFile(paths.registryFile()).value_or(QByteArray()))
        .object();
}

// The stored spelling of a key that matches without regard to case, or the key itself.
QString storedKey(const QJsonObject& registry, const QString& fullKey) {
    // QJsonObject looks names up case-sensitively, so a scan finds the existing spelling. Without
    // it, writing "Software" after "SOFTWARE" would create a second key.
    for (auto it = registry.begin(); it != registry.end(); ++it) {
        if (it.key().compare(fullKey, Qt::CaseInsensitive) == 0) {
            return it.key();
        }
    }
    return fullKey;
}

QString storedName(const QJsonObject& values, const QString& name) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            return it.key();
        }
    }
    return name;
}

} // namespace

FileRegistry::FileRegistry(WorldPaths paths) : m_paths(std::move(paths)) {}

QString FileRegistry::fullKeyPath(const QString& key) {
    static const std::pair<const char*, const char*> roots[] = {
        {"HKLM", "HKEY_LOCAL_MACHINE"},
        {"HKCU", "HKEY_CURRENT_USER"},
        {"HKCR", "HKEY_CLASSES_ROOT"},
        {"HKU", "HKEY_USERS"},
    };
    // "hklm\Software\" loses its last backslash, its root matches HKLM, and the result is
    // "HKEY_LOCAL_MACHINE\Software". The case of the rest is kept, and a path with an unknown root
    // comes back without expansion.
    QString path = key;
    while (path.endsWith(QLatin1Char('\\'))) {
        path.chop(1);
    }
    const QString root = path.section(QLatin1Char('\\'), 0, 0);
    for (const auto& [shortName, longName] : roots) {
        if (root.compare(QLatin1String(shortName), Qt::CaseInsensitive) == 0 ||
            root.compare(QLatin1String(longName), Qt::CaseInsensitive) == 0) {
            const QString rest = path.section(QLatin1Char('\\'), 1);
            return rest.isEmpty() ? QLatin1String(longName)
                                  : QLatin1String(longName) + QLatin1Char('\\') + rest;
        }
    }
    return path;
}

std::optional<RegistryValue> FileRegistry::value(const QString& key, const QString& name) const {
    const QJsonObject registry = load(m_paths);
    const QJsonObject values = registry.value(storedKey(registry, fullKeyPath(key))).toObject();
    const QString stored = storedName(values, name);
    // storedName returns the asked name when nothing matches, so this test tells an absent value
    // from one with empty data.
    if (!values.contains(stored)) {
        return std::nullopt;
    }
    const QJsonObject value = values.value(stored).toObject();
    return RegistryValue{value.value(QStringLiteral("type")).toString(),
                         value.value(QStringLiteral("data")).toString()};
}

void FileRegistry::setValue(const QString& key, const QString& name, const RegistryValue& value) {
    WorldLock lock(m_paths.lockFile());
    QJsonObject registry = load(m_paths);
    const QString keyName = storedKey(registry, fullKeyPath(key));
    QJsonObject values = registry.value(keyName).toObject();
    values.insert(storedName(values, name), QJsonObject{{QStringLiteral("type"), value.type},
                                                        {QStringLiteral("data"), value.data}});
    // The inner object is a copy, so it has to be put back for the change to reach the registry.
    registry.insert(keyName, values);
    writeFileAtomically(m_paths.registryFile(), QJsonDocument(registry).toJson());
}

void FileRegistry::removeValue(const QString& key, const QString& name) {
    WorldLock lock(m_paths.lockFile());
    QJsonObject registry = load(m_paths);
    const QString keyName = storedKey(registry, fullKeyPath(key));
    QJsonObject values = registry.value(keyName).toObject();
    values.remove(storedName(values, name));
    // The key stays, with an empty object, after its last value is removed; removing from an
    // unknown key also adds it empty.
    registry.insert(keyName, values);
    writeFileAtomically(m_paths.registryFile(), QJsonDocument(registry).toJson());
}

} // namespace brannox::world
