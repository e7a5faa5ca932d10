// ipconfig and netsh: the machine's adapters plus the emulated TUN adapters of this world.
#include "tools/tool_context.h"
#include "world/world_files.h"
#include "world/world_state.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace brannox::world {

namespace {

// The machine's own adapters when no fixture replaces them: a connected Ethernet adapter and a
// disconnected Wi-Fi, as Windows 11 prints them.
constexpr char kMachineAdapters[] =
    "\n"
    "Windows IP Configuration\n"
    "\n"
    "   Host Name . . . . . . . . . . . . : DESKTOP-7K2Q1LM\n"
    "   Primary Dns Suffix  . . . . . . . :\n"
    "   Node Type . . . . . . . . . . . . : Hybrid\n"
    "   IP Routing Enabled. . . . . . . . : No\n"
    "   WINS Proxy Enabled. . . . . . . . : No\n"
    "   DNS Suffix Search List. . . . . . : home\n"
    "\n"
    "Ethernet adapter Ethernet:\n"
    "\n"
    "   Connection-specific DNS Suffix  . : home\n"
    "   Description . . . . . . . . . . . : Intel(R) Ethernet Connection (7) I219-V\n"
    "   Physical Address. . . . . . . . . : 00-1A-2B-3C-4D-5E\n"
    "   DHCP Enabled. . . . . . . . . . . : Yes\n"
    "   Autoconfiguration Enabled . . . . : Yes\n"
    "   Link-local IPv6 Address . . . . . : fe80::1c2d:3e4f:5a6b:7c8d%12(Preferred)\n"
    "   IPv4 Address. . . . . . . . . . . : 192.168.1.23(Preferred)\n"
    "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\n"
    "   Default Gateway . . . . . . . . . : 192.168.1.1\n"
    "   DHCP Server . . . . . . . . . . . : 192.168.1.1\n"
    "   DNS Servers . . . . . . . . . . . : 192.168.1.1\n"
    "   NetBIOS over Tcpip. . . . . . . . : Enabled\n"
    "\n"
    "Wireless LAN adapter Wi-Fi:\n"
    "\n"
    "   Media State . . . . . . . . . . . : Media disconnected\n"
    "   Connection-specific DNS Suffix  . :\n"
    "   Description . . . . . . . . . . . : Intel(R) Wi-Fi 6 AX201 160MHz\n"
    "   Physical Address. . . . . . . . . : 70-9C-D1-22-33-44\n"
    "   DHCP Enabled. . . . . . . . . . . : Yes\n"
    "   Autoconfiguration Enabled . . . . : Yes\n";

// Shifts an all-ones word left by the host bits: a prefix of 24 gives ~0u << 8, which prints as
// 255.255.255.0. Zero needs its own branch because shifting a 32-bit value by 32 is undefined in
// C++. That branch also takes the -1 that parseSubnet returns for text it can't parse, giving
// 0.0.0.0. Lengths above 32 count as 32.
QString subnetMask(int prefixLength) {
    const quint32 mask = prefixLength <= 0 ? 0u : ~0u << (32 - std::min(prefixLength, 32));
    return QHostAddress(mask).toString();
}

QByteArray tunAdapterBlock(const EmulatedInterface& tun) {
    const auto subnet = QHostAddress::parseSubnet(tun.address);
    const QString address = tun.address.section(QLatin1Char('/'), 0, 0);
    QByteArray block = "\nUnknown adapter " + tun.alias.toUtf8() + ":\n\n" +
                       "   Connection-specific DNS Suffix  . :\n"
                       "   Description . . . . . . . . . . . : " +
                       tun.alias.toUtf8() + "\n" +
                       "   Physical Address. . . . . . . . . :\n"
                       "   DHCP Enabled. . . . . . . . . . . : No\n"
                       "   Autoconfiguration Enabled . . . . : Yes\n";
    // An interface without an address still gets its block, just without the address and mask
    // lines.
    if (!address.isEmpty()) {
        block += "   IPv4 Address. . . . . . . . . . . : " + address.toUtf8() + "(Preferred)\n" +
                 "   Subnet Mask . . . . . . . . . . . : " + subnetMask(subnet.second).toUtf8() +
                 "\n";
    }
    block += "   Default Gateway . . . . . . . . . :\n"
             "   NetBIOS over Tcpip. . . . . . . . : Disabled\n";
    return block;
}

// Looks for a whole header line such as "Unknown adapter tun0:", whatever adapter type stands in
// front. The alias is escaped so that characters like "(" or "." in it match literally, and the
// colon after it keeps "tun" from matching "tun0". Case is ignored.
bool listsAdapter(const QByteArray& listing, const QString& alias) {
    const QRegularExpression header(
        QStringLiteral("^[^\\r\\n]* adapter %1:\\s*$").arg(QRegularExpression::escape(alias)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    return header.match(QString::fromUtf8(listing)).hasMatch();
}

} // namespace

int ipconfigTool(const ToolContext& context) {
    // The argument list must be exactly "/all" in lower case. Any other spelling, an extra
    // argument or an empty list gets the error.
    if (context.arguments != QStringList{QStringLiteral("/all")}) {
        writeStdout(crlf("\nError: unrecognized or incomplete command line.\n"));
        return 1;
    }
    // A fixture set by the test replaces the machine's adapters (it is a whole listing itself).
    QByteArray listing =
        readWholeFile(context.paths.ipconfigBaseFile()).value_or(QByteArray(kMachineAdapters));
    // A fixture may have been saved with CRLF. From here on the listing and the blocks added to it
    // share plain LF, and crlf converts everything once at the end.
    listing.replace("\r\n", "\n");
    for (const EmulatedInterface& tun : WorldState(context.worldDir).interfaces()) {
        // An adapter already in the listing wins over the emulated one, so a fixture can describe
        // a TUN adapter in its own words without it appearing twice. The check runs against the
        // growing listing, so blocks added earlier in this loop count too.
        if (!listsAdapter(listing, tun.alias)) {
            listing += tunAdapterBlock(tun);
        }
    }
    writeStdout(crlf(listing));
    return 0;
}

int netshTool(const ToolContext& context) {
    const QStringList& arguments = context.arguments;
    // The one form understood is "interface show interface name=<alias>", in any letter case. The
    // size test stands first because the index accesses after it rely on there being four
    // arguments.
    const bool showInterface = arguments.size() == 4 &&
                               arguments[0].toLower() == QLatin1String("interface") &&
                               arguments[1].toLower() == QLatin1String("show") &&
                               arguments[2].toLower() == QLatin1String("interface") &&
                               arguments[3].startsWith(QLatin1String("name="), Qt::CaseInsensitive);
    if (!showInterface) {
        writeStdout(crlf("The following command was not found: " +
                         arguments.join(QLatin1Char(' ')).toUtf8() + ".\n"));
        return 1;
    }
    // Skips the five characters of "name=", so "name=tun0" gives "tun0". The alias keeps its case
    // for the lookup.
    const QString alias = arguments[3].mid(5);
    const auto tun = WorldState(context.worldDir).findInterface(alias);
    // Only the world state is asked. The Ethernet adapter that ipconfig prints by default is
    // therefore not registered here unless the state holds it as well.
    if (!tun) {
        writeStdout(crlf("An interface with this name is not registered with the router.\n"));
        return 1;
    }
    // Prints the alias as the state stores it, not as the caller typed it. Being present in the
    // state is enough to be shown as enabled and connected.
    writeStdout(crlf("\n" + tun->alias.toUtf8() +
                     "\n   Type:                 Dedicated\n   Administrative state: Enabled\n"
                     "   Connect state:        Connected\n\n"));
    return 0;
}

} // namespace brannox::world
