#pragma once

#include "server_catalog/server_catalog.h"
#include "vpn_config/prepared_vpn_config.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace brannox {

// Splits a subscription (sing-box JSON text) into one Windows configuration per usable VLESS
// node, in outbound order, after removing every trace of retired nodes. Text that is not JSON,
// or nests deeper than the reader accepts, throws the JSON parse error; a null inside a route or
// DNS rule list throws the JSON type error. Any other JSON gives candidates, possibly none.
// The subscription is normalised once; the candidates share the result and each writes its
// configuration text only when asked (PreparedVpnCandidate::configJson).
// `log`, when given, receives the English lines worth keeping about the preparation: one when
// `dns` outbounds that sing-box no longer accepts were removed.
using PreparationLog = std::function<void(const QString& line)>;
QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QByteArray& subscriptionJson,
                                                      const PreparationLog& log = {});
QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QString& subscriptionJson,
                                                      const PreparationLog& log = {});

// The same candidates as building all of them and then filtering by the catalog.
QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QByteArray& subscriptionJson,
                                                      const ServerCatalogSnapshot& catalog,
                                                      const PreparationLog& log = {});
QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QString& subscriptionJson,
                                                      const ServerCatalogSnapshot& catalog,
                                                      const PreparationLog& log = {});

} // namespace brannox
