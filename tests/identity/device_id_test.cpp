/*
 * Checks the pure parts of the Windows device id: deriving it from the machine GUID, making a
 * local one, judging whether an id is usable, and finding where it is stored. Nothing here touches
 * a registry or writes a file; "reg" output is given as text. Usability is the common rule that
 * generated ids have to meet.
 */
#include "identity/device_id.h"
#include "identity/windows_device_store.h"

#include "fixtures.h"

#include <QCryptographicHash>
#include <QDir>

#include <gtest/gtest.h>

namespace brannox {
namespace {

// The expected id is worked out again here, so a change to the prefix, the lower-casing or the cut
// fails the test; each of them would give the same machine a different id. The length is 8 for
// "windows_" plus 32 hex digits. A blank GUID gives no id instead of a hash of nothing.
TEST(DeviceIdTest, MachineIdIgnoresCaseAndSpaces) {
    const QString guid = QStringLiteral("6F1A2B3C-4D5E-4F60-8172-93A4B5C6D7E8");
    const auto id = _deviceIdFromMachineGuid(guid);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(_deviceIdFromMachineGuid(QStringLiteral("  ") + guid.toLower() + QStringLiteral(" ")),
              id);
    // windows_ + the first 16 bytes of SHA-256(prefix + lower-cased GUID), in hex.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray("purlex:dompane-stabler:k8:") + guid.toLower().toUtf8(),
                                 QCryptographicHash::Sha256);
    EXPECT_EQ(*id, QStringLiteral("windows_") + QString::fromLatin1(digest.toHex().left(32)));
    EXPECT_EQ(id->size(), 40);
    EXPECT_EQ(_deviceIdFromMachineGuid(QStringLiteral("   ")), std::nullopt);
}

// 46 is the 14 characters of "windows_local_" plus 32 more.
TEST(DeviceIdTest, LocalIdsAreUsableAndFresh) {
    const QString a = _newWindowsDeviceId();
    const QString b = _newWindowsDeviceId();
    EXPECT_TRUE(a.startsWith(QStringLiteral("windows_local_")));
    EXPECT_EQ(a.size(), 46);
    EXPECT_TRUE(_isUsableWindowsDeviceId(a));
    EXPECT_NE(a, b);
}

// After the lower-case prefix come 16 to 96 letters, digits, hyphens or underscores; spaces around
// the id are tolerated. The rows with a dot or an inner space have 18 characters there, so only
// the character itself rules them out.
TEST(DeviceIdTest, UsableForm) {
    const std::pair<QString, bool> rows[] = {
        {QStringLiteral("windows_") + QString(16, u'a'), true},
        {QStringLiteral("windows_") + QString(15, u'a'), false},
        {QStringLiteral("windows_") + QString(96, u'Z'), true},
        {QStringLiteral("windows_") + QString(97, u'Z'), false},
        {QStringLiteral("  windows_abc-DEF_0123456789  "), true},
        {QStringLiteral("windows_abc.DEF_0123456789"), false},
        {QStringLiteral("windows_abc DEF_0123456789"), false},
        {QStringLiteral("Windows_abcDEF_0123456789"), false},
        {QString(), false},
    };
    for (const auto& [text, usable] : rows) {
        EXPECT_EQ(_isUsableWindowsDeviceId(text), usable) << text;
    }
}

// An unset or blank PROGRAMDATA gives an empty path, meaning there is no file store; otherwise the
// value is trimmed before the folder is added.
TEST(DeviceIdTest, FileStorePath) {
    QProcessEnvironment env;
    EXPECT_EQ(_windowsDeviceStorePath(env), QString());
    env.insert(QStringLiteral("PROGRAMDATA"), QStringLiteral("   "));
    EXPECT_EQ(_windowsDeviceStorePath(env), QString());
    env.insert(QStringLiteral("PROGRAMDATA"), QStringLiteral(" /data "));
    EXPECT_EQ(_windowsDeviceStorePath(env),
              QDir::toNativeSeparators(QStringLiteral("/data/TamselVPN/device.id")));
}

TEST(RegQueryTest, ValueFromOutput) {
    using testing::fixtureText;
    EXPECT_EQ(parseRegQueryValue(fixtureText(QStringLiteral("windows/reg_query_machineguid.txt")),
                                 QStringLiteral("MachineGuid")),
              QStringLiteral("5f1d9c2e-8b7a-4c3d-9e0f-1a2b3c4d5e6f"));
    EXPECT_EQ(parseRegQueryValue(fixtureText(QStringLiteral("windows/reg_query_missing.txt")),
                                 QStringLiteral("DeviceId")),
              QString());
    // Data with spaces is joined by single spaces; the name match is case-sensitive.
    EXPECT_EQ(parseRegQueryValue(QStringLiteral("    Name    REG_SZ    a   b  \r\n"),
                                 QStringLiteral("Name")),
              QStringLiteral("a b"));
    EXPECT_EQ(
        parseRegQueryValue(QStringLiteral("    name    REG_SZ    x\r\n"), QStringLiteral("Name")),
        QString());
    // A value without data gives the same empty string as a missing one, so a caller cannot tell
    // the two apart.
    EXPECT_EQ(parseRegQueryValue(QStringLiteral("    Name    REG_SZ\r\n"), QStringLiteral("Name")),
              QString());
}

} // namespace
} // namespace brannox
