// "ipconfig /all" output: the foreign VPN check answers with a keyword or nothing. The first line
// of the input is the client's own TUN alias, the rest the listing.
#include "fuzz_support.h"

#include "engine/foreign_vpn.h"

using namespace brannox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [alias, listing] = fuzz::splitAtLineFeed(fuzz::bytesOf(data, size));
    const QString text = QString::fromUtf8(listing);
    for (const QString& own : {QString::fromUtf8(alias), QStringLiteral("Brannox-TUN")}) {
        if (const auto name = connectedForeignVpnInterfaceFromIpconfig(text, own)) {
            FUZZ_CHECK(!name->isEmpty());
        }
    }
    return 0;
}
