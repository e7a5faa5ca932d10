/*
 * Checks how _normalizeSingBoxForWindows rewrites a sing-box configuration in place, down to the
 * order of its members. Most tests send a JSON literal through normalized() and compare compact
 * text, so a moved, missing or extra member fails as surely as a wrong value. The inbound and
 * sniffing cases are tables whose rows are wrapped into a whole configuration by the test that
 * loops over them. Tests of rule order go through routeRules(), which shortens the inserted split
 * rules to one word. Nothing but constant tables and strings is shared, so the tests can run in
 * any order.
 */
#include "vpn_config/windows_normalization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brannox::vpn_config {
namespace {

// Drops the report that the normalisation returns; a test that needs it must call the function
// itself. The default tag only matters to tests whose expected text shows it.
Json normalized(const char* config, const std::string& nodeTag = "DE-Reality") {
    Json json = Json::parse(config);
    _normalizeSingBoxForWindows(json, nodeTag);
    return json;
}

// Lists the keys in stored order, not sorted. The order checks rely on Json keeping insertion
// order: a sorting object type would put "experimental" before "log" and break them.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it) {
        names.push_back(it.key());
    }
    return names;
}

TEST(WindowsNormalizationTest, KeptMembersKeepTheirPlaceAndNewOnesAreAppended) {
    const Json config =
        normalized(R"({"log":"off","outbounds":[],"inbounds":[],"experimental":{}})");
    // log is replaced where it stood; route was absent, so it comes last.
    EXPECT_EQ(keys(config),
              (std::vector<std::string>{"log", "outbounds", "inbounds", "experimental", "route"}));
    // The string "off" is no object to merge into, so a fresh one is built, with disabled ahead of
    // level. An existing log object gives another order, because its level keeps its place and
    // disabled is appended.
    EXPECT_EQ(compactJson(config["log"]), R"({"disabled":false,"level":"info"})");

    const Json bare = normalized(R"({"outbounds":[]})");
    // With both members absent, the append order shows that route is written before log.
    EXPECT_EQ(keys(bare), (std::vector<std::string>{"outbounds", "route", "log"}));
    EXPECT_EQ(keys(bare["route"]), (std::vector<std::string>{"auto_detect_interface", "rules"}));
}

TEST(WindowsNormalizationTest, RouteAndLogKeepTheirOtherMembersButNoLogFile) {
    const Json config = normalized(R"({
        "route":{"override_android_vpn":true,"final":"proxy","auto_detect_interface":false},
        "log":{"level":"debug","output":"box.log","timestamp":true}})");
    // One member for each treatment: override_android_vpn is removed, final is untouched,
    // auto_detect_interface is overwritten where it stood, and rules is appended because it was
    // absent.
    EXPECT_EQ(keys(config["route"]),
              (std::vector<std::string>{"final", "auto_detect_interface", "rules"}));
    EXPECT_EQ(config["route"]["auto_detect_interface"], true);
    EXPECT_EQ(compactJson(config["log"]), R"({"level":"info","timestamp":true,"disabled":false})");
}

TEST(WindowsNormalizationTest, SubscriptionChoosesNoPathsOrControlPortsForSingBox) {
    const Json config = normalized(R"({"experimental":{
        "cache_file":{"enabled":true,"path":"C:\\Windows\\System32\\drivers\\etc\\hosts"},
        "clash_api":{"external_controller":"0.0.0.0:9090","external_ui":"C:\\ui",
                     "external_ui_download_url":"https://example.com/ui.zip"},
        "v2ray_api":{"listen":"127.0.0.1:8080"}}})");
    // cache_file loses its path alone and stays enabled, while clash_api goes as a whole, not
    // member by member. v2ray_api passes through unchanged.
    EXPECT_EQ(compactJson(config["experimental"]),
              R"({"cache_file":{"enabled":true},"v2ray_api":{"listen":"127.0.0.1:8080"}})");
    // A section of another kind is left alone.
    EXPECT_EQ(normalized(R"({"experimental":[1]})")["experimental"], Json::array({1}));
}

// One inbound object before and after. The expected text is compared byte for byte with compact
// JSON, so it must hold no spaces or line breaks, unlike the input.
struct TunRow {
    const char* name;
    const char* inbound;
    const char* expected;
};

