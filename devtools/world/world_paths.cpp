/*
 * Defines the folder layout of a world by joining fixed suffixes to its root. These functions only
 * build text: they create nothing and do not check that a path exists. Programs that share a world
 * find the same files because they start from the same root, which a process can read from its
 * environment. Changing a suffix here moves that piece of state for everything that asks for its
 * path.
 */
#include "world/world_paths.h"

#include <QDir>
#include <QtGlobal>

namespace brannox::world {

const QStringList& emulatorEndpoints() {
    // Built once, on the first call, so the returned reference stays valid until the program ends.
    static const QStringList endpoints{
        QStringLiteral("register-device"), QStringLiteral("device"),
        QStringLiteral("device-stats"),    QStringLiteral("vpn-config"),
        QStringLiteral("server-catalog"),  QStringLiteral("subscription"),
        QStringLiteral("update-mirror-1"), QStringLiteral("update-mirror-2"),
        QStringLiteral("update-mirror-3"), QStringLiteral("telegram"),
        QStringLiteral("youtube"),         QStringLiteral("shop"),
        QStringLiteral("ip-echo-1"),       QStringLiteral("ip-echo-2")};
    return endpoints;
}

QString worldDirFromEnvironment() {
    // An unset variable and one set to nothing both give empty text.
    return qEnvironmentVariable(kWorldDirVariable);
}

// Each suffix starts with '/', so the root is given without a trailing one. It should not be
// empty, or the paths would start at the top of the file system.
WorldPaths::WorldPaths(QString root) : m_root(std::move(root)) {}

// The behaviour queue, the registry and the taking of knobs share this one lock.
QString WorldPaths::lockFile() const {
    return m_root + QStringLiteral("/state/world.lock");
}
QString WorldPaths::interfacesFile() const {
    return m_root + QStringLiteral("/state/interfaces.json");
}
QString WorldPaths::deadNodesFile() const {
    return m_root + QStringLiteral("/knobs/dead-nodes");
}
QString WorldPaths::adminFile() const {
    return m_root + QStringLiteral("/knobs/admin");
}
QString WorldPaths::openNetworkFile() const {
    return m_root + QStringLiteral("/knobs/open-network");
}
QString WorldPaths::ipconfigBaseFile() const {
    return m_root + QStringLiteral("/knobs/ipconfig.txt");
}
// With root "/tmp/w", "tasklist" gives "/tmp/w/knobs/tools/tasklist.json". The name is used as
// passed, so writer and reader need the same spelling, such as canonicalToolName returns.
QString WorldPaths::toolKnobFile(const QString& tool) const {
    return m_root + QStringLiteral("/knobs/tools/") + tool + QStringLiteral(".json");
}
QString WorldPaths::singBoxQueueFile() const {
    return m_root + QStringLiteral("/sing-box/queue");
}
QString WorldPaths::registryFile() const {
    return m_root + QStringLiteral("/registry.json");
}
QString WorldPaths::shellDir() const {
    return m_root + QStringLiteral("/shell");
}
QString WorldPaths::emulatorDir() const {
    return m_root + QStringLiteral("/emulator");
}
QString WorldPaths::scenarioFile(const QString& endpoint) const {
    return emulatorDir() + QStringLiteral("/scenarios/") + endpoint + QStringLiteral(".json");
}
QString WorldPaths::requestLogFile() const {
    return emulatorDir() + QStringLiteral("/requests.jsonl");
}
QString WorldPaths::toolRunsFile() const {
    return m_root + QStringLiteral("/tool-runs.jsonl");
}
QString WorldPaths::toolsDir() const {
    return m_root + QStringLiteral("/tools");
}
QString WorldPaths::absentToolsFile() const {
    return m_root + QStringLiteral("/knobs/absent-tools");
}
QString WorldPaths::urlsFile() const {
    return emulatorDir() + QStringLiteral("/urls.json");
}

} // namespace brannox::world
