#pragma once

#include "common/json.h"

#include <string>

// Split routing: Russian services, the national zones and private networks leave through the
// configuration's direct outbound, Russian names resolve with its "local" DNS server, and a fixed
// set of foreign services goes through the chosen node explicitly.
namespace brannox::vpn_config {

// The tag that direct rules point to: the first outbound tagged "direct" in any letter case (its
// own spelling kept), else the first tagged outbound of type "direct", else "direct".
std::string _directOutboundTag(const Json& config);

// The tag the direct rules point to, made one that sing-box finds where it can: the
// _directOutboundTag result when an outbound or endpoint bears that name; otherwise the first
// untagged outbound of type "direct" (which sing-box would know only by its index) gets that tag,
// and what referred to it by its index follows. Without any direct outbound the result names none.
std::string _directOutboundForRoutes(Json& config);

// A rule that must stay ahead of the inserted ones: action "sniff" or "hijack-dns", protocol
// "dns", or port given as the number 53.
bool _isRouteSetupRule(const Json& rule);

// Rebuilds route.rules with the forced-proxy rule (only for a non-empty node tag), the Russian
// direct rule and the private-address rule inserted after the leading setup rules. A null in the
// rule list throws the JSON type error and leaves the route unchanged.
void _addSplitRouteRules(Json& route, const std::string& directTag, const std::string& nodeTag);

// Puts the Russian direct DNS rule first in dns.rules, only when a DNS server is tagged "local".
// A null in that rule list throws the JSON type error and leaves the configuration unchanged.
void _addRussianDirectDnsRules(Json& config);

} // namespace brannox::vpn_config
