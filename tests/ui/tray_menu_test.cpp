// The tray's menu follows the connect button: its item's label and whether it can be chosen,
// and the status title as the tray's tooltip.

#include "home_harness.h"

#include "ui/app/tray_menu.h"

#include <QAction>
#include <QSignalSpy>

namespace brannox::testing {
namespace {

class TrayMenuTest : public HomeWorldTest {};

// One menu lives through every row, so each label, enabled flag and status has to follow a change
// in the home's state, not just the state the menu was built with.
TEST_F(TrayMenuTest, ToggleItemFollowsTheButtonsRules) {
    TamselHomeState& home = startAndSettle();
    ui::TrayMenu menu(home);
    QSignalSpy toggles(&menu, &ui::TrayMenu::toggleRequested);
    const struct {
        const char* name;
        std::function<void(HomeFields&)> state;
        const char* label;
        bool enabled;
        const char* status;
    } rows[] = {
        {"start-up check running",
         [](HomeFields& f) {
             f.initialized = false;
             f.initializing = true;
         },
         "Проверка…", false, "Проверка подключения"},
        {"start-up check failed",
         [](HomeFields& f) {
             f.initialized = false;
             f.initializationError = QStringLiteral("нет sing-box");
         },
         "Повторить проверку", true, "Подготовка не завершена"},
        {"idle", [](HomeFields&) {}, "Подключить", true, "VPN отключён"},
        {"connecting",
         [](HomeFields& f) {
             f.connecting = true;
             f.busy = true;
         },
         "Отменить", true, "Подключаем"},
        {"connected", [](HomeFields& f) { f.connected = true; }, "Отключить", true,
         "VPN подключён"},
        {"disconnecting",
         [](HomeFields& f) {
             f.connected = true;
             f.busy = true;
             // Being busy does not disable the item by itself: the connecting row is busy too, and
             // its item stays enabled as a way to cancel. Here the label and status keep their
             // connected texts and only the choice is taken away.
             f.vpnStatus = QStringLiteral("disconnecting");
         },
         "Отключить", false, "VPN подключён"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts again from the idle fields and then applies its own changes. Without
        // the reset, the error text set by the failed check would still be there in the idle row.
        HomeStateTestAccess::change(home, [&row](HomeFields& f) {
            f.initialized = true;
            f.initializing = false;
            f.initializationError.clear();
            f.connected = false;
            f.connecting = false;
            f.busy = false;
            f.vpnStatus = QStringLiteral("idle");
            row.state(f);
        });
        EXPECT_EQ(menu.toggleAction()->text(), QString::fromUtf8(row.label));
        EXPECT_EQ(menu.toggleAction()->isEnabled(), row.enabled);
        EXPECT_EQ(menu.statusText(), QString::fromUtf8(row.status));
        // The spy keeps counting across rows, so only the growth during this row is compared.
        const qsizetype before = toggles.size();
        // Triggering a disabled QAction emits nothing, so the two disabled rows expect a growth of
        // 0 and the others exactly 1.
        menu.toggleAction()->trigger();
        EXPECT_EQ(toggles.size() - before, row.enabled ? 1 : 0);
    }
    // The last row leaves the home connected, busy and disconnecting; it goes back to idle before
    // the other items are tried and the fixture is torn down.
    HomeStateTestAccess::change(home, [](HomeFields& f) {
        f.connected = false;
        f.busy = false;
        f.vpnStatus = QStringLiteral("idle");
    });

    QSignalSpy shows(&menu, &ui::TrayMenu::showRequested);
    QSignalSpy exits(&menu, &ui::TrayMenu::exitRequested);
    EXPECT_EQ(menu.showAction()->text(), QStringLiteral("Показать окно"));
    EXPECT_EQ(menu.exitAction()->text(), QStringLiteral("Выход"));
    menu.showAction()->trigger();
    menu.exitAction()->trigger();
    EXPECT_EQ(shows.size(), 1);
    EXPECT_EQ(exits.size(), 1);
}

} // namespace
} // namespace brannox::testing
