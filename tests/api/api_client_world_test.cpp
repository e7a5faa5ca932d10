// The API client against the test world's emulator: real HTTP on loopback, every answer shape
// the request core must read, its headers and bodies on the wire, and the fixed time limits.

#include "api/tamsel_api_client.h"
#include "common/errors.h"

#include "task_outcome.h"
#include "test_world.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace brannox {
namespace {

using namespace std::chrono_literals;

// One comparable shape for the end of a call, so that a table can check success and failure alike.
// A failed call leaves the result empty.
struct Outcome {
    bool failed = false;
    QString error;      // the failure's text
    std::string result; // the envelope as compact JSON text on success
};

// Takes the task over, runs it to its end and turns a failure into text instead of letting it
// escape into the test.
template <typename T> Outcome outcomeOf(QCoro::Task<T> task) {
    const auto ended = testing::runToEnd(std::move(task));
    Outcome outcome{ended.failed(), ended.error, {}};
    // Only a Json value can be written as compact text. Tasks of other types skip this at compile
    // time and are judged by failed and error alone.
    if constexpr (std::is_same_v<T, Json>) {
        if (ended.value) {
            outcome.result = compactJson(*ended.value);
        }
    }
    return outcome;
}

// Gives each test its own emulator and a client pointed at it, so scenarios and logged requests do
// not carry over from one test to the next.
class ApiClientWorldTest : public ::testing::Test {
protected:
    // Runs after every test of the fixture, while the world member is still alive, so a request
    // the emulator did not expect fails the test even if its own checks passed. EXPECT is used
    // because ASSERT returns early, which a destructor does not allow.
    ~ApiClientWorldTest() override {
        const QJsonArray unexpected = world.unexpectedRequests();
        EXPECT_TRUE(unexpected.isEmpty()) << QJsonDocument(unexpected).toJson().toStdString();
    }

    // Keeps the order of the log. The tests rely on that when they take last() for the newest
    // request or index 0 for the first.
    QJsonArray requestsTo(const QString& endpoint) const {
        QJsonArray matching;
        for (const QJsonValue& entry : world.requestLog()) {
            if (entry[QStringLiteral("endpoint")].toString() == endpoint) {
                matching.append(entry);
            }
        }
        return matching;
    }

    // Goes straight to the request core, past the client's named operations, so a test can choose
    // any method, path and options.
    Outcome request(const char* method, const char* path, ApiRequestOptions options = {}) {
        return outcomeOf(api._request(QString::fromLatin1(method), QString::fromLatin1(path),
                                      std::move(options)));
    }

