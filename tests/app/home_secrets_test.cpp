// The two credentials never leave the client in clear text, and a damaged protected value costs
// only a new registration.

#include "home_harness.h"

#include "engine/tamsel_vpn_engine.h"
#include "platform/secret_protector.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace brannox::testing {
namespace {

// Gives two hex digits for each byte, so randomHex(12) is 24 characters long. A fresh value in
// each run means that a match in a searched text comes from this run and not from a fixed string.
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& byte : raw) {
        // The buffer starts uninitialized, so the loop has to write each byte; bounded(256) yields
        // 0 to 255.
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    return QString::fromLatin1(raw.toHex());
}

class HomeSecretsTest : public HomeWorldTest {
protected:
    // Counts the log messages that contain the text as a substring; a message counts once however
    // often the text occurs in it.
    int logLinesContaining(const QString& text) const {
        return static_cast<int>(harness.logMessages().filter(text).size());
    }
};

TEST_F(HomeSecretsTest, CanaryMarkersNeverAppearInClearText) {
    const QString token = QStringLiteral("canaryToken") + randomHex(12);
    const QString link = world.urls().subscription;
    // Only the last path segment is searched for, so a leak is found even where the rest of the
    // link was cut or rewritten. For ".../api/sub/abc" this is "abc".
    const QString secret = link.mid(link.lastIndexOf(u'/') + 1);
    ASSERT_GE(secret.size(), 16) << "the subscription secret is unique to this world";
    // The marker is merged into the registration answer before the start-up, because that is when
    // the client registers and takes its token.
    world.setScenario(
        QStringLiteral("register-device"),
        {{QStringLiteral("merge"), QJsonObject{{QStringLiteral("auth_token"), token}}}});
    harness.logMaxBytes = 512; // rotated files are searched too

    TamselHomeState& home = startAndSettle();
    // This check and the one on the link below make sure the client really held both markers;
    // otherwise the searches would pass without proving anything.
    ASSERT_EQ(home.fields().authToken, token);
    const auto prepared = runToEnd(home._fetchPreparedVpnConfig(*home.fields().serverCatalog));
    ASSERT_FALSE(prepared.failed()) << prepared.error;
    ASSERT_EQ(home.fields().vpnSubscriptionUrl, link);
    // One tunnel up and down, so sing-box's own command lines are among the child processes.
    auto& engine = *home.services().engine;
    const auto started =
        runToEnd(engine.start(prepared.value->candidates.first().configJson(), {}, {}));
    ASSERT_FALSE(started.failed()) << started.error;
    QCoro::waitFor(engine.stop(true));
    // A line that names both is redacted before it reaches the console or the file.
    home._logVpn(QStringLiteral("subscription ") + link +
                 QStringLiteral(" Authorization: Bearer ") + token +
                 QStringLiteral(" auth_token=") + token);
    // Work still running could write to the preferences or the log after their bytes have been
    // read, so the texts are collected only when the controller is idle.
    harness.waitUntilIdle();

    EXPECT_TRUE(harness.logFileNames().contains(QStringLiteral("tamsel.1.log")))
        << harness.logFileNames().join(u' ');
    const QByteArray commandLines = QJsonDocument(world.toolRuns()).toJson();
    // Shows that the searched command lines include the tunnel's own run.
    EXPECT_TRUE(commandLines.contains("sing-box"));
    const struct {
        const char* where;
        QByteArray text;
    } places[] = {
        {"preferences file", harness.preferencesFileBytes()},
        {"log files", harness.logFileBytes()},
        {"console", harness.console.join(u'\n').toUtf8()},
        {"command lines", commandLines},
    };
    for (const auto& place : places) {
        // An empty text would pass both searches below, so each place must have content first.
        EXPECT_FALSE(place.text.isEmpty()) << place.where;
        EXPECT_FALSE(place.text.contains(token.toUtf8())) << "token in the " << place.where;
        EXPECT_FALSE(place.text.contains(secret.toUtf8())) << "secret in the " << place.where;
    }
    // Finding the line once shows that it was redacted rather than dropped. The link keeps its
    // path up to the last slash, and "Authorization: Bearer" plus the token shrinks to "Bearer
    // [redacted]".
    EXPECT_EQ(logLinesContaining(QStringLiteral("/api/sub/[redacted] Bearer [redacted] "
                                                "auth_token=[redacted]")),
              1);
}

