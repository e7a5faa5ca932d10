#pragma once

#include <span>
#include <string_view>

namespace brannox::vpn_config {

// Russian services that leave through the direct outbound and resolve with the local DNS
// server (64 names, lower case, no leading dot).
std::span<const std::string_view> russianDirectDomains();

// The national zones ru, su and рф (as xn--p1ai), then the whole Russian direct list (67).
std::span<const std::string_view> russianDirectDomainSuffixes();

// Foreign services sent through the chosen node explicitly (61).
std::span<const std::string_view> forcedProxyDomains();

} // namespace brannox::vpn_config
