#include "vpn_config/windows_vpn_candidates.h"

#include "connection_state/candidate_ordering.h"
#include "heap_usage.h"
#include "reference_configs.h"
#include "synthetic_subscription.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace brannox {
namespace {

QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(BRANNOX_VPN_CONFIG_FIXTURES "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

QList<PreparedVpnCandidate> build(const char* json) {
    return buildWindowsVpnCandidates(QByteArray(json));
}

QStringList tagsOf(const QList<PreparedVpnCandidate>& candidates) {
    QStringList tags;
    for (const auto& candidate : candidates) {
        tags.append(candidate.tag);
    }
    return tags;
}

struct GoldenNode {
    const char* tag;
    const char* server;
    qint64 port;
};

struct GoldenRow {
    const char* subscription;
    const char* expectedPrefix; // expected_<prefix><tag>.json
    std::vector<GoldenNode> nodes;
};

// The expected texts were reviewed by eye: TUN fixed, local proxy inbound gone, the retired node
// gone from the outbounds, both groups and the route, every selector pinned, split rules after
// the setup rules, the DNS rule first, logging at info, Firefox fingerprints. The first
// subscription already has its sniff action, which stays where it was; the second asks for
// sniffing only through its TUN inbound's old flag, so its routes begin with the sniff action.
const GoldenRow goldenRows[] = {
    {"subscription.json",
     "",
     {{"DE-Reality", "de1.nodes.example.net", 443},
      {"FI-Reality", "fi1.nodes.example.net", 8443},
      {"SW-Reality", "sw1.nodes.example.net", 443}}},
    {"subscription_legacy_sniff.json",
     "legacy_sniff_",
     {{"PL-Reality", "pl1.nodes.example.net", 443}, {"SW-Reality", "sw1.nodes.example.net", 8443}}},
};

TEST(WindowsVpnCandidatesTest, GoldenSubscriptions) {
    for (const GoldenRow& row : goldenRows) {
        SCOPED_TRACE(row.subscription);
        const auto candidates = buildWindowsVpnCandidates(fixture(QLatin1String(row.subscription)));
        ASSERT_EQ(candidates.size(), static_cast<qsizetype>(row.nodes.size()));
        for (std::size_t i = 0; i < row.nodes.size(); ++i) {
            const GoldenNode& expected = row.nodes[i];
            const auto& candidate = candidates[static_cast<qsizetype>(i)];
            EXPECT_EQ(candidate.tag, QLatin1String(expected.tag));
            EXPECT_EQ(candidate.server, QLatin1String(expected.server));
            EXPECT_EQ(candidate.serverPort, expected.port);
            // The files end with a newline; the configuration text does not.
            const QByteArray golden =
                fixture(QStringLiteral("expected_%1%2.json")
                            .arg(QLatin1String(row.expectedPrefix), QLatin1String(expected.tag)));
            EXPECT_EQ(candidate.configJson().toUtf8() + '\n', golden) << expected.tag;
        }
    }
}

TEST(WindowsVpnCandidatesTest, NotASubscriptionGivesNoCandidates) {
    for (
        const char* json :
        {"[]", "42", R"("text")", "null", "{}", R"({"outbounds":{}})", R"({"outbounds":"vless"})",
         R"({"outbounds":[{"type":"direct","tag":"direct"},{"type":"block","tag":"b"},{"type":"trojan","tag":"t","server":"h","server_port":1}]})"}) {
        EXPECT_TRUE(build(json).isEmpty()) << json;
    }
}

TEST(WindowsVpnCandidatesTest, TextThatIsNotJsonIsTheParseError) {
    EXPECT_THROW(build("vless://abc@host:443"), Json::parse_error);
    EXPECT_THROW(build(""), Json::parse_error);
}

TEST(WindowsVpnCandidatesTest, NullRuleFailsTheWholeBuild) {
    EXPECT_THROW(
        build(
            R"({"outbounds":[{"type":"vless","tag":"a","server":"h","server_port":1}],"route":{"rules":[null]}})"),
        Json::type_error);
    EXPECT_THROW(
        build(
            R"({"outbounds":[{"type":"vless","tag":"a","server":"h","server_port":1}],"dns":{"servers":[{"tag":"local"}],"rules":[null]}})"),
        Json::type_error);
}

struct NodeRow {
    const char* name;
    const char* outbound;
    const char* tag; // nullptr: skipped
    qint64 port;
};

const NodeRow nodeRows[] = {
    {"port as text", R"({"type":"vless","tag":"a","server":"h","server_port":"443"})", "a", 443},
    {"half a port rounds away from zero",
     R"({"type":"vless","tag":"a","server":"h","server_port":443.5})", "a", 444},
    {"port of letters", R"({"type":"vless","tag":"a","server":"h","server_port":"https"})", nullptr,
     0},
    {"port 0", R"({"type":"vless","tag":"a","server":"h","server_port":0})", nullptr, 0},
    {"highest port", R"({"type":"vless","tag":"a","server":"h","server_port":65535})", "a", 65535},
    {"port past the highest", R"({"type":"vless","tag":"a","server":"h","server_port":65536})",
     nullptr, 0},
    {"port as text past the highest",
     R"({"type":"vless","tag":"a","server":"h","server_port":"70000"})", nullptr, 0},
    {"negative port", R"({"type":"vless","tag":"a","server":"h","server_port":-443})", nullptr, 0},
    {"no port", R"({"type":"vless","tag":"a","server":"h"})", nullptr, 0},
    {"tag and server trimmed",
     R"({"type":"vless","tag":"  DE-1 \t","server":" h ","server_port":1})", "DE-1", 1},
    {"blank tag", R"({"type":"vless","tag":"  ","server":"h","server_port":1})", nullptr, 0},
    {"numeric tag is read as text", R"({"type":"vless","tag":7,"server":"h","server_port":1})", "7",
     1},
    {"blank server", R"({"type":"vless","tag":"a","server":" ","server_port":1})", nullptr, 0},
    {"retired only after trimming", R"({"type":"vless","tag":" nl ","server":"h","server_port":1})",
     nullptr, 0},
    {"type must be exactly vless", R"({"type":"VLESS","tag":"a","server":"h","server_port":1})",
     nullptr, 0},
};

TEST(WindowsVpnCandidatesTest, NodeFields) {
    for (const auto& row : nodeRows) {
        const std::string json = std::string(R"({"outbounds":[)") + row.outbound + "]}";
        const auto candidates = build(json.c_str());
        if (!row.tag) {
            EXPECT_TRUE(candidates.isEmpty()) << row.name;
            continue;
        }
        ASSERT_EQ(candidates.size(), 1) << row.name;
        EXPECT_EQ(candidates[0].tag, QString::fromUtf8(row.tag)) << row.name;
        EXPECT_EQ(candidates[0].server, QLatin1String("h")) << row.name;
        EXPECT_EQ(candidates[0].serverPort, row.port) << row.name;
    }
}

// sing-box refuses a configuration whose selectors name a tag that no outbound has, or whose
// port is text or a fraction: the node runs with the tag and the port its candidate reports, and
// whatever named its old tag follows it.
TEST(WindowsVpnCandidatesTest, NodesRunWithTheTagAndPortTheirCandidatesReport) {
    const auto candidates = build(R"({
        "outbounds":[
            {"type":"selector","tag":"proxy","outbounds":[" DE ","FI","PL"],"default":" DE "},
            {"type":"urltest","tag":"auto","outbounds":[" DE ","FI","PL","SE"]},
            {"type":"vless","tag":" DE ","server":"d","server_port":"443"},
            {"type":"vless","tag":"FI","server":"f","server_port":443.5},
            {"type":"vless","tag":"PL","server":"p","server_port":8443},
            {"type":"vless","tag":"SE","server":"s","server_port":70000},
            {"type":"direct","tag":"direct","detour":" DE "}],
        "route":{"rules":[{"outbound":" DE "}],"final":" DE "}})");
    ASSERT_EQ(tagsOf(candidates),
              (QStringList{QStringLiteral("DE"), QStringLiteral("FI"), QStringLiteral("PL")}));
    EXPECT_EQ(candidates[0].serverPort, 443);
    EXPECT_EQ(candidates[1].serverPort, 444);
    for (const auto& candidate : candidates) {
        SCOPED_TRACE(candidate.tag.toStdString());
        const Json config = Json::parse(candidate.configJson().toStdString());
        std::set<std::string> tags;
        const Json* node = nullptr;
        for (const Json& outbound : config.at("outbounds")) {
            tags.insert(outbound.at("tag").get<std::string>());
            if (outbound.at("tag") == candidate.tag.toStdString()) {
                node = &outbound;
            }
        }
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->at("type"), "vless");
        EXPECT_TRUE(node->at("server_port").is_number_integer());
        EXPECT_EQ(node->at("server_port"), candidate.serverPort);
        // Every name a group, a detour or the route gives is an outbound's tag.
        std::vector<std::string> named{config.at("route").at("final").get<std::string>()};
        for (const Json& outbound : config.at("outbounds")) {
            for (const Json& member : outbound.value("outbounds", Json::array())) {
                named.push_back(member.get<std::string>());
            }
            for (const char* key : {"default", "detour"}) {
                if (outbound.contains(key)) {
                    named.push_back(outbound.at(key).get<std::string>());
                }
            }
        }
        for (const Json& rule : config.at("route").at("rules")) {
            if (rule.contains("outbound")) {
                named.push_back(rule.at("outbound").get<std::string>());
            }
        }
        for (const std::string& name : named) {
            EXPECT_TRUE(tags.contains(name)) << name;
        }
    }
}

