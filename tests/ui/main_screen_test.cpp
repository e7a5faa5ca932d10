// The main screen over the controller: the connect button, the status and its colour in every
// state, the taps the button takes or refuses, the two layouts and the globe's size, and what
// the animations repaint.

#include "window_fixture.h"

#include "ui/app/snack_bar.h"
#include "ui/controls/app_header.h"
#include "ui/controls/connect_button.h"
#include "ui/controls/info_tile.h"
#include "ui/controls/mini_action_button.h"
#include "ui/controls/status_panel.h"
#include "ui/main_screen/earth_seam.h"
#include "ui/main_screen/screen_animations.h"
#include "ui/main_screen/screen_layout.h"
#include "ui/theme/neon_palette.h"

#include <QAccessible>
#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>
#include <QWindow>

namespace brannox::testing {
namespace {

using namespace std::chrono_literals;
using ui::Icon;

// Drives the main screen through its controller and its input events, then reads back what the
// widgets hold, where they stand and how often they paint. State goes in either by
// HomeStateTestAccess::change, which edits the home fields directly, or through the controller's
// own operations and real key presses and clicks. The fixture opens the window first; screen(),
// dialogs(), harness and m_window then all reach that one running program. settleEvents() stands
// between a change and a check wherever the result comes through the event loop, as layouts,
// paints and timer steps do. Timing tests compare counters taken before and after a wait, and
// picture tests stop the animation clock first so that the image holds still.
class MainScreenTest : public WindowTest {};

// One state of the controller and what the screen must show for it. The state function runs after
// base(), so a row sets only the fields in which it differs from a ready, idle client.
struct StateRow {
    const char* name;
    std::function<void(HomeFields&)> state;
    const char* label;
    Icon icon;
    bool locked;
    const char* title;
    const char* subtitle;
    QRgb colour;
};

// Puts back each field the rows touch, because one controller serves the whole table: without this
// the error word or the busy flag of one row would leak into the next.
void base(HomeFields& f) {
    f.initialized = true;
    f.initializing = false;
    f.initializationError.clear();
    f.connected = false;
    f.connecting = false;
    f.busy = false;
    f.trafficVerified = false;
    f.vpnStatus = QStringLiteral("idle");
    f.durationText = QStringLiteral("00:12:34");
    // The stage text, the duration and the last error are filled in for every row, so a row also
    // proves that the panel picks the right one: idle must still say "Нажмите Подключить" with all
    // three present.
    f.connectionStageText = QStringLiteral("Пробуем Финляндию…");
    // The error row expects this text without "FI-Reality: ", so the panel has to drop the part
    // before the message itself.
    f.lastError = QStringLiteral("FI-Reality: VPN-сервер запустился, но не передаёт трафик");
}

TEST_F(MainScreenTest, ConnectButtonAndStatusFollowEveryState) {
    startWithWindow();
    const StateRow rows[] = {
        {"start-up check running",
         [](HomeFields& f) {
             f.initialized = false;
             f.initializing = true;
         },
         "ПРОВЕРКА…", Icon::bolt, true, "Проверка подключения",
         "Проверяем профиль и VPN-компоненты…", ui::palette::cyan},
        {"start-up check failed",
         [](HomeFields& f) {
             // The error text itself is not expected on the panel: the subtitle is a fixed prompt
             // to try again, and the button stays unlocked so that the prompt can be followed.
             f.initialized = false;
             f.initializationError = QStringLiteral("sing-box.exe не найден");
         },
         "ПОВТОРИТЬ ПРОВЕРКУ", Icon::bolt, false, "Подготовка не завершена",
         "Нажмите кнопку, чтобы повторить проверку", ui::palette::cyan},
        {"idle", [](HomeFields&) {}, "ПОДКЛЮЧИТЬ", Icon::bolt, false, "VPN отключён",
         "Нажмите Подключить", ui::palette::cyan},
        {"connecting (busy, still tappable to cancel)",
         [](HomeFields& f) {
             f.connecting = true;
             // Busy alone locks the button, as the last row shows; together with connecting it
             // must not, or the attempt could not be cancelled.
             f.busy = true;
             f.vpnStatus = QStringLiteral("connecting");
         },
         "ОТМЕНИТЬ", Icon::close, false, "Подключаем", "Пробуем Финляндию…", ui::palette::paleCyan},
        {"connected",
         [](HomeFields& f) {
             f.connected = true;
             // This flag chooses the subtitle: set, it reads "Подключение проверено"; left false,
             // as in the disconnecting row, it reads "Подключение работает".
             f.trafficVerified = true;
             f.vpnStatus = QStringLiteral("connected");
         },
         "ОТКЛЮЧИТЬ", Icon::power, false, "VPN подключён", "Подключение проверено: 00:12:34",
         ui::palette::cyan},
        {"disconnecting",
         [](HomeFields& f) {
             f.connected = true;
             f.busy = true;
             f.vpnStatus = QStringLiteral("disconnecting");
         },
         "ОТКЛЮЧИТЬ", Icon::power, true, "VPN подключён", "Подключение работает: 00:12:34",
         ui::palette::cyan},
        {"error", [](HomeFields& f) { f.vpnStatus = QStringLiteral("error"); }, "ПОДКЛЮЧИТЬ",
         Icon::bolt, false, "Ошибка подключения", "VPN-сервер запустился, но не передаёт трафик",
         ui::palette::cyan},
        {"error word while connecting: connecting wins",
         [](HomeFields& f) {
             f.connecting = true;
             f.busy = true;
             f.vpnStatus = QStringLiteral("error");
         },
         "ОТМЕНИТЬ", Icon::close, false, "Подключаем", "Пробуем Финляндию…", ui::palette::paleCyan},
        {"another busy operation (the reserve copy)", [](HomeFields& f) { f.busy = true; },
         "ПОДКЛЮЧИТЬ", Icon::bolt, true, "VPN отключён", "Нажмите Подключить", ui::palette::cyan},
    };
    ui::ConnectButton* button = screen().connectButton();
    for (const StateRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Base and row are applied inside one change, so the screen is handed the finished state
        // rather than the idle one in between.
        HomeStateTestAccess::change(harness.home(), [&row](HomeFields& f) {
            base(f);
            row.state(f);
        });
        EXPECT_EQ(button->look().label, QString::fromUtf8(row.label));
        EXPECT_EQ(button->look().icon, row.icon);
        EXPECT_EQ(button->isLocked(), row.locked);
        // The spoken name has to change along with the painted label, so both are compared with
        // the same text.
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(row.label));
        EXPECT_EQ(screen().statusPanel()->title(), QString::fromUtf8(row.title));
        EXPECT_EQ(screen().statusPanel()->subtitle(), QString::fromUtf8(row.subtitle));
        EXPECT_EQ(screen().statusPanel()->statusColour(), row.colour);

        if (row.locked) {
            // A locked button takes no tap at all: no click feedback, no operation.
            const int haptics = harness.desktop->haptics;
            // Taken before the taps and compared after them, because the counts carry over from
            // row to row; only the difference tells whether a tap got through.
            const int work = harness.home().backgroundWorkCount();
            button->click();
            QTest::keyClick(button, Qt::Key_Return);
            EXPECT_EQ(harness.desktop->haptics, haptics);
            EXPECT_EQ(harness.home().backgroundWorkCount(), work);
        }
    }
    // The last row leaves the busy flag set; this ends the test with the controller idle again.
    HomeStateTestAccess::change(harness.home(), base);
}

// Goes through the controller's real connect and disconnect instead of writing fields. Space
// starts the one and Enter the other, so both keys are shown to press the button.
TEST_F(MainScreenTest, PressConnectsThroughTheWorldAndPressAgainDisconnects) {
    startWithWindow();
    ui::ConnectButton* button = screen().connectButton();
    ASSERT_TRUE(button->hasFocus()) << "the connect button has the focus at start";
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(harness.desktop->haptics, 1);
    // If the connection does not come up within the minute, the panel's subtitle is printed, which
    // carries the stage or the error the client stopped at.
    ASSERT_TRUE(waitUntil([this] { return harness.fields().connected; }, 60s))
        << screen().statusPanel()->subtitle().toStdString();
    EXPECT_EQ(button->look().label, QStringLiteral("ОТКЛЮЧИТЬ"));
    EXPECT_EQ(screen().statusPanel()->title(), QStringLiteral("VPN подключён"));

    QTest::keyClick(button, Qt::Key_Enter);
    // Waits for the idle word, not for some first sign of disconnecting: the button's label and
    // the tunnel interface below are checked only once the controller reports that it has
    // finished.
    ASSERT_TRUE(
        waitUntil([this] { return harness.fields().vpnStatus == QLatin1String("idle"); }, 30s));
    EXPECT_EQ(button->look().label, QStringLiteral("ПОДКЛЮЧИТЬ"));
    EXPECT_FALSE(world.interfaceUp(QStringLiteral("Brannox-TUN")));
}

TEST_F(MainScreenTest, WideFromA980ContentWidthWithTheGlobesSizeRule) {
    startAndSettle();
    // The rows give the size of the content, so the margins are added back to get the window size:
    // the 980 limit counts from inside them.
    const double sideMargins =
        ui::screen_layout::margins.left() + ui::screen_layout::margins.right();
    const double topBottom = ui::screen_layout::margins.top() + ui::screen_layout::margins.bottom();
    // Worked through: 0.86 × 979 = 841.94 is capped at 330, and 0.62 × 762 = 472.44 at 430. The
    // short window stays below its cap with 0.62 × 562 = 348.44, and the narrowest with 0.86 × 340
    // = 292.4.
    const struct {
        int innerWidth;
        int innerHeight;
        bool wide;
        double earth;
    } rows[] = {
        {979, 762, false, 330},        // narrow: min(0.86 × 979, 330)
        {980, 762, true, 430},         // wide: min(0.62 × 762, 430)
        {980, 562, true, 0.62 * 562},  // a short wide window
        {340, 700, false, 0.86 * 340}, // the narrowest window
        {1400, 900, true, 430},        // content capped at 1120, still wide
    };
    openWindow(QSize(1200, 780));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.innerWidth);
        // A resize is held to the widget's minimum size, so the minimum is lowered first;
        // otherwise a small row could be measured at a larger size than it names.
        m_window->setMinimumSize(1, 1);
        m_window->resize(row.innerWidth + static_cast<int>(sideMargins),
                         row.innerHeight + static_cast<int>(topBottom));
        settleEvents();
        EXPECT_EQ(screen().isWideLayout(), row.wide);
        EXPECT_NEAR(screen().earthSize(), row.earth, 0.01);
        EXPECT_NEAR(screen().earth()->size(), row.earth, 0.01);