// Members already present keep their position and absent ones are appended in a fixed order, so
// {"tag":null,"type":"tun"} keeps tag first while {"type":"tun"} gets it second. mtu is not a
// fixed member: 1500 survives in the first row and the other TUN rows gain none.
const TunRow tunRows[] = {
    {"every fixed member overwritten, old address forms and platform removed",
     R"({"type":"tun","tag":"tun","interface_name":"utun9","inet4_address":"10.0.0.1/30",
         "inet6_address":"fd00::1/126","address":["172.19.0.1/30","fdfe::1/126"],"mtu":1500,
         "auto_route":false,"strict_route":false,"stack":"system","sniff":true,
         "sniff_override_destination":true,"domain_strategy":"ipv4_only",
         "endpoint_independent_nat":false,"platform":{"http_proxy":{"enabled":true}}})",
     R"({"type":"tun","tag":"tun","interface_name":"Brannox-TUN","address":["172.27.255.1/30"],"mtu":1500,"auto_route":true,"strict_route":true,"stack":"gvisor","endpoint_independent_nat":true})"},
    {"no tag gets tun-in", R"({"type":"tun"})",
     R"({"type":"tun","tag":"tun-in","interface_name":"Brannox-TUN","address":["172.27.255.1/30"],"auto_route":true,"strict_route":true,"stack":"gvisor","endpoint_independent_nat":true})"},
    {"null tag gets tun-in in its place", R"({"tag":null,"type":"tun"})",
     R"({"tag":"tun-in","type":"tun","interface_name":"Brannox-TUN","address":["172.27.255.1/30"],"auto_route":true,"strict_route":true,"stack":"gvisor","endpoint_independent_nat":true})"},
    {"empty tag stays", R"({"type":"tun","tag":""})",
     R"({"type":"tun","tag":"","interface_name":"Brannox-TUN","address":["172.27.255.1/30"],"auto_route":true,"strict_route":true,"stack":"gvisor","endpoint_independent_nat":true})"},
    {"other inbounds only lose their sniff members",
     R"({"type":"socks","listen":"0.0.0.0","sniff":true,"sniff_override_destination":false,"domain_strategy":"x","tag":"s"})",
     R"({"type":"socks","listen":"0.0.0.0","tag":"s"})"},
};

TEST(WindowsNormalizationTest, Inbounds) {
    for (const auto& row : tunRows) {
        const std::string config = std::string(R"({"inbounds":[)") + row.inbound + "]}";
        const Json result = normalized(config.c_str());
        EXPECT_EQ(compactJson(result["inbounds"]), std::string("[") + row.expected + "]")
            << row.name;
    }
}

TEST(WindowsNormalizationTest, OnlyTheLocalProxyInboundIsDropped) {
    // An inbound is dropped only when type, listen and port all match. a, b and c go because 2412,
    // "2412" and 2412.2 all count as port 2412. d, e, f and g each miss one condition: the
    // address, the port, a listen member at all, and the type. e still loses its sniff flag, and
    // entries that are not objects pass through in order.
    const Json result = normalized(R"({"inbounds":[
        {"type":"mixed","listen":"127.0.0.1","listen_port":2412,"tag":"a"},
        {"type":"mixed","listen":"127.0.0.1","listen_port":"2412","tag":"b"},
        {"type":"mixed","listen":"127.0.0.1","listen_port":2412.2,"tag":"c"},
        {"type":"mixed","listen":"0.0.0.0","listen_port":2412,"tag":"d"},
        {"type":"mixed","listen":"127.0.0.1","listen_port":2080,"tag":"e","sniff":true},
        {"type":"mixed","listen_port":2412,"tag":"f"},
        {"type":"http","listen":"127.0.0.1","listen_port":2412,"tag":"g"},
        "text", null, 5]})");
    EXPECT_EQ(
        compactJson(result["inbounds"]),
        R"([{"type":"mixed","listen":"0.0.0.0","listen_port":2412,"tag":"d"},{"type":"mixed","listen":"127.0.0.1","listen_port":2080,"tag":"e"},{"type":"mixed","listen_port":2412,"tag":"f"},{"type":"http","listen":"127.0.0.1","listen_port":2412,"tag":"g"},"text",null,5])");
}

