/*
 * Keeps the emulated machine's adapters and switches in small files under one root, so that
 * separate processes can share them. Adapter changes follow one path: take the world lock, _load
 * the JSON list, alter it in memory, then _store the whole list. Adapters can also vanish without
 * a call that removes them: _load drops an entry with no routes and a dead owner, and the next
 * _store makes that lasting. The object holds nothing but paths, so each query reads the disk
 * afresh.
 */
#include "world/world_state.h"

#include "world/process_table.h"
#include "world/world_files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brannox::world {

namespace {

QJsonObject toJson(const EmulatedInterface& tun) {
    QJsonArray routes;
    for (const EmulatedRoute& route : tun.routes) {
        routes.append(QJsonObject{{QStringLiteral("destinationPrefix"), route.destinationPrefix},
                                  {QStringLiteral("nextHop"), route.nextHop},
                                  {QStringLiteral("metric"), route.metric}});
    }
    // The start time is written as decimal text, since a JSON number held as a double is exact
    // only up to 2^53.
    return QJsonObject{{QStringLiteral("alias"), tun.alias},
                       {QStringLiteral("address"), tun.address},
                       {QStringLiteral("routes"), routes},
                       {QStringLiteral("activeNode"), tun.activeNode},
                       {QStringLiteral("ownerPid"), tun.ownerPid},
                       {QStringLiteral("ownerStartTime"), QString::number(tun.ownerStartTime)}};
}

// Missing or mistyped keys become empty text or 0, not an error.
EmulatedInterface fromJson(const QJsonObject& object) {
    EmulatedInterface tun;
    tun.alias = object.value(QStringLiteral("alias")).toString();
    tun.address = object.value(QStringLiteral("address")).toString();
    for (const QJsonValue& value : object.value(QStringLiteral("routes")).toArray()) {
        const QJsonObject route = value.toObject();
        tun.routes.append({route.value(QStringLiteral("destinationPrefix")).toString(),
                           route.value(QStringLiteral("nextHop")).toString(),
                           route.value(QStringLiteral("metric")).toInt()});
    }
    tun.activeNode = object.value(QStringLiteral("activeNode")).toString();
    tun.ownerPid = object.value(QStringLiteral("ownerPid")).toInteger();
    tun.ownerStartTime = object.value(QStringLiteral("ownerStartTime")).toString().toULongLong();
    return tun;
}

// The pid goes with the start time because a system may give a dead process's pid to a new one.
bool ownerAlive(const EmulatedInterface& tun) {
    return processAlive(tun.ownerPid, tun.ownerStartTime);
}

} // namespace

