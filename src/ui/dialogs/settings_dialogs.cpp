// The settings dialog and the two dialogs it leads to: the server selector and the reserve
// connection.

#include "ui/dialogs/home_dialogs.h"

#include "app/tamsel_home_state.h"
#include "ui/controls/dialog_controls.h"
#include "ui/dialogs/tamsel_dialog.h"
#include "ui/theme/window_texts.h"

#include <QLabel>

namespace brannox::ui {

namespace {

// While a refresh runs, its own text replaces the count. Otherwise the status is followed by the
// number of servers, as in "status · 12", with 0 when there is no catalogue.
QString refreshSubtitle(const HomeFields& f) {
    if (f.catalogRefreshing) {
        return texts::refreshingSubtitle();
    }
    const qsizetype servers = f.serverCatalog ? f.serverCatalog->servers.size() : 0;
    return f.catalogStatus + QStringLiteral(" · ") + QString::number(servers);
}

QString switchSubtitle(bool on) {
    return on ? texts::switchOn() : texts::switchOff();
}

} // namespace

// Not a coroutine itself: the dialog has been opened by the time this call returns, and the task
// only waits for its close. If nothing could be opened, the task ends at once.
QCoro::Task<void> HomeDialogs::_showSettingsDialog() {
    return _untilClosed(_openSettingsDialog());
}

// Builds the tiles from the fields as they are now and returns null when the controller or the
// host widget is gone. The texts are not refreshed while the dialog is open, except on the
// auto-reconnect tile, which rewrites its own subtitle after a tap.
TamselDialog* HomeDialogs::_openSettingsDialog() {
    if (!m_home || !m_host) {
        return nullptr;
    }
    TamselHomeState& home = *m_home;
    const HomeFields& f = home.fields();
    auto* dialog = new TamselDialog(texts::settingsTitle(), m_host);
    dialog->addAction(texts::closeButton(), false, [dialog] { dialog->closeDialog(); });

    const auto self = m_work.ref(this);
    const ScopeRef<TamselHomeState> homeRef = home.ref();
    // A tile that closes the dialog and goes on with the next step without waiting for it.
    const auto addTile = [&](Icon icon, const QString& title, const QString& subtitle,
                             std::function<void()> onTap) {
        // The helper runs only inside this function, so it may capture by reference. The click
        // handler connected below lives longer and therefore takes self and onTap by value.
        auto* tile = new SettingsTile(icon, title, subtitle);
        connect(tile, &QAbstractButton::clicked, dialog, [self, onTap = std::move(onTap)] {
            if (self) {
                self->_withHaptic(onTap);
            }
        });
        dialog->addBody(tile);
    };

    addTile(Icon::refresh, texts::refreshServersTile(), refreshSubtitle(f),
            [self, homeRef, dialog] {
                // Two manual refreshes never overlap from here.
                if (!self || !homeRef || homeRef->fields().catalogRefreshing) {
                    // The flag is read at the tap, since a refresh may have begun after the dialog
                    // opened; the dialog then stays open.
                    return;
                }
                dialog->closeDialog();
                // Runs in the controller's scope, so the refresh does not depend on the dialog
                // that has just been closed.
                homeRef->startCounted(homeRef->_refreshServerCatalogManually());
            });
    addTile(Icon::publicGlobe, texts::serverSelectorTitle(), home._selectedServerOption().title,
            [self, dialog] {
                dialog->closeDialog();
                if (self) {
                    // The selector opens within this call, in the same turn as the close, so an
                    // update offer waiting in the queue finds a dialog open and goes on waiting.
                    self->start(self->_showServerSelector());
                }
            });
    {
        // A switch, not a step: a tap turns it over, says so, and the dialog stays open.
        auto* tile = new SettingsTile(Icon::autorenew, texts::autoReconnectTile(),
                                      switchSubtitle(f.autoReconnect));
        tile->setCheckable(true);
        tile->setChecked(f.autoReconnect);
        connect(tile, &QAbstractButton::clicked, dialog, [self, homeRef, tile] {
            if (!self) {
                return;
            }
            self->_withHaptic([homeRef, tile] {
                if (!homeRef) {
                    return;
                }
                // A checkable button has already toggled itself when the click arrives, so the new
                // value is taken from the controller and written back to the tile. With the field
                // off, a tap gives on; had the field been switched on since the dialog opened, the
                // same tap gives off and the tile follows.
                const bool on = !homeRef->fields().autoReconnect;
                homeRef->_setAutoReconnect(on);
                tile->setChecked(on);
                tile->setSubtitle(switchSubtitle(on));
            });
        });
        dialog->addBody(tile);
    }
    addTile(Icon::key, texts::reserveConnectionTitle(),
            f.vpnConfigReceived ? texts::reserveLinkReady() : texts::reserveLinkGet(),
            [self, dialog] {
                dialog->closeDialog();
                if (self) {
                    self->start(self->_showReserveConnectionDialog());
                }
            });
    addTile(Icon::info, texts::appVersionLabel(), home._appVersionUi(), [self, homeRef, dialog] {
        // The hidden gesture: the tap that completes it opens the diagnostics.
        if (self && homeRef && homeRef->_handleVersionTap()) {
            // Reached only when _handleVersionTap returns true; any other tap on this tile leaves
            // the dialog open.
            dialog->closeDialog();
            self->start(self->_showTechnicalDiagnosticsDialog());
        }
    });
    addTile(Icon::systemUpdate, texts::checkUpdateTile(), texts::openSubtitle(), [self, dialog] {
        dialog->closeDialog();
        if (self) {
            self->start(self->_showVersionDialog());
        }
    });
    addTile(Icon::language, texts::websiteTile(), texts::openSubtitle(), [self, dialog] {
        dialog->closeDialog();
        if (self) {
            self->_openExternal(self->desktop().websiteUrl, texts::websiteOpenFailed());
        }
    });
    // Read once, on opening: a dialog that is already open does not gain this tile when the flag
    // changes.
    if (f.diagnosticsUnlocked) {
        addTile(Icon::heartMonitor, texts::diagnosticsTile(), texts::openSubtitle(),
                [self, dialog] {
                    dialog->closeDialog();
                    if (self) {
                        self->start(self->_showTechnicalDiagnosticsDialog());
                    }
                });
    }
    // Comes last, when all tiles are in place, because this call shows the dialog and closes the
    // one before it.
    return _present(dialog);
}

QCoro::Task<void> HomeDialogs::_showServerSelector() {
    return _untilClosed(_openServerSelector());
}

// Adds one row for each server option; an empty list leaves just the close action. If no option
// has the selected code, no row is marked as selected and no default focus is set here.
TamselDialog* HomeDialogs::_openServerSelector() {
    if (!m_home || !m_host) {
        return nullptr;
    }
    const HomeFields& f = m_home->fields();
    auto* dialog = new TamselDialog(texts::serverSelectorTitle(), m_host);
    dialog->addAction(texts::closeButton(), false, [dialog] { dialog->closeDialog(); });
    const auto self = m_work.ref(this);
    const ScopeRef<TamselHomeState> homeRef = m_home;
    for (const ServerOption& option : f.serverOptions) {
        const bool selected = option.code == f.selectedServerCode;
        auto* row = new ServerChoiceRow(option, selected);
        if (selected) {
            // Enter on the open selector keeps the choice as it is.
            dialog->setDefaultFocus(row);
        }
        // The option is captured by value: the controller's list may change while the dialog is
        // open, and a reference into it could dangle.
        connect(row, &QAbstractButton::clicked, dialog, [self, homeRef, dialog, option] {
            if (!self) {
                return;
            }
            self->_withHaptic([homeRef, dialog, option] {
                // Closed before the controller's reference is tested, so the dialog goes away even
                // if the controller no longer exists.
                dialog->closeDialog();
                // Kept for the next connection; nothing connects or reconnects now.
                if (homeRef) {
                    homeRef->_selectServer(option);
                }
            });
        });
        dialog->addBody(row);
    }
    return _present(dialog);
}

QCoro::Task<void> HomeDialogs::_showReserveConnectionDialog() {
    return _untilClosed(_openReserveConnectionDialog());
}

// Explains the reserve connection and offers a single button for its link. Like the other openers,
// it returns null when the controller or the host is gone.
TamselDialog* HomeDialogs::_openReserveConnectionDialog() {
    if (!m_home || !m_host) {
        return nullptr;
    }
    auto* dialog = new TamselDialog(texts::reserveConnectionTitle(), m_host);
    dialog->addAction(texts::closeButton(), false, [dialog] { dialog->closeDialog(); });
    dialog->addBody(dialogParagraph(texts::reserveConnectionExplanation()));
    // The flag picks only the label; either way the button runs the same operation. It is read on
    // opening, so the label stays as it is if the configuration arrives while the dialog is open.
    auto* button = new FullWidthNeonButton(Icon::copy, m_home->fields().vpnConfigReceived
                                                           ? texts::copyReserveLinkButton()
                                                           : texts::getReserveLinkButton());
    const auto self = m_work.ref(this);
    const ScopeRef<TamselHomeState> homeRef = m_home;
    connect(button, &QAbstractButton::clicked, dialog, [self, homeRef, dialog] {
        if (!self) {
            return;
        }
        self->_withHaptic([homeRef, dialog] {
            dialog->closeDialog();
            if (homeRef) {
                // Started without waiting and counted by the controller, so closing the dialog
                // first does not end it.
                homeRef->startCounted(homeRef->_copyReserveConnection());
            }
        });
    });
    dialog->addBody(button);
    return _present(dialog);
}

} // namespace brannox::ui
