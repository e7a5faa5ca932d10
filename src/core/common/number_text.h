#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brannox {

// Parses a decimal integer: optional surrounding white space, an optional sign, ASCII digits.
// Anything else, or a value outside 64 bits, gives nothing.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

} // namespace brannox