// sing-box knows each outbound by one name, an untagged one by its index. A tag the client writes
// for a node (trimmed, or a number made text) that is already another outbound's name would be a
// duplicate that sing-box refuses, and with it every candidate: such a node gets no candidate and
// its outbound stays as the subscription wrote it.
struct CollisionRow {
    const char* name;
    const char* outbounds;
    QStringList tags;
};

const CollisionRow collisionRows[] = {
    {"a number made text that is an untagged outbound's index",
     R"([{"type":"vless","tag":2,"server":"h","server_port":1},{"type":"vless","tag":"B","server":"h","server_port":1},{"type":"block"}])",
     {QStringLiteral("B")}},
    {"a number made text that no outbound is named",
     R"([{"type":"vless","tag":7,"server":"h","server_port":1},{"type":"block"}])",
     {QStringLiteral("7")}},
    {"a trimmed tag that is a group's name",
     R"([{"type":"selector","tag":"proxy","outbounds":["A"]},{"type":"vless","tag":" proxy ","server":"h","server_port":1},{"type":"vless","tag":"A","server":"h","server_port":1}])",
     {QStringLiteral("A")}},
    {"a trimmed tag that a later node bears exactly: the later node is the one",
     R"([{"type":"vless","tag":" DE ","server":"first","server_port":1},{"type":"vless","tag":"DE","server":"second","server_port":2}])",
     {QStringLiteral("DE")}},
    {"a trimmed tag that is an endpoint's name",
     R"([{"type":"vless","tag":"wg ","server":"h","server_port":1}],"endpoints":[{"type":"wireguard","tag":"wg"}])",
     {}},
};