TEST_F(HomeSecretsTest, PlainValuesOfAnEarlierVersionAreUsedThenStoredProtected) {
    const QString token = QStringLiteral("tok_plain_") + randomHex(8);
    // Both values are written without protection and before the start, as the start-up is what
    // reads them.
    harness.writePreferences({{QStringLiteral("authToken"), token},
                              {QStringLiteral("vpnSubscriptionUrl"), world.urls().subscription}});
    TamselHomeState& home = startAndSettle();
    EXPECT_EQ(home.fields().authToken, token);
    EXPECT_EQ(home.fields().vpnSubscriptionUrl, world.urls().subscription);
    EXPECT_TRUE(requestsTo(QStringLiteral("register-device")).isEmpty());
    // The first device request must already carry the stored token, so the plain value was used as
    // it was and not replaced first.
    EXPECT_EQ(requestsTo(QStringLiteral("device"))
                  .first()[QStringLiteral("headers")][QStringLiteral("authorization")]
                  .toString(),
              QStringLiteral("Bearer ") + token);

    // The sync saved the preferences: both values are protected now.
    const QJsonObject stored = harness.storedPreferences();
    for (const char* key : {"authToken", "vpnSubscriptionUrl"}) {
        EXPECT_TRUE(SecretProtector::isProtectedForm(stored[QString::fromLatin1(key)].toString()))
            << key;
    }
    EXPECT_FALSE(harness.preferencesFileBytes().contains(token.toUtf8()));
    // The path is enough to search for, since it holds the secret part of the link.
    EXPECT_FALSE(
        harness.preferencesFileBytes().contains(QUrl(world.urls().subscription).path().toUtf8()));
}

TEST_F(HomeSecretsTest, DamagedProtectedTokenCountsAsAbsentAndTheClientRegistersAgain) {
    const QString oldToken = QStringLiteral("tok_old_") + randomHex(8);
    const auto seal = [](const QString& keyPath, const QString& value) {
        return *createUserSecretProtector(keyPath)->protect(value, QStringLiteral("authToken"));
    };
    const auto payloadOf = [](const QString& sealed) {
        // Base64 has no colon, so the last one ends the prefix. "a:b:QUJD" splits into "a:b:" and
        // the bytes "ABC"; a row can then damage the bytes and put the same prefix back.
        const qsizetype start = sealed.lastIndexOf(u':') + 1;
        return std::pair{sealed.left(start), QByteArray::fromBase64(sealed.mid(start).toLatin1())};
    };
    const struct {
        const char* damage;
        std::function<QString(const QString& keyPath, const QString& otherKeyPath)> stored;
    } rows[] = {
        {"a flipped byte",
         [&](const QString& keyPath, const QString&) {
             auto [prefix, bytes] = payloadOf(seal(keyPath, oldToken));
             // XOR with a nonzero mask is certain to change the byte, 0x41 to 0x01 for example,
             // while the length stays the same. The payload must have at least 21 bytes.
             bytes[20] = static_cast<char>(bytes[20] ^ 0x40);
             return prefix + QString::fromLatin1(bytes.toBase64());
         }},
        {"a truncated value",
         [&](const QString& keyPath, const QString&) {
             auto [prefix, bytes] = payloadOf(seal(keyPath, oldToken));
             // The bytes are cut before they are encoded again, so the stored text is still
             // well-formed base64 and only its content is too short.
             return prefix + QString::fromLatin1(bytes.left(bytes.size() - 3).toBase64());
         }},
        {"another key",
         [&](const QString& keyPath, const QString& otherKeyPath) {
             // The result is dropped on purpose: the call is there so that a key exists at
             // keyPath. The run then meets a value sealed with a different key, not a missing key.
             seal(keyPath, QStringLiteral("this user's key exists"));
             return seal(otherKeyPath, oldToken);
         }},
    };
    for (const auto& row : rows) {
        // Each row gets its own harness in the shared world. Requests of earlier rows are still
        // counted there, which is why the registrations are compared with a count taken before the
        // start.
        HomeHarness run(world);
        const auto registrationsBefore = requestsTo(QStringLiteral("register-device")).size();
        // The stored value is built here because it depends on this harness's key path, and it
        // must be in place before start().
        run.writePreferences({{QStringLiteral("authToken"),
                               row.stored(run.keyPath, run.keyPath + QStringLiteral(".other"))}});
        run.start();
        run.waitUntilIdle();
        const QString token = run.fields().authToken;
        EXPECT_TRUE(token.startsWith(QStringLiteral("tok_"))) << row.damage;
        // The prefix check alone would accept the old token too, since "tok_old_" also begins with
        // "tok_".
        EXPECT_NE(token, oldToken) << row.damage;
        EXPECT_EQ(requestsTo(QStringLiteral("register-device")).size(), registrationsBefore + 1)
            << row.damage;
        EXPECT_EQ(
            run.logMessages().filter(QStringLiteral("protected preference")),
            QStringList{QStringLiteral("protected preference unreadable, ignored: authToken")})
            << row.damage;
        run.finish();
    }
}

