// The controller's configuration preparation against the emulator: the device headers on the
// wire, every answer of the subscription server, the two forms of the configuration value, the
// charset of the body and the catalog filter.

#include "home_harness.h"

#include "api/http_exchange.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace brannox::testing {
namespace {

using namespace std::chrono_literals;

// A small subscription with the given VLESS node tags (UTF-8 JSON).
QByteArray subscriptionWith(const QStringList& tags) {
    Json outbounds = Json::array();
    // Ports count up from 443, so two tags give nodes on 443 and 444. The nodes share host and
    // uuid and differ only in tag and port.
    int port = 443;
    for (const QString& tag : tags) {
        outbounds.push_back(Json{{"type", "vless"},
                                 {"tag", tag.toStdString()},
                                 {"server", "127.0.0.1"},
                                 {"server_port", port++},
                                 {"uuid", "bf000d23-0752-40b4-affe-68f7707a9661"}});
    }
    // Not a VLESS node: the tests below expect only node tags among the candidates, so this
    // outbound must not show up there.
    outbounds.push_back(Json{{"type", "direct"}, {"tag", "direct"}});
    // The inbounds array matters: SubscriptionServerAnswers shows that a body without it, or with
    // an object in its place, is refused as a configuration.
    const Json config{{"inbounds", Json::array({Json{{"type", "tun"},
                                                     {"tag", "tun-in"},
                                                     {"address", Json::array({"172.19.0.1/30"})},
                                                     {"auto_route", true}}})},
                      {"outbounds", outbounds},
                      {"route", Json{{"final", tags.value(0).toStdString()}}}};
    // With an empty tag list, value(0) yields an empty string instead of reading out of range, so
    // "final" is then empty.
    return QByteArray::fromStdString(compactJson(config));
}

ServerCatalogSnapshot catalogOf(const QStringList& names) {
    Json servers = Json::array();
    for (const QString& name : names) {
        servers.push_back(Json{{"name", name.toStdString()}, {"title", name.toStdString()}});
    }
    return ServerCatalogSnapshot::fromEnvelope(Json{{"servers", servers}});
}

// Keeps the order of the candidates, which the tests compare too. An outcome without a value gives
// an empty list, so a failed preparation shows up as a list mismatch.
QStringList tagsOf(const TaskOutcome<PreparedVpnConfig>& outcome) {
    QStringList tags;
    if (outcome.value) {
        for (const auto& candidate : outcome.value->candidates) {
            tags.append(candidate.tag);
        }
    }
    return tags;
}

// Base64 lets a body that is not valid UTF-8 travel inside the JSON scenario text. The content
// type is pasted in unescaped, so it must hold no quote or backslash.
QByteArray base64Scenario(const QByteArray& body, const char* contentType) {
    return R"({"body": "base64", "contentType": ")" + QByteArray(contentType) +
           R"(", "base64": ")" + body.toBase64() + R"("})";
}

class HomeVpnConfigTest : public HomeWorldTest {
protected:
    // Runs the preparation step directly, without a connection attempt around it, so a test sees
    // its candidates or its error text as returned.
    TaskOutcome<PreparedVpnConfig> prepare(const ServerCatalogSnapshot& catalog) {
        return runToEnd(harness.home()._fetchPreparedVpnConfig(catalog));
    }
    // Uses the catalog the controller holds, so startAndSettle() has to come first: the field is
    // dereferenced without a check.
    TaskOutcome<PreparedVpnConfig> prepare() { return prepare(*harness.fields().serverCatalog); }

    // In subscription order. Lists are compared element by element, so a reordered result fails as
    // well as a missing node.
    const QStringList worldNodes{QStringLiteral("DE-Reality"), QStringLiteral("FI-Reality"),
                                 QStringLiteral("SW-Reality"), QStringLiteral("PL-Reality")};
};

