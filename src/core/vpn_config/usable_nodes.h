#pragma once

#include "common/json.h"

#include <QList>
#include <QString>

namespace brannox::vpn_config {

// A VLESS node of the subscription that gets a candidate.
struct UsableNode {
    QString tag;            // trimmed, not empty, not retired, the first of its exact text
    QString server;         // trimmed, not empty
    qint64 port = 0;        // the whole-number rule's value, 1 to 65535
    qsizetype outbound = 0; // where its outbound is in the outbound list
};

// The usable VLESS nodes of an outbound list, in its order.
QList<UsableNode> _usableNodes(const Json& outbounds);

// Gives every usable node's outbound (in the subscription, changed in place) the tag and the
// port its candidate reports, so that sing-box finds the node its selectors are pinned to and
// reads its port: a tag with spaces around it is trimmed, a port written as text or with a
// fraction becomes the whole number. The groups, detours and route rules that named a trimmed
// tag by its old text name the new one.
void _giveNodesTheirCandidateValues(Json& subscription, const QList<UsableNode>& nodes);

} // namespace brannox::vpn_config
