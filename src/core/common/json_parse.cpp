#include "common/json_parse.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace brannox {

namespace {

using Members = Json::object_t;

// Builds the value from the reader's events, refusing a list or object that opens below the
// depth limit. Unlike the reader's callback form, which looks through the open values each time
// one closes, every event costs the same whatever the size of the text.
class DepthLimitedBuilder {
public:
    explicit DepthLimitedBuilder(Json& root) : m_root(root) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const std::string& /*text*/) { return value(v); }
    bool string(std::string& v) { return value(std::move(v)); }
    bool binary(Json::binary_t& v) { return value(std::move(v)); }

    bool start_object(std::size_t /*size*/) { return open(Json::value_t::object); }
    bool start_array(std::size_t /*size*/) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        Frame& frame = m_open.back();
        Members& members = frame.container->get_ref<Members&>();
        // A repeated name keeps its first place and takes the later value, as the reader's own
        // builder does. Small objects are searched; a large one gets an index, so that an object
        // of many members is not read in quadratic time.
        if (!frame.index && members.size() >= indexFrom) {
            frame.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            std::size_t position = 0;
            for (const auto& member : members) {
                frame.index->emplace(member.first, position++);
            }
        }
        if (frame.index) {
            if (const auto found = frame.index->find(name); found != frame.index->end()) {
                m_member = &(members.begin() + static_cast<std::ptrdiff_t>(found->second))->second;
                return true;
            }
            frame.index->emplace(name, members.size());
        } else {
            for (auto& member : members) {
                if (member.first == name) {
                    m_member = &member.second;
                    return true;
                }
            }
        }
        members.emplace_back(std::move(name), nullptr);
        m_member = &members.back().second;
        return true;
    }

    bool parse_error(std::size_t position, const std::string& lastToken,
                     const nlohmann::detail::exception& error) {
        m_failure = Failure{error.id, position, error.what(), lastToken};
        return false;
    }

    struct Failure {
        int id = 0;
        std::size_t position = 0;
        std::string description;
        std::string lastToken;
    };
    const std::optional<Failure>& failure() const { return m_failure; }
    bool depthExceeded() const { return m_depthExceeded; }

private:
    static constexpr std::size_t indexFrom = 16;

    struct Frame {
        Json* container;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    };

    template <typename Value> Json* place(Value&& v) {
        if (m_open.empty()) {
            m_root = Json(std::forward<Value>(v));
            return &m_root;
        }
        Json& container = *m_open.back().container;
        if (container.is_array()) {
            auto& elements = container.get_ref<Json::array_t&>();
            elements.emplace_back(std::forward<Value>(v));
            return &elements.back();
        }
        *m_member = Json(std::forward<Value>(v));
        return m_member;
    }

    template <typename Value> bool value(Value&& v) {
        place(std::forward<Value>(v));
        return true;
    }

    bool open(Json::value_t kind) {
        if (static_cast<int>(m_open.size()) >= maxJsonNestingDepth) {
            m_depthExceeded = true;
            return false;
        }
        m_open.push_back(Frame{place(kind), nullptr});
        return true;
    }

    bool close() {
        m_open.pop_back();
        return true;
    }

    Json& m_root;
    std::vector<Frame> m_open;
    Json* m_member = nullptr;
    bool m_depthExceeded = false;
    std::optional<Failure> m_failure;
};

// Where the fault lies: `bytesRead` is the reader's count of bytes read when it stopped, the
// faulty byte included (one past the end at the end of the text). Lines and columns count from
// 1, the byte offset from 0.
struct Place {
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t offset = 0;
};

Place placeOf(std::string_view text, std::size_t bytesRead) {
    Place place;
    place.offset = std::min(bytesRead > 0 ? bytesRead - 1 : 0, text.size());
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < place.offset; ++i) {
        if (text[i] == '\n') {
            ++place.line;
            lineStart = i + 1;
        }
    }
    place.column = place.offset - lineStart + 1;
    return place;
}

// The bytes read up to and including the first bracket that opens past the depth limit. Only
// called once the builder has refused it, so the text before it is valid JSON and every quote
// seen here really opens or closes a string.
std::size_t tooDeepPosition(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxJsonNestingDepth) {
                return i + 1;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

// The reader's description of the fault without the text it quotes ("last read: '...'",
// "number overflow parsing '...'"): the input may be a secret, and may be megabytes long.
std::string describe(const DepthLimitedBuilder::Failure& failure) {
    std::string text = failure.description;
    // "[json.exception.parse_error.101] parse error at line 1, column 2: <what>"
    if (const auto name = text.find("] ");
        text.starts_with("[json.") && name != std::string::npos) {
        text.erase(0, name + 2);
    }
    if (text.starts_with("parse error")) {
        if (const auto colon = text.find(": "); colon != std::string::npos) {
            text.erase(0, colon + 2);
        }
    }
    for (const std::string& quoted :
         {"; last read: '" + failure.lastToken + "'", " '" + failure.lastToken + "'"}) {
        if (const auto at = text.find(quoted); at != std::string::npos) {
            text.erase(at, quoted.size());
            break;
        }
    }
    return text;
}

[[noreturn]] void fail(std::string_view text, int id, std::size_t bytesRead,
                       const std::string& what) {
    const Place place = placeOf(text, bytesRead);
    nlohmann::detail::position_t position;
    position.chars_read_total = place.offset;
    position.lines_read = place.line - 1;
    position.chars_read_current_line = place.column;
    throw Json::parse_error::create(id, position,
                                    what + " (byte offset " + std::to_string(place.offset) + ")",
                                    static_cast<const Json*>(nullptr));
}

} // namespace

Json parseJsonText(std::string_view text) {
    Json result;
    DepthLimitedBuilder builder(result);
    if (Json::sax_parse(text.begin(), text.end(), &builder)) {
        return result;
    }
    if (builder.depthExceeded()) {
        fail(text, 101, tooDeepPosition(text),
             "lists and objects nested deeper than " + std::to_string(maxJsonNestingDepth) +
                 " levels");
    }
    const auto& failure = builder.failure();
    // Every fault of the text is a parse error, a number too large for its type included.
    const int id = failure && failure->id >= 100 && failure->id < 200 ? failure->id : 101;
    fail(text, id, failure ? failure->position : text.size(),
         failure ? describe(*failure) : std::string("unreadable JSON text"));
}

} // namespace brannox