    // Must stay declared before the client: the client's initialiser reads the addresses from it,
    // and destruction in reverse order ends the client while the emulator still exists.
    world::TestWorld world;
    TamselApiClient api{world.urls().api, world.urls().updateMirrors};
};

// Fixes how status and body together decide the outcome. An empty or list body with a good status
// counts as {}. Only a boolean false in "ok" is a failure; the string "false" is not. A 503 fails
// even when its body says ok is true. The message comes from "error", then from "message" when
// "error" is null; an object or number is shown as JSON text, and an empty string stays empty.
TEST_F(ApiClientWorldTest, EnvelopeTable) {
    const QByteArray germanyUtf8 = R"({"ok":false,"error":"Германия"})";
    // Reading a member this deep would recurse once per level and exhaust the stack.
    const QByteArray deeplyNested =
        R"({"ok":false,"error":)" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    // The base64 rows carry exact bytes, including a lone 0xE9 that is not valid UTF-8 and could
    // not stand in the scenario's own JSON text. The eight Cyrillic letters take 16 bytes in
    // UTF-8, so the Latin-1 row expects 16 characters.
    const struct {
        QByteArray scenario;
        bool failed;
        QString expected; // the envelope on success, the message on failure
    } rows[] = {
        {R"({"body": "empty"})", false, QStringLiteral("{}")},
        {R"({"body": "list"})", false, QStringLiteral("{}")},
        {R"({"body": "json", "json": {"device": "x"}})", false,
         QStringLiteral(R"({"device":"x"})")},
        {R"({"body": "json", "json": {"ok": "false", "error": "e"}})", false,
         QStringLiteral(R"({"ok":"false","error":"e"})")},
        {R"({"body": "json", "json": {"ok": false, "error": "Устройство заблокировано"}})", true,
         QStringLiteral("Устройство заблокировано")},
        {R"({"status": 500, "body": "html"})", true,
         QStringLiteral("Сервер Brannox вернул некорректный ответ")},
        {R"({"status": 200, "body": "malformed"})", true,
         QStringLiteral("Сервер Brannox вернул некорректный ответ")},
        {R"({"status": 500, "body": "empty"})", true, QStringLiteral("Сервер Brannox недоступен")},
        {R"({"status": 503, "body": "json", "json": {"ok": true}})", true,
         QStringLiteral("Сервер Brannox недоступен")},
        {R"({"status": 401, "body": "json", "json": {"error": "Нет доступа", "message": "Войдите"}})",
         true, QStringLiteral("Нет доступа")},
        {R"({"status": 401, "body": "json", "json": {"error": null, "message": "Войдите"}})", true,
         QStringLiteral("Войдите")},
        {R"({"status": 400, "body": "json", "json": {"error": {"code": 7}}})", true,
         QStringLiteral(R"({"code":7})")},
        {R"({"status": 400, "body": "json", "json": {"error": 42}})", true, QStringLiteral("42")},
        {R"({"status": 400, "body": "json", "json": {"error": ""}})", true, QString()},
        // Charsets: application/json without one is UTF-8, text/plain is Latin-1, US-ASCII strict.
        {R"({"body": "base64", "contentType": "application/json", "base64": ")" +
             germanyUtf8.toBase64() + R"("})",
         true, QStringLiteral("Германия")},
        {R"({"body": "base64", "contentType": "text/plain", "base64": ")" + germanyUtf8.toBase64() +
             R"("})",
         true, QString::fromLatin1(QStringLiteral("Германия").toUtf8())},
        {R"({"body": "base64", "contentType": "application/json; charset=us-ascii", "base64": ")" +
             germanyUtf8.toBase64() + R"("})",
         true, QStringLiteral("Сервер Brannox вернул некорректный ответ")},
        {R"({"body": "base64", "contentType": "application/json", "base64": ")" +
             QByteArray(R"({"ok":false,"error":"caf)"
                        "\xe9"
                        R"("})")
                 .toBase64() +
             R"("})",
         true, QStringLiteral("Сервер Brannox вернул некорректный ответ")},
        {R"({"body": "base64", "contentType": "application/json", "base64": ")" +
             deeplyNested.toBase64() + R"("})",
         true, QStringLiteral("Сервер Brannox вернул некорректный ответ")},
    };
    for (const auto& row : rows) {
        // Each row sets the scenario of the same endpoint anew, so the request below is answered
        // by this row's shape.
        world.setScenarioText(QStringLiteral("register-device"), row.scenario);
        const Outcome outcome = request("POST", "/api/app/register-device");
        EXPECT_EQ(outcome.failed, row.failed) << row.scenario.toStdString();
        // Picks the text by the expected outcome, not the actual one. A row that expects an empty
        // message would also match a success here, which is why the failed flag is checked on its
        // own above.
        EXPECT_EQ(row.failed ? outcome.error : QString::fromStdString(outcome.result), row.expected)
            << row.scenario.toStdString();
    }
}

