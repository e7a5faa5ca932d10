#pragma once

#include "common/work_scope.h"

#include "ui/dialogs/home_dialogs.h"

#include <QWidget>

namespace brannox {
class TamselHomeState;
struct AppUpdateInfo;
} // namespace brannox

namespace brannox::ui {

class HomeDialogs;
class MainScreen;
class SnackBar;

// The application's one window: the main screen, its dialogs over it and the snack bar. It
// follows one controller; closing it is the program's decision (closeRequested).
class MainWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1200, 780};

    MainWindow(TamselHomeState& home, WindowDesktop desktop, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainScreen* screen() const { return m_screen; }
    HomeDialogs* dialogs() const { return m_dialogs; }
    SnackBar* snackBar() const { return m_snack; }

    // Brings the window to the front (a second start of the program asks for it).
    void raiseToFront();
    // The window's smallest size still shows the narrow layout whole.
    static QSize minimumWindowSize();

Q_SIGNALS:
    // The user closed the window (its close button, Alt+F4); the window stays until told.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ScopeRef<TamselHomeState> m_home;
    QWidget* m_content = nullptr;
    MainScreen* m_screen = nullptr;
    HomeDialogs* m_dialogs = nullptr;
    SnackBar* m_snack = nullptr;
};

} // namespace brannox::ui
