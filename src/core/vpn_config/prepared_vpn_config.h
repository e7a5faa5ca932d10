#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace brannox {

// One runnable sing-box configuration for one VLESS node of the subscription.
struct PreparedVpnCandidate {
    QString tag;           // the node's outbound tag, trimmed; unique within one build
    QString server;        // the node's server host, trimmed; the reachability probe connects here
    qint64 serverPort = 0; // always above 0
    QString configJson;    // the Windows configuration for this node, two-space indented

    bool operator==(const PreparedVpnCandidate&) const = default;
};

// The candidates of one connection, in subscription order, after the catalog filter.
struct PreparedVpnConfig {
    QList<PreparedVpnCandidate> candidates;

    bool operator==(const PreparedVpnConfig&) const = default;
};

} // namespace brannox