// Each kind of transport failure has its own text, and the steps go from the time limit through
// socket failures and the size cap to a method that is refused before sending. They share one
// endpoint, whose scenario is set again where the answer must change.
TEST_F(ApiClientWorldTest, TransportFailuresInTheirFixedOrder) {
    // No complete answer within the limit.
    world.setScenario(QStringLiteral("server-catalog"), {{QStringLiteral("delayMs"), 2000}});
    ApiRequestOptions shortLimit;
    // Far below the emulator's delay of 2000 ms, so the limit has to end the request.
    shortLimit.timeout = 300ms;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(request("GET", "/api/app/server-catalog", shortLimit).error,
              QStringLiteral("Сервер Brannox не ответил вовремя"));
    // Well under the 2000 ms delay, which proves that the client gave up by itself and did not
    // wait for the late answer.
    EXPECT_LT(clock.elapsed(), 1500);

    // Nobody listens on the port.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one. Once the probe is closed, a
    // connection to that port is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Has to be read before close(), after which the socket no longer reports its port.
    const quint16 closedPort = probe.serverPort();
    probe.close();
    TamselApiClient unreachable(QStringLiteral("http://127.0.0.1:%1").arg(closedPort), {});
    EXPECT_EQ(outcomeOf(unreachable._request(QStringLiteral("GET"),
                                             QStringLiteral("/api/app/server-catalog")))
                  .error,
              QStringLiteral("Нет соединения с интернетом"));

    // A connection closed without an answer is a socket failure too.
    world.setScenario(QStringLiteral("server-catalog"), {{QStringLiteral("drop"), true}});
    EXPECT_EQ(request("GET", "/api/app/server-catalog").error,
              QStringLiteral("Нет соединения с интернетом"));

    // Any other failure of the HTTP client: a body past the cap is refused, not read.
    world.setScenario(QStringLiteral("server-catalog"),
                      {{QStringLiteral("body"), QStringLiteral("huge")},
                       {QStringLiteral("hugeBytes"), 32 * 1024 * 1024 + 1}});
    // The body is 33554433 bytes, one more than the cap named in the message, so this checks the
    // exact edge.
    EXPECT_EQ(request("GET", "/api/app/server-catalog").error,
              QStringLiteral("Ошибка сети: response body exceeds 33554432 bytes"));

    // Without this the oversized answer would still be set, and a PUT that was wrongly sent would
    // fail for another reason.
    world.clearScenario(QStringLiteral("server-catalog"));
    // The log already holds the requests made above, so the check compares its size before and
    // after instead of expecting it to be empty.
    const auto before = world.requestLog().size();
    EXPECT_EQ(request("PUT", "/api/app/server-catalog").error,
              QStringLiteral("Неподдерживаемый метод API"));
    EXPECT_EQ(world.requestLog().size(), before) << "nothing is sent";
}

// Reads the requests back from the emulator's log, so it checks what was really sent and not what
// the client meant to send.
TEST_F(ApiClientWorldTest, HeadersAndBodiesOnTheWire) {
    // Trailing slashes of the base URL do not reach the path.
    TamselApiClient slashes(world.urls().api + QStringLiteral("///"), {});
    // ASSERT, because a request that failed may have left no log entry, and last() must not be
    // called on an empty array.
    ASSERT_FALSE(outcomeOf(slashes._request(QStringLiteral("GET"),
                                            QStringLiteral("/api/app/server-catalog")))
                     .failed);
    EXPECT_EQ(
        requestsTo(QStringLiteral("server-catalog")).last()[QStringLiteral("path")].toString(),
        QStringLiteral("/api/app/server-catalog"));

    // A POST without a body sends {} without Content-Type; an empty token sends no Authorization.
    ApiRequestOptions noToken;
    noToken.token = QString();
    ASSERT_FALSE(request("POST", "/api/app/register-device", noToken).failed);
    const QJsonValue bare = requestsTo(QStringLiteral("register-device")).last();
    EXPECT_EQ(bare[QStringLiteral("body")].toString(), QStringLiteral("{}"));
    EXPECT_FALSE(
        bare[QStringLiteral("headers")].toObject().contains(QStringLiteral("content-type")));
    EXPECT_FALSE(
        bare[QStringLiteral("headers")].toObject().contains(QStringLiteral("authorization")));

    // The order: Accept, X-App-Platform, Content-Type, Authorization, then the extra headers; an
    // extra header of a name already present replaces its value in place.
    ApiRequestOptions full;
    full.body = Json{{"device_id", "windows_x"}, {"platform", "windows"}};
    full.token = QStringLiteral("tok_1");
    // The lower-case "accept" must match the Accept header already set, whatever the case. It then
    // shows up once, at the front of the list, while X-Trace goes to the end.
    full.extraHeaders = {{"X-Trace", "7"}, {"accept", "application/json"}};
    ASSERT_FALSE(request("POST", "/api/app/device", full).failed);
    const QJsonValue sent = requestsTo(QStringLiteral("device")).last();
    QStringList ours;
    // The order is read from the headerNames array, since a QJsonObject such as "headers" sorts
    // its keys and loses it.
    for (const QJsonValue& name : sent[QStringLiteral("headerNames")].toArray()) {
        // Headers outside this list, such as the Host header that HTTP/1.1 requires, are skipped,
        // so the comparison covers only those the client is responsible for.
        const QString lower = name.toString().toLower();
        if (QStringList{QStringLiteral("accept"), QStringLiteral("x-app-platform"),
                        QStringLiteral("content-type"), QStringLiteral("authorization"),
                        QStringLiteral("x-trace")}
                .contains(lower)) {
            ours.append(lower);
        }
    }
    EXPECT_EQ(ours, (QStringList{QStringLiteral("accept"), QStringLiteral("x-app-platform"),
                                 QStringLiteral("content-type"), QStringLiteral("authorization"),
                                 QStringLiteral("x-trace")}));
    const QJsonObject headers = sent[QStringLiteral("headers")].toObject();
    EXPECT_EQ(headers[QStringLiteral("accept")].toString(), QStringLiteral("application/json"));
    EXPECT_EQ(headers[QStringLiteral("content-type")].toString(),
              QStringLiteral("application/json"));
    EXPECT_EQ(headers[QStringLiteral("authorization")].toString(), QStringLiteral("Bearer tok_1"));
    EXPECT_EQ(sent[QStringLiteral("body")].toString(),
              QStringLiteral(R"({"device_id":"windows_x","platform":"windows"})"));
}