        // Where the globe stands: left of the controls, or above them.
        const QRect earth(screen().earth()->mapTo(&screen(), QPoint(0, 0)),
                          screen().earth()->rect().size());
        const QRect button(screen().connectButton()->mapTo(&screen(), QPoint(0, 0)),
                           screen().connectButton()->size());
        // The button widget is larger than the bar it draws, by glowMargin on each side. The globe
        // is compared with the bar alone, since its place beside the glow room would prove little.
        const QRect bar = button.marginsRemoved(
            QMargins(ui::ConnectButton::glowMargin, ui::ConnectButton::glowMargin,
                     ui::ConnectButton::glowMargin, ui::ConnectButton::glowMargin));
        if (row.wide) {
            EXPECT_LT(earth.center().x(), bar.left());
        } else {
            EXPECT_LT(earth.center().y(), bar.top());
            // Two pixels are allowed because QRect::center() works in whole pixels and rounds even
            // sizes to one side.
            EXPECT_NEAR(earth.center().x(), bar.center().x(), 2);
        }
    }
}

TEST_F(MainScreenTest, NarrowLayoutScrollsWhenTheWindowIsShort) {
    startWithWindow(QSize(420, 600));
    EXPECT_FALSE(screen().isWideLayout());
    QScrollBar* bar = screen().scrollArea()->verticalScrollBar();
    // Also a condition for the rest: with nothing to scroll, moving the bar to its maximum would
    // show nothing about reaching the buttons.
    EXPECT_GT(bar->maximum(), 0) << "the globe and the column are taller than the window";
    // Scrolled to the end, the small buttons are on screen.
    bar->setValue(bar->maximum());
    settleEvents();
    const QRect settings(screen().settingsButton()->mapTo(m_window.get(), QPoint(0, 0)),
                         screen().settingsButton()->size());
    // The outer 10 pixels on each side may lie outside the window; what remains of the button must
    // be wholly visible.
    EXPECT_TRUE(m_window->rect().contains(settings.marginsRemoved(QMargins(10, 10, 10, 10))));
}

