#pragma once

#include "app/home_services.h"

#include <QString>

#include <variant>

namespace brannox {

// Builds with the test world only (--world DIR): the real services of this process, pointed at
// a running test world instead of the deployment's addresses. The world's tools come first on
// PATH, sing-box is the world's stand-in in DIR/app/data/assets, and the user folders
// (APPDATA, LOCALAPPDATA, PROGRAMDATA, USERPROFILE) lie inside the world unless already set.
// Gives the services, or the reason the world cannot be used.
std::variant<HomeServices, QString> servicesForTestWorld(const QString& worldDir);

} // namespace brannox
