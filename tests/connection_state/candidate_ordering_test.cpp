/*
 * Checks the steps that shape the candidate list: filtering by catalog names, finding catalog
 * names that have no candidate, and moving one candidate to the front. Tests write lists as
 * space-separated tags; candidates() and catalogOf() build the inputs from them, and tagsOf()
 * reduces a result to its tags for comparison. Matching against the catalog ignores case, while
 * the last successful node must match exactly.
 */
#include "connection_state/candidate_ordering.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

QList<PreparedVpnCandidate> candidates(const QStringList& tags) {
    QList<PreparedVpnCandidate> list;
    for (const auto& tag : tags) {
        // Server and port follow from the tag, so equal tags give equal entries, told apart only
        // by position.
        list.append({tag, tag.toLower() + QStringLiteral(".example.net"), 443});
    }
    return list;
}

QStringList tagsOf(const QList<PreparedVpnCandidate>& list) {
    QStringList tags;
    for (const auto& candidate : list) {
        tags.append(candidate.tag);
    }
    return tags;
}

QStringList split(const char* tags) {
    return QString::fromUtf8(tags).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

ServerCatalogSnapshot catalogOf(const char* names) {
    // Starts as an array so that no names at all still give an empty list of servers and not null.
    Json servers = Json::array();
    for (const auto& name : split(names)) {
        servers.push_back({{"name", name.toStdString()}, {"title", "t"}});
    }
    return ServerCatalogSnapshot::fromEnvelope(Json{{"servers", servers}});
}

TEST(CandidateOrderingTest, CatalogFilterMatchesLowerCaseKeepsOrderAndDuplicates) {
    const auto list = candidates(split("PL-Reality DE-Reality de-reality Other FI-Reality"));
    EXPECT_EQ(
        tagsOf(filterVpnCandidatesByCatalog(list, catalogOf("fi-reality DE-REALITY pl-reality"))),
        split("PL-Reality DE-Reality de-reality FI-Reality"));
    // An empty catalog filters everything out; it does not mean "no filter".
    EXPECT_TRUE(filterVpnCandidatesByCatalog(list, catalogOf("")).isEmpty());
}

TEST(CandidateOrderingTest, MissingCatalogNodesInCatalogOrderAsTheCatalogWritesThem) {
    const auto list = candidates(split("de-reality FI-Reality"));
    // DE-Reality and fi-reality count as present despite their case; the other two come back in
    // the catalog's order.
    EXPECT_EQ(missingCatalogNodes(list, catalogOf("SW-Reality DE-Reality PL-Reality fi-reality")),
              split("SW-Reality PL-Reality"));
    EXPECT_TRUE(missingCatalogNodes(list, catalogOf("FI-REALITY")).isEmpty());
    EXPECT_EQ(missingCatalogNodes({}, catalogOf("PL-Reality")), split("PL-Reality"));
}

struct OrderRow {
    const char* name;
    const char* tags;
    // Matters only under AUTO: with PL-Reality chosen, a last node FI-Reality is not moved ahead
    // of DE-Reality.
    const char* lastSuccessful;
    const char* selected;
    const char* expected;
};

const OrderRow orderRows[] = {
    {"AUTO moves the last successful node to the front", "DE-Reality FI-Reality SW-Reality",
     "FI-Reality", "AUTO", "FI-Reality DE-Reality SW-Reality"},
    {"AUTO compares the last node exactly", "DE-Reality FI-Reality SW-Reality", "fi-reality",
     "AUTO", "DE-Reality FI-Reality SW-Reality"},
    {"AUTO without a last node keeps the order", "DE-Reality FI-Reality", "", "AUTO",
     "DE-Reality FI-Reality"},
    {"a chosen node moves to the front", "DE-Reality FI-Reality PL-Reality SW-Reality",
     "FI-Reality", "PL-Reality", "PL-Reality DE-Reality FI-Reality SW-Reality"},
    {"a chosen node already first stays", "PL-Reality DE-Reality", "", "PL-Reality",
     "PL-Reality DE-Reality"},
    {"a chosen code that is no tag keeps the order", "DE-Reality FI-Reality", "FI-Reality",
     "NL-Reality", "DE-Reality FI-Reality"},
    {"only the first of equal tags moves", "A B C B", "", "B", "B A C B"},
    {"a single candidate is returned as it is", "DE-Reality", "DE-Reality", "DE-Reality",
     "DE-Reality"},
    {"no candidates", "", "DE-Reality", "AUTO", ""},
};

TEST(CandidateOrderingTest, OrderForConnection) {
    for (const auto& row : orderRows) {
        const auto list = candidates(split(row.tags));
        const auto ordered = orderVpnCandidatesForConnection(
            list, QString::fromUtf8(row.lastSuccessful), QString::fromUtf8(row.selected));
        EXPECT_EQ(tagsOf(ordered), split(row.expected)) << row.name;
    }
}

} // namespace
} // namespace brannox
