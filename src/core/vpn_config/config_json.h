#pragma once

#include "common/json.h"

#include <string>
#include <string_view>

namespace brannox::vpn_config {

// True when the member is a JSON string equal to the text: sing-box kinds and fixed values are
// compared this way, so a number or a list never matches.
inline bool hasTextMember(const Json& object, std::string_view key, std::string_view text) {
    const Json* value = jsonMember(object, key);
    return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

} // namespace brannox::vpn_config
