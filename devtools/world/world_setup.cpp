#include "world/world_setup.h"

#include "world/file_registry.h"
#include "world/world_files.h"
#include "world/world_state.h"

#include <QDir>
#include <QFileInfo>

namespace brannox::world {

void initialiseWorld(const QString& worldDir) {
    const WorldPaths paths(worldDir);
    const QString marker = worldDir + QStringLiteral("/world.json");
    if (QFileInfo::exists(marker)) {
        return;
    }
    for (const QString& folder :
         {QStringLiteral("/state"), QStringLiteral("/knobs/tools"), QStringLiteral("/sing-box"),
          QStringLiteral("/emulator/scenarios"), QStringLiteral("/shell")}) {
        QDir().mkpath(worldDir + folder);
    }
    // Knobs a caller prepared before the world first started stay as they are.
    if (!QFileInfo::exists(paths.adminFile())) {
        WorldState(worldDir).setAdmin(true);
    }
    if (!QFileInfo::exists(paths.registryFile())) {
        FileRegistry(paths).setValue(
            QLatin1String(kMachineGuidKey), QLatin1String(kMachineGuidName),
            RegistryValue{QStringLiteral("REG_SZ"), QLatin1String(kDefaultMachineGuid)});
    }
    writeFileAtomically(marker, "{\"world\":1}\n");
}

} // namespace brannox::world
