// The technical diagnostics: opened after the administrator check, read from the controller's
// fields as they are when it opens, with a button that copies the report.

#include "ui/dialogs/home_dialogs.h"

#include "app/tamsel_home_state.h"
#include "ui/controls/dialog_controls.h"
#include "ui/dialogs/tamsel_dialog.h"

namespace brannox::ui {

namespace {

DiagnosticState yesWhen(bool condition) {
    return condition ? DiagnosticState::yes : DiagnosticState::no;
}

// The tunnel watch: green while the last check passed, red while the connection counts as lost
// or the last check failed, plain before any check.
DiagnosticState tunnelWatchState(const TunnelHealth& health) {
    if (health.lost()) {
        return DiagnosticState::no;
    }
    return health.lastCheckPassed() ? yesWhen(*health.lastCheckPassed()) : DiagnosticState::none;
}

DiagnosticState stateOf(const QString& value, const QString& yes, const QString& no) {
    if (value == yes) {
        return DiagnosticState::yes;
    }
    return value == no ? DiagnosticState::no : DiagnosticState::none;
}

} // namespace

QCoro::Task<void> HomeDialogs::_showTechnicalDiagnosticsDialog() {
    const QPointer<HomeDialogs> self(this);
    const QPointer<TamselHomeState> home = m_home;
    if (!home) {
        co_return;
    }
    // The rights check has a limit of its own, so the dialog opens after at most that long.
    co_await home->counted(home->_refreshDiagnosticsStatus());
    if (!self || !home || !home->isAttached()) {
        co_return;
    }
    co_await _untilClosed(self->_openDiagnosticsDialog());
}

TamselDialog* HomeDialogs::_openDiagnosticsDialog() {
    if (!m_home || !m_host) {
        return nullptr;
    }
    TamselHomeState& home = *m_home;
    const HomeFields& f = home.fields();
    auto* dialog = new TamselDialog(QStringLiteral("Диагностика"), m_host);
    dialog->addAction(QStringLiteral("Закрыть"), false, [dialog] { dialog->closeDialog(); });
    const auto row = [dialog](Icon icon, const QString& label, const QString& value,
                              DiagnosticState state) {
        dialog->addBody(new DiagnosticRow(icon, label, value, state));
    };
    const qsizetype servers = f.serverCatalog ? f.serverCatalog->servers.size() : 0;
    const QString vpn = f.connected    ? QStringLiteral("подключён")
                        : f.connecting ? QStringLiteral("подключается")
                                       : QStringLiteral("отключён");
    const QString config = home._diagnosticConfigText();
    const QString lastError = home._diagnosticLastError();

    row(Icon::cloudDone, QStringLiteral("API"), f.apiStatus,
        stateOf(f.apiStatus, QStringLiteral("доступен"), QStringLiteral("недоступен")));
    row(Icon::serverRack, QStringLiteral("Каталог серверов"),
        f.catalogStatus + QStringLiteral(" · ") + QString::number(servers),
        yesWhen(f.serverCatalog.has_value()));
    row(Icon::powerSymbol, QStringLiteral("VPN"), vpn, yesWhen(f.connected));
    row(Icon::document, QStringLiteral("Конфигурация VPN"), config,
        yesWhen(config == QStringLiteral("получена")));
    row(Icon::adminShield, QStringLiteral("Права VPN"), f.vpnRightsStatus,
        stateOf(f.vpnRightsStatus, QStringLiteral("есть"), QStringLiteral("нет")));
    row(Icon::apps, QStringLiteral("Версия приложения"), home._appVersionUi(),
        DiagnosticState::none);
    row(Icon::memory, QStringLiteral("Версия подключения"), f.singBoxVersion,
        DiagnosticState::none);
    row(Icon::sparkle, QStringLiteral("Сервер"), home._selectedServerOption().title,
        DiagnosticState::none);
    row(Icon::publicGlobe, QStringLiteral("IP до VPN"), f.ipBeforeVpn, DiagnosticState::none);
    row(Icon::publicGlobe, QStringLiteral("IP после VPN"), f.ipAfterVpn, DiagnosticState::none);
    dialog->addBody(
        new DiagnosticTextBlock(QStringLiteral("Проверка трафика"), f.trafficCheckText));
    row(Icon::heartMonitor, QStringLiteral("Проверка туннеля"), home._tunnelWatchText(),
        tunnelWatchState(f.tunnelHealth));
    row(Icon::errorOutline, QStringLiteral("Последняя ошибка"), lastError,
        yesWhen(lastError == QStringLiteral("нет")));
    dialog->addBody(new DiagnosticTextBlock(QStringLiteral("Тайминги подключения"),
                                            home._connectionTimingsText()));

    auto* copy = new FullWidthNeonButton(Icon::copy, QStringLiteral("Скопировать отчёт"));
    const QPointer<HomeDialogs> self(this);
    const QPointer<TamselHomeState> homeRef(&home);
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