TEST(WindowsNormalizationTest, NoTunInboundIsCreatedAndOddInboundsStay) {
    EXPECT_EQ(compactJson(normalized(R"({"inbounds":[]})")["inbounds"]), "[]");
    // An object in place of the list is not taken for a single inbound, so even one of type tun
    // gets none of the fixed members.
    EXPECT_EQ(compactJson(normalized(R"({"inbounds":{"type":"tun"}})")["inbounds"]),
              R"({"type":"tun"})");
    // Unlike route and log, an absent inbounds member is not added.
    EXPECT_FALSE(normalized(R"({"outbounds":[]})").contains("inbounds"));
}

TEST(WindowsNormalizationTest, EverySelectorIsPinnedToTheNodeOtherGroupsKeepTheirMembers) {
    // No outbound here is tagged FI-Reality, yet the selectors are pinned to it: the normalisation
    // does not look the tag up, so the caller must pass one that exists. The ten members of
    // "proxy" shrink to one, and a list that is empty or mere text is replaced the same way.
    const Json result = normalized(R"({"outbounds":[
        {"type":"selector","tag":"proxy","outbounds":["a","b","c","d","e","f","g","h","i","j"],"default":"a","interrupt_exist_connections":true},
        {"type":"selector","tag":"empty","outbounds":[]},
        {"type":"selector","tag":"odd","outbounds":"a"},
        {"type":"urltest","tag":"auto","outbounds":["a","b"]}]})",
                                   "FI-Reality");
    EXPECT_EQ(
        compactJson(result["outbounds"]),
        R"([{"type":"selector","tag":"proxy","outbounds":["FI-Reality"],"default":"FI-Reality","interrupt_exist_connections":true},{"type":"selector","tag":"empty","outbounds":["FI-Reality"],"default":"FI-Reality"},{"type":"selector","tag":"odd","outbounds":["FI-Reality"],"default":"FI-Reality"},{"type":"urltest","tag":"auto","outbounds":["a","b"]}])");
}

// The route's rules, the inserted split rules shown as "split", the others as compact JSON.
std::vector<std::string> routeRules(const Json& config) {
    // A rule counts as split if it has domain_suffix or equals the private address rule exactly,
    // so a test's own rule must avoid both forms or it will be shown as "split". The configuration
    // is const, so route and rules must already exist; normalisation provides them.
    std::vector<std::string> rules;
    for (const Json& rule : config["route"]["rules"]) {
        const bool split = rule.contains("domain_suffix") ||
                           rule == Json::parse(R"({"ip_is_private":true,"outbound":"direct"})");
        rules.push_back(split ? "split" : compactJson(rule));
    }
    return rules;
}

// sing-box 1.13 refuses the dns outbound; the route's DNS rule keeps DNS going to the resolver
// through the hijack-dns action, ahead of the split rules like the old rule was.
TEST(WindowsNormalizationTest, TheDnsOutboundGoesAndItsRuleBecomesTheHijackAction) {
    Json config = Json::parse(R"({"outbounds":[
        {"type":"selector","tag":"proxy","outbounds":["dns-out","DE-Reality"]},
        {"type":"dns","tag":"dns-out"},{"type":"direct"}],
        "route":{"rules":[{"protocol":"dns","outbound":"dns-out"},{"rule_set":"x","outbound":"proxy"}]}})");
    // Called directly because normalized() would discard the report checked next.
    const WindowsNormalizationReport report = _normalizeSingBoxForWindows(config, "DE-Reality");
    EXPECT_EQ(report.removedDnsOutbounds, std::vector<std::string>{"dns-out"});
    // The untagged direct outbound gains the tag "direct", which the inserted private address rule
    // names as its target. The selector loses dns-out through pinning.
    EXPECT_EQ(
        compactJson(config["outbounds"]),
        R"([{"type":"selector","tag":"proxy","outbounds":["DE-Reality"],"default":"DE-Reality"},{"type":"direct","tag":"direct"}])");
    EXPECT_EQ(routeRules(config), (std::vector<std::string>{
                                      R"({"protocol":"dns","action":"hijack-dns"})", "split",
                                      "split", "split", R"({"rule_set":"x","outbound":"proxy"})"}));
    // A second run on the same configuration finds no dns outbound left and so reports none.
    EXPECT_TRUE(_normalizeSingBoxForWindows(config, "DE-Reality").removedDnsOutbounds.empty());
}

