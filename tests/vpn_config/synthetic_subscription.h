/*
 * Builds a whole sing-box configuration, and a catalog answer to go with it, from counts alone.
 * Both take their node names from syntheticNodeTag, so a catalog matches a subscription only when
 * both are built with the same number of nodes. Nothing is random: equal arguments give equal
 * JSON. Groups, rules and DNS servers refer to outbounds by tag, so renaming a tag means changing
 * each place that names it.
 */
#pragma once

// A generated subscription shaped like the service's real ones, at any size: a selector and a
// URL-test group over every node, VLESS nodes with Reality and uTLS, direct/block/dns outbounds,
// sniff and hijack-dns rules, rule sets, a DNS section with a "local" server, a TUN inbound and
// the local proxy inbound. Used by tests, the benchmark and memory measurements.
#include "common/json.h"

#include <cstdio>
#include <string>

namespace brannox::testing {

// The country repeats every eight nodes and the number keeps tags unique: index 9 gives 9 % 8 = 1,
// so "FI-Reality-0009". The index must not be negative, as the remainder would then reach outside
// the array. Four digits are a minimum width, so larger numbers are written in full.
inline std::string syntheticNodeTag(int index) {
    static const char* const countries[] = {"DE", "FI", "SW", "PL", "AT", "FR", "US", "GB"};
    char tag[32];
    std::snprintf(tag, sizeof tag, "%s-Reality-%04d", countries[index % 8], index);
    return tag;
}

inline Json syntheticSubscription(int nodes) {
    Json tags = Json::array();
    for (int i = 0; i < nodes; ++i) {
        tags.push_back(syntheticNodeTag(i));
    }
    Json outbounds = Json::array();
    // A braced list made up only of pairs that start with a string becomes a JSON object, which is
    // how these nested braces turn into members.
    outbounds.push_back({{"type", "selector"},
                         {"tag", "proxy"},
                         {"outbounds", tags},
                         {"default", "auto"},
                         {"interrupt_exist_connections", true}});
    outbounds.push_back({{"type", "urltest"},
                         {"tag", "auto"},
                         {"outbounds", tags},
                         {"url", "https://www.gstatic.com/generate_204"},
                         {"interval", "3m"},
                         {"tolerance", 50}});
    // Runs in the same order as the tag list, so node i is outbound i + 2, behind the two groups.
    // Nodes differ only in tag and server name.
    for (int i = 0; i < nodes; ++i) {
        outbounds.push_back({{"type", "vless"},
                             {"tag", syntheticNodeTag(i)},
                             {"server", "node" + std::to_string(i) + ".nodes.example.net"},
                             {"server_port", 443},
                             {"uuid", "6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
                             {"flow", "xtls-rprx-vision"},
                             {"packet_encoding", "xudp"},
                             {"tls",
                              {{"enabled", true},
                               {"server_name", "www.microsoft.com"},
                               {"utls", {{"enabled", true}, {"fingerprint", "chrome"}}},
                               {"reality",
                                {{"enabled", true},
                                 {"public_key", "-lwXE_eX6jxcbCt-VlLIz0x8vPjI4CouliC0wCcvlAw"},
                                 {"short_id", "0123abcd"}}}}}});
    }
    outbounds.push_back({{"type", "direct"}, {"tag", "direct"}});
    outbounds.push_back({{"type", "block"}, {"tag", "block"}});
    outbounds.push_back({{"type", "dns"}, {"tag", "dns-out"}});

    Json ruleSets = Json::array();
    // Both are setup rules to _isRouteSetupRule and the rule-set rules after them are not, so
    // split routing inserts its own rules at index 2.
    Json rules =
        Json::array({{{"action", "sniff"}}, {{"protocol", "dns"}, {"action", "hijack-dns"}}});
    // Defining a set and its rule in one pass keeps them paired, so no rule names a set that is
    // not defined.
    for (const char* set :
         {"geosite-category-ads-all", "geosite-ru", "geoip-ru", "geosite-private"}) {
        ruleSets.push_back({{"tag", set},
                            {"type", "remote"},
                            {"format", "binary"},
                            {"url", std::string("https://rules.example.net/") + set + ".srs"},
                            {"download_detour", "proxy"}});
        // The std::string is needed for the comparison, since two const char pointers would be
        // compared by address and not by text.
        rules.push_back(
            {{"rule_set", set},
             {"outbound", std::string(set) == "geosite-category-ads-all" ? "block" : "direct"}});
    }
    rules.push_back({{"ip_is_private", true}, {"outbound", "direct"}});

    // The DNS server tagged exactly "local" is what makes _addRussianDirectDnsRules add its rule
    // to this configuration.
    return Json{
        {"log", {{"level", "warn"}, {"timestamp", true}}},
        {"dns",
         {{"servers",
           Json::array(
               {{{"tag", "remote"}, {"address", "https://1.1.1.1/dns-query"}, {"detour", "proxy"}},
                {{"tag", "local"}, {"address", "local"}, {"detour", "direct"}}})},
          {"rules", Json::array({{{"outbound", "any"}, {"server", "local"}},
                                 {{"rule_set", "geosite-ru"}, {"server", "local"}}})},
          {"final", "remote"},
          {"strategy", "ipv4_only"}}},
        {"inbounds", Json::array({{{"type", "tun"},
                                   {"tag", "tun-in"},
                                   {"address", Json::array({"172.19.0.1/30"})},
                                   {"auto_route", true},
                                   {"stack", "system"},
                                   {"sniff", true}},
                                  {{"type", "mixed"},
                                   {"tag", "mixed-in"},
                                   {"listen", "127.0.0.1"},
                                   {"listen_port", 2412}}})},
        {"outbounds", outbounds},
        {"route",
         {{"rules", rules},
          {"rule_set", ruleSets},
          {"final", "proxy"},
          {"auto_detect_interface", true}}},
        {"experimental", {{"cache_file", {{"enabled", true}}}}},
    };
}

// A catalog API answer naming `count` nodes of the synthetic subscription, spread over it.
inline Json syntheticCatalog(int nodes, int count) {
    Json servers = Json::array();
    for (int i = 0; i < count; ++i) {
        // Multiplying before dividing spreads the picks: 10 nodes and a count of 4 give indices 0,
        // 2, 5 and 7. A count above the number of nodes repeats names, and a count of 0 never
        // reaches the division. The product has to fit in an int.
        const std::string name = syntheticNodeTag(i * nodes / count);
        // The code equals the node's outbound tag, which ties an entry to its node. The country is
        // the tag's first two letters, so syntheticNodeTag must keep a two-letter prefix.
        servers.push_back({{"code", name},
                           {"country_code", name.substr(0, 2)},
                           {"name", name},
                           {"title", name},
                           {"view_position", i}});
    }
    return Json{{"ok", true}, {"servers", servers}, {"catalog_revision", "r1"}};
}

} // namespace brannox::testing
