#pragma once

#include "updates/app_version.h"

namespace brannox {

// The version text and build-number text this program was built with (the same numbers go into
// the Windows executable's version resource).
struct InstalledVersionTexts {
    QString version;
    QString build;
};

InstalledVersionTexts installedVersionTexts();

// The installed version, or 0.0.0+0 when the built-in texts do not parse.
AppVersion installedAppVersion();

} // namespace brannox
