#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace brannox {

namespace vpn_config {
class NodeConfigTemplate;
}

// One runnable sing-box configuration for one VLESS node of the subscription. The text is
// written when it is asked for, from the template that all candidates of one subscription share:
// a thousand candidates of a large subscription hold one template, not a thousand texts.
struct PreparedVpnCandidate {
    PreparedVpnCandidate() = default;
    PreparedVpnCandidate(QString nodeTag, QString nodeServer, qint64 nodeServerPort,
                         std::shared_ptr<const vpn_config::NodeConfigTemplate> config = {});

    QString tag;           // the node's outbound tag, trimmed; unique within one build
    QString server;        // the node's server host, trimmed; the reachability probe connects here
    qint64 serverPort = 0; // 1 to 65535

    // The Windows configuration for this node, two-space indented (empty for a candidate made
    // without a template).
    QString configJson() const;

    // Equal fields and equal configuration texts.
    bool operator==(const PreparedVpnCandidate& other) const;

private:
    std::shared_ptr<const vpn_config::NodeConfigTemplate> m_config;
};

// The candidates of one connection, in subscription order, after the catalog filter.
struct PreparedVpnConfig {
    QList<PreparedVpnCandidate> candidates;

    bool operator==(const PreparedVpnConfig&) const = default;
};

} // namespace brannox
