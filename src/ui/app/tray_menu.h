#pragma once

#include "common/work_scope.h"

#include <QMenu>

class QAction;
class QSystemTrayIcon;

namespace brannox {
class TamselHomeState;
}

namespace brannox::ui {

// The tray's menu: connect / disconnect / cancel with the connect button's rules (the same
// operation, unavailable exactly while the button is locked), show the window, exit.
class TrayMenu : public QMenu {
    Q_OBJECT

public:
    explicit TrayMenu(TamselHomeState& home, QWidget* parent = nullptr);

    QAction* toggleAction() const { return m_toggle; }
    QAction* showAction() const { return m_show; }
    QAction* exitAction() const { return m_exit; }
    // The status title, as the tray icon's tooltip shows it.
    QString statusText() const { return m_status; }

    // Reads the controller now (also done at each of its state changes).
    void refresh();

Q_SIGNALS:
    void toggleRequested();
    void showRequested();
    void exitRequested();
    void statusChanged(const QString& status);

private:
    ScopeRef<TamselHomeState> m_home;
    QAction* m_toggle;
    QAction* m_show;
    QAction* m_exit;
    QString m_status;
};

// The label of the tray's connect item for a button label ("ПОДКЛЮЧИТЬ" → "Подключить").
QString trayItemLabel(const QString& buttonLabel);

} // namespace brannox::ui
