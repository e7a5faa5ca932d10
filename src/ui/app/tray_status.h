#pragma once

#include <QIcon>
#include <QImage>
#include <QMetaType>
#include <QString>

#include <optional>

namespace brannox {
class TamselHomeState;
}

namespace brannox::ui {

// What the tray icon shows at a glance.
enum class TrayState { off, connecting, on, error };

// The controller's state as the tray shows it: connected, connecting (a start or a retry), a
// failed connection or start-up check or a tunnel that stopped carrying traffic, otherwise off.
TrayState trayStateOf(const TamselHomeState& home);

// The tray icon of a state, `side` device pixels square: a ring in the state's colour around a
// heavy "B" on a dark disc — grey and quiet when off, an open pale-cyan arc while connecting, a
// full cyan ring when on, pink with a mark when something failed.
QImage trayIconImage(TrayState state, int side);
// The same at the sizes a tray asks for (16 to 64 pixels).
QIcon trayIcon(TrayState state);

// A notification the tray shows while the window is out of sight.
struct TrayNotice {
    QString title;
    QString message;
    bool operator==(const TrayNotice&) const = default;
};

// What to tell when the tray state moves from `before` to `after`: a connection that dropped
// or failed, with the status's short error text; nothing otherwise. `lostTitle` is the status
// title while the tunnel still runs but carries nothing (empty when it does not run): the notice
// then says that instead of a disconnection.
std::optional<TrayNotice> trayNoticeFor(TrayState before, TrayState after, const QString& errorText,
                                        const QString& lostTitle = QString());
// Told once, the first time the window goes to the tray.
TrayNotice hiddenToTrayNotice();

} // namespace brannox::ui

Q_DECLARE_METATYPE(brannox::ui::TrayNotice)
