/*
 * Keeps the tray menu in step with the home state: each change signal runs refresh, which rewrites
 * the toggle item from the connect button's look and passes on a new status title. Clicks leave as
 * signals, so connecting, showing and exiting are up to whoever listens.
 */
#include "ui/app/tray_menu.h"

#include "app/tamsel_home_state.h"
#include "ui/main_screen/main_content.h"
#include "ui/theme/window_texts.h"

namespace brannox::ui {

QString trayItemLabel(const QString& buttonLabel) {
    if (buttonLabel.isEmpty()) {
        return buttonLabel;
    }
    return buttonLabel.left(1) + buttonLabel.mid(1).toLower();
}

TrayMenu::TrayMenu(TamselHomeState& home, QWidget* parent) : QMenu(parent), m_home(home.ref()) {
    m_toggle = addAction(QString());
    addSeparator();
    m_show = addAction(texts::trayShowWindow());
    m_exit = addAction(texts::trayExit());
    connect(m_toggle, &QAction::triggered, this, [this] {
        // Checked again at the moment of the click: the state may have moved on.
        if (m_home && !connectButtonLook(*m_home).locked) {
            Q_EMIT toggleRequested();
        }
    });
    connect(m_show, &QAction::triggered, this, &TrayMenu::showRequested);
    connect(m_exit, &QAction::triggered, this, &TrayMenu::exitRequested);
    connect(&home, &TamselHomeState::changed, this, &TrayMenu::refresh);
    // Fills the toggle item, created above with an empty label. Nobody outside can be connected to
    // statusChanged yet, so the creator has to read the first title from statusText.
    refresh();
}

void TrayMenu::refresh() {
    if (!m_home) {
        return;
    }
    const ConnectButtonLook look = connectButtonLook(*m_home);
    m_toggle->setText(trayItemLabel(look.label));
    m_toggle->setEnabled(!look.locked);
    const QString status = m_home->_statusTitle();
    if (status != m_status) {
        m_status = status;
        Q_EMIT statusChanged(status);
    }
}

} // namespace brannox::ui
