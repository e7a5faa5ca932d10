// Version texts: a parsed version shows as text that parses back to it, and comparing is an order.
// The first line of the input is the version text, the rest the build text.
#include "fuzz_support.h"

#include "updates/app_version.h"

using namespace brannox;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [versionText, buildText] = fuzz::splitAtLineFeed(fuzz::bytesOf(data, size));
    const auto version =
        AppVersion::tryParse(QString::fromUtf8(versionText), QString::fromUtf8(buildText));
    if (!version) {
        return 0;
    }
    FUZZ_CHECK(version->major() >= 0 && version->minor() >= 0 && version->patch() >= 0);
    if (version->build() >= 0) {
        FUZZ_CHECK(AppVersion::tryParse(version->display(), QString()) == version);
    }
    const AppVersion other(1, 0, 0, 1);
    FUZZ_CHECK((version->compareTo(other) > 0) == (other.compareTo(*version) < 0));
    FUZZ_CHECK(version->compareTo(*version) == 0);
    FUZZ_CHECK(version->isNewerThan(other) == (version->compareTo(other) > 0));
    return 0;
}
