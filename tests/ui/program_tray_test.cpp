// The tray: the icon of each state, the notifications it gives while the window is out of
// sight (a connection that dropped or failed, and once that the client keeps running there),
// connect / disconnect from its menu.

#include "window_fixture.h"

#include "ui/app/program_tray.h"
#include "ui/app/tray_menu.h"

#include <QAction>
#include <QSignalSpy>
#include <QSystemTrayIcon>

namespace brannox::ui {
// Readable failures (found by argument-dependent lookup).
void PrintTo(const TrayNotice& notice, std::ostream* out) {
    *out << notice.title.toStdString() << ": " << notice.message.toStdString();
}
} // namespace brannox::ui

namespace brannox::testing {
namespace {

using ui::TrayNotice;
using ui::TrayState;

TEST(TrayStatusTest, EachStateHasAnIconOfItsOwn) {
    const TrayState states[] = {TrayState::off, TrayState::connecting, TrayState::on,
                                TrayState::error};
    QList<QImage> icons;
    for (const TrayState state : states) {
        const QImage icon = ui::trayIconImage(state, 32);
        EXPECT_EQ(icon.size(), QSize(32, 32));
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "round: the corners stay clear";
        EXPECT_EQ(qAlpha(icon.pixel(16, 16)), 255);
        for (const QImage& other : icons) {
            EXPECT_NE(icon, other);
        }
        icons.append(icon);
    }
    // The ring's colour at the top tells the state: grey, pale cyan, cyan, pink.
    const auto top = [](TrayState state) {
        return ui::trayIconImage(state, 64).pixel(32, 4);
    };
    EXPECT_NEAR(qRed(top(TrayState::off)), qGreen(top(TrayState::off)), 3);
    EXPECT_GT(qBlue(top(TrayState::on)), 200);
    EXPECT_LT(qRed(top(TrayState::on)), 60);
    EXPECT_GT(qRed(top(TrayState::connecting)), 150);
    EXPECT_GT(qRed(top(TrayState::error)), 200);
    EXPECT_LT(qGreen(top(TrayState::error)), 140);
    EXPECT_FALSE(ui::trayIcon(TrayState::on).availableSizes().isEmpty());
}

TEST(TrayStatusTest, NoticesForAConnectionThatDroppedOrFailed) {
    const QString why = QStringLiteral("VPN-сервер не отвечает");
    const struct {
        TrayState before;
        TrayState after;
        std::optional<TrayNotice> notice;
    } rows[] = {
        {TrayState::on, TrayState::error, TrayNotice{QStringLiteral("VPN отключился"), why}},
        {TrayState::connecting, TrayState::error,
         TrayNotice{QStringLiteral("Не удалось подключиться"), why}},
        {TrayState::on, TrayState::off, std::nullopt},         // the user disconnected
        {TrayState::connecting, TrayState::off, std::nullopt}, // cancelled
        {TrayState::off, TrayState::error, std::nullopt},      // the start-up check failed
        {TrayState::error, TrayState::error, std::nullopt},
        {TrayState::connecting, TrayState::on, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ui::trayNoticeFor(row.before, row.after, why), row.notice);
    }
    // A tunnel that still runs but carries nothing says so, not that it disconnected.
    const QString lost = QStringLiteral("Нет трафика через туннель");
    const QString checking = QStringLiteral("Проверяем соединение…");
    EXPECT_EQ(ui::trayNoticeFor(TrayState::on, TrayState::error, checking, lost),
              (TrayNotice{lost, checking}));
}

class ProgramTrayTest : public WindowTest {};

void setState(TamselHomeState& home, TrayState state) {
    HomeStateTestAccess::change(home, [state](HomeFields& f) {
        f.connected = state == TrayState::on;
        f.connecting = state == TrayState::connecting;
        f.busy = f.connecting;
        f.vpnStatus = state == TrayState::error ? QStringLiteral("error")
                      : f.connected             ? QStringLiteral("connected")
                      : f.connecting            ? QStringLiteral("connecting")
                                                : QStringLiteral("idle");
        f.lastError = QStringLiteral("VPN-сервер не отвечает");
    });
}

TEST_F(ProgramTrayTest, TellsWhatHappensWhileTheWindowIsOutOfSight) {
    startWithWindow();
    ui::ProgramTray tray(harness.home(), *m_window);
    QSignalSpy notices(&tray, &ui::ProgramTray::noticeShown);
    EXPECT_EQ(tray.state(), TrayState::off);
    EXPECT_EQ(tray.icon()->toolTip(),
              QStringLiteral("Brannox VPN\n") + harness.home()._statusTitle());

    // In sight: the icon follows, nothing pops up.
    setState(harness.home(), TrayState::on);
    setState(harness.home(), TrayState::error);
    EXPECT_EQ(tray.state(), TrayState::error);
    EXPECT_EQ(notices.size(), 0);

    // Out of sight: the first hide says where the client went, once.
    setState(harness.home(), TrayState::on);
    m_window->hide();
    tray.windowHiddenToTray();
    tray.windowHiddenToTray();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.last().first().value<TrayNotice>().message,
              QStringLiteral("Brannox VPN работает в области уведомлений"));
    EXPECT_EQ(tray.icon()->toolTip(), QStringLiteral("Brannox VPN\nVPN подключён"));

