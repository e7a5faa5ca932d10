#pragma once

#include <QList>
#include <QString>

namespace brannox::world {

// The VPN nodes of the emulated service, named like the server catalog. NL-Reality is the retired
// location that subscriptions still carry.
struct WorldNode {
    QString tag;
    QString code;
    QString countryCode;
    QString title;
    QString detail;
    QString uuid;
    QString exitAddress; // the public address the IP echo services report through this node
    bool retired = false;
    quint16 port = 0; // the 127.0.0.1 port standing in for the node's server
};

QList<WorldNode> defaultNodes();

// The address the IP echo services report while no tunnel is up.
inline constexpr char kHomeAddress[] = "198.51.100.23";

} // namespace brannox::world
