/*
 * Checks the functions that add split routing to a sing-box configuration: choosing the tag for
 * direct traffic, telling setup rules from ordinary ones, and inserting the route and DNS rules.
 * Most tests walk a table whose rows hold JSON text and the result expected from it, and print the
 * row's name on a mismatch. The inserting functions change the Json they are given in place, so a
 * test parses a fresh value and then inspects that same value. Expected domain lists come from
 * split_routing_domains.h, so editing a list there needs no edit here.
 */
#include "vpn_config/split_routing.h"

#include "vpn_config/split_routing_domains.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brannox::vpn_config {
namespace {

struct DirectTagRow {
    const char* name;
    const char* config;
    std::string expected;
};

// The rows fix an order of preference. A tag that reads "direct" in any case wins whatever the
// outbound's type, then the first direct-type outbound with a non-empty tag, then the plain word
// "direct". In the third row "bypass" comes first and has the direct type, yet the later "Direct"
// of type freedom is the answer.
const DirectTagRow directTagRows[] = {
    {"tag direct in any case wins, own spelling kept",
     R"({"outbounds":[{"type":"vless","tag":"proxy"},{"type":"direct","tag":"DIRECT"}]})",
     "DIRECT"},
    {"only direct-type outbound gives its tag",
     R"({"outbounds":[{"type":"vless","tag":"proxy"},{"type":"direct","tag":"bypass"}]})",
     "bypass"},
    {"tag direct beats an earlier direct-type outbound",
     R"({"outbounds":[{"type":"direct","tag":"bypass"},{"type":"freedom","tag":"Direct"}]})",
     "Direct"},
    {"direct-type outbound without tag is passed over",
     R"({"outbounds":[{"type":"direct"},{"type":"direct","tag":""},{"type":"direct","tag":"out"}]})",
     "out"},
    {"neither gives direct", R"({"outbounds":[{"type":"vless","tag":"proxy"}]})", "direct"},
    {"outbounds not a list", R"({"outbounds":{"tag":"bypass"}})", "direct"},
    {"non-object elements are skipped", R"({"outbounds":[null,"direct",{"tag":"DiReCt"}]})",
     "DiReCt"},
};

TEST(SplitRoutingTest, DirectOutboundTag) {
    for (const auto& row : directTagRows) {
        EXPECT_EQ(_directOutboundTag(Json::parse(row.config)), row.expected) << row.name;
    }
}

// Holds two results, because _directOutboundForRoutes both returns a tag and may rewrite the
// configuration so that the tag exists.
struct DirectForRoutesRow {
    const char* name;
    const char* config;
    std::string expected;
    // Compared as text, so it has to be written without spaces and with the members in the order
    // the function leaves them.
    const char* after; // the configuration afterwards, compact
};

// The third row traces the rewrite. The direct outbound stands at index 2 with a null tag, so the
// selector member, the second rule and "final" call it "2". Once it is tagged "direct", that index
// no longer names it, so all three must change to "direct" too. The block outbound with an empty
// tag at index 1 is left alone.
const DirectForRoutesRow directForRoutesRows[] = {
    {"a tagged direct outbound is used as it is",
     R"({"outbounds":[{"type":"direct","tag":"bypass"},{"type":"direct"}]})", "bypass",
     R"({"outbounds":[{"type":"direct","tag":"bypass"},{"type":"direct"}]})"},
    {"an untagged one beside the tagged one stays untagged",
     R"({"outbounds":[{"type":"direct"},{"type":"direct","tag":"direct"}]})", "direct",
     R"({"outbounds":[{"type":"direct"},{"type":"direct","tag":"direct"}]})"},
    {"the only direct outbound is untagged: it takes the tag the rules use, and what named it by "
     "its index follows",
     R"({"outbounds":[{"type":"selector","tag":"proxy","outbounds":["2"]},{"type":"block","tag":""},{"type":"direct","tag":null}],
         "route":{"rules":[{"ip_is_private":true,"outbound":"direct"},{"domain":"a.ru","outbound":"2"}],"final":"2"}})",
     "direct",
     R"({"outbounds":[{"type":"selector","tag":"proxy","outbounds":["direct"]},{"type":"block","tag":""},{"type":"direct","tag":"direct"}],"route":{"rules":[{"ip_is_private":true,"outbound":"direct"},{"domain":"a.ru","outbound":"direct"}],"final":"direct"}})"},
    {"no direct outbound at all: no outbound is added",
     R"({"outbounds":[{"type":"vless","tag":"proxy"}]})", "direct",
     R"({"outbounds":[{"type":"vless","tag":"proxy"}]})"},
    {"an endpoint that bears the name is found",
     R"({"outbounds":[],"endpoints":[{"type":"wireguard","tag":"direct"}]})", "direct",
     R"({"outbounds":[],"endpoints":[{"type":"wireguard","tag":"direct"}]})"},
    {"outbounds not a list", R"({"outbounds":{"type":"direct"}})", "direct",
     R"({"outbounds":{"type":"direct"}})"},
};

