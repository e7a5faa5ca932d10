#pragma once

#include "common/work_scope.h"
#include "updates/app_update_info.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace brannox {
class DesktopPort;
struct HomeServices;
class TamselHomeState;
} // namespace brannox

namespace brannox::ui {

class TamselDialog;

// What the window reaches on the desktop by itself, handed to it where the program is put
// together: the system's handlers (links, the selection click) and the product's two links.
struct WindowDesktop {
    std::shared_ptr<DesktopPort> port;
    QString supportUrl;
    QString websiteUrl;
};

// The window's part of the services a program is put together from.
WindowDesktop windowDesktopOf(const HomeServices& services);

// The window's dialogs over the home controller: settings, the server selector, the reserve
// connection, the version and update dialogs and the diagnostics. Each `_show…` opens its dialog
// and finishes when it is closed; at most one dialog is open at a time (opening one closes the
// one before). The dialogs read the controller's fields when they open and call its operations.
//
// Work started without waiting (a dialog opened from another, an operation a tile runs) goes
// through start(), in the dialogs' work scope, and reaches the controller and the dialogs only
// through their scopes' references, so it may outlive either; the controller's own operations
// run in the controller's scope.
class HomeDialogs : public QObject {
    Q_OBJECT

public:
    HomeDialogs(TamselHomeState& home, WindowDesktop desktop, QWidget* host);
    ~HomeDialogs() override;

    QCoro::Task<void> _showSettingsDialog();
    QCoro::Task<void> _showServerSelector();
    QCoro::Task<void> _showReserveConnectionDialog();
    QCoro::Task<void> _showVersionDialog();
    QCoro::Task<void> _showUpdateDialog(AppUpdateInfo update);
    QCoro::Task<void> _showTechnicalDiagnosticsDialog();

    // The automatic update offer: shown at once when no dialog is open, else kept until the
    // open one (and any it leads to) has closed. A dialog that replaces the offer before it was
    // answered puts it back in the queue.
    void offerUpdate(AppUpdateInfo update);
    bool hasQueuedOffer() const { return m_queuedOffer.has_value(); }

    const WindowDesktop& desktop() const { return m_desktop; }

    // Opens an http or https link with the system's handler; anything else, or a refusal,
    // asks for the failure message as a snack message (snackRequested).
    void _openExternal(const QString& link, const QString& failureMessage);
    // The selection click (nothing on a desktop without one), then the action at once.
    void _withHaptic(const std::function<void()>& action);

    // Starts a task without waiting for it, counted until it ends.
    void start(QCoro::Task<void>&& task);
    int runningWork() const { return m_work.count(); }
    ScopeRef<HomeDialogs> ref() { return m_work.ref(this); }
    SharedResult<void> whenIdle() const { return m_work.idle(); }

    // The dialog on screen, or null.
    TamselDialog* currentDialog() const;

Q_SIGNALS:
    // A dialog opened (true) or the last one closed (false).
    void modalChanged(bool open);
    // A message only the window shows: a link that would not open.
    void snackRequested(const QString& message);

private:
    TamselDialog* _present(TamselDialog* dialog);
    // Ends when `dialog` is closed or destroyed; at once when there is none.
    static QCoro::Task<void> _untilClosed(TamselDialog* dialog);
    TamselDialog* _openSettingsDialog();
    TamselDialog* _openServerSelector();
    TamselDialog* _openReserveConnectionDialog();
    TamselDialog* _openVersionDialog();
    TamselDialog* _openUpdateDialog(const AppUpdateInfo& update);
    TamselDialog* _openDiagnosticsDialog();

    void _offerWhenFree();

    ScopeRef<TamselHomeState> m_home;
    WindowDesktop m_desktop;
    QPointer<QWidget> m_host;
    QPointer<TamselDialog> m_current;
    std::optional<AppUpdateInfo> m_queuedOffer;
    std::optional<AppUpdateInfo> m_shownOffer; // the offer on screen, until it is answered
    QPointer<TamselDialog> m_offerDialog;
    WorkScope m_work;
};

} // namespace brannox::ui
