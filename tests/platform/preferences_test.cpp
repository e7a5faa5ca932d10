/*
 * Covers two layers: a store that keeps text values in a JSON file and writes them with a delay,
 * and the sealing of credentials kept in that store. The store tests write, reopen and damage real
 * files in temporary folders. The protector tests share a fixture with its own key file; a value
 * sealed for one purpose has to be opened with the same key and the same purpose. readCredential
 * and writeCredential join the two layers, and a protector that fails on purpose shows what stays
 * in the store when sealing is impossible.
 */
#include "platform/preferences_store.h"
#include "platform/protected_credentials.h"
#include "platform/secret_protector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "test_files.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

using testing::readFileBytes;
using testing::writeFileBytes;

TEST(PreferencesStoreTest, ValuesSurviveReopening) {
    QTemporaryDir dir;
    // The folder "nested" does not exist yet, so the store has to make it before it can write the
    // file.
    const QString path = dir.filePath(QStringLiteral("nested/preferences.json"));
    {
        // The block ends the first store before the second one opens, so the values read later can
        // only come from the file.
        auto store = PreferencesStore::open(path);
        EXPECT_EQ(store->value(QStringLiteral("selectedServerCode")), std::nullopt);
        store->setValue(QStringLiteral("selectedServerCode"), QStringLiteral("DE-Reality"));
        store->setValue(QStringLiteral("lastConnectedServer"), QStringLiteral("Германия"));
        store->setValue(QStringLiteral("gone"), QStringLiteral("x"));
        store->remove(QStringLiteral("gone"));
        // Written on the next turn of the event loop, once for all three changes.
        EXPECT_FALSE(QFile::exists(path));
        // No event loop runs in a plain test, so the pending write waits until events are
        // processed here.
        QCoreApplication::processEvents();
        EXPECT_TRUE(QFile::exists(path));
    }
    auto reopened = PreferencesStore::open(path);
    EXPECT_EQ(reopened->value(QStringLiteral("selectedServerCode")), QStringLiteral("DE-Reality"));
    EXPECT_EQ(reopened->value(QStringLiteral("lastConnectedServer")), QStringLiteral("Германия"));
    // Removed before the single write took place, so the key must not appear in the file.
    EXPECT_EQ(reopened->value(QStringLiteral("gone")), std::nullopt);
    EXPECT_FALSE(reopened->movedAsidePath().has_value());
}

TEST(PreferencesStoreTest, UnparsableFileIsMovedAsideAndTheStoreStartsFresh) {
    // Any program of the user can write the file; a value nested past the bound of every outside
    // JSON text is refused like a broken one (its text form would recurse once per level).
    const QByteArray deep =
        "{\"authToken\": " + QByteArray(200000, '[') + QByteArray(200000, ']') + "}";
    // "[1,2]" is valid JSON, but not an object with named values. The deep text is well formed
    // too, with 200000 levels, so only the bound on nesting refuses it.
    const QByteArray broken[] = {"{\"authToken\": \"abc", "[1,2]", "\x00\xff garbage", deep};
    for (const QByteArray& content : broken) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        ASSERT_TRUE(writeFileBytes(path, content));
        auto store = PreferencesStore::open(path);
        // ASSERT stops the test here, because the next line dereferences the optional.
        ASSERT_TRUE(store->movedAsidePath().has_value());
        EXPECT_EQ(readFileBytes(*store->movedAsidePath()), content) << "kept for support";
        // The old name is free again, so the write below makes a new file and leaves the damaged
        // one as it was.
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(store->value(QStringLiteral("authToken")), std::nullopt);
        store->setValue(QStringLiteral("k"), QStringLiteral("v"));
        // flush() writes at once, without a turn of the event loop, and reports whether that
        // worked.
        EXPECT_TRUE(store->flush());
        EXPECT_EQ(PreferencesStore::open(path)->value(QStringLiteral("k")), QStringLiteral("v"));
    }
}

