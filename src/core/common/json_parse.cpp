#include "common/json_parse.h"

#include <string>

namespace brannox {

Json parseJsonText(std::string_view text) {
    // The reader itself does not recurse; the depth is checked as each list or object opens,
    // before anything deeper is built.
    const auto limitDepth = [](int depth, Json::parse_event_t event, Json& /*parsed*/) {
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            depth >= maxJsonNestingDepth) {
            throw Json::parse_error::create(101, 0,
                                            "lists and objects nested deeper than " +
                                                std::to_string(maxJsonNestingDepth) + " levels",
                                            nullptr);
        }
        return true;
    };
    return Json::parse(text.begin(), text.end(), limitDepth);
}

} // namespace brannox
