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

// The usable VLESS nodes of a subscription, in the order of its outbounds. A node whose tag would
// have to be rewritten (trimmed, or made text) into the name of another outbound or endpoint is
// not usable.
QList<UsableNode> _usableNodes(const Json& subscription);

// Gives every usable node's outbound (in the subscription, changed in place) the tag and the
// port its candidate reports, so that sing-box finds the node its selectors are pinned to and
// reads its port: a tag with spaces around it is trimmed, a port written as text or with a
// fraction becomes the whole number. Every reference that named a trimmed tag by its old text
// names the new one.
void _giveNodesTheirCandidateValues(Json& subscription, const QList<UsableNode>& nodes);

} // namespace brannox::vpn_config
