#include "ui/app/home_program.h"

#include "app/home_exit.h"
#include "app/stop_signal_watcher.h"
#include "ui/app/main_window.h"
#include "ui/app/network_watch.h"
#include "ui/app/program_tray.h"
#include "ui/app/session_end.h"
#include "ui/app/single_instance.h"
#include "ui/app/window_placement.h"
#include "ui/main_screen/main_screen.h"
#include "ui/theme/ui_assets.h"
#include "ui/theme/window_texts.h"

#ifdef BRANNOX_TEST_WORLD_OPTION
#include "ui/app/demo_tour.h"
#endif

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace brannox::ui {

namespace {

void printError(const QString& line) {
    std::fputs((QStringLiteral("brannox-vpn: ") + line + QLatin1Char('\n')).toLocal8Bit(), stderr);
}

} // namespace

HomeProgram::HomeProgram(ProgramOptions options, ServicesFactory services, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_services(std::move(services)) {}

HomeProgram::~HomeProgram() {
    if (m_sessionEnd) {
        qApp->removeNativeEventFilter(m_sessionEnd.get());
    }
#ifdef BRANNOX_TEST_WORLD_OPTION
    delete m_tour; // only development builds have a tour
#endif
    delete m_tray;
    m_window.reset();
}

void HomeProgram::start() {
    // Everything happens inside the event loop, so that an early end reaches it.
    QTimer::singleShot(0, this, [this] { m_work.start(_run()); });
}

QCoro::Task<void> HomeProgram::_run() {
    const auto self = m_work.ref(this);
    m_instance = new SingleInstance(SingleInstance::nameForThisUser(), this);
    const SingleInstance::Role role = co_await m_instance->claim();
    if (!self) {
        co_return;
    }
    if (role == SingleInstance::Role::secondary) {
        // The running client has been asked to come to the front.
        Q_EMIT self->finished(0);
        co_return;
    }
    if (role == SingleInstance::Role::unavailable) {
        // Running unreachable would let a later start run beside this one: refuse, and say so.
        printError(QStringLiteral("the single-instance channel cannot be opened"));
        auto* box = new QMessageBox(QMessageBox::Critical, texts::programName(),
                                    texts::singleInstanceUnavailable());
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, self.get(), [self] {
            if (self) {
                Q_EMIT self->finished(1);
            }
        });
        box->show();
        co_return;
    }
    auto services = self->m_services();
    if (auto* reason = std::get_if<QString>(&services)) {
        printError(*reason);
        Q_EMIT self->finished(1);
        co_return;
    }
    HomeServices& ready = std::get<HomeServices>(services);
    // The window's own reach on the desktop, handed to it here rather than read back from the
    // controller's services.
    WindowDesktop desktop = windowDesktopOf(ready);
    self->m_home = TamselHomeState::create(std::move(ready));
    self->_openWindow(std::move(desktop));
}

void HomeProgram::_openWindow(WindowDesktop desktop) {
    m_window = std::make_unique<MainWindow>(*m_home, std::move(desktop));
    connect(m_window.get(), &MainWindow::closeRequested, this, &HomeProgram::_onCloseRequested);
    connect(m_instance, &SingleInstance::raiseRequested, m_window.get(), &MainWindow::raiseToFront);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new ProgramTray(*m_home, *m_window, this);
        connect(m_tray, &ProgramTray::showWindowRequested, m_window.get(),
                &MainWindow::raiseToFront);
        connect(m_tray, &ProgramTray::exitRequested, this, [this] { requestExit(0); });
        m_tray->show();
    }
    // Coming back to the foreground: the controller looks again for a tunnel left running.
    const ScopeRef<TamselHomeState> resumed = m_home->ref();
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [resumed](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive && resumed) {
                    resumed->onResumed();
                }
            });
    // A changed network or a wake from sleep: a connected tunnel is checked now, not at its next
    // beat.
    auto* network = new NetworkWatch(this);
    connect(network, &NetworkWatch::changed, this, [resumed] {
        if (resumed) {
            resumed->onNetworkChanged();
        }
    });
#ifdef Q_OS_WIN
    // The session ends: the same exit path, and Windows waits for it (with the reason shown).
    m_sessionEnd = std::make_unique<SessionEndFilter>(m_window.get(), [this] {
        requestExit(0);
        return *m_exitPath;
    });
    qApp->installNativeEventFilter(m_sessionEnd.get());
#else
    // The session ends: the same exit path, as far as the system waits for it.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { requestExit(0); });
#endif
    _watchStopSignals();

    // Where the user left it, on a screen there still is; at first, fitted to the screen.
    m_placementPath = windowPlacementPath();
    if (placeWindow(*m_window, m_placementPath, MainWindow::defaultSize)) {
        m_window->showMaximized();
    } else {
        m_window->show();
    }
    m_window->screen()->connectButton()->setFocus(Qt::ActiveWindowFocusReason);
#ifdef BRANNOX_TEST_WORLD_OPTION
    if (m_options.runsDemo()) {
        m_tour = new DemoTour(*this, m_options);
        m_tour->start();
    }
#endif
}

void HomeProgram::_onCloseRequested() {
    const bool active = m_home && (m_home->fields().connected || m_home->fields().connecting);
    if (m_tray && active) {
        // The tunnel stays up; the tray keeps the client within reach.
        _keepPlacement();
        m_window->hide();
        m_tray->windowHiddenToTray();
        return;
    }
    requestExit(0);
}

void HomeProgram::_keepPlacement() {
    if (m_window && !m_placementPath.isEmpty()) {
        writeWindowPlacement(m_placementPath, placementOf(*m_window));
    }
}

void HomeProgram::_watchStopSignals() {
    // No polling: the watcher's pipe wakes the loop only when a request comes.
    auto* watcher = new StopSignalWatcher(this);
    connect(watcher, &StopSignalWatcher::stopRequested, this, [this](int count) {
        if (count > 1) {
            // Asked again while the exit path runs: the user wants out now.
            printError(QStringLiteral("stopped at once"));
            std::_Exit(1);
        }
        requestExit(0);
    });
}

void HomeProgram::requestExit(int exitCode) {
    if (m_exitPath) {
        return;
    }
    m_exitPath = SharedResult<void>::share(m_work.counted(_exit(exitCode)));
}

QCoro::Task<void> HomeProgram::_exit(int exitCode) {
    const auto self = m_work.ref(this);
    if (m_window) {
        if (m_window->isVisible()) {
            _keepPlacement();
        }
        m_window->hide();
    }
    if (m_tray) {
        m_tray->hide();
    }
    HomeStateHandle home = std::move(m_home);
    if (home) {
        co_await exitHome(std::move(home));
    }
    if (self) {
        Q_EMIT self->finished(exitCode);
    }
}

} // namespace brannox::ui