// The names sing-box gives the outbounds and endpoints of a configuration: the tag, or the index
// of an untagged one.
std::multiset<std::string> singBoxNames(const Json& config) {
    std::multiset<std::string> names;
    for (const char* list : {"outbounds", "endpoints"}) {
        const Json items = config.value(list, Json::array());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Json tag = items[i].value("tag", Json());
            const std::string text = tag.is_string() ? tag.get<std::string>()
                                     : tag.is_null() ? std::string()
                                                     : tag.dump();
            names.insert(text.empty() ? std::to_string(i) : text);
        }
    }
    return names;
}

TEST(WindowsVpnCandidatesTest, TagsTheClientWritesNeverCollide) {
    for (const CollisionRow& row : collisionRows) {
        SCOPED_TRACE(row.name);
        const std::string json = std::string(R"({"outbounds":)") + row.outbounds + "}";
        const auto candidates = build(json.c_str());
        EXPECT_EQ(tagsOf(candidates), row.tags);
        for (const auto& candidate : candidates) {
            const auto names = singBoxNames(Json::parse(candidate.configJson().toStdString()));
            for (const auto& other : candidates) {
                EXPECT_EQ(names.count(other.tag.toStdString()), 1u) << other.tag.toStdString();
            }
        }
    }
    // In the "later node" row, the node that runs is the later one.
    EXPECT_EQ(build(R"({"outbounds":[{"type":"vless","tag":" DE ","server":"first","server_port":1},
                                     {"type":"vless","tag":"DE","server":"second","server_port":2}]})")
                  .value(0)
                  .server,
              QLatin1String("second"));
}

