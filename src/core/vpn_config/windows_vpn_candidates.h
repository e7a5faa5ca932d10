#pragma once

#include "server_catalog/server_catalog.h"
#include "vpn_config/prepared_vpn_config.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace brannox {

// Splits a subscription (sing-box JSON text) into one Windows configuration per usable VLESS
// node, in outbound order, after removing every trace of retired nodes. Text that is not JSON,
// or nests deeper than the reader accepts, throws the JSON parse error; a null inside a route or
// DNS rule list throws the JSON type error. Any other JSON gives candidates, possibly none.
// The subscription is normalised once; the candidates share the result and each writes its
// configuration text only when asked (PreparedVpnCandidate::configJson).
QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QByteArray& subscriptionJson);
QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QString& subscriptionJson);

// The same candidates as building all of them and then filtering by the catalog.
QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QByteArray& subscriptionJson,
                                                      const ServerCatalogSnapshot& catalog);
QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QString& subscriptionJson,
                                                      const ServerCatalogSnapshot& catalog);

} // namespace brannox
