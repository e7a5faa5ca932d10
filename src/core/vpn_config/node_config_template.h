#pragma once

#include "common/json.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace brannox::vpn_config {

// The Windows configuration of a subscription, normalised and written once for all nodes, with
// slots where the node tag goes. The normalisation uses the node tag only as the value of a few
// members (the pinned selectors, the forced-proxy rule), so filling the slots with a tag gives
// exactly the text that normalising a fresh copy for that tag would give, at the cost of one
// copy of the text per node.
class NodeConfigTemplate {
public:
    // Normalises the subscription (cleaned of retired nodes) and writes it out. Throws what the
    // normalisation throws.
    explicit NodeConfigTemplate(Json subscription);

    // The two-space indented configuration for one node tag.
    QString configFor(const QString& nodeTag) const;

    // The `dns` outbounds the normalisation removed, by name.
    const std::vector<std::string>& removedDnsOutbounds() const { return m_removedDnsOutbounds; }

private:
    QStringList m_pieces; // the text between the slots
    std::vector<std::string> m_removedDnsOutbounds;
};

} // namespace brannox::vpn_config
