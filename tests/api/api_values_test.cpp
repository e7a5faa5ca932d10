/*
 * Feeds fixed inputs to the functions that read the API's answers and compares the values they
 * return, without sending a request. It follows an answer inward: bytes become text by charset,
 * text becomes an envelope or a manifest, and those give the configuration value and the update
 * details. Most tests are tables, and each check prints its input, so a failure names the row. A
 * new rule usually needs only a new row.
 */
#include "api/api_answers.h"
#include "api/http_exchange.h"
#include "api/tamsel_api_client.h"
#include "common/errors.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

// Without a charset, JSON is read as UTF-8 and other types, even an empty one, as Latin-1. Type
// and charset names match in any case, and the charset may be quoted. Under windows-1251 the byte
// 0xE9 would be a Cyrillic letter, but the row expects é: a charset outside the known ones is read
// as Latin-1.
TEST(ResponseTextTest, CharsetRules) {
    const QByteArray cyrillic = QStringLiteral("Германия").toUtf8();
    struct Row {
        const char* contentType;
        QByteArray body;
        std::optional<QString> expected; // nothing: a format error
    };
    const Row rows[] = {
        {"application/json", cyrillic, QStringLiteral("Германия")},
        {"Application/JSON; charset=\"UTF-8\"", cyrillic, QStringLiteral("Германия")},
        {"text/plain", cyrillic, QString::fromLatin1(cyrillic)},
        {"", cyrillic, QString::fromLatin1(cyrillic)},
        {"text/plain; charset=utf-8", cyrillic, QStringLiteral("Германия")},
        {"application/json; charset=iso-8859-1", "caf\xe9", QStringLiteral("café")},
        {"application/json; charset=windows-1251", "caf\xe9", QStringLiteral("café")},
        {"application/json", "caf\xe9", std::nullopt},
        {"text/plain; charset=us-ascii", "plain", QStringLiteral("plain")},
        {"text/plain; charset=US-ASCII", "caf\xe9", std::nullopt},
        {"application/json", "", QString()},
    };
    for (const auto& row : rows) {
        std::optional<QString> text;
        try {
            // A throw leaves the optional empty, which is how a row states a format error. Only
            // BodyFormatError is caught, so any other exception fails the test.
            text = decodeResponseText(row.body, row.contentType);
        } catch (const BodyFormatError&) {
        }
        EXPECT_EQ(text, row.expected) << row.contentType;
    }
}

// Every fault of an answer's body is the one message, never an error of the reader that passes
// up unmapped (found by fuzzing: a number too large for its type did).
TEST(ApiEnvelopeTest, EveryUnreadableBodyIsTheOneMessage) {
    // 1e999 is valid JSON grammar but lies beyond the largest double, about 1.8e308. The others
    // are a stray bracket after a number, a cut-off word and lists that are never closed.
    for (const char* body : {R"({"ok": true, "n": 1e999})", "1e341]", R"({"ok": tru)", "[[[["}) {
        try {
            (void)decodeApiEnvelope(HttpResponse{200, QByteArray(body), "application/json"});
            // Reached only when the decoder returned normally, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << body;
        } catch (const TamselApiException& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Сервер Brannox вернул некорректный ответ"))
                << body;
        }
    }
    // The manifest reader meets the same oversized number but reports it as an empty optional, so
    // it must not let the error out.
    EXPECT_FALSE(decodeUpdateManifest(
                     HttpResponse{200, QByteArray(R"({"version":"2.0.0","build":1e999})"), {}})
                     .has_value());
}

TEST(ApiUriTest, TrailingSlashesAreDropped) {
    for (const char* base :
         {"https://api.example", "https://api.example/", "https://api.example///"}) {
        TamselApiClient client(QString::fromLatin1(base), {});
        EXPECT_EQ(client._uri(QStringLiteral("/api/app/device")),
                  QUrl(QStringLiteral("https://api.example/api/app/device")));
    }
}