// Counts the paints a widget gets, and what they cover.
class PaintCounter : public QObject {
public:
    // The counter does not own the widget. Qt drops the filter when the counter is destroyed, so a
    // local one counts exactly for its own scope.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;
    // The union of all painted areas since construction, in the widget's own coordinates. It is
    // not cleared, so a new measurement needs a new counter.
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        // False passes the event on; returning true would swallow the paint, and the widget would
        // stop drawing while it is watched.
        return false;
    }
};

TEST_F(MainScreenTest, AnimationsRepaintOnlyWhatTheyDrive) {
    startWithWindow();
    ASSERT_TRUE(screen().animations()->isRunning());
    // Lets the first paints of a newly shown window pass before the counters are attached, or they
    // would be counted as animation.
    settleEvents(200);
    PaintCounter status(screen().statusPanel());
    PaintCounter header(screen().header());
    PaintCounter button(screen().connectButton());
    PaintCounter earth(screen().earth());
    const int haloStepsBefore = screen().earth()->haloStepCount();
    // At 60 frames a second 1.2 s would hold 72 frames, which is what the bound of 40 button
    // paints below is to be read against.
    settleEvents(1200);
    // Controls lying in the globe's halo are repainted with it, once per halo step; never for a
    // rotation step or a frame of their own.
    const int haloSteps = screen().earth()->haloStepCount() - haloStepsBefore;
    // With no halo step in the interval the two limits below would be zero, and the test would say
    // nothing about repainting along with the halo.
    EXPECT_GT(haloSteps, 0);
    EXPECT_LE(status.count, haloSteps);
    EXPECT_LE(header.count, haloSteps);
    EXPECT_GT(button.count, 0);
    EXPECT_GT(earth.count, 0);
    // Only visible steps of the glows repaint: far fewer than the frames of 1.2 s.
    EXPECT_LT(button.count, 40);
}

