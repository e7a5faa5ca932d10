#pragma once

#include "common/work_scope.h"

#include "ui/app/tray_status.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QSystemTrayIcon;

namespace brannox {
class TamselHomeState;
}

namespace brannox::ui {

class MainWindow;
class TrayMenu;

// The program's tray icon: it shows the connection's state (off, connecting, on, error) and the
// status title as its tooltip, offers connect / disconnect, the window and exit in its menu, and
// tells by a notification what the user would otherwise miss while the window is out of sight —
// a connection that dropped or failed, and, once, that the client goes on running in the tray.
class ProgramTray : public QObject {
    Q_OBJECT

public:
    ProgramTray(TamselHomeState& home, MainWindow& window, QObject* parent = nullptr);
    ~ProgramTray() override;

    void show();
    void hide();
    TrayState state() const { return m_state; }
    QSystemTrayIcon* icon() const { return m_icon; }
    TrayMenu* menu() const { return m_menu; }

    // The window has gone to the tray; the first time in a run, the tray says so.
    void windowHiddenToTray();

Q_SIGNALS:
    // Every notification as it is shown.
    void noticeShown(const brannox::ui::TrayNotice& notice);
    void showWindowRequested();
    void exitRequested();

private:
    void _refresh();
    void _notify(const TrayNotice& notice);
    bool _windowOutOfSight() const;

    ScopeRef<TamselHomeState> m_home;
    QPointer<MainWindow> m_window;
    TrayMenu* m_menu;
    QSystemTrayIcon* m_icon;
    TrayState m_state = TrayState::off;
    QHash<int, QIcon> m_icons; // per state, made once
    bool m_toldHidden = false;
};

} // namespace brannox::ui
