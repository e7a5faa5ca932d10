#pragma once

#include "common/json.h"

namespace brannox::vpn_config {

// Removes every trace of retired nodes from a subscription (changed in place): their VLESS
// outbounds, their names in selector and URL-test groups, route rules that send traffic to them
// and a route.final that names one. Untagged outbounds after a removed node keep the name sing-box
// knew them by (their index, written as their tag). Elements of unexpected kinds are left as they
// are.
void _removeRetiredNodes(Json& subscription);

} // namespace brannox::vpn_config