TEST_F(MainScreenTest, ConnectButtonRepaintsOnlyWhenItsGlowsChange) {
    startWithWindow();
    // With the clock stopped, the setPulse calls below are what moves the glow, so the paint
    // counts can be exact.
    screen().animations()->stop();
    ui::ConnectButton* connect = screen().connectButton();
    connect->setPulse(0.5, ui::haloStep(0.5));
    settleEvents();
    PaintCounter paints(connect);
    connect->setPulse(0.5001, ui::haloStep(0.5001)); // the same glow bytes
    settleEvents();
    EXPECT_EQ(paints.count, 0);
    connect->setPulse(0.9, ui::haloStep(0.9));
    settleEvents();
    // Exactly one: the change of pulse must cause a repaint, and the event loop must gather it
    // into a single one.
    EXPECT_EQ(paints.count, 1);
    // A step of the glows leaves the inside of the opaque bar alone...
    EXPECT_FALSE(paints.region.contains(connect->panelRect().center().toPoint()));
    // A corner of the glow room, well outside the bar, has to be in the painted area; otherwise a
    // repaint that covered nothing would pass the check above.
    EXPECT_TRUE(paints.region.contains(QPoint(2, 2)));
    // ... and the window shows what painting all of it afresh shows.
    const QImage shown = m_window->windowHandle()
                             ->screen()
                             ->grabWindow(m_window->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // grab() renders the whole widget tree anew, while the picture from the screen was put
    // together by partial repaints. Both are converted to one format so that they compare pixel by
    // pixel; a difference would mean the partial repaint left something stale.
    const QImage whole =
        m_window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, whole);
    const auto [inner, outer] = ui::ConnectButton::glowStrengths(1.0);
    EXPECT_DOUBLE_EQ(inner, 0.54);
    EXPECT_DOUBLE_EQ(outer, 0.26);
}

TEST_F(MainScreenTest, TapsOutsideTheBarDoNotPressIt) {
    startWithWindow();
    ui::ConnectButton* connect = screen().connectButton();
    ASSERT_FALSE(connect->isLocked());
    // Inside the glow room, outside the bar: nothing is pressed.
    QTest::mouseClick(connect, Qt::LeftButton, {}, QPoint(8, 8));
    // Half the glow margin down at mid-width, so straight above the bar, where the corner point
    // before it lies off to the side as well.
    QTest::mouseClick(connect, Qt::LeftButton, {},
                      QPoint(connect->width() / 2, ui::ConnectButton::glowMargin / 2));
    // An accepted press counts one haptic, as the connecting test shows, so zero means that
    // neither click was taken.
    EXPECT_EQ(harness.desktop->haptics, 0);
    EXPECT_FALSE(harness.fields().connecting);
}

TEST_F(MainScreenTest, ServerTileShowsTheSelectedOptionsTitle) {
    startWithWindow();
    EXPECT_EQ(screen().serverTile()->label(), QStringLiteral("Сервер"));
    EXPECT_EQ(screen().serverTile()->value(), QStringLiteral("Автоматически"));
    const auto& options = harness.fields().serverOptions;
    // Stops the test here if there is no second option, since options[1] is read next.
    ASSERT_GT(options.size(), 1);
    harness.home()._selectServer(options[1]);
    EXPECT_EQ(screen().serverTile()->value(), options[1].title);
}

TEST_F(MainScreenTest, HiddenToTheTrayTheScreenCatchesUpWhenShown) {
    startWithWindow();
    const auto& options = harness.fields().serverOptions;
    ASSERT_GT(options.size(), 1);
    m_window->hide();
    settleEvents();
    // Nobody sees it: a change lays nothing out (a connected client's duration ticks each second).
    harness.home()._selectServer(options[1]);
    EXPECT_EQ(screen().serverTile()->value(), QStringLiteral("Автоматически"));
    // Shown again, it is current before anything is painted.
    m_window->show();
    // No settleEvents() comes before this check on purpose: the catching up has to be done by the
    // time show() returns, not in a later turn of the event loop.
    EXPECT_EQ(screen().serverTile()->value(), options[1].title);
    // Compares all the content with what the controller gives now, so a field other than the
    // server that stayed stale would be found too.
    EXPECT_EQ(screen().content(), ui::MainContent::of(harness.home()));
}