// Removing a retired node moves the outbounds after it; an untagged one among them keeps the
// name (its former index) that the subscription refers to it by.
TEST(WindowsVpnCandidatesTest, UntaggedOutboundsKeepTheirNamesWhenARetiredNodeGoes) {
    const auto candidates = build(R"({"outbounds":[
        {"type":"vless","tag":"NL","server":"h","server_port":1},
        {"type":"vless","tag":"DE","server":"h","server_port":1},
        {"type":"block"}],
        "route":{"rules":[{"domain":"ads.example","outbound":"2"}]}})");
    ASSERT_EQ(candidates.size(), 1);
    const Json config = Json::parse(candidates[0].configJson().toStdString());
    EXPECT_EQ(compactJson(config["outbounds"][1]), R"({"type":"block","tag":"2"})");
    EXPECT_EQ(compactJson(config["route"]["rules"].back()),
              R"({"domain":"ads.example","outbound":"2"})");
}

// One line per preparation, however many nodes share the configuration.
TEST(WindowsVpnCandidatesTest, RemovedDnsOutboundsAreLoggedOnce) {
    QStringList lines;
    const auto log = [&lines](const QString& line) {
        lines.append(line);
    };
    const auto candidates = buildWindowsVpnCandidates(fixture(QStringLiteral("subscription.json")),
                                                      ServerCatalogSnapshot{}, log);
    EXPECT_TRUE(candidates.isEmpty()) << "the empty catalog keeps no node";
    EXPECT_EQ(lines,
              QStringList{QStringLiteral(
                  "subscription dns outbounds removed (sing-box 1.13 refuses them): dns-out")});

    lines.clear();
    EXPECT_EQ(buildWindowsVpnCandidates(
                  QByteArray::fromStdString(testing::syntheticSubscription(20).dump()), log)
                  .size(),
              20);
    EXPECT_EQ(lines.size(), 1);

    lines.clear();
    EXPECT_EQ(buildWindowsVpnCandidates(
                  QByteArray(
                      R"({"outbounds":[{"type":"vless","tag":"a","server":"h","server_port":1}]})"),
                  log)
                  .size(),
              1);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(WindowsVpnCandidatesTest, DuplicateTagsKeepTheFirstLetterCaseCounts) {
    const auto candidates = build(R"({"outbounds":[
        {"type":"vless","tag":"DE-1","server":"first","server_port":1},
        {"type":"vless","tag":" DE-1","server":"second","server_port":2},
        {"type":"vless","tag":"de-1","server":"third","server_port":3}]})");
    EXPECT_EQ(tagsOf(candidates), (QStringList{QStringLiteral("DE-1"), QStringLiteral("de-1")}));
    EXPECT_EQ(candidates[0].server, QLatin1String("first"));
}

