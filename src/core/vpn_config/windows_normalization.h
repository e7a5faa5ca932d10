#pragma once

#include "common/json.h"

#include <string>

namespace brannox::vpn_config {

// The TUN interface alias written into every configuration; the engine reads it back.
inline constexpr const char* tunInterfaceName = "Brannox-TUN";

// Adapts one subscription configuration (an object, changed in place) to Windows for one node:
// split routing and direct DNS, a fixed TUN inbound, no local proxy inbound, logging at info,
// the Firefox TLS fingerprint on every VLESS node, and every selector pinned to the node. A TUN
// inbound's legacy `sniff` flag becomes a leading sniff action in the route, unless the route
// has one already.
// Members of unexpected kinds are skipped; a null in a route or DNS rule list throws the JSON
// type error.
void _normalizeSingBoxForWindows(Json& config, const std::string& nodeTag);

} // namespace brannox::vpn_config
