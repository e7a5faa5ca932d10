#pragma once

#include "common/json.h"

#include <string>
#include <vector>

namespace brannox::vpn_config {

// The TUN interface alias written into every configuration; the engine reads it back.
inline constexpr const char* tunInterfaceName = "Brannox-TUN";

// What the normalisation took out of the configuration, for the preparation's log.
struct WindowsNormalizationReport {
    std::vector<std::string> removedDnsOutbounds; // by the names sing-box knew them by
};

// Adapts one subscription configuration (an object, changed in place) to Windows for one node:
// split routing to a direct outbound sing-box finds (_directOutboundForRoutes) and direct DNS,
// no `dns` outbound (_removeDnsOutbounds), a fixed TUN inbound, no local proxy inbound, logging
// at info, the Firefox TLS fingerprint on every VLESS node, and every selector pinned to the
// node. A TUN inbound's legacy `sniff` flag becomes a leading sniff action in the route, unless
// the route has one already. Nothing it does depends on the node tag except the values that
// name the node.
// Members of unexpected kinds are skipped; a null in a route or DNS rule list throws the JSON
// type error.
WindowsNormalizationReport _normalizeSingBoxForWindows(Json& config, const std::string& nodeTag);

} // namespace brannox::vpn_config
