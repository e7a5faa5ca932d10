// The technical diagnostics: opened after the administrator check, read from the controller's
// fields as they are when it opens, with a button that copies the report.

#include "ui/dialogs/home_dialogs.h"

#include "app/tamsel_home_state.h"
#include "common/user_texts.h"
#include "ui/controls/dialog_controls.h"
#include "ui/dialogs/tamsel_dialog.h"
#include "ui/theme/window_texts.h"

namespace brannox::ui {

namespace {

// A false condition gives the "no" state and not the neutral one, so rows without a verdict pass
// none themselves.
DiagnosticState yesWhen(bool condition) {
    return condition ? DiagnosticState::yes : DiagnosticState::no;
}

// The tunnel watch: green while the last check passed, red while the connection counts as lost
// or the last check failed, plain before any check.
DiagnosticState tunnelWatchState(const TunnelHealth& health) {
    // Tested first, so a lost connection outweighs a last check that passed.
    if (health.lost()) {
        return DiagnosticState::no;
    }
    return health.lastCheckPassed() ? yesWhen(*health.lastCheckPassed()) : DiagnosticState::none;
}

// Judges a status by comparing its text with the two given wordings. Any other text gives the
// neutral state, so the field must be filled with exactly the wording passed here; a reworded copy
// would lose its mark without any error.
DiagnosticState stateOf(const QString& value, const QString& yes, const QString& no) {
    if (value == yes) {
        return DiagnosticState::yes;
    }
    return value == no ? DiagnosticState::no : DiagnosticState::none;
}

} // namespace

// Waits for the rights status to be refreshed, then opens the dialog and finishes when it closes.
// The two references are locals because this object and the controller may both be gone while the
// coroutine is suspended.
QCoro::Task<void> HomeDialogs::_showTechnicalDiagnosticsDialog() {
    const auto self = m_work.ref(this);
    const ScopeRef<TamselHomeState> home = m_home;
    if (!home) {
        co_return;
    }
    // The rights check has a limit of its own, so the dialog opens after at most that long.
    co_await home->counted(home->_refreshDiagnosticsStatus());
    // Checked again after the wait, and from here the object is reached only through self;
    // _untilClosed is static and needs no object.
    if (!self || !home) {
        co_return;
    }
    co_await _untilClosed(self->_openDiagnosticsDialog());
}

// Builds the dialog in one go from the fields as they stand. It returns null when the controller
// or the host widget is gone, which _untilClosed treats as already closed. The row texts are set
// once, so a status that changes later shows only when the dialog is opened again.
TamselDialog* HomeDialogs::_openDiagnosticsDialog() {
    if (!m_home || !m_host) {
        return nullptr;
    }
    TamselHomeState& home = *m_home;
    const HomeFields& f = home.fields();
    auto* dialog = new TamselDialog(texts::diagnosticsTitle(), m_host);
    dialog->addAction(texts::closeButton(), false, [dialog] { dialog->closeDialog(); });
    const auto row = [dialog](Icon icon, const QString& label, const QString& value,
                              DiagnosticState state) {
        dialog->addBody(new DiagnosticRow(icon, label, value, state));
    };
    // Without a catalogue the count is 0 and the row is marked no; a catalogue with no servers
    // also shows 0 but is marked yes.
    const qsizetype servers = f.serverCatalog ? f.serverCatalog->servers.size() : 0;
    // Connected is tested first and wins if both flags are set. While connecting, the row says so
    // but its mark is still no.
    const QString vpn = f.connected    ? brannox::texts::vpnStateConnected()
                        : f.connecting ? brannox::texts::vpnStateConnecting()
                                       : brannox::texts::vpnStateDisconnected();
    const QString config = home._diagnosticConfigText();
    const QString lastError = home._diagnosticLastError();

    row(Icon::cloudDone, texts::diagnosticsApi(), f.apiStatus,
        stateOf(f.apiStatus, brannox::texts::apiAvailable(), brannox::texts::apiUnavailable()));
    row(Icon::serverRack, texts::diagnosticsCatalog(),
        f.catalogStatus + QStringLiteral(" · ") + QString::number(servers),
        yesWhen(f.serverCatalog.has_value()));
    row(Icon::powerSymbol, texts::diagnosticsVpn(), vpn, yesWhen(f.connected));
    row(Icon::document, texts::diagnosticsConfig(), config,
        yesWhen(config == brannox::texts::configReceived()));
    row(Icon::adminShield, texts::diagnosticsRights(), f.vpnRightsStatus,
        stateOf(f.vpnRightsStatus, brannox::texts::rightsPresent(),
                brannox::texts::rightsAbsent()));
    row(Icon::apps, texts::appVersionLabel(), home._appVersionUi(), DiagnosticState::none);
    row(Icon::memory, texts::diagnosticsEngineVersion(), f.singBoxVersion, DiagnosticState::none);
    row(Icon::sparkle, texts::diagnosticsServer(), home._selectedServerOption().title,
        DiagnosticState::none);
    row(Icon::publicGlobe, texts::diagnosticsIpBefore(), f.ipBeforeVpn, DiagnosticState::none);
    row(Icon::publicGlobe, texts::diagnosticsIpAfter(), f.ipAfterVpn, DiagnosticState::none);
    dialog->addBody(new DiagnosticTextBlock(texts::diagnosticsTrafficCheck(), f.trafficCheckText));
    row(Icon::heartMonitor, texts::diagnosticsTunnelWatch(), home._tunnelWatchText(),
        tunnelWatchState(f.tunnelHealth));
    // Here yes means that there is no error; any other text is marked no.
    row(Icon::errorOutline, texts::diagnosticsLastError(), lastError,
        yesWhen(lastError == brannox::texts::noError()));
    dialog->addBody(
        new DiagnosticTextBlock(texts::diagnosticsTimings(), home._connectionTimingsText()));

    auto* copy = new FullWidthNeonButton(Icon::copy, texts::copyReportButton());
    // The click handler runs after this function has returned, so it holds scope references
    // instead of this object and the controller themselves.
    const auto self = m_work.ref(this);
    const ScopeRef<TamselHomeState> homeRef = home.ref();
    // With the dialog as context the connection ends with it. The copying is started in the
    // controller's scope, and the dialog stays open.
    connect(copy, &QAbstractButton::clicked, dialog, [self, homeRef] {
        if (!self) {
            return;
        }
        self->_withHaptic([homeRef] {
            if (homeRef) {
                homeRef->startCounted(homeRef->_copyDiagnosticsReport());
            }
        });
    });
    dialog->addBody(copy);
    return _present(dialog);
}

} // namespace brannox::ui
