/*
 * Turns text into a signed 64-bit integer: blanks are trimmed at both ends, one sign is taken off,
 * and the remaining digits are read as an unsigned magnitude whose range is then checked against
 * the sign.
 */
#include "common/number_text.h"

#include <charconv>

namespace brannox {

namespace {
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
} // namespace

std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // from_chars accepts a leading '-' itself, so the sign was taken off above and the
    // digits are parsed as unsigned to cover INT64_MIN.
    std::uint64_t magnitude = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, magnitude, 10);
    // The pointer test rejects trailing characters, so "12a" fails although from_chars reads 12.
    if (ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    constexpr auto maxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > maxPositive + 1) {
            return std::nullopt;
        }
        // "-9223372036854775808" gives the magnitude 2^63, which has no positive int64 form to
        // negate, so INT64_MIN is returned directly.
        return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

} // namespace brannox
