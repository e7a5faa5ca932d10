#include "vpn_config/windows_vpn_candidates.h"

#include "common/json_parse.h"
#include "vpn_config/config_json.h"
#include "vpn_config/node_config_template.h"
#include "vpn_config/retired_node_cleanup.h"

#include <QSet>

#include <algorithm>

namespace brannox {

namespace {

struct Node {
    QString tag;
    QString server;
    qint64 port = 0;
};

// The usable VLESS nodes in outbound order: tag and server trimmed and not empty, port above 0,
// tag not retired, the first of each exact tag.
QList<Node> usableNodes(const Json& outbounds) {
    QList<Node> nodes;
    QSet<QString> tags;
    for (const Json& outbound : outbounds) {
        if (!outbound.is_object() || !vpn_config::hasTextMember(outbound, "type", "vless")) {
            continue;
        }
        Node node{QString::fromStdString(jsonMemberText(outbound, "tag")).trimmed(),
                  QString::fromStdString(jsonMemberText(outbound, "server")).trimmed(),
                  jsonMemberInt(outbound, "server_port", 0)};
        if (node.tag.isEmpty() || node.server.isEmpty() || node.port <= 0 ||
            _isRetiredNodeTag(node.tag) || tags.contains(node.tag)) {
            continue;
        }
        tags.insert(node.tag);
        nodes.append(std::move(node));
    }
    return nodes;
}

// keptTags, when given, holds the lower-case node names to keep; only those are written out.
QList<PreparedVpnCandidate> buildCandidates(std::string_view text, const QSet<QString>* keptTags) {
    Json subscription = parseJsonText(text);
    if (!subscription.is_object()) {
        return {};
    }
    if (const Json* outbounds = jsonMember(subscription, "outbounds");
        !outbounds || !outbounds->is_array()) {
        return {};
    }
    vpn_config::_removeRetiredNodes(subscription);
    const QList<Node> nodes = usableNodes(subscription["outbounds"]);
    if (nodes.isEmpty()) {
        return {};
    }
    // Normalised even when the catalog keeps none of the nodes, so that a broken rule list fails
    // exactly as building every candidate would.
    const vpn_config::NodeConfigTemplate config(std::move(subscription));

    QList<PreparedVpnCandidate> candidates;
    for (const Node& node : nodes) {
        if (!keptTags || keptTags->contains(node.tag.toLower())) {
            candidates.append({node.tag, node.server, node.port, config.configFor(node.tag)});
        }
    }
    return candidates;
}

std::string_view viewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QByteArray& subscriptionJson) {
    return buildCandidates(viewOf(subscriptionJson), nullptr);
}

QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QString& subscriptionJson) {
    return buildWindowsVpnCandidates(subscriptionJson.toUtf8());
}

QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QByteArray& subscriptionJson,
                                                      const ServerCatalogSnapshot& catalog) {
    const QSet<QString> keptTags = catalog.normalizedNodeTags();
    return buildCandidates(viewOf(subscriptionJson), &keptTags);
}

QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QString& subscriptionJson,
                                                      const ServerCatalogSnapshot& catalog) {
    return buildWindowsVpnCandidates(subscriptionJson.toUtf8(), catalog);
}

} // namespace brannox