TEST(WindowsVpnCandidatesTest, RetiredNodesVanishFromEveryConfiguration) {
    const auto candidates = build(R"({
        "outbounds":[
            {"type":"selector","tag":"proxy","outbounds":["NL","nl-2","DE-1","Netherlands-1"]},
            {"type":"selector","tag":"gone","outbounds":["NL","de-nl-reality"]},
            {"type":"urltest","tag":"auto","outbounds":["DE-1","nl-2"]},
            {"type":"vless","tag":"NL","server":"h","server_port":1},
            {"type":"vless","tag":"nl-2","server":"h","server_port":1},
            {"type":"vless","tag":"de-nl-reality","server":"h","server_port":1},
            {"type":"vless","tag":"Netherlands-1","server":"h","server_port":1},
            {"type":"vless","tag":" nl ","server":"h","server_port":1},
            {"type":"trojan","tag":"NL","server":"h","server_port":1},
            {"type":"vless","tag":"DE-1","server":"h","server_port":1},
            "keep me"],
        "route":{"rules":[{"outbound":"nl-2"},{"outbound":"DE-1"},{"outbound":"NETHERLANDS"},9],
                 "final":"NL"}})");
    ASSERT_EQ(tagsOf(candidates), QStringList{QStringLiteral("DE-1")});
    const Json config = Json::parse(candidates[0].configJson().toStdString());
    // " nl " is not retired until trimmed and a trojan node is never dropped, so both stay as
    // outbounds but give no candidate.
    EXPECT_EQ(
        compactJson(config["outbounds"]),
        R"([{"type":"selector","tag":"proxy","outbounds":["DE-1"],"default":"DE-1"},{"type":"selector","tag":"gone","outbounds":["DE-1"],"default":"DE-1"},{"type":"urltest","tag":"auto","outbounds":["DE-1"]},{"type":"vless","tag":" nl ","server":"h","server_port":1},{"type":"trojan","tag":"NL","server":"h","server_port":1},{"type":"vless","tag":"DE-1","server":"h","server_port":1},"keep me"])");
    const Json& rules = config["route"]["rules"];
    ASSERT_EQ(rules.size(), 5u); // three inserted, then the two surviving
    EXPECT_EQ(compactJson(rules[3]), R"({"outbound":"DE-1"})");
    EXPECT_EQ(compactJson(rules[4]), "9");
    EXPECT_FALSE(config["route"].contains("final"));
}

TEST(WindowsVpnCandidatesTest, EachCandidateSinglesOutItsOwnNode) {
    const auto candidates = build(R"({"outbounds":[
        {"type":"selector","tag":"proxy","outbounds":["A","B"]},
        {"type":"vless","tag":"A","server":"a","server_port":1},
        {"type":"vless","tag":"B","server":"b","server_port":2}]})");
    ASSERT_EQ(candidates.size(), 2);
    for (const auto& candidate : candidates) {
        const Json config = Json::parse(candidate.configJson().toStdString());
        EXPECT_EQ(config["outbounds"].size(), 3u);
        EXPECT_EQ(config["outbounds"][0]["default"], candidate.tag.toStdString());
        EXPECT_EQ(config["route"]["rules"][0]["outbound"], candidate.tag.toStdString());
    }
}