// The first answer sets a cookie for the path /, which would cover both endpoints used afterwards.
// The same client then makes two more requests, and no logged request may carry a cookie.
TEST_F(ApiClientWorldTest, NoCookiesAreKeptOrSent) {
    world.setScenarioText(QStringLiteral("register-device"),
                          R"({"headers": {"Set-Cookie": "session=abc; Path=/"}})");
    ASSERT_FALSE(request("POST", "/api/app/register-device").failed);
    // Another endpoint first, then the one that set the cookie, so a cookie kept for the whole
    // host or for one path would be seen either way.
    ASSERT_FALSE(request("GET", "/api/app/server-catalog").failed);
    ASSERT_FALSE(request("POST", "/api/app/register-device").failed);
    for (const QJsonValue& sent : world.requestLog()) {
        EXPECT_FALSE(sent[QStringLiteral("headers")].toObject().contains(QStringLiteral("cookie")))
            << sent[QStringLiteral("path")].toString().toStdString();
    }
}

// Goes through the client's named operations one after another and checks both what they return
// and the request each one leaves in the log.
TEST_F(ApiClientWorldTest, Operations) {
    // updateDeviceId trims the id and sends nothing for a blank one.
    ASSERT_FALSE(
        outcomeOf(api.updateDeviceId(QStringLiteral("tok_1"), QStringLiteral("  windows_a  ")))
            .failed);
    ASSERT_FALSE(
        outcomeOf(api.updateDeviceId(QStringLiteral("tok_1"), QStringLiteral("   "))).failed);
    const QJsonArray devices = requestsTo(QStringLiteral("device"));
    // Two calls but one request: the blank id ended without a failure and without sending. ASSERT
    // also guards the index 0 below.
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0][QStringLiteral("body")].toString(),
              QStringLiteral(R"({"device_id":"windows_a","platform":"windows"})"));

    // Statistics: members in order, a UTC time stamp with fractional seconds; failures swallowed.
    world.setScenario(QStringLiteral("device-stats"), {{QStringLiteral("status"), 500}});
    // The emulator answers 500, yet the task must end normally. The request is still logged, so
    // its body can be checked below.
    EXPECT_FALSE(outcomeOf(api.sendDeviceStats(QStringLiteral("tok_1"), QStringLiteral("2.4.1+57"),
                                               QStringLiteral("windows_a"), QStringLiteral("idle")))
                     .failed);
    const QString stats =
        requestsTo(QStringLiteral("device-stats")).last()[QStringLiteral("body")].toString();
    // The whole body is matched, which fixes the order of the members as well. The fraction of a
    // second may have three or six digits, and the time must end in Z.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(R"(^\{"platform":"windows","device_id":"windows_a",)"
                           R"("vpn_status":"idle","app_version":"2\.4\.1\+57",)"
                           R"("timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z"\}$)"))
            .match(stats)
            .hasMatch())
        << stats;

    // The configuration value: the first usable key, trimmed.
    world.setScenarioText(QStringLiteral("vpn-config"),
                          R"({"body": "json", "json": {"ok": true, "subscription_url": "  ",
                              "url": " https://sub.example/api/sub/abc "}})");
    // "subscription_url" holds only spaces, so it counts as unusable and the search moves on to
    // "url", whose surrounding spaces are removed.
    EXPECT_EQ(QCoro::waitFor(api.fetchVpnConfig(QStringLiteral("tok_1"))),
              QStringLiteral("https://sub.example/api/sub/abc"));
    EXPECT_EQ(requestsTo(QStringLiteral("vpn-config"))
                  .last()[QStringLiteral("headers")][QStringLiteral("authorization")]
                  .toString(),
              QStringLiteral("Bearer tok_1"));
}

