#pragma once

#include "world/world_paths.h"

#include <QString>

#include <optional>

namespace brannox::world {

struct RegistryValue {
    QString type = QStringLiteral("REG_SZ");
    QString data;
};

// A registry kept in registry.json of the world folder. Key paths compare without regard to case;
// "HKLM\..." and "HKEY_LOCAL_MACHINE\..." (and HKCU, HKCR, HKU) name the same key.
class FileRegistry {
public:
    explicit FileRegistry(WorldPaths paths);

    std::optional<RegistryValue> value(const QString& key, const QString& name) const;
    void setValue(const QString& key, const QString& name, const RegistryValue& value);
    void removeValue(const QString& key, const QString& name);

    // The full form of a key path, as reg prints it: "HKEY_LOCAL_MACHINE\SOFTWARE\...".
    static QString fullKeyPath(const QString& key);

private:
    WorldPaths m_paths;
};

inline constexpr char kMachineGuidKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography";
inline constexpr char kMachineGuidName[] = "MachineGuid";

} // namespace brannox::world
