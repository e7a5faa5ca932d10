#include "vpn_config/usable_nodes.h"

#include "server_catalog/server_catalog.h"
#include "vpn_config/config_json.h"

#include <QSet>

#include <map>
#include <string>

namespace brannox::vpn_config {

namespace {

// A string value that names one of the renamed tags takes its new name.
void follow(Json& value, const std::map<std::string, std::string>& renamed) {
    if (!value.is_string()) {
        return;
    }
    if (const auto found = renamed.find(value.get_ref<const std::string&>());
        found != renamed.end()) {
        value = found->second;
    }
}

void followMember(Json& object, const char* key,
                  const std::map<std::string, std::string>& renamed) {
    if (const auto member = object.find(key); member != object.end()) {
        follow(*member, renamed);
    }
}

void followReferences(Json& subscription, const std::map<std::string, std::string>& renamed) {
    for (Json& outbound : subscription["outbounds"]) {
        if (!outbound.is_object()) {
            continue;
        }
        if (const auto members = outbound.find("outbounds");
            members != outbound.end() && members->is_array()) {
            for (Json& member : *members) {
                follow(member, renamed);
            }
        }
        followMember(outbound, "default", renamed);
        followMember(outbound, "detour", renamed);
    }
    const auto route = subscription.find("route");
    if (route == subscription.end() || !route->is_object()) {
        return;
    }
    if (const auto rules = route->find("rules"); rules != route->end() && rules->is_array()) {
        for (Json& rule : *rules) {
            if (rule.is_object()) {
                followMember(rule, "outbound", renamed);
            }
        }
    }
    followMember(*route, "final", renamed);
}

} // namespace

QList<UsableNode> _usableNodes(const Json& outbounds) {
    QList<UsableNode> nodes;
    if (!outbounds.is_array()) {
        return nodes;
    }
    QSet<QString> tags;
    for (qsizetype i = 0; i < static_cast<qsizetype>(outbounds.size()); ++i) {
        const Json& outbound = outbounds[static_cast<std::size_t>(i)];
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
                renamed.emplace(written.get_ref<const std::string&>(), tag);
            }
            written = tag;
        }
        Json& port = outbound["server_port"];
        if (!port.is_number_integer() || asInt(port) != node.port) {
            port = node.port;
        }
    }
    if (!renamed.empty()) {
        followReferences(subscription, renamed);
    }
}

} // namespace brannox::vpn_config