// The real protector, which can be made to refuse as a locked-down machine's protection would.
class RefusingProtector : public SecretProtector {
public:
    RefusingProtector(std::unique_ptr<SecretProtector> real, const bool* refuse)
        : m_real(std::move(real)), m_refuse(refuse) {}
    // The flag is read at each call, so a test can start with working protection and refuse later.
    // An empty optional reports the refusal.
    std::optional<QString> protect(const QString& plain, const QString& purpose) const override {
        return *m_refuse ? std::nullopt : m_real->protect(plain, purpose);
    }
    // Reading is not affected by the flag, so forms stored earlier can still be opened while new
    // ones are refused.
    std::optional<QString> unprotect(const QString& stored, const QString& purpose) const override {
        return m_real->unprotect(stored, purpose);
    }

private:
    std::unique_ptr<SecretProtector> m_real;
    // Not owned; the flag must stay valid for as long as protect() can be called.
    const bool* m_refuse;
};

TEST_F(HomeSecretsTest, ProtectionRefusedAtSaveKeepsTheHeldCredentialsAndStoresNothingInClear) {
    bool refuse = false;
    // Set before the start-up, so the controller's first save already goes through the wrapper.
    harness.makeProtector = [&refuse](const QString& keyPath) -> std::unique_ptr<SecretProtector> {
        return std::make_unique<RefusingProtector>(createUserSecretProtector(keyPath), &refuse);
    };
    TamselHomeState& home = startAndSettle();
    const QString token = home.fields().authToken;
    ASSERT_FALSE(token.isEmpty());
    // Taken while protection still works. This is the form that the refused save must leave
    // unchanged.
    const QString storedBefore =
        harness.storedPreferences()[QStringLiteral("authToken")].toString();
    ASSERT_TRUE(SecretProtector::isProtectedForm(storedBefore));

    refuse = true;
    home._selectServer(home.fields().serverOptions.last()); // any change saves everything
    harness.waitUntilIdle();
    EXPECT_EQ(home.fields().authToken, token) << "the held token is kept";
    EXPECT_EQ(harness.storedPreferences()[QStringLiteral("authToken")].toString(), storedBefore)
        << "the earlier protected form stays";
    EXPECT_FALSE(harness.preferencesFileBytes().contains(token.toUtf8()));
    // Counted before the connection below, whose own saves could add more such lines.
    EXPECT_EQ(logLinesContaining(
                  QStringLiteral("credential not saved, protection unavailable: authToken")),
              1);

    // The client goes on with what it holds: a connection needs no new registration.
    const auto registrations = requestsTo(QStringLiteral("register-device")).size();
    QCoro::waitFor(home._toggleVpn());
    EXPECT_TRUE(home.fields().connected);
    EXPECT_EQ(requestsTo(QStringLiteral("register-device")).size(), registrations);
    EXPECT_FALSE(harness.preferencesFileBytes().contains(token.toUtf8()));
    // Protection is still refused during the connection, so neither credential may fall back to
    // clear text in the file.
    EXPECT_FALSE(harness.preferencesFileBytes().contains(world.urls().subscription.toUtf8()));
}

} // namespace
} // namespace brannox::testing
