#pragma once

#include "common/json.h"

#include <optional>
#include <string>

namespace brannox::world {

// What sing-box finds out only when it starts the service, after `check` has passed: a default
// outbound (route.final) that does not exist, an outbound whose dependency (a group member or a
// detour) does not exist or that depends on itself, a selector whose default is none of its
// members, a default DNS server (dns.final) that does not exist. The message is without the
// "start service: " that run puts before it. The configuration has passed checkConfig.
std::optional<std::string> serviceStartError(const Json& config);

// The name sing-box knows an inbound, outbound or DNS server by: its tag, or its index when it
// has none.
std::string tagOrIndex(const Json& item, std::size_t index);

// What starting the router finds out, after the inbounds (the TUN among them) have started: a
// route rule, or a rule inside a logical one, naming a rule-set that route.rule_set does not
// define ("initialize rule[N]: rule-set not found: X"). Without the "start service: ".
std::optional<std::string> routerStartError(const Json& config);

} // namespace brannox::world