// Every candidate's text is cut from one normalised configuration; it must equal normalising a
// fresh copy for each node, whatever the tags hold and whatever long texts surround them.
TEST(WindowsVpnCandidatesTest, SharedNormalisationEqualsNormalisingEachNode) {
    const QByteArray text = QByteArray(R"({
        "A":"B", "\"A":"A\"",
        "outbounds":[
            {"type":"selector","tag":"proxy","outbounds":["A"]},
            {"type":"selector","tag":"second","outbounds":[]},
            {"type":"vless","tag":"he said \"hi\"","server":"a","server_port":1},
            {"type":"vless","tag":"back\\slash\t","server":"b","server_port":2},
            {"type":"vless","tag":"Zürich \u2028 ✓","server":"c","server_port":3},
            {"type":"vless","tag":"A","server":"d","server_port":4,"tls":{"utls":"B"}},
            {"type":"vless","tag":"\"B\"","server":"e","server_port":5},
            {"type":"direct","tag":"B"}],
        "route":{"rules":[{"outbound":"A"},{"domain":["\"A\"","B"]}]},
        "dns":{"servers":[{"tag":"local"}]}})");
    const auto candidates = buildWindowsVpnCandidates(text);
    ASSERT_EQ(candidates.size(), 5);
    EXPECT_EQ(testing::configsOf(candidates), testing::referenceConfigs(text, candidates));

    const QByteArray synthetic =
        QByteArray::fromStdString(testing::syntheticSubscription(30).dump());
    const auto syntheticCandidates = buildWindowsVpnCandidates(synthetic);
    EXPECT_EQ(testing::configsOf(syntheticCandidates),
              testing::referenceConfigs(synthetic, syntheticCandidates));
}

// The candidates of a large subscription share one normalised configuration; a candidate's text
// is written when it is asked for. Holding them costs about one text, not one per node.
TEST(WindowsVpnCandidatesTest, CandidatesHoldOneSharedConfigurationNotATextEach) {
    const QByteArray text = QByteArray::fromStdString(testing::syntheticSubscription(200).dump());
    const std::size_t before = testing::heapInUse();
    const auto candidates = buildWindowsVpnCandidates(text);
    const std::size_t held = testing::heapInUse() - before;
    ASSERT_EQ(candidates.size(), 200);
    const auto oneText = static_cast<std::size_t>(candidates[0].configJson().size()) * 2;
    EXPECT_LT(held, 4 * oneText) << held / 1024 << " KiB held, one text is " << oneText / 1024
                                 << " KiB";
    // Asked twice, a text is the same.
    EXPECT_EQ(candidates[7].configJson(), candidates[7].configJson());
}

// Building only the catalog's nodes must give exactly what building all and filtering gives:
// duplicates, letter case, retired and missing names included.
TEST(WindowsVpnCandidatesTest, FilteringBeforeBuildingEqualsFilteringAfter) {
    Json subscription = testing::syntheticSubscription(40);
    auto& outbounds = subscription["outbounds"];
    outbounds.push_back(
        {{"type", "vless"}, {"tag", "de-reality-0000"}, {"server", "x"}, {"server_port", 1}});
    outbounds.push_back(
        {{"type", "vless"}, {"tag", "DE-Reality-0000"}, {"server", "dup"}, {"server_port", 2}});
    outbounds.push_back(
        {{"type", "vless"}, {"tag", " FI-Reality-0001 "}, {"server", "dup"}, {"server_port", 3}});
    const QByteArray text = QByteArray::fromStdString(subscription.dump());

    Json catalogs[] = {
        testing::syntheticCatalog(40, 10),
        Json{{"servers", Json::array({{{"name", "de-reality-0000"}, {"title", "t"}},
                                      {{"name", "FI-REALITY-0001"}, {"title", "t"}},
                                      {{"name", "missing"}, {"title", "t"}}})}},
        Json{{"servers", Json::array()}},
    };
    const auto all = buildWindowsVpnCandidates(text);
    ASSERT_EQ(all.size(), 41);
    for (const auto& envelope : catalogs) {
        const auto catalog = ServerCatalogSnapshot::fromEnvelope(envelope);
        const auto early = buildWindowsVpnCandidates(text, catalog);
        EXPECT_EQ(early, filterVpnCandidatesByCatalog(all, catalog)) << envelope.dump();
    }
    EXPECT_EQ(
        tagsOf(buildWindowsVpnCandidates(text, ServerCatalogSnapshot::fromEnvelope(catalogs[1]))),
        (QStringList{QStringLiteral("DE-Reality-0000"), QStringLiteral("FI-Reality-0001"),
                     QStringLiteral("de-reality-0000")}));
}

} // namespace
} // namespace brannox
