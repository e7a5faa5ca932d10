/*
 * Checks the installation id sent with subscription requests, and the headers that carry it. Ids
 * are version 4 UUIDs: a stored one is kept in lower case if valid, and anything else is replaced
 * by a new one. The header builder validates the id again by itself and drops what it cannot send,
 * so it does not depend on the id having been resolved first.
 */
#include "identity/installation_hwid.h"

#include <gtest/gtest.h>

#include <QSet>

namespace brannox {
namespace {

// Hyphens are required and the length is exact. Case and outer spaces do not matter here, so a
// valid text may still need normalising before it is compared or sent.
TEST(InstallationHwidTest, Validation) {
    const std::pair<const char*, bool> rows[] = {
        {"1b4e28ba-2fa1-41d2-883f-0016d3cca427", true},
        {"  1B4E28BA-2FA1-41D2-983F-0016D3CCA427 ", true}, // upper case, spaces
        {"1b4e28ba-2fa1-41d2-a83f-0016d3cca427", true},
        {"1b4e28ba-2fa1-41d2-b83f-0016d3cca427", true},
        {"1b4e28ba-2fa1-51d2-883f-0016d3cca427", false}, // third group not 4...
        {"1b4e28ba-2fa1-41d2-c83f-0016d3cca427", false}, // fourth group not 8, 9, a, b
        {"1b4e28ba2fa141d2883f0016d3cca427", false},
        {"1b4e28ba-2fa1-41d2-883f-0016d3cca42", false},
        {"", false},
    };
    for (const auto& [text, valid] : rows) {
        EXPECT_EQ(isValidInstallationHwid(QString::fromLatin1(text)), valid) << text;
    }
}

// The set merges duplicates, so a size of 200 means that no two ids were equal.
TEST(InstallationHwidTest, GeneratedIdsAreValidAndDistinct) {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString hwid = generateInstallationHwid();
        EXPECT_TRUE(isValidInstallationHwid(hwid)) << hwid;
        EXPECT_EQ(hwid, hwid.toLower());
        seen.insert(hwid);
    }
    EXPECT_EQ(seen.size(), 200);
}

// An invalid or absent value gives a new id on each call, so the id stays stable only if the
// returned one is passed in next time. The invalid sample differs from the valid one just in its
// version digit, 6 instead of 4.
TEST(InstallationHwidTest, ResolveKeepsAValidStoredValueInLowerCase) {
    EXPECT_EQ(resolveInstallationHwid(QStringLiteral(" 1B4E28BA-2FA1-41D2-883F-0016D3CCA427 ")),
              QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427"));
    const QString invalid = QStringLiteral("1b4e28ba-2fa1-61d2-883f-0016d3cca427");
    const QString replaced = resolveInstallationHwid(invalid);
    EXPECT_NE(replaced, invalid);
    EXPECT_TRUE(isValidInstallationHwid(replaced));
    EXPECT_TRUE(isValidInstallationHwid(resolveInstallationHwid(std::nullopt)));
}

} // namespace
} // namespace brannox

namespace brannox {
namespace {

// The headers are compared as a list, so their order counts as well as their content. Line breaks
// in the version must go, since one inside a value would end that header early.
TEST(SubscriptionHeadersTest, OrderAndCleaning) {
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    const QString hwid = QStringLiteral("1B4E28BA-2FA1-41D2-883F-0016D3CCA427");
    EXPECT_EQ(buildSubscriptionDeviceHeaders(hwid, QStringLiteral("Windows 11\r\n\r\nPro ")),
              (Headers{{"Accept", "application/json,*/*"},
                       {"User-Agent", "sfa"},
                       {"x-hwid", "1b4e28ba-2fa1-41d2-883f-0016d3cca427"},
                       {"x-device-os", "windows"},
                       {"x-device-model", "Windows PC"},
                       {"x-ver-os", "Windows 11 Pro"}}));
    // An invalid HWID and a blank version leave their headers out; the rest stay.
    EXPECT_EQ(buildSubscriptionDeviceHeaders(QStringLiteral("not-a-uuid"), QStringLiteral(" \n ")),
              (Headers{{"Accept", "application/json,*/*"},
                       {"User-Agent", "sfa"},
                       {"x-device-os", "windows"},
                       {"x-device-model", "Windows PC"}}));
}

TEST(SubscriptionHeadersTest, SafeHeaderValue) {
    EXPECT_EQ(_safeHeaderValue(QStringLiteral("  a\r\nb\n\n\rc  ")), QStringLiteral("a b c"));
    EXPECT_EQ(_safeHeaderValue(QString(160, u'x')).size(), 160);
    EXPECT_EQ(_safeHeaderValue(QString(161, u'x')), QString(160, u'x'));
    // Trimming comes before the cut at 160: cutting first would keep the leading space and leave
    // only 159 y's.
    EXPECT_EQ(_safeHeaderValue(QStringLiteral(" ") + QString(170, u'y')), QString(160, u'y'));
}

} // namespace
} // namespace brannox
