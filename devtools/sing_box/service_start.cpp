/*
 * Finds the configuration errors that show only when a service starts, and words them as messages
 * for the caller to print. serviceStartError checks the default outbound, then simulates the start
 * order of the outbounds, then checks the default DNS server; routerStartError separately looks
 * for rules naming undefined rule-sets. Each stops at the first error, so the order of the checks
 * decides which message appears when a configuration has several. No state is kept between calls,
 * and an empty optional means nothing was found.
 */
#include "sing_box/service_start.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace brannox::world {

namespace {

// A flattened view of one outbound, so that the start simulation need not go back to the JSON.
struct Outbound {
    std::string type;
    std::string tag;
    std::vector<std::string> dependencies; // group members, then the detour
    std::string defaultTag;                // a selector's
    std::vector<std::string> members;
};

// Keeps the configuration's order, which later decides which error is reported first. Every
// outbound gets a non-empty tag, its index if need be, so references by index resolve as well.
std::vector<Outbound> outboundsOf(const Json& config) {
    std::vector<Outbound> result;
    const Json* list = jsonMember(config, "outbounds");
    for (std::size_t i = 0; list && list->is_array() && i < list->size(); ++i) {
        const Json& item = (*list)[i];
        Outbound outbound;
        outbound.type = jsonMemberText(item, "type");
        outbound.tag = tagOrIndex(item, i);
        if (outbound.type == "selector" || outbound.type == "urltest") {
            const Json* members = jsonMember(item, "outbounds");
            // The conditional makes a temporary copy of the list that lives as long as the loop;
            // nothing may keep a reference to member beyond it, hence the text form is stored.
            for (const Json& member : members && members->is_array() ? *members : Json::array()) {
                outbound.members.push_back(jsonTextForm(member));
            }
            outbound.dependencies = outbound.members;
            if (outbound.type == "selector") {
                outbound.defaultTag = jsonMemberText(item, "default");
            }
        }
        // A detour counts for any outbound type and goes after the group members, so an unstarted
        // member is reported before an unstarted detour.
        const std::string detour = jsonMemberText(item, "detour");
        if (!detour.empty()) {
            outbound.dependencies.push_back(detour);
        }
        result.push_back(std::move(outbound));
    }
    return result;
}

// A selector that starts looks up its default among its members.
std::optional<std::string> startOne(const Outbound& outbound) {
    if (outbound.type == "selector" && !outbound.defaultTag.empty() &&
        std::find(outbound.members.begin(), outbound.members.end(), outbound.defaultTag) ==
            outbound.members.end()) {
        return "start outbound/selector[" + outbound.tag +
               "]: default outbound not found: " + outbound.defaultTag;
    }
    return std::nullopt;
}

// Outbounds start once everything they depend on has started. When nothing more can start,
// the first outbound left names its first dependency that has not started, followed down to one
// that does not exist (or back to one already on the path).
std::optional<std::string> startOutbounds(const std::vector<Outbound>& outbounds) {
    std::set<std::string> started;
    // An outbound without dependencies is ready at once, as all_of is true for an empty list. A
    // dependency that does not exist never enters started, so whatever needs it stays waiting.
    const auto ready = [&started](const Outbound& outbound) {
        return std::all_of(outbound.dependencies.begin(), outbound.dependencies.end(),
                           [&started](const std::string& tag) { return started.count(tag) > 0; });
    };
    // Passes repeat until one starts nothing. If A needs B and is listed first, pass one starts
    // only B, pass two starts A, and pass three finds no progress and ends the loop.
    for (bool progress = true; progress;) {
        progress = false;
        for (const Outbound& outbound : outbounds) {
            if (started.count(outbound.tag) || !ready(outbound)) {
                continue;
            }
            // The default is checked only once the selector's dependencies have started, so a
            // member that cannot start is reported instead of a wrong default.
            if (auto error = startOne(outbound)) {
                return error;
            }
            started.insert(outbound.tag);
            progress = true;
        }
    }
    std::map<std::string, const Outbound*> byTag;
    for (const Outbound& outbound : outbounds) {
        // emplace keeps the first outbound when a tag occurs twice.
        byTag.emplace(outbound.tag, &outbound);
    }
    const auto waiting = std::find_if(outbounds.begin(), outbounds.end(),
                                      [&](const Outbound& o) { return !started.count(o.tag); });
    if (waiting == outbounds.end()) {
        return std::nullopt;
    }
    std::vector<std::string> path{waiting->tag};
    for (const Outbound* current = &*waiting;;) {
        // This always finds an entry: the loop above ended without progress, so an outbound still
        // waiting has at least one dependency that has not started.
        const auto missing =
            std::find_if(current->dependencies.begin(), current->dependencies.end(),
                         [&started](const std::string& tag) { return !started.count(tag); });
        const std::string& tag = *missing;
        // Meeting a tag already on the path proves a cycle. If A needs B and B needs A, the path
        // is A, B and the message ends in "A -> B -> A". As the path never takes a tag twice, the
        // walk must end.
        if (std::find(path.begin(), path.end(), tag) != path.end()) {
            std::string chain;
            for (const std::string& step : path) {
                chain += step + " -> ";
            }
            return "circular outbound dependency: " + chain + tag;
        }
        const auto found = byTag.find(tag);
        if (found == byTag.end()) {
            return "dependency[" + tag + "] not found for outbound[" + current->tag + "]";
        }
        path.push_back(tag);
        current = found->second;
    }
}

// The first rule-set a rule names that is not defined, looking into logical rules' own rules.
std::optional<std::string> missingRuleSet(const Json& rule, const std::set<std::string>& defined) {
    if (const Json* named = jsonMember(rule, "rule_set")) {
        // A single name is wrapped in a one-element array so that both notations share the loop.
        for (const Json& tag : named->is_array() ? *named : Json::array({*named})) {
            if (!defined.count(jsonTextForm(tag))) {
                return jsonTextForm(tag);
            }
        }
    }
    const Json* inner = jsonMember(rule, "rules");
    for (const Json& innerRule : inner && inner->is_array() ? *inner : Json::array()) {
        if (auto missing = missingRuleSet(innerRule, defined)) {
            return missing;
        }
    }
    return std::nullopt;
}

} // namespace

