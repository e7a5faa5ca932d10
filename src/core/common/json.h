#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace brannox {

// Every JSON value in the client keeps the order of its members: a member set again keeps its
// place, a new member is appended.
using Json = nlohmann::ordered_json;

// The member of an object, or nullptr when the value is not an object or has no such member.
const Json* jsonMember(const Json& object, std::string_view key);

// Text form of a JSON value: null gives "", a string is taken unchanged, numbers and booleans
// their usual decimal form, objects and lists their compact JSON text.
std::string jsonTextForm(const Json& value);

// Text form of a member; an absent member reads as "".
std::string jsonMemberText(const Json& object, std::string_view key);

// The whole-number rule: an integer as it is; any other number rounded to the nearest integer,
// halves away from zero; anything else parsed from its text form as a decimal integer. A value
// that does not fit in 64 bits, or text that does not parse, gives the fallback.
std::int64_t asInt(const Json& value, std::int64_t fallback = 0);

// asInt of a member; an absent member gives the fallback.
std::int64_t jsonMemberInt(const Json& object, std::string_view key, std::int64_t fallback = 0);

// A private copy that shares nothing with the original, for transformations that must leave
// their input untouched.
Json deepCopy(const Json& value);

// Compact JSON text; invalid UTF-8 inside strings is replaced instead of failing.
std::string compactJson(const Json& value);

// JSON text with two-space indentation, the form handed to sing-box.
std::string indentedJson(const Json& value);

} // namespace brannox
