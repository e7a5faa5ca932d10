#pragma once

#include "app/home_services.h"
#include "app/tamsel_home_state.h"
#include "common/work_scope.h"
#include "ui/app/program_options.h"
#include "ui/dialogs/home_dialogs.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QAbstractNativeEventFilter;

namespace brannox::ui {

class DemoTour;
class MainWindow;
class SingleInstance;
class ProgramTray;

// The running program: one instance per user, the controller, its window and the tray icon,
// and the one way out — the controller's exit path (sing-box stopped silently, the background
// work ended) before the program ends.
class HomeProgram : public QObject {
    Q_OBJECT

public:
    using ServicesFactory = std::function<std::variant<HomeServices, QString>()>;

    HomeProgram(ProgramOptions options, ServicesFactory services, QObject* parent = nullptr);
    ~HomeProgram() override;

    // Starts on the event loop: claims the instance, then builds the controller and the window.
    void start();
    // The exit path; the program finishes with `exitCode` once it has run.
    void requestExit(int exitCode = 0);

    MainWindow* window() const { return m_window.get(); }
    TamselHomeState* home() const { return m_home.get(); }
    bool hasTray() const { return m_tray != nullptr; }
    ProgramTray* tray() const { return m_tray; }
    ScopeRef<HomeProgram> ref() { return m_work.ref(this); }

Q_SIGNALS:
    // The program is done (another instance runs, the services failed, or the exit path ran).
    void finished(int exitCode);

private:
    QCoro::Task<void> _run();
    QCoro::Task<void> _exit(int exitCode);
    void _openWindow(WindowDesktop desktop);
    void _onCloseRequested();
    void _watchStopSignals();
    void _keepPlacement();

    ProgramOptions m_options;
    ServicesFactory m_services;
    SingleInstance* m_instance = nullptr;
    HomeStateHandle m_home;
    std::unique_ptr<MainWindow> m_window;
    ProgramTray* m_tray = nullptr;
    QString m_placementPath; // where the window's place is kept across starts
    DemoTour* m_tour = nullptr;
    std::optional<SharedResult<void>> m_exitPath; // once requestExit ran
    std::unique_ptr<QAbstractNativeEventFilter> m_sessionEnd;
    WorkScope m_work;
};

} // namespace brannox::ui
