/*
 * Builds the window's layers inside one content widget and wires them to the controller. Messages
 * from the controller and the dialogs go to the same snack bar, and an open dialog disables the
 * main screen. A close request is only passed on, so the program decides whether to hide or exit.
 */
#include "ui/app/main_window.h"

#include "app/tamsel_home_state.h"
#include "ui/app/snack_bar.h"
#include "ui/controls/accessible_roles.h"
#include "ui/controls/connect_button.h"
#include "ui/dialogs/home_dialogs.h"
#include "ui/main_screen/main_screen.h"
#include "ui/theme/ui_assets.h"

#include <QCloseEvent>
#include <QIcon>

namespace brannox::ui {

MainWindow::MainWindow(TamselHomeState& home, WindowDesktop desktop, QWidget* parent)
    : QWidget(parent), m_home(home.ref()) {
    installAccessibleRoles();
    setWindowTitle(QStringLiteral("Brannox VPN"));
    if (!logoPixmap().isNull()) {
        setWindowIcon(QIcon(logoPixmap()));
    }
    setMinimumSize(minimumWindowSize());
    resize(defaultSize);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, Qt::black);
    setPalette(ground);
    setAutoFillBackground(true);

    // The order matters: the screen needs the dialogs to exist, and later siblings are stacked
    // higher, which puts the snack bar above the screen.
    m_content = new QWidget(this);
    m_dialogs = new HomeDialogs(home, std::move(desktop), m_content);
    m_screen = new MainScreen(home, *m_dialogs, m_content);
    m_snack = new SnackBar(m_content);

    connect(&home, &TamselHomeState::snackRequested, m_snack, &SnackBar::showMessage);
    connect(m_dialogs, &HomeDialogs::snackRequested, m_snack, &SnackBar::showMessage);
    const ScopeRef<HomeDialogs> dialogs = m_dialogs->ref();
    // Never over a dialog the user is busy with: kept until it has closed.
    connect(&home, &TamselHomeState::updateOffered, m_dialogs,
            [dialogs](const AppUpdateInfo& update) {
                if (dialogs) {
                    dialogs->offerUpdate(update);
                }
            });
    connect(m_dialogs, &HomeDialogs::modalChanged, this, [this](bool open) {
        // Modal: the screen behind a dialog takes neither clicks nor the keyboard.
        m_screen->setEnabled(!open);
        if (open) {
            // A message already showing would otherwise be covered by the new dialog.
            if (m_snack->isShowing()) {
                m_snack->raise();
            }
        } else if (!focusWidget() || !focusWidget()->isVisible()) {
            // Focus returns here only if the closed dialog left none on a visible widget.
            m_screen->connectButton()->setFocus(Qt::OtherFocusReason);
        }
    });
    m_screen->connectButton()->setFocus(Qt::OtherFocusReason);
}

MainWindow::~MainWindow() = default;

QSize MainWindow::minimumWindowSize() {
    return {400, 600};
}

void MainWindow::raiseToFront() {
    if (isMinimized()) {
        // Clears only the minimized flag, so a maximized window comes back maximized.
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // An accepted close event would hide the window before the program has decided.
    event->ignore();
    Q_EMIT closeRequested();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages these two, so their sizes are set by hand.
    m_content->setGeometry(rect());
    m_screen->setGeometry(m_content->rect());
}

} // namespace brannox::ui