TEST_F(MainScreenTest, SupportLinkThatCannotBeOpenedShowsItsMessage) {
    startWithWindow();
    // The harness's deployment has no support link: nothing is opened, the message is shown by
    // the window itself (the controller has nothing to do with it).
    const qsizetype controllerSnacks = harness.snacks.size();
    screen().supportButton()->click();
    EXPECT_TRUE(harness.desktop->opened.isEmpty());
    EXPECT_EQ(m_window->snackBar()->message(), QStringLiteral("Не удалось открыть поддержку"));
    EXPECT_EQ(harness.snacks.size(), controllerSnacks);
}

TEST_F(MainScreenTest, OpenExternalOpensOnlyWebLinks) {
    startWithWindow();
    const struct {
        const char* link;
        bool opens;
    } rows[] = {
        {"https://support.brannox.example/chat", true},
        {"http://brannox.example", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"not a link", false},
        {"", false},
    };
    QStringList snacks;
    QObject::connect(&dialogs(), &ui::HomeDialogs::snackRequested,
                     [&snacks](const QString& message) { snacks.append(message); });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.link);
        harness.desktop->opened.clear();
        // The list grows over all rows, so each row looks at the difference. A link either opens
        // once without a message or shows one message and opens nothing.
        const qsizetype before = snacks.size();
        dialogs()._openExternal(QString::fromUtf8(row.link), QStringLiteral("Не открылось"));
        EXPECT_EQ(harness.desktop->opened.size(), row.opens ? 1 : 0);
        EXPECT_EQ(snacks.size() - before, row.opens ? 0 : 1);
    }
    // The system refuses: the message, nothing else.
    harness.desktop->openWorks = false;
    // This link passes the scheme check, as the table shows, so the message here comes from the
    // desktop's refusal and not from the link.
    dialogs()._openExternal(QStringLiteral("https://brannox.example"),
                            QStringLiteral("Не удалось открыть сайт Brannox"));
    EXPECT_EQ(snacks.last(), QStringLiteral("Не удалось открыть сайт Brannox"));
    EXPECT_EQ(m_window->snackBar()->message(), QStringLiteral("Не удалось открыть сайт Brannox"));
}

TEST_F(MainScreenTest, NewSnackReplacesTheOneOnScreenAndGetsItsOwnTime) {
    startWithWindow();
    ui::SnackBar* snack = m_window->snackBar();
    harness.home()._showSnack(QStringLiteral("Первое сообщение"));
    EXPECT_TRUE(snack->isShowing());
    settleEvents(1500);
    harness.home()._showSnack(QStringLiteral("Второе сообщение"));
    EXPECT_EQ(snack->message(), QStringLiteral("Второе сообщение"));
    // The first one had 2.5 s left; a coarse timer may end up to 5 % early.
    EXPECT_GT(snack->remainingMs(), 3500) << "its 4 seconds start when it is shown";
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(waitUntil([snack] { return !snack->isShowing(); }, 8s));
    // The stopwatch starts slightly after the snack does, so it reads a little under 4000 ms. A
    // timer 5 % early takes up to 200 ms more, and 3600 leaves room for both.
    EXPECT_GE(shown.elapsed(), 3600);
}

TEST_F(MainScreenTest, EveryControlIsNamedByItsLabel) {
    startWithWindow();
    EXPECT_EQ(screen().supportButton()->accessibleName(), QStringLiteral("Поддержка"));
    EXPECT_EQ(screen().settingsButton()->accessibleName(), QStringLiteral("Настройки"));
    EXPECT_EQ(screen().connectButton()->accessibleName(), QStringLiteral("ПОДКЛЮЧИТЬ"));
    EXPECT_EQ(screen().statusPanel()->accessibleName(), QStringLiteral("VPN отключён"));
    EXPECT_EQ(screen().header()->accessibleName(), QStringLiteral("BRANNOX VPN"));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Brannox VPN"));
    EXPECT_FALSE(m_window->windowIcon().isNull());
}

} // namespace
} // namespace brannox::testing

