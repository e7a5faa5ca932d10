/*
 * Cleans retired nodes out of a subscription in place, working from the outbound list to the
 * things that refer to it. Later untagged outbounds are pinned to their index names before
 * anything is erased, then groups, route rules and route.final are cleaned. Outbounds are judged
 * by type and tag, references by the name they hold, as the node itself is already gone by then.
 */
#include "vpn_config/retired_node_cleanup.h"

#include "server_catalog/server_catalog.h"
#include "vpn_config/config_json.h"
#include "vpn_config/outbound_names.h"

#include <algorithm>

namespace brannox::vpn_config {

namespace {

bool isRetired(const std::string& tag) {
    return _isRetiredNodeTag(QString::fromStdString(tag));
}

// The type counts as well as the tag, so an outbound of another type is not removed here.
bool isRetiredVlessNode(const Json& outbound) {
    return outbound.is_object() && hasTextMember(outbound, "type", "vless") &&
           isRetired(jsonMemberText(outbound, "tag"));
}

} // namespace

void _removeRetiredNodes(Json& subscription) {
    const auto found = subscription.find("outbounds");
    if (found == subscription.end() || !found->is_array()) {
        return;
    }
    auto& outbounds = found->get_ref<Json::array_t&>();
    // An untagged outbound after a removed node would otherwise change its name (its index).
    const auto firstRetired = std::find_if(outbounds.begin(), outbounds.end(), isRetiredVlessNode);
    // If nothing is retired, the search ends at the list's size and no tag is written. Otherwise
    // an untagged outbound at index 5 behind a retired node at index 2 is tagged "5" before it
    // slides to position 4.
    _pinIndexNames(*found, static_cast<std::size_t>(firstRetired - outbounds.begin()));
    outbounds.erase(std::remove_if(outbounds.begin(), outbounds.end(), isRetiredVlessNode),
                    outbounds.end());
    // URL-test groups are cleaned like selectors: sing-box refuses to start when a group names
    // an outbound that does not exist.
    for (Json& outbound : outbounds) {
        if (!outbound.is_object() || !(hasTextMember(outbound, "type", "selector") ||
                                       hasTextMember(outbound, "type", "urltest"))) {
            continue;
        }
        const auto members = outbound.find("outbounds");
        if (members == outbound.end() || !members->is_array()) {
            continue;
        }
        auto& list = members->get_ref<Json::array_t&>();
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [](const Json& member) { return isRetired(jsonTextForm(member)); }),
            list.end());
    }

    const auto route = subscription.find("route");
    if (route == subscription.end() || !route->is_object()) {
        return;
    }
    // The whole rule goes, not just its target, so the traffic it matched falls through to the
    // rules after it.
    if (const auto rules = route->find("rules"); rules != route->end() && rules->is_array()) {
        auto& list = rules->get_ref<Json::array_t&>();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const Json& rule) {
                                      return rule.is_object() &&
                                             isRetired(jsonMemberText(rule, "outbound"));
                                  }),
                   list.end());
    }
    // With the member gone, sing-box picks its own default outbound.
    if (isRetired(jsonMemberText(*route, "final"))) {
        route->erase("final");
    }
}

} // namespace brannox::vpn_config