    setState(harness.home(), TrayState::error);
    ASSERT_EQ(notices.size(), 2);
    const TrayNotice dropped = notices.last().first().value<TrayNotice>();
    EXPECT_EQ(dropped.title, QStringLiteral("VPN отключился"));
    EXPECT_EQ(dropped.message, harness.home()._statusSubtitle());

    setState(harness.home(), TrayState::connecting);
    setState(harness.home(), TrayState::error);
    ASSERT_EQ(notices.size(), 3);
    EXPECT_EQ(notices.last().first().value<TrayNotice>().title,
              QStringLiteral("Не удалось подключиться"));

    // Minimised counts as out of sight too.
    m_window->showMinimized();
    setState(harness.home(), TrayState::on);
    setState(harness.home(), TrayState::error);
    EXPECT_EQ(notices.size(), 4);

    // A tunnel that runs but carries nothing: the icon turns, and the notice says just that.
    setState(harness.home(), TrayState::on);
    HomeStateTestAccess::change(harness.home(), [](HomeFields& f) {
        const QDateTime now = QDateTime::currentDateTime();
        f.tunnelHealth.recordCheck(false, now);
        f.tunnelHealth.recordCheck(false, now);
    });
    EXPECT_EQ(tray.state(), TrayState::error);
    ASSERT_EQ(notices.size(), 5);
    EXPECT_EQ(notices.last().first().value<TrayNotice>(),
              (TrayNotice{QStringLiteral("Нет трафика через туннель"),
                          QStringLiteral("Проверяем соединение…")}));
}

TEST_F(ProgramTrayTest, ConnectsAndDisconnectsFromItsMenu) {
    startWithWindow();
    ui::ProgramTray tray(harness.home(), *m_window);
    m_window->hide();
    QAction* toggle = tray.menu()->toggleAction();
    EXPECT_EQ(toggle->text(), QStringLiteral("Подключить"));
    toggle->trigger();
    ASSERT_TRUE(waitUntil([this] { return harness.fields().connected; }, std::chrono::seconds(20)));
    EXPECT_EQ(tray.state(), TrayState::on);
    EXPECT_EQ(toggle->text(), QStringLiteral("Отключить"));
    toggle->trigger();
    ASSERT_TRUE(waitUntil([this] { return !harness.fields().connected && !harness.fields().busy; },
                          std::chrono::seconds(20)));
    EXPECT_EQ(tray.state(), TrayState::off);
}

} // namespace
} // namespace brannox::testing
