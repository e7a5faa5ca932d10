/*
 * Builds the split-routing rules, which send some domains through the chosen node and others, with
 * private addresses, directly, and places them in the route and DNS rule lists. sing-box takes the
 * first rule that decides a connection, so position matters as much as content. The direct tag has
 * to be settled before the route rules are added, because they carry it as their target and
 * settling it may write a tag into the configuration. Rule lists are copied, extended and then put
 * back whole.
 */
#include "vpn_config/split_routing.h"

#include "vpn_config/config_json.h"
#include "vpn_config/outbound_names.h"
#include "vpn_config/split_routing_domains.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace brannox::vpn_config {

namespace {

Json jsonList(std::span<const std::string_view> names) {
    Json list = Json::array();
    for (const auto name : names) {
        list.push_back(std::string(name));
    }
    return list;
}

// Built once; every candidate receives copies.
const Json& forcedProxyList() {
    static const Json list = jsonList(forcedProxyDomains());
    return list;
}
const Json& russianDirectList() {
    static const Json list = jsonList(russianDirectDomains());
    return list;
}
const Json& russianDirectSuffixList() {
    static const Json list = jsonList(russianDirectDomainSuffixes());
    return list;
}

// The same list serves as exact names and as suffixes, so subdomains match too; sing-box needs
// just one of the two members to match.
Json forcedProxyRouteRule(const std::string& nodeTag) {
    Json rule = Json::object();
    rule["domain"] = forcedProxyList();
    rule["domain_suffix"] = forcedProxyList();
    rule["outbound"] = nodeTag;
    return rule;
}

// The key decides the kind of rule: "outbound" makes a route rule, "server" a DNS rule. Sharing
// the conditions keeps name lookup and routing in step for the same domains.
Json russianDirectRule(const char* targetKey, const std::string& target) {
    Json rule = Json::object();
    rule["domain"] = russianDirectList();
    rule["domain_suffix"] = russianDirectSuffixList();
    rule[targetKey] = target;
    return rule;
}

Json privateAddressRouteRule(const std::string& directTag) {
    Json rule = Json::object();
    rule["ip_is_private"] = true;
    rule["outbound"] = directTag;
    return rule;
}

// A copy of a rule list for rebuilding. A null element has no object to copy, so the whole
// preparation stops with the JSON type error rather than guessing what the rule meant.
Json::array_t copyRuleList(const Json* rules, const char* listName) {
    // A missing list counts as empty, so the caller's rules then become the whole list.
    if (!rules || !rules->is_array()) {
        return {};
    }
    for (std::size_t i = 0; i < rules->size(); ++i) {
        if ((*rules)[i].is_null()) {
            throw Json::type_error::create(302,
                                           std::string(listName) + " hold null at index " +
                                               std::to_string(i) + ", not an object",
                                           nullptr);
        }
    }
    return rules->get_ref<const Json::array_t&>();
}

} // namespace

std::string _directOutboundTag(const Json& config) {
    const Json* outbounds = jsonMember(config, "outbounds");
    if (!outbounds || !outbounds->is_array()) {
        return "direct";
    }
    // Two passes, so a tag reading "direct" in any letter case beats an earlier outbound that
    // merely has that type. With a direct outbound tagged "bypass" first and one tagged "Direct"
    // second, the result is "Direct"; without the second it is "bypass". The tag is returned in
    // its own letter case because references must match it exactly.
    for (const Json& outbound : *outbounds) {
        if (!outbound.is_object()) {
            continue;
        }
        const std::string tag = jsonMemberText(outbound, "tag");
        if (QString::fromStdString(tag).toLower() == QLatin1String("direct")) {
            return tag;
        }
    }
    for (const Json& outbound : *outbounds) {
        if (!outbound.is_object() || !hasTextMember(outbound, "type", "direct")) {
            continue;
        }
        std::string tag = jsonMemberText(outbound, "tag");
        if (!tag.empty()) {
            return tag;
        }
    }
    return "direct";
}

