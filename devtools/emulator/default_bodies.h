#pragma once

#include "common/json.h"
#include "emulator/world_nodes.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace brannox::world {

// The emulated service's normal answers, before any scenario changes them.
Json registerDeviceBody(const QString& deviceId, const QString& token);
Json okBody();
Json vpnConfigBody(const QString& subscriptionUrl);
Json serverCatalogBody(const QList<WorldNode>& nodes);
Json updateManifestBody(const QString& downloadBase);

// A subscription as panels serve it to sing-box clients: TUN and local proxy inbounds with the
// old sniffing members, the legacy DNS server form and an outbound DNS rule item, a selector and a
// URL-test group, one VLESS Reality outbound per node (the retired one included), a direct
// outbound, and the `dns` outbound of older templates with the route rule that sends DNS to it.
// Each node's server is the 127.0.0.1 port that stands in for it.
Json subscriptionConfig(const QList<WorldNode>& nodes);

QByteArray shopPage();

} // namespace brannox::world
