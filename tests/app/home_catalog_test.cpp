// The controller's catalog operations against the emulator: refresh with and without a held
// catalog, what a new catalog does to the selection, the catalog a connection needs, the manual
// refresh and its messages.

#include "home_harness.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace brannox::testing {
namespace {

// Feeds the controller scripted server lists and failures, and checks the catalog it holds, the
// selection that depends on it, the stored cache and the messages shown. Start-up fetches the
// catalog once by itself, so whatever should shape that first fetch is set before startAndSettle,
// and request counts include it. Scenarios then change in mid-test, so a later refresh is judged
// against the catalog an earlier one left held. The helper here wraps a JSON array of servers in a
// complete successful answer.
QByteArray catalogScenario(const QByteArray& servers) {
    return R"({"body": "json", "json": {"ok": true, "servers": )" + servers + "}}";
}

// The name is the code a selection stores, and the title is what messages and lastConnectedServer
// show: PL-Reality is selected, Польша is displayed.
const QByteArray germany = R"({"name": "DE-Reality", "title": "Германия"})";
const QByteArray finland = R"({"name": "FI-Reality", "title": "Финляндия"})";
const QByteArray poland = R"({"name": "PL-Reality", "title": "Польша"})";

class HomeCatalogTest : public HomeWorldTest {
protected:
    // Returns the message only if the refresh added exactly one. None or several give "-", which
    // equals no expected text, so comparing the result also checks the count.
    QString refreshManually() {
        const auto before = harness.snacks.size();
        QCoro::waitFor(harness.home()._refreshServerCatalogManually());
        EXPECT_FALSE(harness.fields().catalogRefreshing);
        return harness.snacks.size() == before + 1 ? harness.snacks.last() : QStringLiteral("-");
    }
};

TEST_F(HomeCatalogTest, RefreshWithAndWithoutAHeldCatalog) {
    // Set before start-up so that the first fetch fails too and the controller begins with no
    // catalog at all.
    world.setScenario(QStringLiteral("server-catalog"), {{QStringLiteral("status"), 500}});
    TamselHomeState& home = startAndSettle();
    // Nothing held: the failure shows as unavailable.
    EXPECT_EQ(home.fields().catalogStatus, QStringLiteral("недоступен"));
    EXPECT_FALSE(home.fields().serverCatalog.has_value());
    // The duration differs from run to run, so it is matched as digits while the rest of the line
    // must fit exactly.
    const QRegularExpression failedLine(
        QStringLiteral("^server catalog refresh failed after \\d+ ms: Сервер Brannox недоступен$"));
    EXPECT_TRUE(failedLine.match(harness.logMessages().filter(QStringLiteral("catalog")).last())
                    .hasMatch());
    // With nothing held there is nothing to fall back on, and the failure reaches the caller.
    // Further down, with a catalog held, the same call succeeds although the service is failing.
    EXPECT_EQ(failureText(home._ensureServerCatalog()),
              QStringLiteral("Каталог серверов недоступен и локальный кеш ещё не создан"));
    EXPECT_EQ(refreshManually(), QStringLiteral("Каталог серверов временно недоступен."));

    // The service answers again.
    world.clearScenario(QStringLiteral("server-catalog"));
    EXPECT_EQ(refreshManually(),
              QStringLiteral("Каталог обновлён: Германия, Финляндия, Швеция, Польша"));
    EXPECT_EQ(home.fields().catalogStatus, QStringLiteral("актуален"));
    EXPECT_TRUE(home.fields().catalogFresh);

    // A failure now keeps the held catalog.
    world.setScenario(QStringLiteral("server-catalog"), {{QStringLiteral("drop"), true}});
    EXPECT_EQ(refreshManually(),
              QStringLiteral("Не удалось обновить каталог. Оставлен последний рабочий список."));
    EXPECT_EQ(home.fields().catalogStatus, QStringLiteral("локальный кеш"));
    EXPECT_FALSE(home.fields().catalogFresh);
    ASSERT_TRUE(home.fields().serverCatalog.has_value());
    EXPECT_EQ(home.fields().serverCatalog->servers.size(), 4);
    // Two rounds, because the first could succeed and still spoil the field: a catalog moved out
    // to the caller would be missing for the second connection.
    for (int connection = 0; connection < 2; ++connection) {
        const auto held = runToEnd(home._ensureServerCatalog());
        ASSERT_FALSE(held.failed()) << held.error;
        EXPECT_EQ(held.value->servers.size(), 4);
        EXPECT_EQ(home.fields().serverCatalog, held.value) << "the catalog stays held";
    }

    // An empty catalog is a successful refresh, but nothing to connect to.
    world.setScenarioText(QStringLiteral("server-catalog"), catalogScenario("[]"));
    EXPECT_EQ(refreshManually(), QStringLiteral("Каталог обновлён"));
    // No servers still give one option, so the list of options is not a plain copy of the catalog.
    EXPECT_EQ(home.fields().serverOptions.size(), 1);
    // A successful answer replaces the held catalog even when it is empty. The four servers kept
    // through the failure above are gone, and a connection has to be refused with its own message.
    EXPECT_EQ(failureText(home._ensureServerCatalog()),
              QStringLiteral("Сейчас нет доступных серверов Brannox"));
}

TEST_F(HomeCatalogTest, NewCatalogResetsASelectionItNoLongerOffersAndForgetsAGoneNode) {
    // The cache is made by the same encoder the application uses, so start-up can read it. It
    // holds three nodes, including the selected PL-Reality, while the service will offer only the
    // other two.
    const QString cache =
        ServerCatalogSnapshot::fromEnvelope(
            Json::parse("{\"servers\": [" + germany + "," + finland + "," + poland + "]}"))
            .encodeCache();
    // Written before the controller starts, since start-up is what loads these values and then
    // compares them with the new catalog.
    harness.writePreferences(
        {{QStringLiteral("windows_server_catalog_v1"), cache},
         {QStringLiteral("selectedServerCode"), QStringLiteral("PL-Reality")},
         {QStringLiteral("lastConnectedServer"), QStringLiteral("Польша")},
         {QStringLiteral("lastSuccessfulNodeTag"), QStringLiteral("de-reality")}});
    world.setScenarioText(QStringLiteral("server-catalog"),
                          catalogScenario("[" + germany + "," + finland + "]"));
    TamselHomeState& home = startAndSettle();
    // The code and the displayed title are reset together; changing only one would show a server
    // other than the one in use.
    EXPECT_EQ(home.fields().selectedServerCode, QStringLiteral("AUTO"));
    EXPECT_EQ(home.fields().lastConnectedServer, QStringLiteral("Автоматически"));
    EXPECT_EQ(home.fields().lastSuccessfulNodeTag, QStringLiteral("de-reality"))
        << "still in the catalog, letter case aside";
    EXPECT_EQ(home._selectedServerOption().code, QStringLiteral("AUTO"));
    const QJsonObject stored = harness.storedPreferences();
    EXPECT_EQ(stored[QStringLiteral("selectedServerCode")].toString(), QStringLiteral("AUTO"));
    EXPECT_EQ(stored[QStringLiteral("lastConnectedServer")].toString(),
              QStringLiteral("Автоматически"));
    EXPECT_EQ(ServerCatalogSnapshot::fromCache(
                  stored[QStringLiteral("windows_server_catalog_v1")].toString())
                  .servers.size(),
              2)
        << "the cache holds the new catalog";

    // A selection the catalog still offers stays; a last node it dropped is forgotten.
    HomeStateTestAccess::change(home, [](HomeFields& f) {
        f.selectedServerCode = QStringLiteral("FI-Reality");
        f.lastConnectedServer = QStringLiteral("Финляндия");
    });
    // Only FI-Reality is left. The selection finds itself in the list and stays, while de-reality
    // matches nothing and is cleared.
    world.setScenarioText(QStringLiteral("server-catalog"), catalogScenario("[" + finland + "]"));
    EXPECT_TRUE(QCoro::waitFor(home._refreshServerCatalog()));
    EXPECT_EQ(home.fields().selectedServerCode, QStringLiteral("FI-Reality"));
    EXPECT_EQ(home.fields().lastConnectedServer, QStringLiteral("Финляндия"));
    EXPECT_EQ(home.fields().lastSuccessfulNodeTag, QString());
    EXPECT_EQ(home._selectedServerOption().title, QStringLiteral("Финляндия"));
    harness.waitUntilIdle();
    // A missing key also reads as an empty string here, so this accepts a removed entry as well as
    // an emptied one.
    EXPECT_EQ(harness.storedPreferences()[QStringLiteral("lastSuccessfulNodeTag")].toString(),
              QString());
}

TEST_F(HomeCatalogTest, ManualRefreshWhileOneRunsDoesNothing) {
    TamselHomeState& home = startAndSettle();
    // Set after start-up so that only the manual refresh is slow, leaving time for the second call
    // to overlap it.
    world.setScenario(QStringLiteral("server-catalog"), {{QStringLiteral("delayMs"), 600}});
    auto running = home._refreshServerCatalogManually();
    // The flag is up as soon as the call hands back its unfinished task, so a second press cannot
    // slip in before it.
    EXPECT_TRUE(home.fields().catalogRefreshing);
    // Taken after the first refresh has raised its flag, so that change is not mistaken for one
    // made by the second call.
    const auto changesBefore = harness.states.size();
    QCoro::waitFor(home._refreshServerCatalogManually());
    EXPECT_EQ(harness.states.size(), changesBefore) << "no state change, no message";
    EXPECT_TRUE(harness.snacks.isEmpty());
    QCoro::waitFor(std::move(running));
    EXPECT_FALSE(home.fields().catalogRefreshing);
    EXPECT_EQ(harness.snacks.size(), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("server-catalog")).size(), 2) << "start-up and one refresh";
}

} // namespace
} // namespace brannox::testing
