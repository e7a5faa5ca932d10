#include "common/json_parse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace brannox {
namespace {

std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

// The error text of parsing `text`, or "" when it parses.
std::string errorOf(std::string_view text) {
    try {
        (void)parseJsonText(text);
    } catch (const Json::parse_error& error) {
        return error.what();
    }
    return {};
}

TEST(JsonParseTest, ReadsWhatTheReaderReads) {
    for (const std::string& text : {
             std::string(R"({"b":1,"a":[true,null,-2,3.5,"x\u00e9"],"c":{}})"),
             std::string(R"(  [1, {"k": [[]]}]  )"),
             std::string("\"text\""),
             // A repeated name keeps its first place and takes the later value, also in an
             // object large enough to be indexed.
             std::string(R"({"a":1,"b":2,"a":3})"),
             [] {
                 std::string many = "{";
                 for (int i = 0; i < 40; ++i) {
                     many += "\"k" + std::to_string(i % 25) + "\":" + std::to_string(i) + ",";
                 }
                 return many + "\"k3\":\"last\"}";
             }(),
             nested(maxJsonNestingDepth),
         }) {
        SCOPED_TRACE(text.substr(0, 60));
        const Json parsed = parseJsonText(text);
        EXPECT_EQ(parsed, Json::parse(text));
        EXPECT_EQ(parsed.dump(), Json::parse(text).dump()) << "member order";
    }
}

// Error texts say where and what, and never quote the text: it may hold a secret, and may be
// megabytes long.
TEST(JsonParseTest, ErrorTextsSayWhereAndWhatButNeverQuoteTheInput) {
    const std::string secret = "6f1b2c3d-0000-4000-8000-5e5e5e5e5e5e";
    const struct {
        std::string text;
        const char* expected;
    } rows[] = {
        {"{\"uuid\": \"" + secret + "\n}",
         "[json.exception.parse_error.101] parse error at line 1, column 47: syntax error while "
         "parsing value - invalid string: control character U+000A (LF) must be escaped to "
         "\\u000A or \\n (byte offset 46)"},
        {"{\n  \"key\": " + secret + "\n}",
         "[json.exception.parse_error.101] parse error at line 2, column 12: syntax error while "
         "parsing object - invalid literal; expected '}' (byte offset 13)"},
        {"vless://" + secret + "@host:443",
         "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while "
         "parsing value - invalid literal (byte offset 0)"},
        {"{\"token\": \"" + secret,
         "[json.exception.parse_error.101] parse error at line 1, column 48: syntax error while "
         "parsing value - invalid string: missing closing quote (byte offset 47)"},
        {"{\"a\": 1e99999}",
         "[json.exception.parse_error.101] parse error at line 1, column 13: number overflow "
         "parsing (byte offset 12)"},
        {"{\"a\" 1}", "[json.exception.parse_error.101] parse error at line 1, column 6: syntax "
                      "error while parsing object separator - unexpected number literal; "
                      "expected ':' (byte offset 5)"},
        {"", "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while "
             "parsing value - unexpected end of input; expected '[', '{', or a literal (byte "
             "offset 0)"},
        {"{\"x\":\n" + nested(maxJsonNestingDepth + 10) + "}",
         "[json.exception.parse_error.101] parse error at line 2, column 128: lists and objects "
         "nested deeper than 128 levels (byte offset 133)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 60));
        const std::string error = errorOf(row.text);
        EXPECT_EQ(error, row.expected);
        EXPECT_EQ(error.find("6f1b"), std::string::npos);
    }
    // A 10 MB string without its closing quote gives a short text.
    const std::string huge = "{\"config\": \"" + std::string(10 * 1024 * 1024, 'A');
    EXPECT_LT(errorOf(huge).size(), 200u);
}

// Reading is linear in the size of the text: thousands of small objects (a catalog) and one
// object of very many members both read in about a second (a few under the sanitizers on a busy
// machine), where the reader's callback form took minutes for each.
TEST(JsonParseTest, LargeTextsReadInLinearTime) {
    std::string catalog = R"({"servers":[)";
    for (int i = 0; i < 20000; ++i) {
        // Appended piece by piece: GCC 12 at -O3 misreads "literal" + std::string as overlapping.
        catalog.append(i ? "," : "").append(R"({"code":"c)").append(std::to_string(i));
        catalog.append(R"(","name":"Node-)").append(std::to_string(i));
        catalog.append(R"(","title":"T","detail":"D","view_position":1})");
    }
    catalog += "]}";
    std::string wide = "{";
    for (int i = 0; i < 100000; ++i) {
        wide.append(i ? ",\"m" : "\"m").append(std::to_string(i)).append("\":");
        wide.append(std::to_string(i));
    }
    wide += "}";
    for (const std::string* text : {&catalog, &wide}) {
        const auto started = std::chrono::steady_clock::now();
        const Json parsed = parseJsonText(*text);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_LT(elapsed, std::chrono::seconds(20)) << text->size() << " bytes";
        // The text it was made from, member order included.
        EXPECT_EQ(parsed.dump(), *text);
    }
}

} // namespace
} // namespace brannox
