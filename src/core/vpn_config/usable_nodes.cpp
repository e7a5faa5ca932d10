/*
 * Picks the outbounds that can become candidates, then writes the picked values back into the same
 * JSON. The first step only reads and records each node's position in the outbound list. The
 * second finds the outbound again by that position, so the list must not gain, lose or reorder
 * entries between the two calls.
 */
#include "vpn_config/usable_nodes.h"

#include "server_catalog/server_catalog.h"
#include "vpn_config/config_json.h"
#include "vpn_config/outbound_names.h"

#include <QSet>

#include <map>
#include <string>

namespace brannox::vpn_config {

QList<UsableNode> _usableNodes(const Json& subscription) {
    QList<UsableNode> nodes;
    const Json* outbounds = jsonMember(subscription, "outbounds");
    if (!outbounds || !outbounds->is_array()) {
        return nodes;
    }
    const std::multiset<std::string> names = _outboundNames(subscription);
    QSet<QString> tags;
    for (qsizetype i = 0; i < static_cast<qsizetype>(outbounds->size()); ++i) {
        const Json& outbound = (*outbounds)[static_cast<std::size_t>(i)];
        if (!outbound.is_object() || !hasTextMember(outbound, "type", "vless")) {
            continue;
        }
        UsableNode node{QString::fromStdString(jsonMemberText(outbound, "tag")).trimmed(),
                        QString::fromStdString(jsonMemberText(outbound, "server")).trimmed(),
                        jsonMemberInt(outbound, "server_port", 0), i};
        // A port outside 1..65535 is one sing-box refuses: such a node can never run.
        if (node.tag.isEmpty() || node.server.isEmpty() || node.port < 1 || node.port > 65535 ||
            _isRetiredNodeTag(node.tag) || tags.contains(node.tag)) {
            continue;
        }
        // A tag the client writes (trimmed, or made text) must not be the name of another
        // outbound or endpoint, an untagged one's index included: sing-box refuses the
        // duplicate, and with it every candidate.
        const std::string tag = node.tag.toStdString();
        const Json* written = jsonMember(outbound, "tag");
        const bool rewritten = !written || !written->is_string() || *written != tag;
        // The outbound's own entry in the names is no clash. A tag written as the number 7 already
        // reads as "7", so one entry is its own and only a second blocks it; " A " trimmed to "A"
        // has no such entry, so a single "A" elsewhere is enough.
        const std::size_t own = jsonTextForm(written ? *written : Json()) == tag ? 1 : 0;
        if (rewritten && names.count(tag) > own) {
            continue;
        }
        // Recorded only after every check has passed, so a rejected node does not block a later
        // one with the same tag.
        tags.insert(node.tag);
        nodes.append(std::move(node));
    }
    return nodes;
}

void _giveNodesTheirCandidateValues(Json& subscription, const QList<UsableNode>& nodes) {
    Json& outbounds = subscription["outbounds"];
    std::map<std::string, std::string> renamed;
    for (const UsableNode& node : nodes) {
        Json& outbound = outbounds[static_cast<std::size_t>(node.outbound)];
        const std::string tag = node.tag.toStdString();
        Json& written = outbound["tag"];
        if (!written.is_string() || written.get_ref<const std::string&>() != tag) {
            if (written.is_string()) {
                // The old text has to be saved before the assignment below overwrites it. Old
                // texts cannot repeat here: two equal ones trim to the same tag, and only the
                // first such node is usable.
                renamed.emplace(written.get_ref<const std::string&>(), tag);
            }
            written = tag;
        }
        Json& port = outbound["server_port"];
        // A port that is already the right integer stays untouched; the text "443" or the fraction
        // 443.0 is replaced by the integer 443.
        if (!port.is_number_integer() || asInt(port) != node.port) {
            port = node.port;
        }
    }
    if (!renamed.empty()) {
        _renameOutboundReferences(subscription, renamed);
    }
}

} // namespace brannox::vpn_config