TEST(PreferencesStoreTest, NonTextValuesReadInTheirTextForm) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    ASSERT_TRUE(writeFileBytes(path, R"({"n": 42, "b": true, "s": "text"})"));
    auto store = PreferencesStore::open(path);
    // The number must come back as "42", with no fraction added on its way through JSON.
    EXPECT_EQ(store->value(QStringLiteral("n")), QStringLiteral("42"));
    EXPECT_EQ(store->value(QStringLiteral("b")), QStringLiteral("true"));
}

TEST(PreferencesStoreTest, FileThatCannotBeReadFailsTheOpen) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    // Reading a folder as a file fails even for root, whom permission bits would not stop. open()
    // recovers from unparsable content, but this failure reaches the caller as an exception.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    EXPECT_THROW(PreferencesStore::open(path), std::runtime_error);
}

// GoogleTest builds the fixture anew for each test, so no two tests share a key. Members are
// initialised in the order they are declared: keyPath needs dir and protector needs keyPath, so
// this order has to stay.
class ProtectorTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString keyPath = dir.filePath(QStringLiteral("keys/preferences.key"));
    std::unique_ptr<SecretProtector> protector = createUserSecretProtector(keyPath);
    const QString key = QStringLiteral("authToken");
};

TEST_F(ProtectorTest, RoundTripAndKeyFileOnlyForTheUser) {
    // The Cyrillic letter checks that text outside ASCII survives, and "canary" is the word that
    // must not show in the sealed form.
    const QString secret = QStringLiteral("canary-token-Ж-%1").arg(12345);
    const auto sealed = protector->protect(secret, key);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_TRUE(SecretProtector::isProtectedForm(*sealed));
    EXPECT_FALSE(sealed->contains(QStringLiteral("canary")));
    EXPECT_NE(protector->protect(secret, key), sealed) << "a fresh nonce each time";
    EXPECT_EQ(protector->unprotect(*sealed, key), secret);
    // Masks out the owner's bits; none of the read and write bits for group and others may remain.
    EXPECT_EQ(QFile(keyPath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(readFileBytes(keyPath).size(), 32);
}

TEST_F(ProtectorTest, ChangedTruncatedMovedOrForeignValuesDoNotOpen) {
    const QString sealed = *protector->protect(QStringLiteral("secret"), key);
    // The prefix ends with the first colon at index 18 or later. The rest is Base64, decoded here
    // so that the rows can damage the bytes and encode them again.
    const QString prefix = sealed.left(sealed.indexOf(u':', 18) + 1);
    QByteArray raw = QByteArray::fromBase64(sealed.mid(prefix.size()).toLatin1());
    QByteArray flipped = raw;
    // Flips the lowest bit of the middle byte. Length and Base64 stay valid, so only a check of
    // the content itself can notice.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);

    // Same text and same purpose, but another key file, so the key is the only reason for this
    // value not to open.
    auto otherProtector = createUserSecretProtector(dir.filePath(QStringLiteral("other.key")));
    const QString foreign = *otherProtector->protect(QStringLiteral("secret"), key);

    // In order: one bit changed, the last byte gone, only ten bytes left, the text cut by four
    // characters (one Base64 group, so the rest still decodes), no Base64 at all, and a value
    // sealed with another key.
    const QString rows[] = {
        prefix + QString::fromLatin1(flipped.toBase64()),
        prefix + QString::fromLatin1(raw.left(raw.size() - 1).toBase64()),
        prefix + QString::fromLatin1(raw.left(10).toBase64()),
        sealed.left(sealed.size() - 4),
        prefix + QStringLiteral("!!not base64!!"),
        foreign,
    };
    for (const QString& stored : rows) {
        EXPECT_EQ(protector->unprotect(stored, key), std::nullopt) << stored;
    }
    // Bound to its purpose: the token does not open as the subscription link.
    EXPECT_EQ(protector->unprotect(sealed, QStringLiteral("vpnSubscriptionUrl")), std::nullopt);
}

TEST_F(ProtectorTest, CredentialsArePlainOnlyWhenAnEarlierVersionLeftThemSo) {
    QTemporaryDir storeDir;
    auto store = PreferencesStore::open(storeDir.filePath(QStringLiteral("p.json")));
    QStringList logged;
    const auto log = [&logged](const QString& line) {
        logged.append(line);
    };

    store->setValue(key, QStringLiteral("plain-token")); // as an earlier version wrote it
    // A value that lacks the protected form is handed back as it stands.
    EXPECT_EQ(readCredential(*store, *protector, key, log), QStringLiteral("plain-token"));

    // Writing the same token again replaces the plain text in the store with the sealed form,
    // while reading still gives the same result.
    ASSERT_TRUE(writeCredential(*store, *protector, key, QStringLiteral("plain-token")));
    EXPECT_TRUE(SecretProtector::isProtectedForm(*store->value(key)));
    EXPECT_EQ(readCredential(*store, *protector, key, log), QStringLiteral("plain-token"));
    EXPECT_TRUE(logged.isEmpty());

    // Cutting the end leaves the start of the protected form in place, so the value counts as
    // damaged. Taken for plain text, the sealed string itself would be returned as the token.
    store->setValue(key, store->value(key)->chopped(3));
    EXPECT_EQ(readCredential(*store, *protector, key, log), std::nullopt);
    // The log line names the key and carries nothing of the stored value.
    EXPECT_EQ(logged,
              QStringList{QStringLiteral("protected preference unreadable, ignored: authToken")});
    EXPECT_EQ(readCredential(*store, *protector, QStringLiteral("missing"), log), std::nullopt);
}

// A protector whose protection fails (DPAPI refusing, say) while it still opens what it made
// before.
class FailingProtector : public SecretProtector {
public:
    // Keeps only a reference, so the working protector has to outlive this one.
    explicit FailingProtector(const SecretProtector& working) : m_working(working) {}
    std::optional<QString> protect(const QString&, const QString&) const override {
        return std::nullopt;
    }
    std::optional<QString> unprotect(const QString& stored, const QString& purpose) const override {
        // Opening still works, which lets a stored sealed value be compared with the new one even
        // though nothing new can be sealed.
        return m_working.unprotect(stored, purpose);
    }

private:
    const SecretProtector& m_working;
};

// A failed protection never leaves a credential on disk that the client does not hold, and
// never one in the clear.
TEST_F(ProtectorTest, FailedProtectionRemovesAnOlderValueUnlessItIsThisOneProtected) {
    const FailingProtector failing(*protector);
    // Both values come from the working protector, since the failing one cannot make any.
    const QString sameSealed = *protector->protect(QStringLiteral("token"), key);
    const QString otherSealed = *protector->protect(QStringLiteral("older-token"), key);
    // stored is what the store holds before the failed write, kept what it may hold afterwards.
    // Only the last row keeps its value, because it already holds "token" sealed. A sealed
    // "older-token" has to go, or it would come back at the next start in place of the current
    // one.
    const struct {
        const char* name;
        std::optional<QString> stored;
        std::optional<QString> kept;
    } rows[] = {
        {"nothing stored", std::nullopt, std::nullopt},
        {"the same value in the clear", QStringLiteral("token"), std::nullopt},
        {"another value in the clear", QStringLiteral("older-token"), std::nullopt},
        {"another value protected", otherSealed, std::nullopt},
        {"the same value protected", sameSealed, sameSealed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir storeDir;
        const QString path = storeDir.filePath(QStringLiteral("p.json"));
        {
            auto store = PreferencesStore::open(path);
            if (row.stored) {
                store->setValue(key, *row.stored);
            }
            // The result is false in the last row too, although a sealed copy of the same token
            // stays.
            EXPECT_FALSE(writeCredential(*store, failing, key, QStringLiteral("token")));
            EXPECT_EQ(store->value(key), row.kept);
            // Without this the removal might exist only in memory when the file is read below.
            ASSERT_TRUE(store->flush());
        }
        // The closing quote makes the search match the ends of both "token" and "older-token". The
        // key authToken does not match, as the search respects case.
        EXPECT_FALSE(readFileBytes(path).contains("token\"")) << "no credential in the clear";
        EXPECT_EQ(PreferencesStore::open(path)->value(key), row.kept);
    }
}

} // namespace
} // namespace brannox
