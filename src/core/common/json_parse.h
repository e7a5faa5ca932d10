#pragma once

#include "common/json.h"

#include <string_view>

namespace brannox {

// Deepest nesting of lists and objects accepted from outside. Copying, comparing and writing a
// JSON value recurse once per level, so an unbounded depth could exhaust the stack (1 MiB on
// Windows); real configurations and API answers stay below ten levels.
inline constexpr int maxJsonNestingDepth = 128;

// Parses JSON text from outside the program. Text that is not JSON, or that nests lists and
// objects deeper than maxJsonNestingDepth, fails with the reader's parse error.
Json parseJsonText(std::string_view text);

} // namespace brannox
