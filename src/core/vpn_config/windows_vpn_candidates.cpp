/*
 * Turns subscription bytes into a list of candidates that share one normalised configuration. The
 * public overloads all end in buildCandidates: a QString is first made UTF-8, and a catalog
 * becomes a set of node names to keep. The order there matters: retired nodes go out, usable ones
 * are picked, their values are written back, and only then is the document moved into the shared
 * template.
 */
#include "vpn_config/windows_vpn_candidates.h"

#include "common/json_parse.h"
#include "vpn_config/node_config_template.h"
#include "vpn_config/retired_node_cleanup.h"
#include "vpn_config/usable_nodes.h"

#include <QSet>
#include <QStringList>

#include <memory>

namespace brannox {

namespace {

void logRemovedDnsOutbounds(const std::vector<std::string>& names, const PreparationLog& log) {
    // The callback is optional, and calling an empty std::function would throw.
    if (names.empty() || !log) {
        return;
    }
    QStringList shown;
    for (const std::string& name : names) {
        shown.append(QString::fromStdString(name));
    }
    log(QStringLiteral("subscription dns outbounds removed (sing-box 1.13 refuses them): ") +
        shown.join(QStringLiteral(", ")));
}

// keptTags, when given, holds the lower-case node names to keep; only those become candidates.
QList<PreparedVpnCandidate> buildCandidates(std::string_view text, const QSet<QString>* keptTags,
                                            const PreparationLog& log) {
    Json subscription = parseJsonText(text);
    if (!subscription.is_object()) {
        return {};
    }
    if (const Json* outbounds = jsonMember(subscription, "outbounds");
        !outbounds || !outbounds->is_array()) {
        return {};
    }
    // Has to run before the nodes are picked: they carry indexes into the outbound list, which a
    // later removal would shift.
    vpn_config::_removeRetiredNodes(subscription);
    const QList<vpn_config::UsableNode> nodes = vpn_config::_usableNodes(subscription);
    if (nodes.isEmpty()) {
        return {};
    }
    // The last change to the document by way of the node indexes; after the move below it must not
    // be used again.
    vpn_config::_giveNodesTheirCandidateValues(subscription, nodes);
    // Normalised even when the catalog keeps none of the nodes, so that a broken rule list fails
    // exactly as building every candidate would.
    const auto config =
        std::make_shared<const vpn_config::NodeConfigTemplate>(std::move(subscription));
    logRemovedDnsOutbounds(config->removedDnsOutbounds(), log);

    QList<PreparedVpnCandidate> candidates;
    for (const auto& node : nodes) {
        // A null pointer means no filter, while an empty set keeps no node at all. The tag is
        // lowered only for the comparison, so "DE-1" matches "de-1" and the candidate still
        // reports "DE-1".
        if (!keptTags || keptTags->contains(node.tag.toLower())) {
            candidates.append(PreparedVpnCandidate(node.tag, node.server, node.port, config));
        }
    }
    return candidates;
}

// The view borrows the bytes, so the array must outlive it. The explicit size keeps a zero byte
// inside the text from cutting it short.
std::string_view viewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QByteArray& subscriptionJson,
                                                      const PreparationLog& log) {
    return buildCandidates(viewOf(subscriptionJson), nullptr, log);
}

QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QString& subscriptionJson,
                                                      const PreparationLog& log) {
    // The temporary UTF-8 array lives until the end of this full expression, which covers the
    // whole call that views it.
    return buildWindowsVpnCandidates(subscriptionJson.toUtf8(), log);
}

QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QByteArray& subscriptionJson,
                                                      const ServerCatalogSnapshot& catalog,
                                                      const PreparationLog& log) {
    const QSet<QString> keptTags = catalog.normalizedNodeTags();
    return buildCandidates(viewOf(subscriptionJson), &keptTags, log);
}

QList<PreparedVpnCandidate> buildWindowsVpnCandidates(const QString& subscriptionJson,
                                                      const ServerCatalogSnapshot& catalog,
                                                      const PreparationLog& log) {
    return buildWindowsVpnCandidates(subscriptionJson.toUtf8(), catalog, log);
}

} // namespace brannox