TEST(SplitRoutingTest, DirectOutboundForRoutesIsOneSingBoxFinds) {
    for (const auto& row : directForRoutesRows) {
        Json config = Json::parse(row.config);
        EXPECT_EQ(_directOutboundForRoutes(config), row.expected) << row.name;
        // Read only after the call above, which may have changed the configuration. Rows that
        // expect no change repeat their input here.
        EXPECT_EQ(compactJson(config), row.after) << row.name;
    }
}

// One match is enough: action "sniff" or "hijack-dns", protocol "dns", or port 53 as a number. The
// port is compared by value, so 53.0 counts, while the string "53" and the list [53] do not.
// Elements that are not objects give false instead of throwing.
TEST(SplitRoutingTest, RouteSetupRules) {
    const std::pair<const char*, bool> rows[] = {
        {R"({"action":"sniff"})", true},
        {R"({"action":"hijack-dns","protocol":"dns"})", true},
        {R"({"protocol":"dns","outbound":"dns-out"})", true},
        {R"({"port":53,"outbound":"dns-out"})", true},
        {R"({"port":53.0})", true},
        {R"({"port":"53"})", false},
        {R"({"port":[53]})", false},
        {R"({"protocol":["dns"]})", false},
        {R"({"action":"route","outbound":"proxy"})", false},
        {R"({"rule_set":"geosite-ru","outbound":"direct"})", false},
        {R"("sniff")", false},
        {R"(null)", false},
    };
    for (const auto& [rule, expected] : rows) {
        EXPECT_EQ(_isRouteSetupRule(Json::parse(rule)), expected) << rule;
    }
}

// Inserted rules are shown by kind and target, the subscription's own rules as compact JSON.
std::vector<std::string> ruleLabels(const Json& rules) {
    std::vector<std::string> labels;
    for (const Json& rule : rules) {
        const Json* domains = jsonMember(rule, "domain");
        // The list and emptiness checks must come before the [0] below, since reading past the end
        // of a const array is undefined. The first name is enough to tell the two inserted rules
        // apart, because the lists begin with different domains.
        if (domains && domains->is_array() && !domains->empty() &&
            (*domains)[0] == forcedProxyDomains().front()) {
            labels.push_back("forced>" + jsonMemberText(rule, "outbound"));
        } else if (domains && domains->is_array() && !domains->empty() &&
                   (*domains)[0] == russianDirectDomains().front()) {
            // Uses the front of the direct list, not of the suffix list, which begins with the
            // national zones.
            labels.push_back("russian>" + jsonMemberText(rule, "outbound"));
        } else if (rule.is_object() && rule.size() == 2 && rule.contains("ip_is_private")) {
            // Exactly two members are required, so a subscription rule that pairs ip_is_private
            // with further conditions is shown as JSON and not taken for the inserted one.
            labels.push_back("private>" + jsonMemberText(rule, "outbound"));
        } else {
            labels.push_back(compactJson(rule));
        }
    }
    return labels;
}

struct InsertRow {
    const char* name;
    const char* route;
    std::string nodeTag;
    std::vector<std::string> expected;
};

