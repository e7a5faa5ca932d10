#pragma once

#include "world/world_paths.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace brannox::world {

struct EmulatedRoute {
    QString destinationPrefix;
    QString nextHop = QStringLiteral("0.0.0.0");
    int metric = 0;
};

// The emulated TUN adapter of one alias. It exists from the moment sing-box brings it up. When its
// owner ends in an orderly way it is taken down with its routes; when the owner dies (crash,
// forced kill) the adapter and its routes stay behind, stale, until the routes are removed —
// then Windows releases the adapter.
struct EmulatedInterface {
    QString alias;
    QString address; // e.g. "172.27.255.1/30"
    QList<EmulatedRoute> routes;
    QString activeNode; // the node the owner's selector is pinned to
    qint64 ownerPid = 0;
    quint64 ownerStartTime = 0;
};

// The world's shared state. Every operation locks the world, so stand-ins running at the same
// time never lose each other's changes.
class WorldState {
public:
    explicit WorldState(const QString& root);

    QList<EmulatedInterface> interfaces() const; // present ones; released adapters are dropped
    std::optional<EmulatedInterface> findInterface(const QString& alias) const;
    void bringUp(const EmulatedInterface& tunInterface);
    void setRoutes(const QString& alias, const QList<EmulatedRoute>& routes);
    int removeRoutes(const QString& alias); // the number removed
    void takeDown(const QString& alias);
    // Takes the adapter down only while this owner still holds it (another run may have taken the
    // alias over meanwhile).
    void takeDownOwnedBy(const QString& alias, qint64 ownerPid);

    // The node carrying traffic: the active node of an interface whose owner is alive and that
    // has routes. Empty while no tunnel is up.
    QString activeTunnelNode() const;

    QSet<QString> deadNodes() const;
    // The open network most users have: the check targets and the public-IP services answer
    // without a tunnel too (the home address then). While a tunnel runs, its routes decide.
    bool openNetwork() const;
    void setOpenNetwork(bool open);
    void setNodeDead(const QString& tag, bool dead);

    bool admin() const;
    void setAdmin(bool admin);

    const WorldPaths& paths() const { return m_paths; }

private:
    QList<EmulatedInterface> _load() const;
    void _store(const QList<EmulatedInterface>& interfaces) const;

    WorldPaths m_paths;
};

// Windows compares interface aliases without regard to letter case.
bool sameAlias(const QString& a, const QString& b);

} // namespace brannox::world
