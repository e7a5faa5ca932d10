// The reserve connection's copy: a stored link is copied without a request, a missing one is
// fetched first, and every failure ends in one snack message with busy cleared again.

#include "home_harness.h"

#include <QJsonArray>

namespace brannox::testing {
namespace {

class HomeReserveTest : public HomeWorldTest {
protected:
    // busy as every state change showed it while the copy ran.
    QList<bool> busyDuring(const std::function<void()>& run) {
        // The index is taken first, so states recorded by the start-up or an earlier call stay out
        // of the list; only what run() appended is read.
        const qsizetype before = harness.states.size();
        run();
        QList<bool> busy;
        for (qsizetype i = before; i < harness.states.size(); ++i) {
            busy.append(harness.states[i].busy);
        }
        return busy;
    }
};

TEST_F(HomeReserveTest, StoredLinkIsCopiedWithoutARequest) {
    const QString link = QStringLiteral("https://sub.example/api/sub/stored-secret");
    harness.writePreferences({{QStringLiteral("vpnSubscriptionUrl"), link}});
    TamselHomeState& home = startAndSettle();
    const QList<bool> busy =
        busyDuring([&home] { EXPECT_FALSE(runToEnd(home._copyReserveConnection()).failed()); });

    EXPECT_EQ(harness.desktop->copied, QStringList{link});
    EXPECT_EQ(harness.snacks.last(), QStringLiteral("Резервная ссылка скопирована"));
    // The whole list is compared: one change sets busy and the next clears it. A third change
    // during the copy would fail here even if it left busy alone, as {true, true, false} does.
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    // No earlier count is subtracted, so the start-up must not have asked for vpn-config either.
    EXPECT_TRUE(requestsTo(QStringLiteral("vpn-config")).isEmpty());
}

TEST_F(HomeReserveTest, MissingLinkIsFetchedThenCopied) {
    TamselHomeState& home = startAndSettle();
    // With a link already held the copy would take the stored path, and the single request
    // expected below would not happen.
    ASSERT_TRUE(home.fields().vpnSubscriptionUrl.isEmpty());
    EXPECT_FALSE(runToEnd(home._copyReserveConnection()).failed());

    EXPECT_EQ(harness.desktop->copied, QStringList{world.urls().subscription});
    EXPECT_EQ(harness.snacks.last(), QStringLiteral("Резервная ссылка скопирована"));
    EXPECT_EQ(requestsTo(QStringLiteral("vpn-config")).size(), 1);
    EXPECT_TRUE(home.fields().vpnConfigReceived);
    EXPECT_FALSE(home.fields().busy);
}

TEST_F(HomeReserveTest, FailuresEndInOneSnackWithBusyCleared) {
    const struct {
        const char* name;
        QByteArray vpnConfigScenario; // empty: the default answer
        bool clipboardWorks;
        QString snack;
    } rows[] = {
        {"API refuses", R"({"status": 503, "body": "json",
                            "json": {"ok": false, "error": "Сервис временно недоступен"}})",
         true,
         QStringLiteral("Не удалось получить резервное подключение: Сервис временно недоступен")},
        // The friendly text of "VPN-конфиг пока не выдан".
        {"no link handed out", R"({"body": "json", "json": {"ok": true}})", true,
         QStringLiteral("Не удалось получить резервное подключение: VPN-конфигурация недоступна")},
        {"clipboard refuses",
         {},
         false,
         QStringLiteral("Не удалось получить резервное подключение: Буфер обмена недоступен")},
    };
    TamselHomeState& home = startAndSettle();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one world, so a scenario set by one row would answer the next. Without
        // the clearing, the clipboard row would still get the answer without a link and fail
        // before it reached the clipboard.
        if (row.vpnConfigScenario.isEmpty()) {
            world.clearScenario(QStringLiteral("vpn-config"));
        } else {
            world.setScenarioText(QStringLiteral("vpn-config"), row.vpnConfigScenario);
        }
        harness.desktop->clipboardWorks = row.clipboardWorks;
        // A successful fetch can leave a link in the fields. Dropping it makes each row begin with
        // the fetch, whatever the order of the rows.
        HomeStateTestAccess::change(home, [](HomeFields& f) { f.vpnSubscriptionUrl.clear(); });
        const qsizetype snacksBefore = harness.snacks.size();
        // The task itself must end normally: the failure is handled inside the copy and shows only
        // as the snack.
        EXPECT_FALSE(runToEnd(home._copyReserveConnection()).failed());

        // Comparing everything after the old count also catches a second message, not just a wrong
        // one.
        EXPECT_EQ(harness.snacks.mid(snacksBefore), QStringList{row.snack});
        EXPECT_TRUE(harness.desktop->copied.isEmpty());
        EXPECT_FALSE(home.fields().busy);
    }
}

} // namespace
} // namespace brannox::testing
