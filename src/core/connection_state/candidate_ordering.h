#pragma once

#include "server_catalog/server_catalog.h"
#include "vpn_config/prepared_vpn_config.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace brannox {

// The candidates whose tag, in lower case, is a catalog node name; order and duplicates stay.
QList<PreparedVpnCandidate>
filterVpnCandidatesByCatalog(const QList<PreparedVpnCandidate>& candidates,
                             const ServerCatalogSnapshot& catalog);

// The catalog names (as the catalog writes them, in catalog order) that no candidate's tag
// matches in lower case: the public nodes this subscription lacks.
QStringList missingCatalogNodes(const QList<PreparedVpnCandidate>& candidates,
                                const ServerCatalogSnapshot& catalog);

// The candidates with the chosen node (or, in automatic mode, the last successful node) moved
// to the front; the tag must match exactly. Fewer than two candidates are returned as they are.
QList<PreparedVpnCandidate>
orderVpnCandidatesForConnection(const QList<PreparedVpnCandidate>& candidates,
                                const QString& lastSuccessfulNodeTag,
                                const QString& selectedServerCode);

// The candidates with every one whose tag equals `tag` moved to the end, the others keeping their
// order: a node whose connection was just lost is tried after all the others.
QList<PreparedVpnCandidate> moveNodeLast(const QList<PreparedVpnCandidate>& candidates,
                                         const QString& tag);

} // namespace brannox