namespace brannox::testing {
namespace {

// The mean difference of the blue channel between two rows of a picture, over `columns`.
double rowStep(const QImage& image, int above, int below, int left, int right) {
    // The column range is half-open and must not be empty, since the sum is divided by its width.
    // Rows whose blue is 40 and 43 in every column give 3.0.
    double sum = 0;
    for (int x = left; x < right; ++x) {
        sum += std::abs(qBlue(image.pixel(x, above)) - qBlue(image.pixel(x, below)));
    }
    return sum / (right - left);
}

TEST_F(MainScreenTest, NarrowLayoutsHaloIsNotCutUnderTheHeader) {
    startWithWindow(QSize(420, 800));
    ASSERT_FALSE(screen().isWideLayout());
    screen().animations()->stop();
    settleEvents(100);
    const QImage picture = m_window->grab().toImage();
    const int viewportTop =
        screen().scrollArea()->viewport()->mapTo(m_window.get(), QPoint(0, 0)).y();
    // Makes sure that there is a header above the column, and so a row at viewportTop - 1 to
    // compare with.
    ASSERT_GT(viewportTop, 40);
    // Just above and just below the top edge of the scrolling column: the halo goes on smoothly
    // (cut there, the rows differ by the whole glow, about 30 levels).
    const int centre = picture.width() / 2;
    // The 300 middle columns are averaged: in a picture 420 wide the centre is 210, so x runs from
    // 60 to 359.
    EXPECT_LT(rowStep(picture, viewportTop - 1, viewportTop, centre - 150, centre + 150), 3.0);
    // And there is a halo to see there at all.
    EXPECT_GT(qBlue(picture.pixel(centre - 120, viewportTop + 2)), 20);
}

TEST_F(MainScreenTest, SmallButtonsStandOneUnderTheOther) {
    for (const QSize size : {QSize(1200, 780), QSize(420, 900)}) {
        SCOPED_TRACE(size.width());
        // The window is opened in the first pass only; the second resizes it, so the order is also
        // checked after a change of layout.
        if (!m_window) {
            startWithWindow(size);
        }
        m_window->resize(size);
        settleEvents();
        // geometry() is relative to the parent widget, which is enough here because the two
        // buttons are compared with each other.
        const QRect support = screen().supportButton()->geometry();
        const QRect settings = screen().settingsButton()->geometry();
        EXPECT_LT(support.top(), settings.top()) << "support first, settings below";
        EXPECT_EQ(support.left(), settings.left());
        EXPECT_EQ(support.width(), settings.width());
        // Each widget is as wide as its bar plus twice its own glow margin. Taking off twice the
        // difference of the margins therefore says that the visible bars are equally wide, though
        // the widgets are not.
        EXPECT_EQ(support.width(),
                  screen().connectButton()->width() -
                      2 * (ui::ConnectButton::glowMargin - ui::MiniActionButton::glowMargin));
    }
}

TEST_F(MainScreenTest, LockedConnectButtonLooksTheSameHoveredOrNot) {
    startWithWindow();
    screen().animations()->stop();
    ui::ConnectButton* button = screen().connectButton();
    // Each call sets the look and the hover completely before taking the picture, so the result
    // does not depend on which call ran before; the compiler may evaluate the two sides of a
    // comparison in either order.
    const auto lookWith = [button](bool locked, bool hovered) {
        button->setLook({QStringLiteral("ПОДКЛЮЧИТЬ"), Icon::bolt, locked});
        settleEvents(ui::ConnectButton::lookChangeMs + 40);
        // On a loaded machine the fade's last frame can come later than that.
        for (int i = 0; i < 100; ++i) {
            // Looked up anew in each turn, since there may be no animation object at all, which
            // counts as finished. The loop gives up after 100 turns of 20 ms, about 2 s.
            const auto* fade = button->findChild<QVariantAnimation*>();
            if (fade == nullptr || fade->state() == QAbstractAnimation::Stopped) {
                break;
            }
            settleEvents(20);
        }
        if (hovered) {
            // Enter and leave are sent straight to the button, so the picture does not hang on
            // where the real pointer happens to be.
            QEnterEvent enter(QPointF(button->width() / 2.0, button->height() / 2.0),
                              QPointF(button->width() / 2.0, button->height() / 2.0),
                              QPointF(button->width() / 2.0, button->height() / 2.0));
            QApplication::sendEvent(button, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
        }
        return button->grab().toImage();
    };
    // The first argument is the lock and the second the hover. Both equalities keep the hover
    // fixed and change only the lock, so they show that locking alone does not alter the picture.
    EXPECT_EQ(lookWith(true, true), lookWith(false, true)) << "hovered";
    EXPECT_EQ(lookWith(true, false), lookWith(false, false));
    // Guards the two checks above: if the hover event had no effect, the hovered pair would merely
    // repeat the other one.
    EXPECT_NE(lookWith(false, true), lookWith(false, false)) << "hovering shows at all";
}

TEST_F(MainScreenTest, TheGlobeGoesOnFromWhereItStopped) {
    startWithWindow();
    ui::ScreenAnimations* clock = screen().animations();
    // A turn takes 96 s, so 1.2 s moves the globe by 1.2 / 96 = 0.0125, just over the 0.01 asked
    // for below.
    settleEvents(1200);
    m_window->hide();
    settleEvents();
    EXPECT_FALSE(clock->isRunning());
    const double stopped = clock->spin();
    EXPECT_GT(stopped, 0.01);
    settleEvents(300);
    EXPECT_EQ(clock->spin(), stopped) << "time stands still out of sight";
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    settleEvents();
    EXPECT_TRUE(clock->isRunning());
    EXPECT_GE(clock->spin(), stopped) << "not back to the start";
    // 0.003 of a turn is 288 ms. The 300 ms spent hidden would alone add 0.003125, so a clock that
    // counted hidden time would fail here.
    EXPECT_LT(clock->spin(), stopped + 0.003);
}

TEST_F(MainScreenTest, NothingAnimatesOrPaintsOutOfSight) {
    startWithWindow();
    ui::ScreenAnimations* clock = screen().animations();
    const struct {
        const char* name;
        std::function<void(QWidget&)> putAway;
    } rows[] = {
        {"hidden to the tray",
         [](QWidget& window) {
             window.hide();
         }},
        {"minimised",
         [](QWidget& window) {
             window.showMinimized();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // In the second row this also checks that the restore at the end of the first one took
        // effect.
        ASSERT_TRUE(clock->isRunning());
        row.putAway(*m_window);
        settleEvents(100);
        EXPECT_FALSE(clock->isRunning());
        // The counters are attached after the window has been put away and has settled, so paints
        // caused by hiding it are not held against the animation.
        PaintCounter earth(screen().earth());
        PaintCounter button(screen().connectButton());
        const int ticks = clock->ticks();
        settleEvents(700);
        EXPECT_EQ(clock->ticks(), ticks) << "no timer runs";
        EXPECT_EQ(earth.count, 0);
        EXPECT_EQ(button.count, 0);
        // showNormal() undoes both ways of putting the window away, which lets the rows share one
        // restore.
        m_window->showNormal();
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        settleEvents(100);
        EXPECT_TRUE(clock->isRunning());
    }
}

TEST_F(MainScreenTest, TheClockWakesOnlyForAStepTheScreenShows) {
    // Steps that never change: it sleeps as long as it may.
    ui::ScreenAnimations still;
    // Both step functions give the same number for every value, so no wake can be due for a change
    // and only the longest sleep ends a wait.
    still.setSteps([](double) { return 0; }, [](double) { return 0; });
    still.start();
    settleEvents(1100);
    // With the longest sleep of 500 ms, 1100 ms holds two full sleeps; the limit of 4 leaves room
    // for a wake at the start.
    EXPECT_LE(still.ticks(), 4);

    // The real screen: the globe's rotation steps and the halo's levels, far below 60 a second.
    startWithWindow(QSize(1280, 800));
    ui::ScreenAnimations* clock = screen().animations();
    settleEvents(300);
    const int before = clock->ticks();
    settleEvents(2000);
    const double perSecond = (clock->ticks() - before) / 2.0;
    EXPECT_GT(perSecond, 5);
    EXPECT_LT(perSecond, 32);

    // The values themselves: a 96 s turn and a 2.4 s breath there and back.
    EXPECT_DOUBLE_EQ(ui::ScreenAnimations::spinAt(48000), 0.5);
    // A full turn drops out: 120000 ms is 24000 ms into the second turn, and 24000 / 96000 = 0.25.
    EXPECT_DOUBLE_EQ(ui::ScreenAnimations::spinAt(96000 + 24000), 0.25);
    EXPECT_DOUBLE_EQ(ui::ScreenAnimations::pulseAt(1200), 0.5);
    EXPECT_DOUBLE_EQ(ui::ScreenAnimations::pulseAt(2400), 1.0);
    // The pulse turns round at 2400 ms instead of jumping back to zero: 1200 ms past the peak it
    // is at 0.5 again, now falling.
    EXPECT_DOUBLE_EQ(ui::ScreenAnimations::pulseAt(3600), 0.5);
    // Stands in for a widget's step function: the clock has to wake only when this whole number
    // changes, not whenever the value moves.
    const auto tenths = [](double value) {
        return static_cast<int>(value * 10);
    };
    // The pulse rises by 1 in 2400 ms, so it reaches 0.1 at 240 ms, where the tenths go from 0 to
    // 1.
    EXPECT_EQ(ui::ScreenAnimations::nextChange(0, ui::ScreenAnimations::pulseAt, tenths, 500, 4),
              240)
        << "0.1 of the pulse after 240 ms";
}

TEST_F(MainScreenTest, AHaloStepWaitsForTheNextRotationStep) {
    // now = 1000; a change at 1500 (now + longestWaitMs) is no change.
    struct Case {
        // All three are times in milliseconds on the same clock as now: when the globe's step
        // changes next, when the halo's does, and when the clock should wake.
        qint64 spin, pulse, wake;
        const char* why;
    };
    // The pulse is put off only if the rotation step follows closely: from 1100 to 1190 is 90 ms
    // and it waits, from 1050 to 1200 is 150 ms and it does not. From 1450 to 1500 is just 50 ms,
    // but 1500 means no rotation step is due, so the pulse still goes alone.
    const Case cases[] = {
        {1083, 1020, 1083, "the pulse rides on the rotation step 63 ms later"},
        {1083, 1083, 1083, "both due together"},
        {1083, 1100, 1083, "the rotation step comes first"},
        {1190, 1100, 1190, "90 ms apart: still one repaint"},
        {1200, 1050, 1050, "too long to wait: the pulse goes alone"},
        {1500, 1450, 1450, "the globe does not turn: nothing to wait for"},
        {1500, 1500, 1500, "nothing due: the longest sleep"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::ScreenAnimations::nextWake(1000, c.spin, c.pulse), c.wake) << c.why;
    }

    // On the real screen the clock wakes about as often as the globe steps, not for both.
    startWithWindow(QSize(1280, 800));
    ui::ScreenAnimations* clock = screen().animations();
    settleEvents(300);
    const auto rotationStep = [&] {
        return screen().earth()->rotationStepFor(clock->spin());
    };
    const int ticksBefore = clock->ticks();
    const int haloBefore = screen().earth()->haloStepCount();
    const int stepBefore = rotationStep();
    // As long as the pulse takes from one end to the other, so the halo goes through many of its
    // levels.
    settleEvents(2400);
    const int ticks = clock->ticks() - ticksBefore;
    const int haloSteps = screen().earth()->haloStepCount() - haloBefore;
    // A plain difference is enough because the globe has made only a few seconds of its 96 s turn,
    // so the step number has not started again from zero.
    const int rotationSteps = rotationStep() - stepBefore;
    ASSERT_TRUE(screen().earth()->isTextured());
    EXPECT_GT(rotationSteps, 10);
    EXPECT_GT(haloSteps, 5);
    // A clock waking separately for both would tick about rotationSteps + haloSteps times. With
    // more than 5 halo steps that goes past the allowance of 4, so the limit tells the two apart.
    EXPECT_LT(ticks, rotationSteps + 4) << "halo steps " << haloSteps;
}

TEST_F(MainScreenTest, ScreenReadersHearWhatChangesAndWhichServerIsChosen) {
    startWithWindow();
    // Qt keeps and owns the returned interface; the test only reads from it and must not delete
    // it.
    const auto iface = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget);
    };

    harness.home()._showSnack(QStringLiteral("Резервная ссылка скопирована"));
    ui::SnackBar* snack = m_window->snackBar();
    EXPECT_EQ(iface(snack)->role(), QAccessible::AlertMessage);
    EXPECT_EQ(iface(snack)->text(QAccessible::Name),
              QStringLiteral("Резервная ссылка скопирована"));

    EXPECT_EQ(iface(screen().statusPanel())->role(), QAccessible::StatusBar);
    EXPECT_EQ(iface(screen().statusPanel())->text(QAccessible::Name),
              harness.home()._statusTitle());

    // Puts the controller back into its start-up check, one of the states that lock the button.
    // The lock must reach screen readers as a disabled state.
    HomeStateTestAccess::change(harness.home(), [](HomeFields& f) {
        f.initializing = true;
        f.initialized = false;
    });
    EXPECT_TRUE(iface(screen().connectButton())->state().disabled) << "locked: no presses";
    HomeStateTestAccess::change(harness.home(), [](HomeFields& f) {
        f.initializing = false;
        f.initialized = true;
    });
    EXPECT_FALSE(iface(screen().connectButton())->state().disabled);

    // A copy, so the title can still be compared at the end whatever happens to the list of
    // options meanwhile.
    const ServerOption chosen = harness.fields().serverOptions.at(1);
    harness.home()._selectServer(chosen);
    // The option is chosen before the dialog opens, so the mark has to come from the controller's
    // state and not from a click on a row.
    dialogs().start(dialogs()._showServerSelector());
    settleEvents();
    ASSERT_TRUE(dialog());
    EXPECT_EQ(iface(dialog())->role(), QAccessible::Dialog);
    EXPECT_EQ(iface(dialog())->text(QAccessible::Name), QStringLiteral("Выбор сервера"));
    // Gathers the names of all checked rows instead of looking for the chosen one: comparing with
    // a list of one fails both when no row is marked and when a second one is.
    QStringList checked;
    for (QWidget* row : dialog()->bodyControls()) {
        QAccessibleInterface* rowIface = iface(row);
        EXPECT_EQ(rowIface->role(), QAccessible::RadioButton);
        EXPECT_TRUE(rowIface->state().checkable);
        if (rowIface->state().checked) {
            checked.append(rowIface->text(QAccessible::Name));
        }
    }
    EXPECT_EQ(checked, QStringList{chosen.title});
}

} // namespace
} // namespace brannox::testing
