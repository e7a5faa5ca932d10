// What the client writes, sing-box accepts. Every subscription the tests know (the fixtures, the
// synthetic subscription, the test world's own in both of its shapes) is prepared as the client
// prepares it, and every candidate's configuration must pass sing-box's check in the client's
// environment, start under run, and name only outbounds and DNS servers that exist: sing-box
// looks the names of route rules and DNS rules up only when a connection or a query uses them.
#include "vpn_config/windows_vpn_candidates.h"

#include "common/json.h"
#include "engine/engine_settings.h"
#include "synthetic_subscription.h"
#include "test_world.h"
#include "world_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace brannox {
namespace {

using world::TestWorld;
using namespace world::worldtest;

struct Subscription {
    std::string name;
    QByteArray text;
};

// The environment the engine gives sing-box: the five 1.13 deprecation switches.
QProcessEnvironment clientEnvironment() {
    return withSingBoxDeprecationSwitches(QProcessEnvironment::systemEnvironment());
}

// sing-box's names for the items of a list: the tag, or the index of an untagged item.
std::set<std::string> namesOf(const Json& config, const char* section, const char* list) {
    std::set<std::string> names;
    const Json* parent = section ? jsonMember(config, section) : &config;
    const Json* items = parent ? jsonMember(*parent, list) : nullptr;
    for (std::size_t i = 0; items && items->is_array() && i < items->size(); ++i) {
        const std::string tag = jsonMemberText((*items)[i], "tag");
        names.insert(tag.empty() ? std::to_string(i) : tag);
    }
    return names;
}

// Every reference to an outbound or a DNS server that names none, as "where: name".
std::vector<std::string> danglingNames(const Json& config) {
    std::set<std::string> outbounds = namesOf(config, nullptr, "outbounds");
    outbounds.merge(namesOf(config, nullptr, "endpoints"));
    const std::set<std::string> servers = namesOf(config, "dns", "servers");
    std::vector<std::string> dangling;
    const auto check = [&dangling](const std::set<std::string>& known, const Json* value,
                                   const std::string& where) {
        if (value && value->is_string() && !known.count(value->get<std::string>())) {
            dangling.push_back(where + ": " + value->get<std::string>());
        }
    };
    const auto each = [](const Json* list, auto visit) {
        for (std::size_t i = 0; list && list->is_array() && i < list->size(); ++i) {
            visit((*list)[i], std::to_string(i));
        }
    };
    each(jsonMember(config, "outbounds"), [&](const Json& outbound, const std::string& i) {
        each(jsonMember(outbound, "outbounds"), [&](const Json& member, const std::string& j) {
            check(outbounds, &member, "outbounds[" + i + "].outbounds[" + j + "]");
        });
        check(outbounds, jsonMember(outbound, "default"), "outbounds[" + i + "].default");
        check(outbounds, jsonMember(outbound, "detour"), "outbounds[" + i + "].detour");
    });
    if (const Json* dns = jsonMember(config, "dns")) {
        each(jsonMember(*dns, "servers"), [&](const Json& server, const std::string& i) {
            check(outbounds, jsonMember(server, "detour"), "dns.servers[" + i + "].detour");
        });
        each(jsonMember(*dns, "rules"), [&](const Json& rule, const std::string& i) {
            check(servers, jsonMember(rule, "server"), "dns.rules[" + i + "].server");
        });
        check(servers, jsonMember(*dns, "final"), "dns.final");
    }
    if (const Json* route = jsonMember(config, "route")) {
        each(jsonMember(*route, "rules"), [&](const Json& rule, const std::string& i) {
            check(outbounds, jsonMember(rule, "outbound"), "route.rules[" + i + "].outbound");
        });
        each(jsonMember(*route, "rule_set"), [&](const Json& set, const std::string& i) {
            check(outbounds, jsonMember(set, "download_detour"),
                  "route.rule_set[" + i + "].download_detour");
        });
        check(outbounds, jsonMember(*route, "final"), "route.final");
    }
    return dangling;
}

// `sing-box run` until it reports the service started; gives what it printed.
QByteArray runUntilStarted(const QString& singBox, const QString& path, bool* started) {
    QProcess process;
    process.setProcessEnvironment(clientEnvironment());
    process.start(singBox, {QStringLiteral("run"), QStringLiteral("-c"), path});
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    *started = false;
    if (!process.waitForStarted(5000)) {
        return err;
    }
    while (!*started && process.state() == QProcess::Running && clock.elapsed() < 15000) {
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
        *started = err.contains("sing-box started (");
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return err + process.readAllStandardError();
}

void expectSingBoxRunsEveryCandidate(const TestWorld& world, const Subscription& subscription) {
    SCOPED_TRACE(subscription.name);
    const QList<PreparedVpnCandidate> candidates = buildWindowsVpnCandidates(subscription.text);
    // A subscription the client refuses would be listed here with its test; none is.
    ASSERT_FALSE(candidates.isEmpty());
    const QString path = QDir(world.worldDir()).filePath(QStringLiteral("tamsel-sing-box.json"));
    for (const PreparedVpnCandidate& candidate : candidates) {
        SCOPED_TRACE(candidate.tag.toStdString());
        const QString text = candidate.configJson();
        EXPECT_EQ(danglingNames(Json::parse(text.toStdString())), std::vector<std::string>{});
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();

        const ProgramRun check =
            runProgram(world.singBoxPath(), {QStringLiteral("check"), QStringLiteral("-c"), path},
                       20000, clientEnvironment());
        EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
        EXPECT_FALSE(check.err.contains("FATAL") || check.err.contains("ERROR"))
            << check.err.toStdString();
        if (check.exitCode != 0) {
            continue;
        }
        bool started = false;
        const QByteArray runOutput = runUntilStarted(world.singBoxPath(), path, &started);
        EXPECT_TRUE(started) << runOutput.toStdString();
    }
}

TEST(SingBoxAcceptanceTest, EveryFixtureSubscriptionRunsInSingBox) {
    TestWorld world{TestWorld::Options{.startEmulator = false}};
    std::vector<Subscription> subscriptions;
    const QDir fixtures(QStringLiteral(BRANNOX_VPN_CONFIG_FIXTURES));
    for (const QString& name :
         fixtures.entryList({QStringLiteral("subscription*.json")}, QDir::Files, QDir::Name)) {
        QFile file(fixtures.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        subscriptions.push_back({name.toStdString(), file.readAll()});
    }
    ASSERT_GE(subscriptions.size(), 2u);
    subscriptions.push_back(
        {"synthetic", QByteArray::fromStdString(testing::syntheticSubscription(3).dump())});
    for (const Subscription& subscription : subscriptions) {
        expectSingBoxRunsEveryCandidate(world, subscription);
    }
}

// The world's subscription carries the `dns` outbound of older panel templates with its route
// rule, and in one shape an untagged direct outbound beside the tagged one.
TEST(SingBoxAcceptanceTest, TheWorldsSubscriptionRunsInSingBox) {
    TestWorld world;
    const HttpResult plain = httpRequest("GET", world.urls().subscription, subscriptionHeaders());
    ASSERT_EQ(plain.status, 200) << plain.error.toStdString();
    expectSingBoxRunsEveryCandidate(world, {"the world's subscription", plain.body});

    world.setScenarioText(QStringLiteral("subscription"),
                          R"({"append": {"outbounds": [{"type": "direct"}]}})");
    const HttpResult withUntagged =
        httpRequest("GET", world.urls().subscription, subscriptionHeaders());
    ASSERT_EQ(withUntagged.status, 200) << withUntagged.error.toStdString();
    ASSERT_TRUE(withUntagged.body.contains(R"({"type":"direct"}])"));
    expectSingBoxRunsEveryCandidate(world, {"with an untagged direct outbound", withUntagged.body});
    EXPECT_TRUE(world.unexpectedRequests().isEmpty());
}

} // namespace
} // namespace brannox
