/*
 * Reads values out of parsed JSON without failing on an unexpected shape: a missing member or a
 * wrong type ends in nullptr, empty text or the caller's fallback. The member functions find the
 * value with jsonMember, then pass it to jsonTextForm or asInt.
 */
#include "common/json.h"

#include "common/number_text.h"

#include <cmath>

namespace brannox {

const Json* jsonMember(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    // The pointer leads into the object itself, so it holds only until that object is changed or
    // destroyed.
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string compactJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string indentedJson(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string jsonTextForm(const Json& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_string()) {
        return value.get_ref<const std::string&>();
    }
    return compactJson(value);
}

std::string jsonMemberText(const Json& object, std::string_view key) {
    const Json* member = jsonMember(object, key);
    return member ? jsonTextForm(*member) : std::string{};
}

std::int64_t asInt(const Json& value, std::int64_t fallback) {
    // is_number_integer is also true for unsigned values, so they are kept out here and
    // range-checked below: 9223372036854775808 gives the fallback, not a negative number.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        return unsignedValue <= static_cast<std::uint64_t>(INT64_MAX)
                   ? static_cast<std::int64_t>(unsignedValue)
                   : fallback;
    }
    if (value.is_number_float()) {
        const double rounded = std::round(value.get<double>()); // halves away from zero
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(rounded) || rounded >= 9223372036854775808.0 ||
            rounded < -9223372036854775808.0) {
            // This has to come before the cast, since converting a double that does not fit the
            // integer type is undefined behaviour.
            return fallback;
        }
        return static_cast<std::int64_t>(rounded);
    }
    return parseDecimalInteger(jsonTextForm(value)).value_or(fallback);
}

std::int64_t jsonMemberInt(const Json& object, std::string_view key, std::int64_t fallback) {
    const Json* member = jsonMember(object, key);
    return member ? asInt(*member, fallback) : fallback;
}

Json deepCopy(const Json& value) {
    // nlohmann values own their children, so a copy shares nothing with the original.
    return Json(value);
}

} // namespace brannox
