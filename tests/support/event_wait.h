#pragma once

#include <chrono>
#include <functional>

namespace brannox::testing {

// Runs the event loop until the condition holds or the limit has passed; tells which.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(15));

} // namespace brannox::testing
