/*
 * Checks the choices offered for a catalog and the translation of stored server codes into the
 * codes those choices use. Both functions are called directly with values, so the tests need no
 * window or controller.
 */
#include "server_catalog/server_options.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

TEST(ServerOptionsTest, AutomaticOptionFirstThenTheCatalogInOrder) {
    const ServerOption automatic{QStringLiteral("AUTO"), QStringLiteral("Автоматически"),
                                 QStringLiteral("Лучший доступный сервер Brannox")};
    // Without a catalog the list still holds the automatic choice, so it is not empty.
    EXPECT_EQ(_serverOptionsFromCatalog(std::nullopt), QList<ServerOption>{automatic});

    const auto catalog = ServerCatalogSnapshot::fromEnvelope(Json::parse(R"({"servers":[
        {"code":"fi","name":"FI-Reality","title":"Финляндия","detail":"Хельсинки"},
        {"code":"de","name":"DE-Reality","title":"Германия"}]})"));
    // Catalog order is kept, Finland before Germany, and an entry without detail shows its name
    // there.
    EXPECT_EQ(_serverOptionsFromCatalog(catalog),
              (QList<ServerOption>{
                  automatic,
                  {QStringLiteral("FI-Reality"), QStringLiteral("Финляндия"),
                   QStringLiteral("Хельсинки")},
                  {QStringLiteral("DE-Reality"), QStringLiteral("Германия"),
                   QStringLiteral("DE-Reality")},
              }));
}

TEST(ServerOptionsTest, StoredSelectionMigration) {
    // Short codes match after trimming and without regard to case, and "se" and "SW" both lead to
    // "SW-Reality". Longer names are only trimmed: "nl-reality" keeps its spelling and does not
    // become "AUTO".
    const std::pair<const char*, const char*> rows[] = {
        {"NL", "AUTO"},
        {" nl ", "AUTO"},
        {"DE", "DE-Reality"},
        {"de", "DE-Reality"},
        {"FI", "FI-Reality"},
        {"pl", "PL-Reality"},
        {"se", "SW-Reality"},
        {"SW", "SW-Reality"},
        {"", "AUTO"},
        {"  \t", "AUTO"},
        {"AUTO", "AUTO"},
        {" DE-Reality ", "DE-Reality"},
        {"nl-reality", "nl-reality"},
        {"Custom-Node", "Custom-Node"},
    };
    for (const auto& [stored, expected] : rows) {
        EXPECT_EQ(_migrateServerCode(QString::fromUtf8(stored)), QString::fromUtf8(expected))
            << stored;
    }
}

} // namespace
} // namespace brannox