// The new rules go directly behind the unbroken run of setup rules at the front, in the order
// forced, russian, private. sing-box tries rules in order, so their place decides which one gets a
// connection. In the first row the setup rules hold indices 0 and 1, the new rules take 2 to 4,
// and the geosite-x rule moves from 2 to 5.
const InsertRow insertRows[] = {
    {"after the leading sniff and hijack-dns rules",
     R"({"rules":[{"action":"sniff"},{"action":"hijack-dns"},{"rule_set":"geosite-x","outbound":"block"}]})",
     "DE-Reality",
     {R"({"action":"sniff"})", R"({"action":"hijack-dns"})", "forced>DE-Reality", "russian>DIR",
      "private>DIR", R"({"rule_set":"geosite-x","outbound":"block"})"}},
    {"at the front when the first rule is ordinary, even with a later setup rule",
     R"({"rules":[{"outbound":"proxy","network":"udp"},{"action":"hijack-dns"}]})",
     "DE-Reality",
     {"forced>DE-Reality", "russian>DIR", "private>DIR", R"({"outbound":"proxy","network":"udp"})",
      R"({"action":"hijack-dns"})"}},
    {"port 53 as a number is a setup rule",
     R"({"rules":[{"port":53,"outbound":"dns-out"},{"port":"53","outbound":"dns-out"}]})",
     "n",
     {R"({"port":53,"outbound":"dns-out"})", "forced>n", "russian>DIR", "private>DIR",
      R"({"port":"53","outbound":"dns-out"})"}},
    {"at the end when every rule is a setup rule",
     R"({"rules":[{"protocol":"dns","outbound":"dns-out"}]})",
     "n",
     {R"({"protocol":"dns","outbound":"dns-out"})", "forced>n", "russian>DIR", "private>DIR"}},
    {"a non-object element ends the setup run and is kept",
     R"({"rules":[7,{"action":"sniff"}]})",
     "n",
     {"forced>n", "russian>DIR", "private>DIR", "7", R"({"action":"sniff"})"}},
    {"route without rules",
     R"({"final":"proxy"})",
     "n",
     {"forced>n", "russian>DIR", "private>DIR"}},
    {"rules that are not a list are replaced",
     R"({"rules":{"action":"sniff"}})",
     "n",
     {"forced>n", "russian>DIR", "private>DIR"}},
    {"empty node tag leaves out the forced-proxy rule",
     R"({"rules":[{"action":"sniff"}]})",
     "",
     {R"({"action":"sniff"})", "russian>DIR", "private>DIR"}},
};

TEST(SplitRoutingTest, SplitRulesInsertionPoint) {
    for (const auto& row : insertRows) {
        Json route = Json::parse(row.route);
        _addSplitRouteRules(route, "DIR", row.nodeTag);
        // If the call had left no "rules", this non-const lookup would add a null member, which
        // iterates as empty, so the row would fail on its labels and not crash.
        EXPECT_EQ(ruleLabels(route["rules"]), row.expected) << row.name;
    }
}

Json jsonList(std::span<const std::string_view> names) {
    // Starting from an explicit array makes an empty span give [] and not null.
    Json list = Json::array();
    for (const auto name : names) {
        list.push_back(std::string(name));
    }
    return list;
}

TEST(SplitRoutingTest, InsertedRulesHaveTheirMembersInOrder) {
    Json route = Json::parse(R"({"final":"proxy","rules":[]})");
    _addSplitRouteRules(route, "bypass", "FI-Reality");

    const Json& rules = route["rules"];
    // Stops the test on a wrong count, because the indexing below must not run past the end of a
    // const array.
    ASSERT_EQ(rules.size(), 3u);
    Json forced = Json::object();
    forced["domain"] = jsonList(forcedProxyDomains());
    forced["domain_suffix"] = jsonList(forcedProxyDomains());
    forced["outbound"] = "FI-Reality";
    Json russian = Json::object();
    russian["domain"] = jsonList(russianDirectDomains());
    // The suffix list is longer than the domain list by the three national zones, whereas the
    // forced rule uses one list for both members.
    russian["domain_suffix"] = jsonList(russianDirectDomainSuffixes());
    russian["outbound"] = "bypass";
    // Compared as text, so member order counts.
    EXPECT_EQ(compactJson(rules[0]), compactJson(forced));
    EXPECT_EQ(compactJson(rules[1]), compactJson(russian));
    EXPECT_EQ(compactJson(rules[2]), R"({"ip_is_private":true,"outbound":"bypass"})");
    // The first 17 characters are exactly {"final":"proxy", so this shows that "final" keeps its
    // value and its place ahead of "rules".
    EXPECT_EQ(compactJson(route).substr(0, 17), R"({"final":"proxy",)");
}

