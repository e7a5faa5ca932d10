// The controller's exchanges with the service API against the emulator: one registration for
// concurrent callers, the register-device answer's forms, the configuration value, the sync.

#include "home_harness.h"

#include <QJsonArray>

namespace brannox::testing {
namespace {

// Runs the home controller's token, configuration and sync coroutines against scripted service
// answers, then compares each outcome with the controller's fields, the stored preferences and the
// requests the world has counted. A scenario set before start-up also shapes the sync that
// start-up sets off by itself; one set later affects only the requests still to come. Background
// work is drained with waitUntilIdle before requests are counted, since a sync still under way
// could add to them. runToEnd turns a coroutine's end into a value or an error text, so failures
// are compared as data.
class HomeApiTest : public HomeWorldTest {};

TEST_F(HomeApiTest, SimultaneousTokenRequestsShareOneRegistration) {
    // The delay keeps the registration answer outstanding while both calls below are made. With an
    // instant answer they could simply return a token already held, and nothing would be shown
    // about joining.
    world.setScenario(QStringLiteral("register-device"), {{QStringLiteral("delayMs"), 600}});
    TamselHomeState& home = harness.start();
    harness.waitForInitialization();
    // The deferred sync is registering by now; both calls join it.
    auto first = home._ensureApiToken();
    auto second = home._ensureApiToken();
    // Neither call is awaited until both have been made. Awaiting the first one earlier would let
    // the second find a held token.
    const auto a = runToEnd(std::move(first));
    const auto b = runToEnd(std::move(second));
    // These asserts must come before the dereferences below: a failed call has no token to
    // compare.
    ASSERT_FALSE(a.failed()) << a.error;
    ASSERT_FALSE(b.failed()) << b.error;
    EXPECT_EQ(*a.value, *b.value);
    EXPECT_EQ(home.fields().authToken, *a.value);
    harness.waitUntilIdle();
    // The count covers the start-up sync and both explicit calls, so three users of the token cost
    // one request.
    EXPECT_EQ(requestsTo(QStringLiteral("register-device")).size(), 1);

    // With a token held, no request at all, and the token stays held.
    EXPECT_EQ(runToEnd(home._ensureApiToken()).value, a.value);
    // The repeat catches a first call that hands out the token by moving it out of the field.
    EXPECT_EQ(runToEnd(home._ensureApiToken()).value, a.value);
    EXPECT_EQ(home.fields().authToken, *a.value);
    EXPECT_EQ(requestsTo(QStringLiteral("register-device")).size(), 1);
}

TEST_F(HomeApiTest, FailedRegistrationReachesEveryWaiterAndTheNextCallTriesAgain) {
    // "times": 1 serves the failure once, so the retry at the end meets the emulator's ordinary
    // answer. The delay holds the failing request open until both callers wait on it.
    world.setScenarioText(QStringLiteral("register-device"),
                          R"({"status": 503, "body": "json", "delayMs": 500, "times": 1,
                              "json": {"ok": false, "error": "Регистрация временно недоступна"}})");
    TamselHomeState& home = harness.start();
    harness.waitForInitialization();
    auto first = home._ensureApiToken();
    auto second = home._ensureApiToken();
    const QString failure = QStringLiteral("Регистрация временно недоступна");
    EXPECT_EQ(runToEnd(std::move(first)).error, failure);
    EXPECT_EQ(runToEnd(std::move(second)).error, failure);
    harness.waitUntilIdle();
    // Two failed callers but one request: they share the failed attempt instead of each making
    // their own. Only the later, separate call raises the count to 2.
    EXPECT_EQ(requestsTo(QStringLiteral("register-device")).size(), 1);
    EXPECT_EQ(home.fields().apiStatus, QStringLiteral("недоступен"));
    EXPECT_EQ(home.fields().authToken, QString());

