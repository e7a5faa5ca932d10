/*
 * Drives the running client through its own controls and saves numbered PNG pictures on the way.
 * start() sets up the listeners and launches _run(), a coroutine on the event loop that alternates
 * clicks, waits and pictures. The waits poll every 50 ms and give up after a limit, so a missing
 * dialog or state delays the walk instead of stopping it. The tour, the program or its window can
 * go away during a wait, so the code tests its references again after waiting. Window pictures and
 * tray strips share one counter, which puts the files in the order they were taken.
 */
#include "ui/app/demo_tour.h"

#include "app/tamsel_home_state.h"
#include "common/timed_wait.h"
#include "ui/app/home_program.h"
#include "ui/app/main_window.h"
#include "ui/app/tray_status.h"
#include "ui/controls/connect_button.h"
#include "ui/controls/dialog_controls.h"
#include "ui/controls/mini_action_button.h"
#include "ui/dialogs/home_dialogs.h"
#include "ui/dialogs/tamsel_dialog.h"
#include "ui/main_screen/main_screen.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdio>

namespace brannox::ui {

using namespace std::chrono_literals;

namespace {

// Flushed line by line: stdout is usually block-buffered when redirected to a pipe or file, and a
// reader would otherwise see the progress late.
void say(const QString& line) {
    std::fputs((QStringLiteral("demo: ") + line + QLatin1Char('\n')).toLocal8Bit(), stdout);
    std::fflush(stdout);
}

// The part of the state a picture is taken for.
QString phaseOf(const HomeFields& f) {
    // The order decides: until initialization has succeeded the connection fields are not looked
    // at, and connected wins over connecting. The result serves both as the key for spotting a
    // phase change and as a picture's name.
    if (!f.initialized) {
        return f.initializing ? QStringLiteral("checking") : QStringLiteral("check-failed");
    }
    if (f.connected) {
        return QStringLiteral("connected");
    }
    if (f.connecting) {
        return QStringLiteral("connecting");
    }
    return f.vpnStatus == QLatin1String("error") ? QStringLiteral("error") : QStringLiteral("idle");
}

} // namespace

DemoTour::DemoTour(HomeProgram& program, ProgramOptions options)
    : m_program(program.ref()), m_options(std::move(options)) {}

// The filter and the state listener go in before _run(), which runs at once up to its first real
// wait; an early paint or state change is then not missed.
void DemoTour::start() {
    if (m_options.screenshotDir) {
        QDir().mkpath(*m_options.screenshotDir);
    }
    // The first paint of anything in the window (the space behind covers the window itself).
    qApp->installEventFilter(this);
    if (TamselHomeState* home = m_program->home()) {
        connect(home, &TamselHomeState::changed, this, &DemoTour::_onStateChanged);
    }
    m_work.start(_run());
}

// Does nothing without a picture directory, so the tour takes the same path with or without
// pictures. The number is used up even if saving fails. For example, the third picture, named
// "connected", becomes 03-connected.png. grab() renders the widget itself, so other windows on the
// desktop do not show in it.
void DemoTour::_shoot(const QString& name) {
    if (!m_options.screenshotDir || !m_program || !m_program->window()) {
        return;
    }
    ++m_shots;
    const QString file =
        QDir(*m_options.screenshotDir)
            .filePath(QStringLiteral("%1-%2.png").arg(m_shots, 2, 10, QLatin1Char('0')).arg(name));
    const QPixmap picture = m_program->window()->grab();
    say(picture.save(file) ? QStringLiteral("picture ") + file
                           : QStringLiteral("could not save ") + file);
}

// Installed on the application, so it sees the events of every object in the GUI thread; the
// window() comparison also accepts a paint of a child widget. The event is passed on, never
// swallowed.
bool DemoTour::eventFilter(QObject* watched, QEvent* event) {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (event->type() == QEvent::Paint && m_program && widget &&
        widget->window() == m_program->window()) {
        // Once: what a measurement of the start compares with the moment it started the program.
        qApp->removeEventFilter(this);
        say(QStringLiteral("first frame at %1").arg(QDateTime::currentMSecsSinceEpoch()));
    }
    return QObject::eventFilter(watched, event);
}

void DemoTour::_shootTrayIcons() {
    if (!m_options.screenshotDir) {
        return;
    }
    // Each state's icon at the sizes a tray uses, on a dark and on a light task bar.
    const struct {
        TrayState state;
        const char* name;
    } states[] = {{TrayState::off, "off"},
                  {TrayState::connecting, "connecting"},
                  {TrayState::on, "on"},
                  {TrayState::error, "error"}};
    const int sizes[] = {16, 24, 32, 64};
    for (const auto& entry : states) {
        // Each half holds four icons and five gaps of 12: 16 + 24 + 32 + 64 + 60 = 196 pixels, so
        // the strip is 392 wide and 88 high. A new icon size has to be added to this sum as well
        // as to the list.
        QImage strip(2 * (16 + 24 + 32 + 64 + 5 * 12), 64 + 24, QImage::Format_RGB32);
        strip.fill(QColor(0x20, 0x20, 0x20));
        QPainter painter(&strip);
        painter.fillRect(QRect(strip.width() / 2, 0, strip.width() / 2, strip.height()),
                         QColor(0xF0, 0xF0, 0xF0));
        for (int half = 0; half < 2; ++half) {
            // In the left half the icons start at x = 12, 40, 76 and 120, and the last ends at
            // 184, leaving the closing gap. The right half repeats this from x = 208. Smaller
            // icons are centred on the 64-pixel row: a 16-pixel one sits at y = 36.
            int x = half * strip.width() / 2 + 12;
            for (const int side : sizes) {
                painter.drawImage(QPoint(x, 12 + (64 - side) / 2),
                                  trayIconImage(entry.state, side));
                x += side + 12;
            }
        }
        painter.end();
        ++m_shots;
        const QString file = QDir(*m_options.screenshotDir)
                                 .filePath(QStringLiteral("%1-tray-%2.png")
                                               .arg(m_shots, 2, 10, QLatin1Char('0'))
                                               .arg(QLatin1String(entry.name)));
        say(strip.save(file) ? QStringLiteral("picture ") + file
                             : QStringLiteral("could not save ") + file);
    }
}

void DemoTour::_onStateChanged() {
    // Outside the tour's own pictures: one at each change of the connection's phase.
    if (!m_program || !m_program->home()) {
        return;
    }
    // The signal also comes for changes within a phase, and those print nothing. m_lastPhase
    // starts empty, which phaseOf() never returns, so the first signal is always reported.
    const QString phase = phaseOf(m_program->home()->fields());
    if (phase == m_lastPhase) {
        return;
    }
    m_lastPhase = phase;
    say(QStringLiteral("state ") + phase + QStringLiteral(" | ") +
        m_program->home()->_statusSubtitle());
}

// Tests the condition before each sleep, so one that already holds costs no delay. The limit
// counts sleeps, not clock time: 10 s means 200 tests, and a busy event loop can stretch that.
// False means either a timeout or a program that is gone, so callers have to tell these apart
// themselves.
QCoro::Task<bool> DemoTour::_waitFor(std::function<bool(const HomeFields&)> condition,
                                     std::chrono::milliseconds limit) {
    const auto self = m_work.ref(this);
    for (std::chrono::milliseconds waited{0}; waited < limit; waited += 50ms) {
        if (!self || !self->m_program || !self->m_program->home()) {
            co_return false;
        }
        if (condition(self->m_program->home()->fields())) {
            co_return true;
        }
        co_await delayFor(50ms);
    }
    co_return false;
}

QCoro::Task<void> DemoTour::_settle(std::chrono::milliseconds pause) {
    // Time for the layout and a few animation frames before a picture.
    co_await delayFor(pause);
}

// Waits up to 160 × 50 ms = 8 s for the current dialog to have exactly this title; another dialog
// on top does not count. The title is held by reference, so the caller must keep it alive until
// the task ends, as awaiting it in the same expression does.
QCoro::Task<bool> DemoTour::_waitForDialog(const QString& title) {
    const auto self = m_work.ref(this);
    for (int i = 0; i < 160; ++i) {
        if (!self || !self->m_program || !self->m_program->window()) {
            co_return false;
        }
        const TamselDialog* dialog = self->m_program->window()->dialogs()->currentDialog();
        if (dialog && dialog->title() == title) {
            co_return true;
        }
        co_await delayFor(50ms);
    }
    co_return false;
}

bool DemoTour::_clickInDialog(const QString& label) {
    TamselDialog* dialog = m_program && m_program->window()
                               ? m_program->window()->dialogs()->currentDialog()
                               : nullptr;
    if (!dialog) {
        return false;
    }
    // Only a visible button with exactly this text is pressed. click() runs its handlers before it
    // returns and they may close or rebuild the dialog, so the loop is left at once rather than
    // going on through the old list.
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == label && button->isVisible()) {
            button->click();
            return true;
        }
    }
    return false;
}

