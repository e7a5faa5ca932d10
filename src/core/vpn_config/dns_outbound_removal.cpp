/*
 * Takes the `dns` outbounds out of a configuration in place, then mends what still names them. The
 * order of steps matters: names are collected while list positions are still the original ones,
 * later untagged outbounds are pinned to those positions, and the elements are erased after that.
 * The reference pass then works from the collected set of names alone. Sections that are missing
 * or of another JSON kind are passed over without an error.
 */
#include "vpn_config/dns_outbound_removal.h"

#include "vpn_config/config_json.h"
#include "vpn_config/outbound_names.h"

#include <algorithm>
#include <set>

namespace brannox::vpn_config {

namespace {

using Names = std::set<std::string>;

bool isDnsOutbound(const Json& outbound) {
    return outbound.is_object() && hasTextMember(outbound, "type", "dns");
}

// A match needs a JSON string, so the number 2 is not taken for an outbound named "2"; a null
// pointer gives false.
bool names(const Names& removed, const Json* value) {
    return value && value->is_string() && removed.count(value->get_ref<const std::string&>()) > 0;
}

// The whole member goes, since an emptied text would still be a value for sing-box to look up.
void eraseIfNamed(Json& object, const char* key, const Names& removed) {
    if (object.is_object() && names(removed, jsonMember(object, key))) {
        object.erase(key);
    }
}

// The members a route rule's `route` action carries; the `hijack-dns` action takes none of them.
constexpr const char* kRouteActionMembers[] = {
    "outbound",           "override_address",      "override_port",  "network_strategy",
    "network_type",       "fallback_network_type", "fallback_delay", "udp_disable_domain_unmapping",
    "udp_connect",        "udp_timeout",           "tls_fragment",   "tls_fragment_fallback_delay",
    "tls_record_fragment"};

// The same rule with its route action replaced by `hijack-dns`; the conditions keep their place.
Json hijackDnsRule(const Json& rule) {
    Json hijack = rule;
    // Erasing a key that is absent does nothing, so the list can be run over any rule object.
    for (const char* member : kRouteActionMembers) {
        hijack.erase(member);
    }
    // Overwrites an explicit action such as `route`, and adds the member when the rule had none.
    hijack["action"] = "hijack-dns";
    return hijack;
}

// Equal members, in whatever order.
bool sameRule(const Json& a, const Json& b) {
    if (!a.is_object() || !b.is_object() || a.size() != b.size()) {
        return false;
    }
    // With equal sizes and unique keys, finding each member of a in b is enough: b has no room for
    // an extra one.
    for (auto member = a.begin(); member != a.end(); ++member) {
        const auto other = b.find(member.key());
        if (other == b.end() || *other != *member) {
            return false;
        }
    }
    return true;
}

void redirectRouteRules(Json& route, const Names& removed) {
    const auto rules = route.find("rules");
    if (rules == route.end() || !rules->is_array()) {
        return;
    }
    const auto sendsToRemoved = [&removed](const Json& rule) {
        return rule.is_object() && names(removed, jsonMember(rule, "outbound"));
    };
    // Filled beside the original list, which must stay whole until the loop ends because the
    // duplicate check also looks at rules not yet reached.
    Json::array_t kept;
    for (const Json& rule : *rules) {
        if (!sendsToRemoved(rule)) {
            kept.push_back(rule);
            continue;
        }
        Json hijack = hijackDnsRule(rule);
        const auto same = [&hijack](const Json& other) {
            return sameRule(other, hijack);
        };
        // Looks in the rules kept so far, which catches two rules that turn into the same one, and
        // in the untouched rules of the whole list. With {protocol: dns, outbound: dns-out}
        // followed by {protocol: dns, action: hijack-dns}, the first converts to the second's
        // exact content and is dropped, so one rule remains.
        const bool alreadyThere = std::any_of(kept.begin(), kept.end(), same) ||
                                  std::any_of(rules->begin(), rules->end(), [&](const Json& other) {
                                      return !sendsToRemoved(other) && same(other);
                                  });
        if (!alreadyThere) {
            kept.push_back(std::move(hijack));
        }
    }
    *rules = std::move(kept);
}

void dropReferences(Json& config, const Names& removed) {
    if (const auto outbounds = config.find("outbounds");
        outbounds != config.end() && outbounds->is_array()) {
        for (Json& outbound : *outbounds) {
            // Checked before the group test because outbounds of other types can carry a detour
            // too.
            eraseIfNamed(outbound, "detour", removed);
            if (!outbound.is_object() || !(hasTextMember(outbound, "type", "selector") ||
                                           hasTextMember(outbound, "type", "urltest"))) {
                continue;
            }
            eraseIfNamed(outbound, "default", removed);
            if (const auto members = outbound.find("outbounds");
                members != outbound.end() && members->is_array()) {
                auto& list = members->get_ref<Json::array_t&>();
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [&](const Json& member) {
                                              return removed.count(jsonTextForm(member)) > 0;
                                          }),
                           list.end());
            }
        }
    }
    if (const auto dns = config.find("dns"); dns != config.end() && dns->is_object()) {
        if (const auto servers = dns->find("servers");
            servers != dns->end() && servers->is_array()) {
            for (Json& server : *servers) {
                eraseIfNamed(server, "detour", removed);
            }
        }
    }
    // What remains below concerns the route alone, so a configuration without a route object is
    // finished here.
    const auto route = config.find("route");
    if (route == config.end() || !route->is_object()) {
        return;
    }
    redirectRouteRules(*route, removed);
    if (const auto ruleSets = route->find("rule_set");
        ruleSets != route->end() && ruleSets->is_array()) {
        for (Json& ruleSet : *ruleSets) {
            eraseIfNamed(ruleSet, "download_detour", removed);
        }
    }
    eraseIfNamed(*route, "final", removed);
}

} // namespace

std::vector<std::string> _removeDnsOutbounds(Json& config) {
    const auto found = config.find("outbounds");
    if (found == config.end() || !found->is_array()) {
        return {};
    }
    auto& outbounds = found->get_ref<Json::array_t&>();
    std::vector<std::string> removed;
    // The index must be the original one: an untagged `dns` outbound at position 2 is recorded as
    // "2", the name that rules and groups use for it.
    for (std::size_t i = 0; i < outbounds.size(); ++i) {
        if (isDnsOutbound(outbounds[i])) {
            removed.push_back(_outboundName(outbounds[i], i));
        }
    }
    // Leaves the configuration exactly as it was, with no index tags written.
    if (removed.empty()) {
        return removed;
    }
    const auto first = std::find_if(outbounds.begin(), outbounds.end(), isDnsOutbound);
    // Outbounds before the first removed one do not shift and need no tag. An untagged outbound at
    // index 3 behind a `dns` one at index 1 gets the tag "3" here, and keeps that name after it
    // moves to position 2.
    _pinIndexNames(*found, static_cast<std::size_t>(first - outbounds.begin()));
    outbounds.erase(std::remove_if(outbounds.begin(), outbounds.end(), isDnsOutbound),
                    outbounds.end());
    // The set folds repeated names for lookup, while the returned list keeps their order and
    // repeats.
    dropReferences(config, Names(removed.begin(), removed.end()));
    return removed;
}

} // namespace brannox::vpn_config
