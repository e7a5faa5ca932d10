#include "vpn_config/windows_normalization.h"

#include "vpn_config/config_json.h"
#include "vpn_config/dns_outbound_removal.h"
#include "vpn_config/split_routing.h"

#include <algorithm>

namespace brannox::vpn_config {

namespace {

// A copy of the member when it is an object, otherwise an empty object.
Json objectOrEmpty(const Json& object, std::string_view key) {
    const Json* member = jsonMember(object, key);
    return member && member->is_object() ? *member : Json::object();
}

// The subscription's own local HTTP/SOCKS proxy; on Windows the TUN carries everything.
bool isLocalProxyInbound(const Json& inbound) {
    return inbound.is_object() && hasTextMember(inbound, "type", "mixed") &&
           hasTextMember(inbound, "listen", "127.0.0.1") &&
           jsonMemberInt(inbound, "listen_port") == 2412;
}

// A TUN inbound that asked for sniffing the old way, through its own `sniff` flag. sing-box 1.13
// ignores that flag (and the normalisation removes it); sniffing now is a route rule action.
bool tunAsksForLegacySniffing(const Json& config) {
    const Json* inbounds = jsonMember(config, "inbounds");
    return inbounds && inbounds->is_array() &&
           std::any_of(inbounds->begin(), inbounds->end(), [](const Json& inbound) {
               const Json* sniff = jsonMember(inbound, "sniff");
               return hasTextMember(inbound, "type", "tun") && sniff && *sniff == true;
           });
}

bool hasSniffAction(const Json& route) {
    const Json* rules = jsonMember(route, "rules");
    return rules && rules->is_array() &&
           std::any_of(rules->begin(), rules->end(), [](const Json& rule) {
               return rule.is_object() && jsonMemberText(rule, "action") == "sniff";
           });
}

// Without sniffing no connection carries its domain, and the domain-based split rules never
// match. The action goes first, where the split rules' setup run keeps it ahead of them.
void keepLegacySniffing(Json& route) {
    Json sniff = Json::object({{"action", "sniff"}});
    const auto rules = route.find("rules");
    if (rules != route.end() && rules->is_array()) {
        rules->insert(rules->begin(), std::move(sniff));
    } else {
        route["rules"] = Json::array({std::move(sniff)});
    }
}

void normalizeTunInbound(Json& inbound) {
    if (const Json* tag = jsonMember(inbound, "tag"); !tag || tag->is_null()) {
        inbound["tag"] = "tun-in";
    }
    inbound["interface_name"] = tunInterfaceName;
    inbound["address"] = Json::array({"172.27.255.1/30"});
    inbound["auto_route"] = true;
    inbound["strict_route"] = true;
    inbound["stack"] = "gvisor";
    inbound.erase("inet4_address");
    inbound.erase("inet6_address");
    inbound["endpoint_independent_nat"] = true;
    inbound.erase("platform");
}

void normalizeInbounds(Json& inbounds) {
    auto& list = inbounds.get_ref<Json::array_t&>();
    list.erase(std::remove_if(list.begin(), list.end(), isLocalProxyInbound), list.end());
    for (Json& inbound : list) {
        if (!inbound.is_object()) {
            continue;
        }
        inbound.erase("sniff");
        inbound.erase("sniff_override_destination");
        inbound.erase("domain_strategy");
        if (hasTextMember(inbound, "type", "tun")) {
            normalizeTunInbound(inbound);
        }
    }
}

void normalizeOutbounds(Json& outbounds, const std::string& nodeTag) {
    for (Json& outbound : outbounds) {
        if (!outbound.is_object()) {
            continue;
        }
        if (hasTextMember(outbound, "type", "vless")) {
            const auto tls = outbound.find("tls");
            if (tls != outbound.end() && tls->is_object()) {
                Json utls = objectOrEmpty(*tls, "utls");
                utls["enabled"] = true;
                utls["fingerprint"] = "firefox";
                (*tls)["utls"] = std::move(utls);
            }
        }
        if (hasTextMember(outbound, "type", "selector")) {
            outbound["outbounds"] = Json::array({nodeTag});
            outbound["default"] = nodeTag;
        }
    }
}

// Paths and control ports of the experimental section come from the subscription as well: an
// elevated sing-box must not write a cache file where the subscription says, nor open an
// unauthenticated control API that downloads and serves a web UI. Both are dropped; the client
// uses neither. Everything else in the section passes through.
void restrictExperimental(Json& config) {
    const auto experimental = config.find("experimental");
    if (experimental == config.end() || !experimental->is_object()) {
        return;
    }
    experimental->erase("clash_api");
    if (const auto cacheFile = experimental->find("cache_file");
        cacheFile != experimental->end() && cacheFile->is_object()) {
        cacheFile->erase("path");
    }
}

} // namespace

WindowsNormalizationReport _normalizeSingBoxForWindows(Json& config, const std::string& nodeTag) {
    const std::string directTag = _directOutboundForRoutes(config);
    WindowsNormalizationReport report;
    report.removedDnsOutbounds = _removeDnsOutbounds(config);
    const bool legacySniffing = tunAsksForLegacySniffing(config);

    Json route = objectOrEmpty(config, "route");
    route["auto_detect_interface"] = true;
    route.erase("override_android_vpn");
    if (legacySniffing && !hasSniffAction(route)) {
        keepLegacySniffing(route);
    }
    _addSplitRouteRules(route, directTag, nodeTag);
    config["route"] = std::move(route);

    _addRussianDirectDnsRules(config);

    if (const auto inbounds = config.find("inbounds");
        inbounds != config.end() && inbounds->is_array()) {
        normalizeInbounds(*inbounds);
    }

    Json log = objectOrEmpty(config, "log");
    log["disabled"] = false;
    log["level"] = "info";
    // The subscription must not choose a file for an elevated sing-box to write, and the engine
    // reads the start lines from sing-box's own output: the log stays on standard error.
    log.erase("output");
    config["log"] = std::move(log);

    restrictExperimental(config);

    if (const auto outbounds = config.find("outbounds");
        outbounds != config.end() && outbounds->is_array()) {
        normalizeOutbounds(*outbounds, nodeTag);
    }
    return report;
}

} // namespace brannox::vpn_config
