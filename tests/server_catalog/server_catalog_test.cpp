/*
 * Pins down how catalog JSON turns into entries and snapshots, and how a snapshot comes back from
 * its cache text. Single entries go through tryParse, driven by a table. Whole documents go
 * through fromEnvelope, which drops unusable entries and merges repeated names, and encodeCache
 * and fromCache are then tested as a pair. Bad input has two distinct outcomes that callers can
 * tell apart: Json::parse_error for text that cannot be read as JSON, and ServerCatalogFormatError
 * for readable JSON of the wrong shape.
 */
#include "server_catalog/server_catalog.h"

#include <gtest/gtest.h>

#include <optional>

namespace brannox {
namespace {

// One parsing case; nullopt in expected means that the object must be refused. The name goes into
// the failure message, because the rows share one test.
struct EntryRow {
    const char* name;
    const char* object;
    std::optional<ServerCatalogEntry> expected;
};

// Fills the entry by position, so the arguments must keep the member order of ServerCatalogEntry.
// The default position 0 is also what parsing gives when view_position is absent or unreadable.
ServerCatalogEntry entry(const char* code, const char* country, const char* name, const char* title,
                         const char* detail, qint64 position = 0) {
    return {QString::fromUtf8(code),  QString::fromUtf8(country), QString::fromUtf8(name),
            QString::fromUtf8(title), QString::fromUtf8(detail),  position};
}

// The rows fix the fallback order. A missing name takes the tag, then the code: code "x" with tag
// "T" gives the name "T". A missing code takes the name, but the country is derived only from a
// code that was really given, so {"name":"n"} leaves it empty. Null counts as missing while an
// empty text counts as present, which is why a null title falls back to "T" and an empty title
// refuses the entry.
const EntryRow entryRows[] = {
    {"full entry, members trimmed and country upper-cased",
     R"({"code":" de ","country_code":" de ","name":" DE-Reality ","title":" Германия ","detail":" Франкфурт ","view_position":2})",
     entry("de", "DE", "DE-Reality", "Германия", "Франкфурт", 2)},
    {"only tag and title", R"({"tag":"FI-Reality","title":"Финляндия"})",
     entry("FI-Reality", "", "FI-Reality", "Финляндия", "FI-Reality")},
    {"country code falls back to the code", R"({"code":"de","name":"DE-1","title":"t"})",
     entry("de", "DE", "DE-1", "t", "DE-1")},
    {"name falls back to the code", R"({"code":"pl","title":"t"})",
     entry("pl", "PL", "pl", "t", "pl")},
    {"null members count as absent",
     R"({"code":"x","country_code":null,"name":null,"tag":"T","title":null,"detail":null})",
     entry("x", "X", "T", "T", "T")},
    {"empty detail gives the name", R"({"name":"n","title":"t","detail":""})",
     entry("n", "", "n", "t", "n")},
    {"numbers are read as text", R"({"code":12,"name":34,"title":5.5,"country_code":true})",
     entry("12", "TRUE", "34", "5.5", "34")},
    {"view position as text", R"({"name":"n","title":"t","view_position":"3"})",
     entry("n", "", "n", "t", "n", 3)},
    {"view position rounds half away from zero", R"({"name":"n","title":"t","view_position":2.5})",
     entry("n", "", "n", "t", "n", 3)},
    {"view position that does not parse", R"({"name":"n","title":"t","view_position":"first"})",
     entry("n", "", "n", "t", "n", 0)},
    {"active absent, true or the text 0 stays", R"({"name":"n","title":"t","active":"0"})",
     entry("n", "", "n", "t", "n")},
    {"active true", R"({"name":"n","title":"t","active":true})", entry("n", "", "n", "t", "n")},
    {"active false", R"({"name":"n","title":"t","active":false})", std::nullopt},
    {"active 0", R"({"name":"n","title":"t","active":0})", std::nullopt},
    {"active 0.0", R"({"name":"n","title":"t","active":0.0})", std::nullopt},
    {"active text False", R"({"name":"n","title":"t","active":"False"})", std::nullopt},
    {"empty title", R"({"name":"n","title":""})", std::nullopt},
    {"blank title", R"({"name":"n","title":"  "})", std::nullopt},
    {"present empty name does not fall back", R"({"name":"","tag":"T","title":"t"})", std::nullopt},
    {"no name at all", R"({"title":"t"})", std::nullopt},
    {"retired name", R"({"name":"NL-Reality","title":"Нидерланды"})", std::nullopt},
    {"not an object", R"(["name","n"])", std::nullopt},
};

TEST(ServerCatalogTest, EntryParsing) {
    for (const auto& row : entryRows) {
        // Both sides are optionals, so a refused row passes only if tryParse returns nullopt; an
        // exception would fail the test.
        EXPECT_EQ(ServerCatalogEntry::tryParse(Json::parse(row.object)), row.expected) << row.name;
    }
}

TEST(ServerCatalogTest, RetiredNodeTags) {
    // Case is ignored. "nl" counts as the whole tag or when a hyphen follows it, also in the
    // middle as in "de-nl-reality", while "netherlands" counts at the start or the end.
    for (const char* tag :
         {"NL", "nl", "nl-2", "NL-Reality", "de-nl-reality", "Netherlands-1", "the-NETHERLANDS"}) {
        EXPECT_TRUE(_isRetiredNodeTag(QString::fromUtf8(tag))) << tag;
    }
    // Near misses: "nl2" has no hyphen, " nl" shows that the tag is not trimmed here, and "pl-nl"
    // only ends in the letters.
    for (const char* tag : {"", "nl2", " nl", "DE-Reality", "finland-nl", "pl-nl"}) {
        EXPECT_FALSE(_isRetiredNodeTag(QString::fromUtf8(tag))) << tag;
    }
}

TEST(ServerCatalogTest, EnvelopeKeepsTheFirstOfEachNameAndDropsTheRest) {
    const auto snapshot = ServerCatalogSnapshot::fromEnvelope(Json::parse(R"({
        "ok":true,
        "servers":[
            {"name":"DE-Reality","title":"first"},
            "not an object", null, 7,
            {"name":"de-reality","title":"second"},
            {"name":"NL-Reality","title":"retired"},
            {"name":"FI-Reality","title":"off","active":false},
            {"name":"FI-Reality","title":"on"}],
        "catalog_revision":" 2026-12 ",
        "generated_at":1765800000})"));
    // Eight elements leave two. Names are compared without case, so "de-reality" repeats the first
    // entry. The inactive FI-Reality is dropped before it can claim its name, so the later active
    // one is kept.
    ASSERT_EQ(snapshot.servers.size(), 2);
    EXPECT_EQ(snapshot.servers[0].title, QLatin1String("first"));
    EXPECT_EQ(snapshot.servers[1].title, QLatin1String("on"));
    EXPECT_EQ(snapshot.catalogRevision, QLatin1String("2026-12"));
    // A numeric timestamp is stored as its decimal text, and the revision above has lost its outer
    // blanks.
    EXPECT_EQ(snapshot.generatedAt, QLatin1String("1765800000"));
    EXPECT_EQ(snapshot.normalizedNodeTags(),
              (QSet<QString>{QStringLiteral("de-reality"), QStringLiteral("fi-reality")}));
}

TEST(ServerCatalogTest, EnvelopeWithoutAServerListIsAFormatError) {
    // A missing list, a list of the wrong type, a null list and a root that is no object must all
    // end in the same error.
    for (const char* json : {R"({})", R"({"servers":{}})", R"({"servers":null})", R"([])"}) {
        // Written as try and catch because the message is checked too; an exception of another
        // type leaves the loop and fails the test.
        try {
            (void)ServerCatalogSnapshot::fromEnvelope(Json::parse(json));
            ADD_FAILURE() << json;
        } catch (const ServerCatalogFormatError& error) {
            EXPECT_STREQ(error.what(), "server catalog has no servers array");
        }
    }
}

TEST(ServerCatalogTest, CacheTextHasItsFixedMemberOrder) {
    ServerCatalogSnapshot snapshot;
    snapshot.servers = {entry("de", "DE", "DE-Reality", "Германия", "Франкфурт", 2)};
    snapshot.catalogRevision = QStringLiteral("r7");
    // The whole text is compared, so member order, the missing whitespace and the constant
    // "active":true are part of the format. The unset generated_at is written as an empty text,
    // not left out.
    EXPECT_EQ(
        snapshot.encodeCache(),
        QString::fromUtf8(
            R"({"servers":[{"code":"de","country_code":"DE","name":"DE-Reality","title":"Германия","detail":"Франкфурт","view_position":2,"active":true}],"catalog_revision":"r7","generated_at":""})"));
}

TEST(ServerCatalogTest, CacheRoundTripGivesAnEqualSnapshot) {
    // The second entry has an empty country beside a code taken from its tag. The cache writes
    // both, so reading must keep the present empty country; falling back to the code would give
    // "FI-REALITY" and break equality. The third covers quotes, a backslash, and 2^53 + 1, which a
    // double cannot hold exactly.
    const auto snapshot = ServerCatalogSnapshot::fromEnvelope(Json::parse(R"({"servers":[
        {"code":"de","name":"DE-Reality","title":"Германия","detail":"Франкфурт","view_position":-4},
        {"tag":"FI-Reality","title":"Финляндия","country_code":""},
        {"name":"\"quoted\" \\ name","title":"t\u00e9","view_position":9007199254740993}],
        "catalog_revision":"r1","generated_at":"2026-12-15T10:00:00Z"})"));
    ASSERT_EQ(snapshot.servers.size(), 3);
    EXPECT_EQ(ServerCatalogSnapshot::fromCache(snapshot.encodeCache()), snapshot);
    // A snapshot without servers must still write a list that fromCache accepts.
    EXPECT_EQ(ServerCatalogSnapshot::fromCache(ServerCatalogSnapshot{}.encodeCache()),
              ServerCatalogSnapshot{});
}

TEST(ServerCatalogTest, UnreadableCache) {
    EXPECT_THROW((void)ServerCatalogSnapshot::fromCache(QStringLiteral("not json")),
                 Json::parse_error);
    EXPECT_THROW((void)ServerCatalogSnapshot::fromCache(QStringLiteral("")), Json::parse_error);
    // These are valid JSON, so they pass the parser and fail on the root type, with a message of
    // their own.
    for (const char* json : {"[]", "\"text\"", "null", "3"}) {
        try {
            (void)ServerCatalogSnapshot::fromCache(QString::fromUtf8(json));
            ADD_FAILURE() << json;
        } catch (const ServerCatalogFormatError& error) {
            EXPECT_STREQ(error.what(), "invalid cached server catalog");
        }
    }
    // Here the root is an object and the list is wrong; only the exception type is fixed, not its
    // message.
    EXPECT_THROW((void)ServerCatalogSnapshot::fromCache(QStringLiteral(R"({"servers":1})")),
                 ServerCatalogFormatError);
    // Nesting past the reader's bound is refused as unreadable text.
    const QString deep = QStringLiteral(R"({"servers":[],"x":)") + QString(500, QLatin1Char('[')) +
                         QString(500, QLatin1Char(']')) + QLatin1Char('}');
    // The servers list is valid and the 500 nested arrays sit in a member the catalog does not
    // use, so depth alone causes the refusal.
    EXPECT_THROW((void)ServerCatalogSnapshot::fromCache(deep), Json::parse_error);
}

} // namespace
} // namespace brannox