std::string tagOrIndex(const Json& item, std::size_t index) {
    const std::string tag = jsonMemberText(item, "tag");
    return tag.empty() ? std::to_string(index) : tag;
}

std::optional<std::string> serviceStartError(const Json& config) {
    const std::vector<Outbound> outbounds = outboundsOf(config);
    const Json* route = jsonMember(config, "route");
    const std::string finalTag = route ? jsonMemberText(*route, "final") : std::string();
    // An empty or absent final is accepted without a check. This runs before the start simulation,
    // so a wrong final hides any dependency error.
    if (!finalTag.empty() &&
        std::none_of(outbounds.begin(), outbounds.end(),
                     [&finalTag](const Outbound& outbound) { return outbound.tag == finalTag; })) {
        return "default outbound not found: " + finalTag;
    }
    if (auto error = startOutbounds(outbounds)) {
        return error;
    }
    const Json* dns = jsonMember(config, "dns");
    const std::string dnsFinal = dns ? jsonMemberText(*dns, "final") : std::string();
    if (!dnsFinal.empty()) {
        const Json* servers = jsonMember(*dns, "servers");
        bool found = false;
        for (std::size_t i = 0; servers && servers->is_array() && i < servers->size(); ++i) {
            // An untagged server can be named by its index, as with outbounds: "0" matches the
            // first one if it has no tag.
            found = found || tagOrIndex((*servers)[i], i) == dnsFinal;
        }
        if (!found) {
            return "default DNS server not found: " + dnsFinal;
        }
    }
    return std::nullopt;
}

std::optional<std::string> routerStartError(const Json& config) {
    const Json* route = jsonMember(config, "route");
    const Json* ruleSets = route ? jsonMember(*route, "rule_set") : nullptr;
    // Stays empty when there is no route or no rule-set list, and then any rule-set a rule names
    // counts as missing.
    std::set<std::string> defined;
    for (const Json& set : ruleSets && ruleSets->is_array() ? *ruleSets : Json::array()) {
        defined.insert(jsonMemberText(set, "tag"));
    }
    const Json* rules = route ? jsonMember(*route, "rules") : nullptr;
    for (std::size_t i = 0; rules && rules->is_array() && i < rules->size(); ++i) {
        if (const auto missing = missingRuleSet((*rules)[i], defined)) {
            // The index is that of the top-level rule, even when the name sits in a rule nested
            // inside it.
            return "initialize rule[" + std::to_string(i) + "]: rule-set not found: " + *missing;
        }
    }
    return std::nullopt;
}

} // namespace brannox::world