void DemoTour::_closeDialog() {
    if (m_program && m_program->window()) {
        if (TamselDialog* dialog = m_program->window()->dialogs()->currentDialog()) {
            dialog->closeDialog();
        }
    }
}

QCoro::Task<void> DemoTour::_openFromSettings(const QString& tileTitle) {
    const auto self = m_work.ref(this);
    self->m_program->window()->screen()->settingsButton()->click();
    // The tile exists only once the settings dialog is up. If the wait runs out, the click below
    // finds no such button and the caller's own wait for the next dialog runs out too.
    co_await self->_waitForDialog(QStringLiteral("Настройки"));
    if (self) {
        self->_clickInDialog(tileTitle);
    }
}

QCoro::Task<void> DemoTour::_run() {
    const auto self = m_work.ref(this);
    // The controller is tested apart from the window because HomeProgram's exit path moves it out
    // first, while the hidden window still exists.
    const auto alive = [self] {
        return self && self->m_program && self->m_program->window() && self->m_program->home();
    };
    say(QStringLiteral("waiting for the start-up check"));
    // Also ends on a failed check; the first picture is then named check-failed.
    const std::function<bool(const HomeFields&)> checked = [](const HomeFields& f) {
        return !f.initializing;
    };
    co_await _waitFor(checked, 30s);
    // The deferred sync (token, catalog) follows the check; the idle picture shows its result.
    const std::function<bool(const HomeFields&)> synced = [](const HomeFields& f) {
        return f.catalogStatus != QStringLiteral("не загружен") &&
               f.apiStatus != QStringLiteral("не проверен");
    };
    co_await self->_waitFor(synced, 10s);
    co_await self->_settle(600ms);
    if (!alive()) {
        co_return;
    }
    // With a picture directory set, this is picture 01 and the four tray strips are 02 to 05.
    self->_shoot(phaseOf(self->m_program->home()->fields()));
    self->_shootTrayIcons();
    int exitCode = 0;

    if (self->m_options.autoConnect) {
        say(QStringLiteral("pressing the connect button"));
        self->m_program->window()->screen()->connectButton()->click();
        // Accepts the end states too: a connection that succeeds or fails between two polls would
        // otherwise use up the whole 10 s.
        const std::function<bool(const HomeFields&)> connecting = [](const HomeFields& f) {
            return f.connecting || f.connected || f.vpnStatus == QLatin1String("error");
        };
        co_await self->_waitFor(connecting, 10s);
        co_await self->_settle(250ms);
        if (!alive()) {
            co_return;
        }
        self->_shoot(QStringLiteral("connecting"));
        const std::function<bool(const HomeFields&)> ended = [](const HomeFields& f) {
            return !f.connecting;
        };
        co_await self->_waitFor(ended, 90s);
        if (!alive()) {
            co_return;
        }
        // Only an established connection counts as success. One still connecting after 90 s takes
        // the failure branch as well and sets the exit code to 1.
        if (self->m_program->home()->fields().connected) {
            const std::function<bool(const HomeFields&)> verified = [](const HomeFields& f) {
                return f.trafficVerified;
            };
            // Traffic that is not verified within 8 s does not fail the run; the picture then
            // shows the unverified state.
            co_await self->_waitFor(verified, 8s);
            co_await self->_settle(1200ms);
            if (!alive()) {
                co_return;
            }
            self->_shoot(QStringLiteral("connected"));
        } else {
            self->_shoot(QStringLiteral("error"));
            say(QStringLiteral("the connection failed: ") +
                self->m_program->home()->_statusSubtitle());
            exitCode = 1;
        }
    }

    if (self->m_options.windowState) {
        // Left there until the program is asked to stop (a measurement of its idle cost).
        MainWindow* window = self->m_program->window();
        // Any other value leaves the window as it is. This branch also skips the tour and requests
        // no exit.
        if (*self->m_options.windowState == QLatin1String("hidden")) {
            window->hide();
        } else if (*self->m_options.windowState == QLatin1String("minimized")) {
            window->showMinimized();
        }
        say(QStringLiteral("window ") + *self->m_options.windowState);
        co_return;
    }
    // Without a tour the program keeps running, and _onStateChanged() goes on reporting phases.
    if (!self->m_options.tour) {
        co_return;
    }
    // An empty tile stands for the settings dialog itself, opened straight from the main screen;
    // the others are reached through a tile in it. The dialog text is the title to wait for, the
    // picture text the end of the file name.
    const struct {
        QString tile;
        QString dialog;
        QString picture;
    } stops[] = {
        {QString(), QStringLiteral("Настройки"), QStringLiteral("settings")},
        {QStringLiteral("Выбор сервера"), QStringLiteral("Выбор сервера"),
         QStringLiteral("server-selector")},
        {QStringLiteral("Резервное подключение"), QStringLiteral("Резервное подключение"),
         QStringLiteral("reserve")},
    };
    for (const auto& stop : stops) {
        if (!alive()) {
            co_return;
        }
        if (stop.tile.isEmpty()) {
            self->m_program->window()->screen()->settingsButton()->click();
        } else {
            co_await self->_openFromSettings(stop.tile);
        }
        co_await self->_waitForDialog(stop.dialog);
        co_await self->_settle(400ms);
        if (!alive()) {
            co_return;
        }
        self->_shoot(stop.picture);
        self->_closeDialog();
        // The dialog has to be gone before the next stop: MainWindow disables the main screen
        // while one is open, and click() does nothing on a disabled button.
        co_await self->_settle(200ms);
    }

    // The version dialog with a manual check done.
    co_await self->_openFromSettings(QStringLiteral("Проверить обновление"));
    // The settings tile and the button in this dialog carry the same label, so the title must be
    // awaited before the second click, or it could hit the tile again.
    co_await self->_waitForDialog(QStringLiteral("Версия приложения"));
    if (!alive()) {
        co_return;
    }
    self->_clickInDialog(QStringLiteral("Проверить обновление"));
    // Up to 300 × 50 ms = 15 s. Any text other than the prompt and the "checking" line counts as
    // the result, whether the check succeeded or failed.
    for (int i = 0; i < 300 && alive(); ++i) {
        const TamselDialog* dialog = self->m_program->window()->dialogs()->currentDialog();
        const auto* result = dialog ? dialog->findChild<DiagnosticTextBlock*>() : nullptr;
        if (result && result->text() != QStringLiteral("Проверяем обновление…") &&
            result->text() != QStringLiteral("Нажмите «Проверить обновление»")) {
            break;
        }
        co_await delayFor(50ms);
    }
    co_await self->_settle(300ms);
    if (!alive()) {
        co_return;
    }
    self->_shoot(QStringLiteral("version"));
    self->_closeDialog();
    co_await self->_settle(200ms);

    // The hidden gesture: seven taps on the version tile open the diagnostics.
    if (!alive()) {
        co_return;
    }
    self->m_program->window()->screen()->settingsButton()->click();
    co_await self->_waitForDialog(QStringLiteral("Настройки"));
    // The count comes from the shared constant, so a changed threshold is followed here.
    for (int tap = 0; tap < diagnosticsUnlockTapCount && alive(); ++tap) {
        self->_clickInDialog(QStringLiteral("Версия приложения"));
        co_await delayFor(120ms);
    }
    co_await self->_waitForDialog(QStringLiteral("Диагностика"));
    co_await self->_settle(500ms);
    if (!alive()) {
        co_return;
    }
    self->_shoot(QStringLiteral("diagnostics"));
    self->_closeDialog();

    // The narrow layout.
    MainWindow* window = self->m_program->window();
    const QSize wide = window->size();
    window->resize(720, 900);
    co_await self->_settle(600ms);
    if (!alive()) {
        co_return;
    }
    self->_shoot(QStringLiteral("narrow"));
    // A phone-like width: the globe's halo goes on under the header.
    self->m_program->window()->resize(MainWindow::minimumWindowSize().width(), 760);
    co_await self->_settle(600ms);
    if (!alive()) {
        co_return;
    }
    self->_shoot(QStringLiteral("narrow-smallest"));
    self->m_program->window()->resize(wide);
    co_await self->_settle(200ms);

    say(QStringLiteral("tour done"));
    if (self && self->m_program) {
        // Ignored if an exit is already under way. The code is 1 if the connection failed earlier
        // in the run, otherwise 0.
        self->m_program->requestExit(exitCode);
    }
}

} // namespace brannox::ui