std::string _directOutboundForRoutes(Json& config) {
    const std::string tag = _directOutboundTag(config);
    const auto outbounds = config.find("outbounds");
    // Endpoints share the namespace, so an endpoint that bears the tag also counts as its owner.
    if (outbounds == config.end() || !outbounds->is_array() ||
        _outboundNames(config).count(tag) > 0) {
        return tag;
    }
    // The tag is the fallback "direct", and nothing bears it: sing-box would fail every direct
    // connection with "outbound not found". An untagged direct outbound, which sing-box names by
    // its index, takes the tag the rules use.
    for (std::size_t i = 0; i < outbounds->size(); ++i) {
        Json& outbound = (*outbounds)[i];
        if (outbound.is_object() && hasTextMember(outbound, "type", "direct") &&
            _isUntagged(outbound)) {
            outbound["tag"] = tag;
            // References made by index must follow the new tag: if the outbound sits at index 2, a
            // rule or group naming "2" now names "direct". Stopping after this one keeps the tag
            // from being given out twice.
            _renameOutboundReferences(config, {{std::to_string(i), tag}});
            return tag;
        }
    }
    return tag;
}

// Tells the rules that prepare a connection or handle DNS from those that choose an outbound; the
// split rules go behind the leading run of the former.
bool _isRouteSetupRule(const Json& rule) {
    if (!rule.is_object()) {
        return false;
    }
    const std::string action = jsonMemberText(rule, "action");
    if (action == "sniff" || action == "hijack-dns") {
        return true;
    }
    if (hasTextMember(rule, "protocol", "dns")) {
        return true;
    }
    // Only the number counts: a port written as text or a port list is an ordinary rule.
    const Json* port = jsonMember(rule, "port");
    // Port 53 is the standard DNS port, so such a rule is treated as DNS handling.
    return port && port->is_number() && *port == 53;
}

void _addSplitRouteRules(Json& route, const std::string& directTag, const std::string& nodeTag) {
    // Copied before anything is changed, so a null element throws while the route is still
    // untouched.
    Json::array_t rules = copyRuleList(jsonMember(route, "rules"), "route rules");

    Json::array_t inserted;
    // Without a node tag the forced-proxy rule would have no target, so it is left out and the two
    // direct rules are still added.
    if (!nodeTag.empty()) {
        inserted.push_back(forcedProxyRouteRule(nodeTag));
    }
    inserted.push_back(russianDirectRule("outbound", directTag));
    inserted.push_back(privateAddressRouteRule(directTag));

    // Sniffing has to run first, as it can supply the domain that the new rules match on. The list
    // [sniff, hijack-dns, A, B] becomes [sniff, hijack-dns, forced proxy, Russian direct, private,
    // A, B]. A setup rule standing after A stays where it is, and a list of setup rules alone gets
    // the new ones at its end.
    const auto firstOrdinary = std::find_if_not(rules.begin(), rules.end(), _isRouteSetupRule);
    rules.insert(firstOrdinary, std::make_move_iterator(inserted.begin()),
                 std::make_move_iterator(inserted.end()));
    route["rules"] = std::move(rules);
}

void _addRussianDirectDnsRules(Json& config) {
    const auto dns = config.find("dns");
    if (dns == config.end() || !dns->is_object()) {
        return;
    }
    const Json* servers = jsonMember(*dns, "servers");
    if (!servers || !servers->is_array()) {
        return;
    }
    // The new rule names the server "local", so without a server of exactly that tag it would
    // point at nothing and is not added.
    const bool hasLocalServer = std::any_of(servers->begin(), servers->end(), [](const Json& s) {
        return s.is_object() && hasTextMember(s, "tag", "local");
    });
    if (!hasLocalServer) {
        return;
    }
    Json::array_t rules = copyRuleList(jsonMember(*dns, "rules"), "DNS rules");
    // Goes to the very front, ahead of any DNS rule of the subscription that would match the same
    // domains first.
    rules.insert(rules.begin(), russianDirectRule("server", "local"));
    (*dns)["rules"] = std::move(rules);
}

} // namespace brannox::vpn_config
