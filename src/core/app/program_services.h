#pragma once

#include "app/home_services.h"

#include <QString>

#include <optional>
#include <variant>

namespace brannox {

// The services a program (the window or the headless client) runs with: this process's own, or —
// in builds with the test world, when `worldDir` is given — those of that world. Gives the reason
// when the world cannot be used. Builds without the test world never read `worldDir`.
std::variant<HomeServices, QString> programServices(const std::optional<QString>& worldDir);

} // namespace brannox
