/*
 * Checks the JSON helpers, mostly through one table in which a row gives a small object and what
 * its member must yield as text and as an integer. The table test reads both forms from the same
 * parsed object, and the generator after it gives every row a test name of its own. The remaining
 * tests cover lookups on values that are not objects, the default fallback, the independence of a
 * deep copy, and the member order and layout of the written text.
 */
#include "common/json.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

struct JsonRow {
    const char* name;
    const char* json; // the member "v" of this object; "{}" means absent
    std::string text;
    // No row expects a converted value of -1, so -1 in this column means that the conversion gave
    // up and returned the fallback.
    std::int64_t integer; // with fallback -1
};

const JsonRow rows[] = {
    {"integer", R"({"v":443})", "443", 443},
    {"negative integer", R"({"v":-7})", "-7", -7},
    {"whole float", R"({"v":443.0})", "443.0", 443},
    {"half rounds away from zero", R"({"v":443.5})", "443.5", 444},
    {"negative half rounds away from zero", R"({"v":-2.5})", "-2.5", -3},
    {"below half rounds down", R"({"v":2.49})", "2.49", 2},
    {"huge float does not fit", R"({"v":1e300})", "1e+300", -1},
    {"unsigned beyond 64-bit signed", R"({"v":18446744073709551615})", "18446744073709551615", -1},
    {"numeric string", R"({"v":"443"})", "443", 443},
    {"string with spaces and sign", R"({"v":" +80 "})", " +80 ", 80},
    {"decimal string is not an integer", R"({"v":"443.5"})", "443.5", -1},
    {"hex string is not decimal", R"({"v":"0x1bb"})", "0x1bb", -1},
    {"word", R"({"v":"abc"})", "abc", -1},
    {"empty string", R"({"v":""})", "", -1},
    {"true", R"({"v":true})", "true", -1},
    {"false", R"({"v":false})", "false", -1},
    {"null", R"({"v":null})", "", -1},
    {"absent", R"({})", "", -1},
    {"object keeps member order", R"({"v":{"b":1,"a":"x"}})", R"({"b":1,"a":"x"})", -1},
    {"list", R"({"v":[1,"2"]})", R"([1,"2"])", -1},
    {"Cyrillic string", R"({"v":"Германия"})", "Германия", -1},
};

// Keeps the discovered test names short and readable.
void PrintTo(const JsonRow& row, std::ostream* out) {
    *out << row.name;
}

class JsonTextFormTest : public ::testing::TestWithParam<JsonRow> {};

TEST_P(JsonTextFormTest, MemberTextAndInteger) {
    const auto& row = GetParam();
    const Json object = Json::parse(row.json);
    EXPECT_EQ(jsonMemberText(object, "v"), row.text);
    EXPECT_EQ(jsonMemberInt(object, "v", -1), row.integer);
}

INSTANTIATE_TEST_SUITE_P(Values, JsonTextFormTest, ::testing::ValuesIn(rows),
                         [](const auto& paramInfo) {
                             std::string name = paramInfo.param.name;
                             for (char& c : name) {
                                 // GoogleTest takes only letters, digits and underscores here:
                                 // "huge float does not fit" becomes huge_float_does_not_fit. The
                                 // cast matters because isalnum is undefined for negative char
                                 // values.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

TEST(JsonTest, MemberOfNonObjectIsAbsent) {
    EXPECT_EQ(jsonMember(Json::array({1}), "v"), nullptr);
    EXPECT_EQ(jsonMemberText(Json("text"), "v"), "");
    // The fallback differs from the table's -1 to show that the caller's own value comes back.
    EXPECT_EQ(jsonMemberInt(Json(nullptr), "v", 7), 7);
}

TEST(JsonTest, AsIntDefaultFallbackIsZero) {
    EXPECT_EQ(asInt(Json("abc")), 0);
}

TEST(JsonTest, DeepCopySharesNothing) {
    Json original = Json::parse(R"({"outbounds":[{"tag":"a","nested":{"x":1}}]})");
    Json copy = deepCopy(original);
    // The write goes into a nested object and the push grows the list itself, so a copy that
    // shared either would change the original.
    copy["outbounds"][0]["nested"]["x"] = 2;
    copy["outbounds"].push_back(Json::object());
    EXPECT_EQ(original["outbounds"].size(), 1u);
    EXPECT_EQ(original["outbounds"][0]["nested"]["x"], 1);
}

TEST(JsonTest, SettingAMemberAgainKeepsItsPlace) {
    Json object = Json::parse(R"({"b":1,"a":2})");
    object["b"] = 3;
    object["c"] = 4;
    // Sorted keys would put "a" first; assigning to "b" again must not move it, and the new "c"
    // goes last.
    EXPECT_EQ(compactJson(object), R"({"b":3,"a":2,"c":4})");
}

TEST(JsonTest, IndentedFormUsesTwoSpaces) {
    EXPECT_EQ(indentedJson(Json::parse(R"({"a":[1]})")), "{\n  \"a\": [\n    1\n  ]\n}");
}

} // namespace
} // namespace brannox
