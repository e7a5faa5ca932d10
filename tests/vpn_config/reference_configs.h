#pragma once

// The literal way to build each candidate's configuration: a fresh copy of the cleaned
// subscription normalised for that one node. Tests hold the fast path to it.
#include "vpn_config/prepared_vpn_config.h"
#include "vpn_config/retired_node_cleanup.h"
#include "vpn_config/usable_nodes.h"
#include "vpn_config/windows_normalization.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace brannox::testing {

inline QStringList referenceConfigs(const QByteArray& subscription,
                                    const QList<PreparedVpnCandidate>& candidates) {
    Json cleaned = Json::parse(subscription.toStdString());
    vpn_config::_removeRetiredNodes(cleaned);
    if (jsonMember(cleaned, "outbounds")) {
        vpn_config::_giveNodesTheirCandidateValues(cleaned, vpn_config::_usableNodes(cleaned));
    }
    QStringList configs;
    for (const auto& candidate : candidates) {
        Json config = cleaned;
        vpn_config::_normalizeSingBoxForWindows(config, candidate.tag.toStdString());
        configs.append(QString::fromStdString(indentedJson(config)));
    }
    return configs;
}

inline QStringList configsOf(const QList<PreparedVpnCandidate>& candidates) {
    QStringList configs;
    for (const auto& candidate : candidates) {
        configs.append(candidate.configJson());
    }
    return configs;
}

} // namespace brannox::testing
