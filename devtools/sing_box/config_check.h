#pragma once

#include "common/json.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brannox::world {

// A deprecated feature the configuration uses; sing-box refuses it unless its environment
// variable holds a true value (deprecationSwitchOn).
struct Deprecation {
    std::string variable; // e.g. "ENABLE_DEPRECATED_LEGACY_DNS_SERVERS"
    std::string message;
};

// What sing-box makes of a configuration text, in the order it finds out: decoding (JSON syntax,
// types, unknown members, duplicate tags), the deprecated features it reports, then building the
// service. `check` stops there; only `run` goes on to start the service (serviceStartError).
struct ConfigCheckResult {
    std::optional<std::string> decodeError; // whole message, "decode config at <path>: ..."
    std::vector<Deprecation> deprecations;
    std::optional<std::string> buildError; // without the "create service: " that run adds
    Json config;
};

// Whether a deprecation switch's value turns it on, read as Go's strconv.ParseBool reads it:
// "1", "t", "T", "TRUE", "true" and "True" do; anything else, unset included, does not.
bool deprecationSwitchOn(const QString& value);

// displayPath is the path as given on the command line; sing-box names it in decode errors.
ConfigCheckResult checkConfig(std::string_view displayPath, const std::string& text);

// The TUN interface name sing-box uses when a TUN inbound names none.
inline constexpr char kDefaultTunName[] = "tun0";

} // namespace brannox::world