TEST(SplitRoutingTest, NullRouteRuleIsATypeErrorAndChangesNothing) {
    Json route = Json::parse(R"({"rules":[{"action":"sniff"},null]})");
    const Json before = route;
    // Null is treated differently from other elements that are not objects: the 7 in insertRows is
    // kept, but null throws. The comparison below requires the throw to come before anything is
    // inserted, so a caller that catches it still holds the old route.
    EXPECT_THROW(_addSplitRouteRules(route, "direct", "n"), Json::type_error);
    EXPECT_EQ(route, before);
}

struct DnsRow {
    const char* name;
    const char* config;
    const char* expectedRulesAfterTheNewOne; // nullptr: the configuration stays unchanged
};

// The server's tag must be exactly "local"; "Local" does not count, unlike the direct outbound's
// tag, which matches in any case. With such a server, missing rules or rules that are not a list
// become a new list holding just the added rule, so "[]" remains after it.
const DnsRow dnsRows[] = {
    {"local server: the rule goes first",
     R"({"dns":{"servers":[{"tag":"remote"},{"tag":"local","address":"local"}],"rules":[{"outbound":"any","server":"local"}]}})",
     R"([{"outbound":"any","server":"local"}])"},
    {"local server, no rules yet", R"({"dns":{"servers":[{"tag":"local"}]}})", "[]"},
    {"local server, rules not a list", R"({"dns":{"servers":[{"tag":"local"}],"rules":"x"}})",
     "[]"},
    {"servers with other tags only",
     R"({"dns":{"servers":[{"tag":"remote"},{"tag":"Local"}],"rules":[]}})", nullptr},
    {"servers not a list", R"({"dns":{"servers":{"tag":"local"}}})", nullptr},
    {"dns not an object", R"({"dns":"local"})", nullptr},
    {"no dns section", R"({"outbounds":[]})", nullptr},
    {"null rule without a local server is never looked at",
     R"({"dns":{"servers":[{"tag":"remote"}],"rules":[null]}})", nullptr},
};

TEST(SplitRoutingTest, RussianDirectDnsRule) {
    for (const auto& row : dnsRows) {
        Json config = Json::parse(row.config);
        const Json before = config;
        _addRussianDirectDnsRules(config);
        if (!row.expectedRulesAfterTheNewOne) {
            EXPECT_EQ(compactJson(config), compactJson(before)) << row.name;
            continue;
        }
        const Json& rules = config["dns"]["rules"];
        ASSERT_TRUE(rules.is_array() && !rules.empty()) << row.name;
        EXPECT_EQ(compactJson(rules[0]["domain"]), compactJson(jsonList(russianDirectDomains())));
        EXPECT_EQ(rules[0]["server"], "local") << row.name;
        EXPECT_EQ(std::string(rules[0].begin().key()), "domain") << row.name;
        // The iterator range copies everything behind the new rule into an array of its own. When
        // the new rule stands alone the range is empty and gives [].
        Json rest(rules.begin() + 1, rules.end());
        EXPECT_EQ(compactJson(rest), row.expectedRulesAfterTheNewOne) << row.name;
    }
}

TEST(SplitRoutingTest, NullDnsRuleWithALocalServerIsATypeError) {
    // The null is at index 1, behind an ordinary object, so the existing rules matter even though
    // the new one goes in front of them. The last row of dnsRows is the counterpart without a
    // "local" server.
    Json config = Json::parse(R"({"dns":{"servers":[{"tag":"local"}],"rules":[{},null]}})");
    EXPECT_THROW(_addRussianDirectDnsRules(config), Json::type_error);
}

} // namespace
} // namespace brannox::vpn_config