bool sameAlias(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

WorldState::WorldState(const QString& root) : m_paths(root) {}

// Callers must hold the world lock. A missing file and text that is not a JSON array both read as
// no adapters.
QList<EmulatedInterface> WorldState::_load() const {
    QList<EmulatedInterface> result;
    const auto content = readWholeFile(m_paths.interfacesFile());
    if (!content) {
        return result;
    }
    for (const QJsonValue& value : QJsonDocument::fromJson(*content).array()) {
        EmulatedInterface tun = fromJson(value.toObject());
        // A dead owner's adapter is released once nothing is left on it.
        if (!tun.routes.isEmpty() || ownerAlive(tun)) {
            result.append(std::move(tun));
        }
    }
    return result;
}

// Replaces the whole list, so the caller must hold one lock from its _load to here, or a change
// made in between would be lost.
void WorldState::_store(const QList<EmulatedInterface>& interfaces) const {
    QJsonArray array;
    for (const EmulatedInterface& tun : interfaces) {
        array.append(toJson(tun));
    }
    writeFileAtomically(m_paths.interfacesFile(), QJsonDocument(array).toJson());
}

QList<EmulatedInterface> WorldState::interfaces() const {
    WorldLock lock(m_paths.lockFile());
    return _load();
}

// Searches a snapshot: the lock is already released, and the result is a copy that later changes
// don't reach.
std::optional<EmulatedInterface> WorldState::findInterface(const QString& alias) const {
    for (const EmulatedInterface& tun : interfaces()) {
        if (sameAlias(tun.alias, alias)) {
            return tun;
        }
    }
    return std::nullopt;
}

// Removing the alias first keeps one entry per alias; the new one goes to the end of the list,
// whatever its old place.
void WorldState::bringUp(const EmulatedInterface& tunInterface) {
    WorldLock lock(m_paths.lockFile());
    QList<EmulatedInterface> all = _load();
    all.removeIf(
        [&](const EmulatedInterface& tun) { return sameAlias(tun.alias, tunInterface.alias); });
    all.append(tunInterface);
    _store(all);
}

void WorldState::setRoutes(const QString& alias, const QList<EmulatedRoute>& routes) {
    WorldLock lock(m_paths.lockFile());
    QList<EmulatedInterface> all = _load();
    for (EmulatedInterface& tun : all) {
        if (sameAlias(tun.alias, alias)) {
            tun.routes = routes;
        }
    }
    _store(all);
}

// Clearing the routes of a dead owner's adapter leaves a bare entry that the next _load drops.
// With two stale routes the first call returns 2 and a second returns 0.
int WorldState::removeRoutes(const QString& alias) {
    WorldLock lock(m_paths.lockFile());
    QList<EmulatedInterface> all = _load();
    int removed = 0;
    for (EmulatedInterface& tun : all) {
        if (sameAlias(tun.alias, alias)) {
            removed += static_cast<int>(tun.routes.size());
            tun.routes.clear();
        }
    }
    _store(all);
    return removed;
}

void WorldState::takeDown(const QString& alias) {
    WorldLock lock(m_paths.lockFile());
    QList<EmulatedInterface> all = _load();
    all.removeIf([&](const EmulatedInterface& tun) { return sameAlias(tun.alias, alias); });
    _store(all);
}

// Owner check and removal share one lock, so no other run can take over the alias between them.
void WorldState::takeDownOwnedBy(const QString& alias, qint64 ownerPid) {
    WorldLock lock(m_paths.lockFile());
    QList<EmulatedInterface> all = _load();
    all.removeIf([&](const EmulatedInterface& tun) {
        return sameAlias(tun.alias, alias) && tun.ownerPid == ownerPid;
    });
    _store(all);
}

QString WorldState::activeTunnelNode() const {
    for (const EmulatedInterface& tun : interfaces()) {
        // The owner is tested again because _load keeps a dead owner's adapter while it has
        // routes. The first match in list order wins.
        if (!tun.routes.isEmpty() && ownerAlive(tun)) {
            return tun.activeNode;
        }
    }
    return {};
}

// Takes no lock itself; setNodeDead calls it while holding one.
QSet<QString> WorldState::deadNodes() const {
    QSet<QString> result;
    const QByteArray content = readWholeFile(m_paths.deadNodesFile()).value_or(QByteArray());
    for (const QByteArray& line : content.split('\n')) {
        const QString tag = QString::fromUtf8(line).trimmed();
        // Text ending in a line feed splits into a last empty piece, as "a\n" gives "a" and "",
        // which must not become a tag.
        if (!tag.isEmpty()) {
            result.insert(tag);
        }
    }
    return result;
}

void WorldState::setNodeDead(const QString& tag, bool dead) {
    WorldLock lock(m_paths.lockFile());
    QSet<QString> nodes = deadNodes();
    if (dead) {
        nodes.insert(tag);
    } else {
        nodes.remove(tag);
    }
    QByteArray content;
    for (const QString& node : nodes) {
        content += node.toUtf8() + '\n';
    }
    writeFileAtomically(m_paths.deadNodesFile(), content);
}

// The file's presence is the switch; its content is not read.
bool WorldState::openNetwork() const {
    return QFile::exists(m_paths.openNetworkFile());
}

void WorldState::setOpenNetwork(bool open) {
    if (open) {
        writeFileAtomically(m_paths.openNetworkFile(), "1\n");
    } else {
        QFile::remove(m_paths.openNetworkFile());
    }
}

bool WorldState::admin() const {
    // Administrator rights are the default: a missing knob file means "admin".
    const auto content = readWholeFile(m_paths.adminFile());
    // Trimming lets the "0\n" that setAdmin writes match. Any other content, even an empty file,
    // means admin.
    return !content || content->trimmed() != "0";
}

void WorldState::setAdmin(bool admin) {
    writeFileAtomically(m_paths.adminFile(), admin ? "1\n" : "0\n");
}

} // namespace brannox::world
