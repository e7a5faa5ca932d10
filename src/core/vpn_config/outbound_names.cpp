/*
 * Works out the names by which a configuration refers to its outbounds and keeps those references
 * matching when positions or tags change. Pinning belongs before a removal, while an index still
 * equals the name in use; renaming belongs with a change of tag. Both edit the document in place,
 * and the small helpers let the walk skip members that are missing or of an unexpected kind.
 */
#include "vpn_config/outbound_names.h"

namespace brannox::vpn_config {

namespace {

// A string value that names one of the renamed outbounds takes its new name.
void follow(Json& value, const std::map<std::string, std::string>& renamed) {
    if (!value.is_string()) {
        return;
    }
    // One lookup per value, so renames do not chain: with "1" to "direct" and "direct" to "x", a
    // value "1" ends as "direct".
    if (const auto found = renamed.find(value.get_ref<const std::string&>());
        found != renamed.end()) {
        value = found->second;
    }
}

void followMember(Json& object, const char* key,
                  const std::map<std::string, std::string>& renamed) {
    if (!object.is_object()) {
        return;
    }
    if (const auto member = object.find(key); member != object.end()) {
        follow(*member, renamed);
    }
}

// The list member of an object, or nullptr.
Json* listMember(Json& object, const char* key) {
    // The pointer given back aims into the document itself, so edits made through it change the
    // configuration.
    if (!object.is_object()) {
        return nullptr;
    }
    const auto member = object.find(key);
    return member != object.end() && member->is_array() ? &*member : nullptr;
}

Json* objectMember(Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto member = object.find(key);
    return member != object.end() && member->is_object() ? &*member : nullptr;
}

} // namespace

bool _isUntagged(const Json& outbound) {
    return jsonMemberText(outbound, "tag").empty();
}

std::string _outboundName(const Json& outbound, std::size_t index) {
    std::string tag = jsonMemberText(outbound, "tag");
    // An untagged outbound at index 4 is named "4"; one tagged "proxy" is "proxy" at any index.
    return tag.empty() ? std::to_string(index) : tag;
}

std::multiset<std::string> _outboundNames(const Json& config) {
    std::multiset<std::string> names;
    // Each list counts from 0 by itself, so an untagged outbound and an untagged endpoint, both
    // first in their lists, give "0" twice.
    for (const char* key : {"outbounds", "endpoints"}) {
        const Json* list = jsonMember(config, key);
        for (std::size_t i = 0; list && list->is_array() && i < list->size(); ++i) {
            // An element that is not an object adds no name but still takes up a position, so the
            // names after it stay right.
            if ((*list)[i].is_object()) {
                names.insert(_outboundName((*list)[i], i));
            }
        }
    }
    return names;
}

void _pinIndexNames(Json& outbounds, std::size_t from) {
    // A start at or past the end does nothing, so callers may pass the end position of a search
    // that found nothing.
    for (std::size_t i = from; outbounds.is_array() && i < outbounds.size(); ++i) {
        Json& outbound = outbounds[i];
        if (outbound.is_object() && _isUntagged(outbound)) {
            outbound["tag"] = std::to_string(i);
        }
    }
}

void _renameOutboundReferences(Json& config, const std::map<std::string, std::string>& renamed) {
    if (Json* outbounds = listMember(config, "outbounds")) {
        for (Json& outbound : *outbounds) {
            // The group's type is not checked: any outbound holding an `outbounds` list has its
            // members renamed.
            if (Json* members = listMember(outbound, "outbounds")) {
                for (Json& member : *members) {
                    follow(member, renamed);
                }
            }
            followMember(outbound, "default", renamed);
            followMember(outbound, "detour", renamed);
        }
    }
    if (Json* dns = objectMember(config, "dns")) {
        if (Json* servers = listMember(*dns, "servers")) {
            for (Json& server : *servers) {
                followMember(server, "detour", renamed);
            }
        }
    }
    Json* route = objectMember(config, "route");
    if (!route) {
        return;
    }
    if (Json* rules = listMember(*route, "rules")) {
        for (Json& rule : *rules) {
            followMember(rule, "outbound", renamed);
        }
    }
    if (Json* ruleSets = listMember(*route, "rule_set")) {
        for (Json& ruleSet : *ruleSets) {
            followMember(ruleSet, "download_detour", renamed);
        }
    }
    followMember(*route, "final", renamed);
}

} // namespace brannox::vpn_config
