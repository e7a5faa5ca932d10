// Subscriptions come from outside: whatever JSON arrives must give candidates or the documented
// error (a null inside a rule list), never a crash or any other failure.
#include "vpn_config/windows_vpn_candidates.h"

#include "common/json_parse.h"
#include "reference_configs.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace brannox {
namespace {

Json fixtureSubscription() {
    QFile file(QStringLiteral(BRANNOX_VPN_CONFIG_FIXTURES "/subscription.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return Json::parse(file.readAll().toStdString());
}

// Calls visit(value) for every value inside the tree, the root excluded.
void forEachValue(Json& value, const std::function<void(Json&)>& visit) {
    if (!value.is_structured()) {
        return;
    }
    for (Json& child : value) {
        visit(child);
        forEachValue(child, visit);
    }
}

// Replaces every value of the golden fixture, one at a time, by a value of each other kind. Only
// the last node is built (the catalog filter), which still runs every other outbound, inbound
// and rule through the normalisation, at a third of the cost.
TEST(CandidateRobustnessTest, WrongMemberTypesAnywhere) {
    const Json replacements[] = {nullptr,       Json(-1.5),     Json("x"),
                                 Json::array(), Json::object(), Json::array({nullptr})};
    const auto lastNodeOnly = ServerCatalogSnapshot::fromEnvelope(
        Json::parse(R"({"servers":[{"name":"SW-Reality","title":"t"}]})"));
    Json walker = fixtureSubscription();
    int positions = 0;
    forEachValue(walker, [&](Json& target) {
        ++positions;
        const Json saved = target;
        for (const Json& replacement : replacements) {
            target = replacement;
            const QByteArray text = QByteArray::fromStdString(walker.dump());
            try {
                const auto candidates = buildWindowsVpnCandidates(text, lastNodeOnly);
                for (const auto& candidate : candidates) {
                    EXPECT_EQ(candidate.tag, QLatin1String("SW-Reality"));
                    EXPECT_GT(candidate.serverPort, 0);
                }
                EXPECT_EQ(testing::configsOf(candidates),
                          testing::referenceConfigs(text, candidates));
            } catch (const Json::type_error& error) {
                // The one specified failure: a null left inside a route or DNS rule list.
                EXPECT_NE(std::string(error.what()).find("rules hold null"), std::string::npos)
                    << error.what();
            }
        }
        target = saved;
    });
    EXPECT_GT(positions, 100);
}

Json nested(int depth) {
    Json value = "bottom";
    for (int i = 0; i < depth; ++i) {
        value = Json::array({std::move(value)});
    }
    return value;
}

TEST(CandidateRobustnessTest, NestingIsBoundedBeforeAnythingRecurses) {
    Json subscription = fixtureSubscription();
    // The subscription object is one level; an unknown member may nest up to the limit.
    subscription["experimental"] = nested(maxJsonNestingDepth - 1);
    EXPECT_EQ(buildWindowsVpnCandidates(QByteArray::fromStdString(subscription.dump())).size(), 3);

    subscription["experimental"] = nested(maxJsonNestingDepth);
    EXPECT_THROW(buildWindowsVpnCandidates(QByteArray::fromStdString(subscription.dump())),
                 Json::parse_error);

    // Far past the limit, as raw text: rejected while reading, no recursion on the way.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    EXPECT_THROW(buildWindowsVpnCandidates(QByteArray::fromStdString(deep)), Json::parse_error);
    const std::string deepObjects = [] {
        std::string text;
        for (int i = 0; i < 200'000; ++i) {
            text += R"({"a":)";
        }
        return text + "1" + std::string(200'000, '}');
    }();
    EXPECT_THROW(buildWindowsVpnCandidates(QByteArray::fromStdString(deepObjects)),
                 Json::parse_error);
}

TEST(CandidateRobustnessTest, HugeStringsPassThrough) {
    Json subscription = fixtureSubscription();
    const std::string huge(1024 * 1024, 'x');
    subscription["outbounds"][2]["tag"] = "DE-" + huge;
    subscription["outbounds"][2]["server"] = huge;
    subscription["route"]["rules"][0]["action"] = huge;
    const auto candidates =
        buildWindowsVpnCandidates(QByteArray::fromStdString(subscription.dump()));
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(candidates[0].tag.size(), 3 + static_cast<qsizetype>(huge.size()));
    EXPECT_EQ(candidates[0].server.size(), static_cast<qsizetype>(huge.size()));
}

// Node-tag slots grow with the selectors, not with the longest text beside them.
TEST(CandidateRobustnessTest, ManySelectorsBesideAHugeString) {
    Json subscription = fixtureSubscription();
    subscription["experimental"] = std::string(2 * 1024 * 1024, 'A');
    for (int i = 0; i < 1000; ++i) {
        subscription["outbounds"].push_back(
            {{"type", "selector"}, {"tag", "group" + std::to_string(i)}, {"outbounds", {"A"}}});
    }
    const QByteArray text = QByteArray::fromStdString(subscription.dump());
    const auto candidates = buildWindowsVpnCandidates(text);
    ASSERT_EQ(candidates.size(), 3);
    for (const auto& candidate : candidates) {
        EXPECT_LT(candidate.configJson().size(), 2 * text.size());
    }
}

TEST(CandidateRobustnessTest, InvalidUtf8AndControlCharactersAreRejectedOrEscaped) {
    EXPECT_THROW(buildWindowsVpnCandidates(QByteArray("{\"outbounds\":[\"\xff\"]}")),
                 Json::parse_error);
    const auto candidates = buildWindowsVpnCandidates(QByteArray(
        R"({"outbounds":[{"type":"vless","tag":"a\u0000b\n","server":"h","server_port":1}]})"));
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].tag, QString::fromUtf8("a\0b", 3));
    EXPECT_TRUE(candidates[0].configJson().contains(QLatin1String(R"("a\u0000b")")));
}

} // namespace
} // namespace brannox