TEST_F(HomeVpnConfigTest, DeviceHeadersAreSentInOrderAndCleaned) {
    // Line breaks would split a header and the 200 x's exceed its limit, so this one value
    // exercises both the cleaning and the cut.
    harness.osVersionText = [] {
        return QStringLiteral("Windows 11 Pro\r\n\r\nBuild 22631 ") + QString(200, u'x');
    };
    // Stored in upper case while the expected header is in lower case, so the test also covers the
    // normalisation of the identifier. It is written before the start so that the controller can
    // load it.
    harness.writePreferences({{QStringLiteral("remnawave_subscription_hwid_v1"),
                               QStringLiteral("1B4E28BA-2FA1-41D2-883F-0016D3CCA427")}});
    TamselHomeState& home = startAndSettle();
    const auto prepared = prepare();
    ASSERT_FALSE(prepared.failed()) << prepared.error;
    EXPECT_EQ(tagsOf(prepared), worldNodes) << "the retired node is never a candidate";

    // An invalid HWID leaves its header out; the others are still sent.
    HomeStateTestAccess::change(
        home, [](HomeFields& f) { f.installationHwid = QStringLiteral("not-a-uuid"); });
    ASSERT_FALSE(prepare().failed());

    // Each preparation downloads afresh, so the request log holds two entries: index 0 with the
    // valid HWID, index 1 with the invalid one.
    const QJsonArray downloads = requestsTo(QStringLiteral("subscription"));
    ASSERT_EQ(downloads.size(), 2);
    // The four line-break characters collapse into one space. The text before the x's is then 27
    // characters long, so 133 of the 200 x's fit into the 160.
    const QString osVersion =
        (QStringLiteral("Windows 11 Pro Build 22631 ") + QString(200, u'x')).left(160);
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("accept"), QStringLiteral("application/json,*/*")},
        {QStringLiteral("user-agent"), QStringLiteral("sfa")},
        {QStringLiteral("x-hwid"), QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427")},
        {QStringLiteral("x-device-os"), QStringLiteral("windows")},
        {QStringLiteral("x-device-model"), QStringLiteral("Windows PC")},
        {QStringLiteral("x-ver-os"), osVersion}};
    for (int i = 0; i < 2; ++i) {
        QList<QPair<QString, QString>> sent;
        const QJsonObject values = downloads[i][QStringLiteral("headers")].toObject();
        // The order comes from the separate name array, because a QJsonObject sorts its keys and
        // cannot tell in which order the headers arrived.
        for (const QJsonValue& name : downloads[i][QStringLiteral("headerNames")].toArray()) {
            const QString lower = name.toString().toLower();
            // Headers the HTTP client adds by itself, such as Host, are skipped. Any x- header is
            // kept, so an unexpected one fails the comparison.
            if (lower == QLatin1String("accept") || lower == QLatin1String("user-agent") ||
                lower.startsWith(QLatin1String("x-"))) {
                sent.append({lower, values[lower].toString()});
            }
        }
        QList<QPair<QString, QString>> wanted = expected;
        if (i == 1) {
            // Index 2 is x-hwid; the remaining headers must keep their order without it.
            wanted.removeAt(2);
        }
        EXPECT_EQ(sent, wanted) << "download " << i;
    }
}

TEST_F(HomeVpnConfigTest, SubscriptionServerAnswers) {
    // Long enough for the 32 MiB body to reach the cap on a loaded machine.
    harness.timeouts.subscriptionDownload = 3s;
    startAndSettle();
    // The byte 0xFF cannot occur in UTF-8, so the JSON before it is sound and only the decoding
    // can fail.
    const QByteArray invalidUtf8 = subscriptionWith({QStringLiteral("DE-Reality")}) + "\xff";
    // The rows mark the limits: 299 is accepted while 199 and 300 are refused by status. An HTML
    // body gives the status message with 403 but the configuration message with 200, so the status
    // is judged first. The 6000 ms delay is twice the 3 s limit, and 33554433 bytes is one more
    // than the 32 MiB cap.
    const struct {
        QByteArray scenario;
        const char* failure; // "" for success
    } rows[] = {
        // Qt's client reads a 199 status line as the final answer, though HTTP has none below 200.
        {R"({"status": 199})", "Сервер подписки вернул 199"},
        {R"({"status": 204, "body": "empty"})",
         "Сервер не вернул подходящую конфигурацию для Windows"},
        {R"({"status": 299})", ""},
        {R"({"status": 300})", "Сервер подписки вернул 300"},
        {R"({"status": 403, "body": "html"})", "Сервер подписки вернул 403"},
        {R"({"body": "json", "json": {"outbounds": []}})",
         "Сервер не вернул подходящую конфигурацию для Windows"},
        {R"({"body": "json", "json": {"inbounds": {}, "outbounds": []}})",
         "Сервер не вернул подходящую конфигурацию для Windows"},
        {R"({"body": "html"})", "Сервер не вернул подходящую конфигурацию для Windows"},
        {R"({"delayMs": 6000})", "Сервер подписки не ответил вовремя"},
        {R"({"drop": true})", "Нет соединения с интернетом"},
        {R"({"body": "huge", "hugeBytes": 33554433})",
         "Ошибка загрузки подписки: response body exceeds 33554432 bytes"},
        // Not mapped to a message of its own: the decoder's error passes through.
        {base64Scenario(invalidUtf8, "application/json"), "body is not valid UTF-8 text"},
    };
    for (const auto& row : rows) {
        // Each row replaces the scenario of the one before, so the rows need no clearing in
        // between and share one running controller.
        world.setScenarioText(QStringLiteral("subscription"), row.scenario);
        const auto prepared = prepare();
        EXPECT_EQ(prepared.error, QString::fromUtf8(row.failure)) << row.scenario.toStdString();
        // An empty failure text means success. The 299 row names no body, and the world's usual
        // nodes are expected from it.
        if (!*row.failure) {
            EXPECT_EQ(tagsOf(prepared), worldNodes);
        }
    }
}