// The version travels as a header and not in the body: " 2.4.1+57 " arrives trimmed, and a blank
// version leaves the header out altogether. The catalog is asked for without an Authorization
// header.
TEST_F(ApiClientWorldTest, CatalogRequest) {
    // waitFor runs the event loop until the task ends and returns its value. An error thrown by
    // the task would pass through here and fail the test.
    const auto catalog = QCoro::waitFor(api.fetchServerCatalog(QStringLiteral(" 2.4.1+57 ")));
    EXPECT_EQ(catalog.servers.size(), 4) << "the retired node is dropped";
    EXPECT_EQ(catalog.catalogRevision, QStringLiteral("2026-12-15.3"));
    QCoro::waitFor(api.fetchServerCatalog(QStringLiteral("  ")));
    const QJsonArray sent = requestsTo(QStringLiteral("server-catalog"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0][QStringLiteral("headers")][QStringLiteral("x-app-version")].toString(),
              QStringLiteral("2.4.1+57"));
    EXPECT_FALSE(
        sent[1][QStringLiteral("headers")].toObject().contains(QStringLiteral("x-app-version")));
    EXPECT_FALSE(
        sent[0][QStringLiteral("headers")].toObject().contains(QStringLiteral("authorization")));

    // With "ok" true the envelope itself is accepted, so the failure must come from the reading of
    // "servers", which has its own message.
    world.setScenarioText(QStringLiteral("server-catalog"),
                          R"({"body": "json", "json": {"ok": true, "servers": {"DE": 1}}})");
    EXPECT_EQ(outcomeOf(api.fetchServerCatalog(QString())).error,
              QStringLiteral("Каталог серверов имеет неверный формат"));
}

// No timeout is passed in, so this measures the limit built into the catalog request. The test
// takes about four seconds of real time.
TEST_F(ApiClientWorldTest, CatalogRequestGivesUpAfterFourSeconds) {
    // The delay has to stay above the upper bound checked below, or an answer that did arrive
    // could pass for a timeout.
    world.setScenario(QStringLiteral("server-catalog"), {{QStringLiteral("delayMs"), 6000}});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(outcomeOf(api.fetchServerCatalog(QString())).error,
              QStringLiteral("Сервер Brannox не ответил вовремя"));
    EXPECT_GE(clock.elapsed(), 4000);
    // Leaves 1.5 seconds for a slow machine and still stays below the 6000 ms delay.
    EXPECT_LT(clock.elapsed(), 5500);
}

// Mirror 1 answers with an error status and mirror 2 with a manifest that lacks its build number,
// so the search has to pass over both kinds of fault before it accepts mirror 3.
TEST_F(ApiClientWorldTest, UpdateManifestFromTheFirstUsableMirror) {
    world.setScenario(QStringLiteral("update-mirror-1"), {{QStringLiteral("status"), 500}});
    world.setScenario(QStringLiteral("update-mirror-2"),
                      {{QStringLiteral("omit"), QJsonArray{QStringLiteral("build")}}});
    const auto info = QCoro::waitFor(api.fetchWindowsUpdateInfo());
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->isUsable());
    // The third mirror has no scenario here and gives the emulator's usual manifest, whose link
    // points back at the emulator.
    EXPECT_TRUE(info->downloadUrl.startsWith(world.urls().api)) << "the third mirror's manifest";
    // One request each shows that a faulty mirror is passed over and not tried again. This has to
    // be checked before the second fetch below, which adds to the same log.
    for (const char* mirror : {"update-mirror-1", "update-mirror-2", "update-mirror-3"}) {
        EXPECT_EQ(requestsTo(QString::fromLatin1(mirror)).size(), 1) << mirror;
    }

    // None usable: nothing, and no failure.
    world.setScenario(QStringLiteral("update-mirror-1"), {{QStringLiteral("drop"), true}});
    world.setScenario(QStringLiteral("update-mirror-2"),
                      {{QStringLiteral("body"), QStringLiteral("malformed")}});
    world.setScenario(QStringLiteral("update-mirror-3"),
                      {{QStringLiteral("body"), QStringLiteral("list")}});
    // A dropped connection, malformed text and a list in place of an object all end in an empty
    // optional. A thrown error would leave waitFor and fail the test.
    EXPECT_FALSE(QCoro::waitFor(api.fetchWindowsUpdateInfo()).has_value());
}

} // namespace
} // namespace brannox
