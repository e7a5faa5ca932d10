#pragma once

#include "common/json.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>

// sing-box knows every outbound and endpoint by one name, in one namespace: its tag, or for an
// untagged one its position in its list, as text. Group members, detours, route rules and
// route.final refer to outbounds by that name.
namespace brannox::vpn_config {

// No tag, a null tag or an empty text: sing-box names the outbound by its index.
bool _isUntagged(const Json& outbound);

// The name sing-box knows the outbound at this index by.
std::string _outboundName(const Json& outbound, std::size_t index);

// The names of every object outbound and endpoint of the configuration; a name given twice is
// there twice.
std::multiset<std::string> _outboundNames(const Json& config);

// Gives every untagged object outbound at `from` or later its index as tag, so that removing an
// outbound before it leaves the name the configuration refers to it by unchanged.
void _pinIndexNames(Json& outbounds, std::size_t from);

// References to renamed outbounds take the new name: group members and defaults, the detours of
// outbounds and DNS servers, rule-set download detours, route rules and route.final.
void _renameOutboundReferences(Json& config, const std::map<std::string, std::string>& renamed);

} // namespace brannox::vpn_config