TEST_F(HomeVpnConfigTest, TwoFormsOfTheConfigurationValue) {
    startAndSettle();
    const QString secretPath = QUrl(world.urls().subscription).path();
    const QString port = QString::number(QUrl(world.urls().subscription).port());
    const struct {
        QByteArray value; // the vpn/config answer's "config" or "url" member
        const char* failure;
        bool downloads;
    } rows[] = {
        // A sing-box object is used as it is, never downloaded.
        {R"({"config": )" + subscriptionWith({QStringLiteral("FI-Reality")}) + "}", "", false},
        {R"({"config": {"outbounds": []}})", "Сервер вернул неподдерживаемый VPN-конфиг", false},
        {R"({"url": "HTTP://127.0.0.1:)" + port.toUtf8() + secretPath.toUtf8() + R"("})", "", true},
        {R"({"url": "ftp://127.0.0.1/api/sub/x"})", "Сервер вернул неподдерживаемый VPN-конфиг",
         false},
        {R"({"url": "vless://bf000d23-0752-40b4-affe-68f7707a9661@127.0.0.1:443#DE-Reality"})",
         "Сервер вернул неподдерживаемый VPN-конфиг", false},
        {R"({"url": "подписка"})", "Сервер вернул неподдерживаемый VPN-конфиг", false},
        {R"({"link": 42})", "VPN-конфиг пока не выдан", false},
    };
    for (const auto& row : rows) {
        // Text that does not parse becomes an empty object without an error, and the answer would
        // then hold nothing but "ok". A new row must therefore be valid JSON.
        QJsonObject answer = QJsonDocument::fromJson(row.value).object();
        answer.insert(QStringLiteral("ok"), true);
        world.setScenario(
            QStringLiteral("vpn-config"),
            {{QStringLiteral("body"), QStringLiteral("json")}, {QStringLiteral("json"), answer}});
        // The request log grows over the rows, so only the difference counts. For a refused
        // address it must be 0: the refusal comes before any request.
        const auto downloadsBefore = requestsTo(QStringLiteral("subscription")).size();
        const auto prepared = prepare();
        EXPECT_EQ(prepared.error, QString::fromUtf8(row.failure)) << row.value.toStdString();
        EXPECT_EQ(requestsTo(QStringLiteral("subscription")).size() - downloadsBefore,
                  row.downloads ? 1 : 0)
            << row.value.toStdString();
    }
}

TEST_F(HomeVpnConfigTest, BodyCharsetAndCatalogFilter) {
    startAndSettle();
    const QString zurich = QStringLiteral("Zürich-Reality");
    // The two UTF-8 bytes of "ü" (C3 BC) read as Latin-1 give "Ã¼", so the wrong reading is one
    // character longer than the right one.
    const QString zurichAsLatin1 = QString::fromLatin1(zurich.toUtf8());
    const QByteArray body = subscriptionWith({zurich, QStringLiteral("FI-Reality")});
    // Both readings are in the catalog, so the filter drops neither and the resulting tag reveals
    // which charset was used.
    const auto bothReadings = catalogOf({zurich, zurichAsLatin1, QStringLiteral("FI-Reality")});

    world.setScenarioText(QStringLiteral("subscription"), base64Scenario(body, "application/json"));
    EXPECT_EQ(tagsOf(prepare(bothReadings)), (QStringList{zurich, QStringLiteral("FI-Reality")}));
    // The same bytes as before: under text/plain without a charset they are read as Latin-1, under
    // application/json as UTF-8.
    world.setScenarioText(QStringLiteral("subscription"), base64Scenario(body, "text/plain"));
    EXPECT_EQ(tagsOf(prepare(bothReadings)),
              (QStringList{zurichAsLatin1, QStringLiteral("FI-Reality")}));

    // Only the catalog's nodes are kept, in subscription order; none left is an error.
    world.clearScenario(QStringLiteral("subscription"));
    // The catalog lists PL first and spells "fi-reality" in lower case. The result still has FI
    // first and in the subscription's spelling, so names match without regard to case.
    EXPECT_EQ(
        tagsOf(prepare(catalogOf({QStringLiteral("PL-Reality"), QStringLiteral("fi-reality")}))),
        (QStringList{QStringLiteral("FI-Reality"), QStringLiteral("PL-Reality")}));
    EXPECT_EQ(prepare(catalogOf({QStringLiteral("XX-Reality")})).error,
              QStringLiteral("В подписке нет серверов из актуального публичного каталога"));
}

// The world's subscription carries the dns outbound of older panel templates: its removal is
// logged once for the whole preparation.
TEST_F(HomeVpnConfigTest, RemovedDnsOutboundIsLoggedOnce) {
    startAndSettle();
    ASSERT_FALSE(prepare().failed());
    const QString line =
        QStringLiteral("subscription dns outbounds removed (sing-box 1.13 refuses them): dns-out");
    // Counts over the whole log, start-up included, so a second message from any step would fail
    // here.
    EXPECT_EQ(harness.logMessages().filter(line).size(), 1)
        << harness.logMessages().join(u'\n').toStdString();
}

TEST_F(HomeVpnConfigTest, CatalogNodesMissingFromTheSubscriptionAreLogged) {
    startAndSettle();
    const QString line = QStringLiteral("subscription is missing public catalog nodes: ");
    // The full subscription against a narrower catalog: every held catalog node is in it.
    ASSERT_FALSE(prepare(catalogOf({QStringLiteral("FI-Reality")})).failed());
    // Subscription nodes that the catalog lacks are filtered out without this message; only the
    // opposite case is reported.
    EXPECT_TRUE(harness.logMessages().filter(line).isEmpty())
        << harness.logMessages().filter(line).join(u'\n');

    world.setScenarioText(QStringLiteral("subscription"),
                          base64Scenario(subscriptionWith({QStringLiteral("FI-Reality"),
                                                           QStringLiteral("DE-Reality")}),
                                         "application/json"));
    ASSERT_FALSE(prepare().failed());
    // Compares the full list of matching messages, so there must be exactly one, naming both
    // missing nodes together.
    EXPECT_EQ(harness.logMessages().filter(line),
              QStringList{line + QStringLiteral("SW-Reality, PL-Reality")});
}

// A node's tag is outside text: written into a log line as it is, never read as a format.
TEST_F(HomeVpnConfigTest, TagsThatLookLikeFormatMarkersAreLoggedAsTheyAre) {
    // "%1" is a placeholder of QString::arg. If the tag were filled in first and the attempt
    // number by a second arg() call, the number would land in the tag: "DE-1-Reality attempt %2".
    const QString tag = QStringLiteral("DE-%1-Reality");
    // The catalog must name the odd tag too, or the filter would drop the only node and no attempt
    // would begin.
    world.setScenarioText(QStringLiteral("server-catalog"),
                          R"({"body": "json", "json": {"ok": true, "servers": [)"
                          R"({"name": "DE-%1-Reality", "title": "DE"}]}})");
    world.setScenarioText(QStringLiteral("subscription"),
                          base64Scenario(subscriptionWith({tag}), "application/json"));
    TamselHomeState& home = startAndSettle();
    // A whole connection attempt is needed here, since the expected line belongs to the start of a
    // node and not to the preparation alone.
    QCoro::waitFor(home._toggleVpn());
    harness.waitUntilIdle();
    // On a string list, contains() compares whole entries, so the message must match exactly from
    // first to last character.
    EXPECT_TRUE(harness.logMessages().contains(QStringLiteral("start: DE-%1-Reality attempt 1")))
        << harness.logMessages().filter(QStringLiteral("start: ")).join(u'\n').toStdString();
}

} // namespace
} // namespace brannox::testing
