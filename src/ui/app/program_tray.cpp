/*
 * Keeps the tray icon in step with TamselHomeState: its changed() signal runs _refresh(), which
 * works out the state, updates icon and tooltip where they differ, and may raise a notification
 * while the window is out of sight. User actions go the other way, as a press of the connect
 * button on the home state or as signals to the owner.
 */
#include "ui/app/program_tray.h"

#include "app/tamsel_home_state.h"
#include "ui/app/main_window.h"
#include "ui/app/tray_menu.h"

#include <QSystemTrayIcon>

namespace brannox::ui {

ProgramTray::ProgramTray(TamselHomeState& home, MainWindow& window, QObject* parent)
    : QObject(parent), m_home(home.ref()), m_window(&window), m_menu(new TrayMenu(home)),
      m_icon(new QSystemTrayIcon(this)) {
    m_icon->setContextMenu(m_menu);
    // Set before the first _refresh(), so that it compares equal states and does not take the
    // start for a transition.
    m_state = trayStateOf(home);
    _refresh();
    connect(&home, &TamselHomeState::changed, this, &ProgramTray::_refresh);
    // The lambda keeps a ScopeRef instead of the plain reference, so a toggle after the home state
    // is gone does nothing.
    const ScopeRef<TamselHomeState> homeRef = home.ref();
    connect(m_menu, &TrayMenu::toggleRequested, this, [homeRef] {
        if (homeRef) {
            homeRef->pressConnectButton();
        }
    });
    connect(m_menu, &TrayMenu::showRequested, this, &ProgramTray::showWindowRequested);
    connect(m_menu, &TrayMenu::exitRequested, this, &ProgramTray::exitRequested);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    Q_EMIT showWindowRequested();
                }
            });
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &ProgramTray::showWindowRequested);
}

ProgramTray::~ProgramTray() {
    delete m_menu; // a menu has no parent object to go with
}

void ProgramTray::show() {
    m_icon->show();
}

void ProgramTray::hide() {
    m_icon->hide();
}

bool ProgramTray::_windowOutOfSight() const {
    // A destroyed window leaves the QPointer null and counts as out of sight. A minimized window
    // still reports isVisible(), so it is asked about separately.
    return !m_window || !m_window->isVisible() || m_window->isMinimized();
}

void ProgramTray::windowHiddenToTray() {
    if (m_toldHidden) {
        return;
    }
    m_toldHidden = true;
    _notify(hiddenToTrayNotice());
}

void ProgramTray::_refresh() {
    if (!m_home) {
        return;
    }
    const TrayState state = trayStateOf(*m_home);
    // The notice depends on the step from the old state to the new one. m_state is replaced before
    // noticeShown is emitted, so its receivers already read the new state().
    const TrayState before = m_state;
    m_state = state;
    auto icon = m_icons.find(static_cast<int>(state));
    if (icon == m_icons.end()) {
        icon = m_icons.insert(static_cast<int>(state), trayIcon(state));
    }
    // QIcon has no equality operator; the copies kept in m_icons hold their cache key, so an
    // unchanged state does not set the icon again.
    if (m_icon->icon().cacheKey() != icon->cacheKey()) {
        m_icon->setIcon(*icon);
    }
    const QString tooltip = QStringLiteral("Brannox VPN\n") + m_menu->statusText();
    if (m_icon->toolTip() != tooltip) {
        m_icon->setToolTip(tooltip);
    }
    if (_windowOutOfSight()) {
        const QString lostTitle = m_home->fields().connected ? m_home->_statusTitle() : QString();
        if (const auto notice =
                trayNoticeFor(before, state, m_home->_statusSubtitle(), lostTitle)) {
            _notify(*notice);
        }
    }
}

void ProgramTray::_notify(const TrayNotice& notice) {
    const QSystemTrayIcon::MessageIcon kind =
        notice == hiddenToTrayNotice() ? QSystemTrayIcon::Information : QSystemTrayIcon::Warning;
    m_icon->showMessage(notice.title, notice.message, kind);
    Q_EMIT noticeShown(notice);
}

} // namespace brannox::ui
