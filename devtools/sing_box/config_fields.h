#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace brannox::world {

using FieldSet = std::unordered_set<std::string_view>;

// The members sing-box 1.13 accepts in each kind of configuration object the client writes or
// passes through. A member outside its set is the "unknown field" error sing-box reports, which is
// how a typo or a field removed from sing-box is caught. Fields sing-box still reads only to
// ignore them (the legacy inbound sniffing fields) or to refuse them with a message of their own
// (the old TUN address fields) are in the sets.
namespace fields {
const FieldSet& topLevel();
const FieldSet& log();
const FieldSet& dns();
const FieldSet& dnsFakeIp();
const FieldSet& legacyDnsServer();
const FieldSet& dnsServer();
const FieldSet& dnsRule();
const FieldSet& route();
const FieldSet& routeRule();
const FieldSet& remoteRuleSet();
const FieldSet& localRuleSet();
const FieldSet& inlineRuleSet();
const FieldSet& experimental();
const FieldSet& cacheFile();
const FieldSet& tunInbound();
const FieldSet& mixedInbound();
const FieldSet& vlessOutbound();
const FieldSet& shadowsocksOutbound();
const FieldSet& directOutbound();
const FieldSet& blockOutbound();
const FieldSet& selectorOutbound();
const FieldSet& urltestOutbound();
const FieldSet& outboundTls();
const FieldSet& utls();
const FieldSet& reality();
const FieldSet& ech();
const FieldSet& transport();
const FieldSet& multiplex();
} // namespace fields

// Inbound and outbound types sing-box knows; the ones with a field set above are checked member by
// member, the others only by type name.
bool isKnownInboundType(std::string_view type);
bool isKnownOutboundType(std::string_view type);

} // namespace brannox::world