// inbounds and route are the whole JSON values of those members; expected is in the form
// routeRules() returns.
struct SniffRow {
    const char* name;
    const char* inbounds;
    const char* route;
    std::vector<std::string> expected;
};

// Must stay above sniffRows, whose initialiser copies it: objects in one source file are
// initialised in order of definition.
const std::string sniff = R"({"action":"sniff"})";

const SniffRow sniffRows[] = {
    {"the TUN's old flag becomes the first rule, ahead of the other setup rules",
     R"([{"type":"tun","sniff":true,"sniff_override_destination":true}])",
     R"({"rules":[{"protocol":"dns","action":"hijack-dns"},{"rule_set":"ads","action":"reject"}]})",
     {sniff, R"({"protocol":"dns","action":"hijack-dns"})", "split", "split", "split",
      R"({"rule_set":"ads","action":"reject"})"}},
    {"a route without rules",
     R"([{"type":"tun","sniff":true}])",
     R"({"final":"proxy"})",
     {sniff, "split", "split", "split"}},
    {"rules that are not a list",
     R"([{"type":"tun","sniff":true}])",
     R"({"rules":{"a":1}})",
     {sniff, "split", "split", "split"}},
    {"a sniff action anywhere in the route is kept as the only one",
     R"([{"type":"tun","sniff":true}])",
     R"({"rules":[{"network":"udp","outbound":"proxy"},{"action":"sniff","timeout":"1s"}]})",
     {"split", "split", "split", R"({"network":"udp","outbound":"proxy"})",
      R"({"action":"sniff","timeout":"1s"})"}},
    {"sniffing switched off",
     R"([{"type":"tun","sniff":false}])",
     R"({"rules":[]})",
     {"split", "split", "split"}},
    {"a flag that is not the JSON true",
     R"([{"type":"tun","sniff":"true"}])",
     R"({"rules":[]})",
     {"split", "split", "split"}},
    {"only the TUN inbound's flag counts",
     R"([{"type":"mixed","listen":"0.0.0.0","listen_port":2080,"sniff":true},{"type":"tun"}])",
     R"({"rules":[]})",
     {"split", "split", "split"}},
};

TEST(WindowsNormalizationTest, LegacyTunSniffingBecomesTheSniffAction) {
    for (const SniffRow& row : sniffRows) {
        const std::string config =
            std::string(R"({"inbounds":)") + row.inbounds + R"(,"route":)" + row.route + "}";
        const Json result = normalized(config.c_str());
        EXPECT_EQ(routeRules(result), row.expected) << row.name;
        // The old flag must go from every inbound, also in the rows where it led to no sniff
        // action.
        for (const Json& inbound : result["inbounds"]) {
            EXPECT_FALSE(inbound.contains("sniff")) << row.name;
        }
    }
}

TEST(WindowsNormalizationTest, VlessNodesWithTlsGetTheFirefoxFingerprint) {
    const Json result = normalized(R"({"outbounds":[
        {"type":"vless","tag":"a","tls":{"enabled":true,"utls":{"fingerprint":"chrome","extra":1,"enabled":false},"reality":{"enabled":true}}},
        {"type":"vless","tag":"b","tls":{"enabled":true,"utls":"chrome"}},
        {"type":"vless","tag":"c"},
        {"type":"vless","tag":"d","tls":true},
        {"type":"trojan","tag":"e","tls":{"enabled":true}}]})");
    // a has its fingerprint and enabled flag overwritten in place and keeps extra; in b the text
    // is replaced by a new object, hence the other member order. c and d show that a tls object is
    // never created or substituted, and e that other outbound types are left alone.
    EXPECT_EQ(
        compactJson(result["outbounds"]),
        R"([{"type":"vless","tag":"a","tls":{"enabled":true,"utls":{"fingerprint":"firefox","extra":1,"enabled":true},"reality":{"enabled":true}}},{"type":"vless","tag":"b","tls":{"enabled":true,"utls":{"enabled":true,"fingerprint":"firefox"}}},{"type":"vless","tag":"c"},{"type":"vless","tag":"d","tls":true},{"type":"trojan","tag":"e","tls":{"enabled":true}}])");
}

} // namespace
} // namespace brannox::vpn_config
