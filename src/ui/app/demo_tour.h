#pragma once

#include "common/work_scope.h"
#include "ui/app/program_options.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace brannox {
struct HomeFields;
class TamselHomeState;
} // namespace brannox

namespace brannox::ui {

class HomeProgram;
class MainWindow;

// The demo's driver (development builds): presses the connect button once the start-up check is
// done, saves a picture of the window at each state and each dialog it opens, walks through
// every dialog the way a user would (clicking the real controls) and ends the program.
class DemoTour : public QObject {
    Q_OBJECT

public:
    DemoTour(HomeProgram& program, ProgramOptions options);
    void start();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> _run();
    QCoro::Task<bool> _waitFor(std::function<bool(const HomeFields&)> condition,
                               std::chrono::milliseconds limit);
    QCoro::Task<bool> _waitForDialog(const QString& title);
    QCoro::Task<void> _settle(std::chrono::milliseconds pause);
    QCoro::Task<void> _openFromSettings(const QString& tileTitle);
    void _onStateChanged();
    void _shoot(const QString& name);
    void _shootTrayIcons();
    bool _clickInDialog(const QString& label);
    void _closeDialog();

    ScopeRef<HomeProgram> m_program;
    ProgramOptions m_options;
    int m_shots = 0;
    QString m_lastPhase;
    WorkScope m_work;
};

} // namespace brannox::ui
