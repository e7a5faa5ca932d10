/*
 * Checks which ipconfig output counts as another VPN client being connected, and what name is
 * reported for it. The parser gets the whole text and the app's own adapter name, and returns a
 * VPN word found in a connected adapter's block, or nullopt. Fixture files cover complete outputs;
 * small blocks built by adapter() then try the keyword, header and address rules separately.
 */
#include "engine/foreign_vpn.h"

#include "fixtures.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

using testing::fixtureText;

TEST(ForeignVpnTest, IpconfigSamples) {
    const struct {
        const char* file;
        std::optional<QString> expected;
    } rows[] = {
        {"ipconfig_all_clean.txt", std::nullopt},
        {"ipconfig_all_own_tun.txt", std::nullopt},
        // Header names only the tunnel; the description names WireGuard.
        {"ipconfig_all_wireguard_connected.txt", QStringLiteral("WireGuard")},
        {"ipconfig_all_tap_disconnected.txt", std::nullopt},
        {"ipconfig_all_openvpn_connected.txt", QStringLiteral("OpenVPN")},
        // Russian Windows: the own TUN is skipped, the other client's adapter is not.
        {"ipconfig_all_russian_happ_connected.txt", QStringLiteral("happ")},
    };
    for (const auto& row : rows) {
        const QString text = fixtureText(QStringLiteral("windows/") + QLatin1String(row.file));
        // An empty text also parses to nullopt, which several rows expect, so without this stop
        // they would pass with nothing parsed.
        ASSERT_FALSE(text.isEmpty()) << row.file;
        EXPECT_EQ(connectedForeignVpnInterfaceFromIpconfig(text, QStringLiteral("Brannox-TUN")),
                  row.expected)
            << row.file;
    }
}

// Builds one block in ipconfig's layout, with CR LF ends and a blank line after the header. The
// address line is all that `connected` changes: the "office" block names WireGuard but has no
// address, so it gives nullopt.
QString adapter(const QString& header, const QString& description, bool connected) {
    QString block = header + QStringLiteral(":\r\n\r\n   Description . . . : ") + description +
                    QStringLiteral("\r\n");
    if (connected) {
        block += QStringLiteral("   IPv4 Address. . . : 10.0.0.2(Preferred)\r\n");
    }
    return block + QStringLiteral("\r\n");
}

// A keyword has to stand apart from other letters: "vpn" is found in "my-vpn" and "vpn_adapter"
// but not in "vpnclient", so an underscore separates words here, unlike in a regex \b. The result
// keeps the spelling of the input, as in "WARP".
TEST(ForeignVpnTest, KeywordsAndHeaders) {
    const struct {
        QString text;
        std::optional<QString> expected;
    } rows[] = {
        {adapter(QStringLiteral("Ethernet adapter Brannox-TUN"), QStringLiteral("Wintun"), true),
         std::nullopt},
        {adapter(QStringLiteral("Unknown adapter brannox-tun"), QStringLiteral("x"), true),
         std::nullopt},
        {adapter(QStringLiteral("Unknown adapter vpnclient"), QStringLiteral("Generic"), true),
         std::nullopt},
        {adapter(QStringLiteral("Unknown adapter my-vpn"), QStringLiteral("Generic"), true),
         QStringLiteral("vpn")},
        {adapter(QStringLiteral("Unknown adapter vpn_adapter"), QStringLiteral("Generic"), true),
         QStringLiteral("vpn")},
        {adapter(QStringLiteral("Unknown adapter tun12"), QStringLiteral("Generic"), true),
         QStringLiteral("tun12")},
        {adapter(QStringLiteral("Unknown adapter WARP"), QStringLiteral("Cloudflare"), true),
         QStringLiteral("WARP")},
        {adapter(QStringLiteral("Unknown adapter office"), QStringLiteral("WireGuard Tunnel"),
                 false),
         std::nullopt},
        // A line with a dot is no header: its block still belongs to the plain Ethernet adapter.
        {adapter(QStringLiteral("Ethernet adapter Ethernet"), QStringLiteral("Intel"), true) +
             QStringLiteral("Unknown adapter WireGuard tunnel 2.0:\r\n"),
         QStringLiteral("WireGuard")},
        // A header longer than 160 characters is not a header either.
        {adapter(QStringLiteral("Ethernet adapter Ethernet"), QStringLiteral("Intel"), true) +
             QStringLiteral("Unknown adapter %1 openvpn tunnel:\r\n").arg(QString(170, u'x')),
         QStringLiteral("openvpn")},
        {QString(), std::nullopt},
    };
    // In the two rows with an extra line, the address comes from the Ethernet block and the
    // keyword from the refused header. Taken as a header, that line would open a new block without
    // an address and the result would be nullopt.
    for (const auto& row : rows) {
        EXPECT_EQ(connectedForeignVpnInterfaceFromIpconfig(row.text, QStringLiteral("Brannox-TUN")),
                  row.expected)
            << row.text;
    }
}

} // namespace
} // namespace brannox