    const auto retried = runToEnd(home._ensureApiToken());
    ASSERT_FALSE(retried.failed()) << retried.error;
    EXPECT_EQ(requestsTo(QStringLiteral("register-device")).size(), 2);
}

TEST_F(HomeApiTest, RegisterDeviceAnswerForms) {
    // A numeric token is taken as its digits, so 987654321 becomes "987654321". A device id that
    // is omitted or null leaves the sent one in force, and an empty token fails in the same way as
    // a missing one.
    const struct {
        QByteArray scenario;
        const char* token;    // "" when registration fails
        const char* deviceId; // nullptr: the id that was sent
        // Empty when registration succeeds; the loop below picks its branch by the first
        // character.
        const char* failure;
    } rows[] = {
        {R"({"merge": {"auth_token": 987654321}, "omit": ["device_id"]})", "987654321", nullptr,
         ""},
        {R"({"merge": {"auth_token": "tok_x", "device_id": "windows_from_service_0123456789"}})",
         "tok_x", "windows_from_service_0123456789", ""},
        {R"({"merge": {"auth_token": "tok_y", "device_id": null}})", "tok_y", nullptr, ""},
        {R"({"merge": {"auth_token": ""}})", "", nullptr, "Сервер не вернул токен приложения"},
        {R"({"omit": ["auth_token"]})", "", nullptr, "Сервер не вернул токен приложения"},
    };
    for (const auto& row : rows) {
        // Each row gets its own controller, because a token held from the row before would keep
        // _ensureApiToken from registering at all.
        HomeHarness run(world);
        world.setScenarioText(QStringLiteral("register-device"), row.scenario);
        run.start();
        run.waitForInitialization();
        // Used only in rows whose answer names no device id. There the id must not change, so it
        // does not matter whether the deferred sync has already registered by now.
        const QString sentId = run.fields().deviceId;
        const auto token = runToEnd(run.home()._ensureApiToken());
        run.waitUntilIdle();
        const HomeFields& f = run.fields();
        if (*row.failure) {
            EXPECT_EQ(token.error, QString::fromUtf8(row.failure)) << row.scenario.toStdString();
            EXPECT_EQ(f.authToken, QString());
            EXPECT_EQ(f.apiStatus, QStringLiteral("недоступен"));
        } else {
            EXPECT_EQ(token.value, QString::fromUtf8(row.token)) << row.scenario.toStdString();
            EXPECT_EQ(f.authToken, QString::fromUtf8(row.token));
            const QString expectedId = row.deviceId ? QString::fromUtf8(row.deviceId) : sentId;
            // The id lives in the field, the preferences and the registry, and all three must
            // agree after registration, whichever side supplied it.
            EXPECT_EQ(f.deviceId, expectedId) << row.scenario.toStdString();
            EXPECT_EQ(run.storedPreferences()[QStringLiteral("deviceId")].toString(), expectedId);
            EXPECT_EQ(world.registryValue(QStringLiteral("HKCU\\Software\\TamselVPN"),
                                          QStringLiteral("DeviceId")),
                      expectedId);
        }
        // The controller ends before its scenario is cleared, so no late request of this row meets
        // another row's answer.
        run.finish();
        world.clearScenario(QStringLiteral("register-device"));
    }
}

TEST_F(HomeApiTest, ConfigurationValue) {
    TamselHomeState& home = startAndSettle();
    // The second row passes over a blank address and a plain word and returns the config object as
    // compact JSON. In the third, a number and an empty object both count as no value.
    const struct {
        QByteArray scenario;
        QString value; // "" when none is given
    } rows[] = {
        {R"({"body": "default"})", world.urls().subscription},
        {R"({"body": "json", "json": {"ok": true, "subscription_url": " ",
             "config": {"inbounds": [], "outbounds": []}, "vpn_config": "later"}})",
         QStringLiteral(R"({"inbounds":[],"outbounds":[]})")},
        {R"({"body": "json", "json": {"ok": true, "link": 42, "config": {}}})", QString()},
    };
    for (const auto& row : rows) {
        world.setScenarioText(QStringLiteral("vpn-config"), row.scenario);
        // In the last row this is the JSON stored by the row before, so an unchanged field shows
        // that a failed fetch does not overwrite a good value.
        const QString before = home.fields().vpnSubscriptionUrl;
        const auto value = runToEnd(home._fetchVpnConfigValue());
        if (row.value.isEmpty()) {
            EXPECT_EQ(value.error, QStringLiteral("VPN-конфиг пока не выдан"));
            EXPECT_EQ(home.fields().vpnSubscriptionUrl, before) << "nothing stored";
        } else {
            EXPECT_EQ(value.value, row.value);
            EXPECT_EQ(home.fields().vpnSubscriptionUrl, row.value);
            EXPECT_TRUE(home.fields().vpnConfigReceived);
        }
    }
    harness.waitUntilIdle();
    // The stored form carries a protection prefix, while the field compared above holds the
    // readable value.
    const QString stored =
        harness.storedPreferences()[QStringLiteral("vpnSubscriptionUrl")].toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("brannox-protected:"))) << stored;
}

TEST_F(HomeApiTest, DeviceUpdateFailureIsOnlyWrittenToTheConsole) {
    world.setScenario(QStringLiteral("device"), {{QStringLiteral("status"), 500}});
    TamselHomeState& home = startAndSettle();
    EXPECT_TRUE(harness.console.contains(
        QStringLiteral("[TamselWindows] device id sync skipped: Сервер Brannox недоступен")));
    EXPECT_FALSE(harness.logMessages().join(u'\n').contains(QStringLiteral("device id sync")));
    EXPECT_EQ(home.fields().apiStatus, QStringLiteral("доступен"));
    // The statistics request still goes out after the device update has failed, so that failure
    // does not end the sync.
    EXPECT_EQ(requestsTo(QStringLiteral("device-stats")).size(), 1);

    // An empty device id is not sent at all.
    HomeStateTestAccess::change(home, [](HomeFields& f) { f.deviceId.clear(); });
    QCoro::waitFor(home._syncWithApi());
    harness.waitUntilIdle();
    // The device count stays at 1 while device-stats rises to 2: the second sync did run and left
    // out only the device update.
    EXPECT_EQ(requestsTo(QStringLiteral("device")).size(), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("device-stats")).size(), 2);
}

} // namespace
} // namespace brannox::testing
