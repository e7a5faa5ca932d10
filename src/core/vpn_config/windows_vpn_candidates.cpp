#include "vpn_config/windows_vpn_candidates.h"

#include "common/json_parse.h"
#include "vpn_config/node_config_template.h"
#include "vpn_config/retired_node_cleanup.h"
#include "vpn_config/usable_nodes.h"

#include <QSet>

#include <memory>

namespace brannox {

namespace {

// keptTags, when given, holds the lower-case node names to keep; only those become candidates.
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
    const QList<vpn_config::UsableNode> nodes = vpn_config::_usableNodes(subscription["outbounds"]);
    if (nodes.isEmpty()) {
        return {};
    }
    vpn_config::_giveNodesTheirCandidateValues(subscription, nodes);
    // Normalised even when the catalog keeps none of the nodes, so that a broken rule list fails
    // exactly as building every candidate would.
    const auto config =
        std::make_shared<const vpn_config::NodeConfigTemplate>(std::move(subscription));

    QList<PreparedVpnCandidate> candidates;
    for (const auto& node : nodes) {
        if (!keptTags || keptTags->contains(node.tag.toLower())) {
            candidates.append(PreparedVpnCandidate(node.tag, node.server, node.port, config));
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
