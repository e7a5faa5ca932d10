#include "world/world_setup.h"

#include "world/file_registry.h"
#include "world/world_files.h"
#include "world/world_state.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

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
    // Written last, so a setup that was cut short is run again at the next start.
    writeFileAtomically(marker, "{\"world\":1}\n");
}

namespace {

// Listed names and file names pass through the same rule, so a line "TaskKill" also leaves out
// "taskkill.exe".
QString toolKey(QString name) {
    name = name.trimmed().toLower();
    return name.endsWith(QLatin1String(".exe")) ? name.chopped(4) : name;
}

} // namespace

void linkWorldTools(const QString& worldDir, const QString& standInsDir) {
    const WorldPaths paths(worldDir);
    QSet<QString> absent;
    // Without the list file no tool counts as absent.
    const QString listed =
        QString::fromUtf8(readWholeFile(paths.absentToolsFile()).value_or(QByteArray()));
    for (const QString& line : listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        absent.insert(toolKey(line));
    }
    const QDir source(standInsDir);
    const QDir target(paths.toolsDir());
    QDir().mkpath(target.path());
    for (const QString& name : source.entryList(QDir::Files | QDir::System)) {
        const QString link = target.filePath(name);
        // The old link goes first because QFile::link does not replace an existing file, and
        // because a tool that is now listed as absent must lose its link.
        QFile::remove(link);
        if (!absent.contains(toolKey(name))) {
            QFile::link(source.filePath(name), link);
        }
    }
}

} // namespace brannox::world
