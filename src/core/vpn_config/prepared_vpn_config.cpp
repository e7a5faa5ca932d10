/*
 * Writes a candidate's configuration on demand from its node tag and the shared template.
 */
#include "vpn_config/prepared_vpn_config.h"

#include "vpn_config/node_config_template.h"

namespace brannox {

PreparedVpnCandidate::PreparedVpnCandidate(
    QString nodeTag, QString nodeServer, qint64 nodeServerPort,
    std::shared_ptr<const vpn_config::NodeConfigTemplate> config)
    : tag(std::move(nodeTag)), server(std::move(nodeServer)), serverPort(nodeServerPort),
      m_config(std::move(config)) {}

QString PreparedVpnCandidate::configJson() const {
    return m_config ? m_config->configFor(tag) : QString();
}

bool PreparedVpnCandidate::operator==(const PreparedVpnCandidate& other) const {
    // One template and equal tags give equal texts, so the pointer check comes first and saves
    // writing both configurations out.
    return tag == other.tag && server == other.server && serverPort == other.serverPort &&
           (m_config == other.m_config || configJson() == other.configJson());
}

} // namespace brannox