// The order of the keys is the reader's and not the document's: "subscription" wins although
// "link" comes first. Blank text and an empty object are passed over, numbers, lists and null are
// not used, and a filled object comes back as compact JSON. With nothing usable the value is
// empty.
TEST(VpnConfigValueTest, KeysInOrder) {
    const std::pair<const char*, const char*> rows[] = {
        {R"({"subscription_url":"   ","url":"  https://sub.example/api/sub/x  "})",
         "https://sub.example/api/sub/x"},
        {R"({"link":"b","subscription":"a"})", "a"},
        {R"({"config":{"inbounds":[],"outbounds":[]}})", R"({"inbounds":[],"outbounds":[]})"},
        {R"({"config":{},"vpn_config":"v"})", "v"},
        {R"({"link":42})", ""},
        {R"({"url":["x"],"vpn_url":null})", ""},
        {R"({})", ""},
    };
    for (const auto& [envelope, value] : rows) {
        EXPECT_EQ(vpnConfigValueFromEnvelope(Json::parse(envelope)), QString::fromLatin1(value))
            << envelope;
    }
}

TEST(AppUpdateInfoTest, FromManifest) {
    // The build number arrives as text and the size with a fraction, which is dropped: 1572864 /
    // 1048576 gives the 1.5 MB below. Among the notes, the empty one and the null vanish and the
    // number 2 becomes text.
    const auto info = AppUpdateInfo::fromJson(Json::parse(R"({
        "version": " 2.0.0 ", "build": "9", "download_url": "", "portable_url": "https://x/p",
        "sha256": "ab", "size_bytes": 1572864.4, "notes": [" one ", "", 2, null, "three"]})"));
    EXPECT_EQ(info.version, QStringLiteral("2.0.0"));
    EXPECT_EQ(info.build, 9);
    EXPECT_EQ(info.downloadUrl, QString()) << "a present empty link stops the search";
    EXPECT_EQ(info.sizeBytes, 1572864);
    EXPECT_EQ(info.displaySize(), QStringLiteral("1.5 MB"));
    EXPECT_EQ(info.notes,
              (QStringList{QStringLiteral("one"), QStringLiteral("2"), QStringLiteral("three")}));
    // Null counts as absent, unlike the empty string above, so the search goes on to
    // "installer_url".
    const auto nullLink = AppUpdateInfo::fromJson(
        Json::parse(R"({"download_url": null, "installer_url": " https://x/i "})"));
    EXPECT_EQ(nullLink.downloadUrl, QStringLiteral("https://x/i"));
}

TEST(AppUpdateInfoTest, DisplayAndComparison) {
    AppUpdateInfo info;
    EXPECT_EQ(info.displayVersion(), QStringLiteral("новая версия"));
    EXPECT_EQ(info.displaySize(), QString());
    info.version = QStringLiteral("2.0.0+9");
    info.build = 9;
    // The build is added even though the version text already ends in the same number.
    EXPECT_EQ(info.displayVersion(), QStringLiteral("2.0.0+9+9"));
    info.sizeBytes = 15728640;
    EXPECT_EQ(info.displaySize(), QStringLiteral("15.0 MB"));

    // With equal versions the build decides: 5 is newer than 4 but not newer than 5. A version
    // written as "v2" offers no update, even against 1.0.0.
    info.version = QStringLiteral("1.2.3");
    info.build = 5;
    EXPECT_TRUE(info.isNewerThan(AppVersion(1, 2, 3, 4)));
    EXPECT_FALSE(info.isNewerThan(AppVersion(1, 2, 3, 5)));
    EXPECT_FALSE(info.isNewerThan(AppVersion())) << "an unknown installed version offers nothing";
    info.version = QStringLiteral("v2");
    EXPECT_FALSE(info.isNewerThan(AppVersion(1, 0, 0, 0)));
}

TEST(AppUpdateInfoTest, OnlyWebLinksAreOpened) {
    const std::pair<const char*, bool> rows[] = {
        {"https://brannox.example/download/BrannoxVPN.exe", true},
        {"HTTP://brannox.example/x", true},
        {"file:///C:/Windows/System32/cmd.exe", false},
        {"javascript:alert(1)", false},
        {"ms-settings:network", false},
        {"\\\\evil\\share\\setup.exe", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& [link, openable] : rows) {
        AppUpdateInfo info;
        info.downloadUrl = QString::fromLatin1(link);
        EXPECT_EQ(info.hasOpenableDownload(), openable) << link;
    }
}

} // namespace
} // namespace brannox
