#pragma once

#include <QString>

#include <optional>

namespace brannox {

// The keyword naming a connected VPN adapter in "ipconfig /all" output that is not the client's
// own TUN of this alias, or nothing. An adapter counts as connected when its block holds an IPv4
// or IPv6 address line.
std::optional<QString> connectedForeignVpnInterfaceFromIpconfig(const QString& text,
                                                                const QString& ownAlias);

} // namespace brannox
