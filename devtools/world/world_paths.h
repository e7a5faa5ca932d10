#pragma once

#include <QString>
#include <QStringList>

namespace brannox::world {

// The environment variable naming the folder that holds all state of one world.
inline constexpr char kWorldDirVariable[] = "BRANNOX_WORLD_DIR";

// The emulator's endpoints by the names that scenarios and the request log use.
const QStringList& emulatorEndpoints();

// The world folder of this process, or empty text when the variable is not set.
QString worldDirFromEnvironment();

// Where each piece of world state lives inside the world folder.
class WorldPaths {
public:
    explicit WorldPaths(QString root);

    const QString& root() const { return m_root; }
    QString lockFile() const;
    QString interfacesFile() const;
    QString deadNodesFile() const;
    QString adminFile() const;
    QString openNetworkFile() const;
    QString ipconfigBaseFile() const;
    QString toolKnobFile(const QString& tool) const;
    QString singBoxQueueFile() const;
    QString registryFile() const;
    QString shellDir() const;
    QString emulatorDir() const;
    QString scenarioFile(const QString& endpoint) const;
    QString requestLogFile() const;
    QString urlsFile() const;
    QString toolRunsFile() const;
    // The world's own tools folder (links to the stand-ins) and the tools left out of it.
    QString toolsDir() const;
    QString absentToolsFile() const;

private:
    QString m_root;
};

} // namespace brannox::world
