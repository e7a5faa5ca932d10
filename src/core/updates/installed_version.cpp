/*
 * Wraps the version and build texts fixed at compile time and parses them anew on each call, with
 * nothing cached.
 */
#include "updates/installed_version.h"

#include "build_info.h"

namespace brannox {

InstalledVersionTexts installedVersionTexts() {
    return {QStringLiteral(BRANNOX_VERSION_TEXT), QStringLiteral(BRANNOX_BUILD_NUMBER_TEXT)};
}

AppVersion installedAppVersion() {
    const auto texts = installedVersionTexts();
    return AppVersion::tryParse(texts.version, texts.build).value_or(AppVersion{});
}

} // namespace brannox
