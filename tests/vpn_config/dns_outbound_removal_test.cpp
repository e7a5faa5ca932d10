/*
 * Runs the removal of outbounds of type dns over small configurations and compares both the
 * returned names and the whole configuration left behind. Rules that pointed at a removed outbound
 * turn into hijack-dns actions, while groups, detours and the final outbound simply lose the
 * reference. Each row is parsed afresh, so no row sees another's changes.
 */
#include "vpn_config/dns_outbound_removal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brannox::vpn_config {
namespace {

struct RemovalRow {
    const char* name;
    const char* config;
    // The names rules use for the removed outbounds, in list order: the tag, or the index as text
    // where there is none. Empty when nothing was removed.
    std::vector<std::string> removed;
    // Compared as text, so member order counts too: the new action stands at the end of its rule,
    // and a tag that had to be added comes last in its outbound.
    const char* expected; // the whole configuration afterwards, compact
};

// Removal shifts the list, so an untagged outbound behind a removed one gets its old index as its
// tag. In the untagged row the block moves from index 2 to 1 and is tagged "2", which keeps the
// rule for "2" pointing at it; the direct one at index 0 does not move and stays untagged.
// Duplicate rules are found whatever their member order, and a rule that already existed is the
// one kept. The type must match exactly: "DNS" is not removed.
const RemovalRow removalRows[] = {
    {"the old DNS rule becomes the hijack-dns action in its place",
     R"({"outbounds":[{"type":"direct","tag":"direct"},{"type":"dns","tag":"dns-out"}],
         "route":{"rules":[{"action":"sniff"},{"protocol":"dns","outbound":"dns-out"},
                           {"ip_is_private":true,"outbound":"direct"}]}})",
     {"dns-out"},
     R"({"outbounds":[{"type":"direct","tag":"direct"}],"route":{"rules":[{"action":"sniff"},{"protocol":"dns","action":"hijack-dns"},{"ip_is_private":true,"outbound":"direct"}]}})"},
    {"an explicit route action and its options make way for hijack-dns",
     R"({"outbounds":[{"type":"dns","tag":"dns-out"}],
         "route":{"rules":[{"port":53,"action":"route","outbound":"dns-out","udp_connect":true}]}})",
     {"dns-out"},
     R"({"outbounds":[],"route":{"rules":[{"port":53,"action":"hijack-dns"}]}})"},
    {"a rule the route already has, before or after, is not added twice",
     R"({"outbounds":[{"type":"dns","tag":"dns-out"}],
         "route":{"rules":[{"protocol":"dns","outbound":"dns-out"},
                           {"action":"hijack-dns","protocol":"dns"},
                           {"port":53,"outbound":"dns-out"},
                           {"port":53,"outbound":"dns-out"}]}})",
     {"dns-out"},
     R"({"outbounds":[],"route":{"rules":[{"action":"hijack-dns","protocol":"dns"},{"port":53,"action":"hijack-dns"}]}})"},
    {"groups, defaults, detours and the final outbound forget it",
     R"({"outbounds":[{"type":"selector","tag":"proxy","outbounds":["dns-out","DE"],"default":"dns-out"},
                      {"type":"urltest","tag":"auto","outbounds":["DE","dns-out"]},
                      {"type":"vless","tag":"DE","detour":"dns-out"},
                      {"type":"dns","tag":"dns-out"}],
         "dns":{"servers":[{"tag":"remote","address":"tls://1.1.1.1","detour":"dns-out"}]},
         "route":{"rule_set":[{"tag":"ads","type":"remote","download_detour":"dns-out"}],
                  "final":"dns-out"}})",
     {"dns-out"},
     R"({"outbounds":[{"type":"selector","tag":"proxy","outbounds":["DE"]},{"type":"urltest","tag":"auto","outbounds":["DE"]},{"type":"vless","tag":"DE"}],"dns":{"servers":[{"tag":"remote","address":"tls://1.1.1.1"}]},"route":{"rule_set":[{"tag":"ads","type":"remote"}]}})"},
    {"an untagged one is known by its index; untagged outbounds after it keep theirs",
     R"({"outbounds":[{"type":"direct"},{"type":"dns"},{"type":"block","tag":""},{"type":"dns","tag":"d2"}],
         "route":{"rules":[{"protocol":"dns","outbound":"1"},{"domain":"ads.example","outbound":"2"},
                           {"port":53,"outbound":"d2"},{"ip_is_private":true,"outbound":"0"}]}})",
     {"1", "d2"},
     R"({"outbounds":[{"type":"direct"},{"type":"block","tag":"2"}],"route":{"rules":[{"protocol":"dns","action":"hijack-dns"},{"domain":"ads.example","outbound":"2"},{"port":53,"action":"hijack-dns"},{"ip_is_private":true,"outbound":"0"}]}})"},
    {"no dns outbound: nothing changes",
     R"({"outbounds":[{"type":"direct"},"dns",{"type":"DNS","tag":"x"}],
         "route":{"rules":[{"protocol":"dns","outbound":"x"}],"final":"x"}})",
     {},
     R"({"outbounds":[{"type":"direct"},"dns",{"type":"DNS","tag":"x"}],"route":{"rules":[{"protocol":"dns","outbound":"x"}],"final":"x"}})"},
    {"members of odd kinds are left alone; a null rule stays for the split rules to refuse",
     R"({"outbounds":[{"type":"dns","tag":"dns-out"},{"type":"selector","outbounds":"dns-out"}],
         "dns":[1],"route":{"rules":[null,"dns-out",{"outbound":["dns-out"]}]}})",
     {"dns-out"},
     R"({"outbounds":[{"type":"selector","outbounds":"dns-out","tag":"1"}],"dns":[1],"route":{"rules":[null,"dns-out",{"outbound":["dns-out"]}]}})"},
    {"outbounds that are not a list",
     R"({"outbounds":{"type":"dns"}})",
     {},
     R"({"outbounds":{"type":"dns"}})"},
};

TEST(DnsOutboundRemovalTest, RemovesTheOutboundAndEveryReferenceToIt) {
    for (const RemovalRow& row : removalRows) {
        Json config = Json::parse(row.config);
        // The call edits the configuration in place, so it must come before the comparison of what
        // is left.
        EXPECT_EQ(_removeDnsOutbounds(config), row.removed) << row.name;
        EXPECT_EQ(compactJson(config), row.expected) << row.name;
    }
}

} // namespace
} // namespace brannox::vpn_config
