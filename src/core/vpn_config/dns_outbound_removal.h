#pragma once

#include "common/json.h"

#include <string>
#include <vector>

namespace brannox::vpn_config {

// sing-box 1.13 no longer has the `dns` outbound (DNS traffic goes to the route's `hijack-dns`
// action instead) and refuses a configuration that still holds one, which subscriptions made from
// older panel templates do. Removes every such outbound (an object whose `type` is "dns") and
// every reference to it: a route rule that sent traffic to it becomes the `hijack-dns` action in
// its place, or goes when the route already has that very rule; selector and URL-test groups lose
// it as a member and as their default; detours, rule-set download detours and a route.final that
// name it are removed. Untagged outbounds after it keep their names (see _pinIndexNames).
// Gives the names of the removed outbounds, in their order.
std::vector<std::string> _removeDnsOutbounds(Json& config);

} // namespace brannox::vpn_config
