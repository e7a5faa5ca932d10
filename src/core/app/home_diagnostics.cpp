// What the screen and the diagnostics read from the controller: the status title and subtitle,
// the administrator check, the configuration and timing texts, the copyable report and the hidden
// gesture that unlocks it.

#include "app/tamsel_home_state.h"

#include "common/timed_wait.h"
#include "engine/tamsel_vpn_engine.h"
#include "logging/safe_file_logger.h"
#include "platform/desktop_port.h"

namespace brannox {

QString TamselHomeState::_statusTitle() const {
    const HomeFields& f = m_fields;
    if (!f.initialized && f.initializing) {
        return QStringLiteral("Проверка подключения");
    }
    if (!f.initialized && !f.initializationError.isEmpty()) {
        return QStringLiteral("Подготовка не завершена");
    }
    if (f.connected && f.tunnelHealth.lost()) {
        return QStringLiteral("Нет трафика через туннель");
    }
    if (f.connected) {
        return QStringLiteral("VPN подключён");
    }
    if (f.connecting) {
        return QStringLiteral("Подключаем");
    }
    if (f.vpnStatus == QLatin1String("error")) {
        return QStringLiteral("Ошибка подключения");
    }
    return QStringLiteral("VPN отключён");
}

QString TamselHomeState::_statusSubtitle() const {
    const HomeFields& f = m_fields;
    if (!f.initialized && f.initializing) {
        return QStringLiteral("Проверяем профиль и VPN-компоненты…");
    }
    if (!f.initialized && !f.initializationError.isEmpty()) {
        return QStringLiteral("Нажмите кнопку, чтобы повторить проверку");
    }
    if (f.connected && f.tunnelHealth.lost()) {
        return QStringLiteral("Проверяем соединение…");
    }
    if (f.connected) {
        return (f.trafficVerified ? QStringLiteral("Подключение проверено: ")
                                  : QStringLiteral("Подключение работает: ")) +
               f.durationText;
    }
    if (f.connecting) {
        return f.connectionStageText;
    }
    if (f.vpnStatus == QLatin1String("error")) {
        return _diagnosticLastError();
    }
    return QStringLiteral("Нажмите Подключить");
}

QCoro::Task<void> TamselHomeState::_refreshDiagnosticsStatus() {
    // The check goes on past the limit if it must; it is counted, so nothing goes away under it.
    const SharedResult<bool> admin =
        SharedResult<bool>::share(m_background.counted(m_services.engine->isAdmin()));
    std::optional<bool> answer;
    try {
        answer = co_await awaitWithin(admin, m_services.timeouts.rightsCheck);
    } catch (const std::exception&) {
        answer.reset();
    }
    if (!m_attached) {
        co_return;
    }
    const QString status = !answer   ? QStringLiteral("не удалось проверить")
                           : *answer ? QStringLiteral("есть")
                                     : QStringLiteral("нет");
    _changeState([&status](HomeFields& f) { f.vpnRightsStatus = status; });
}

QString TamselHomeState::_diagnosticConfigText() const {
    return m_fields.vpnConfigReceived || !m_fields.vpnSubscriptionUrl.trimmed().isEmpty()
               ? QStringLiteral("получена")
               : QStringLiteral("не получена");
}

QString TamselHomeState::_connectionTimingsText() const {
    const auto& entries = m_fields.connectionTimings.entries();
    if (entries.isEmpty()) {
        return QStringLiteral("нет данных");
    }
    QStringList lines;
    for (const ConnectionStageTiming& entry : entries) {
        lines.append(entry.reportLine());
    }
    return lines.join(QLatin1Char('\n'));
}

QString TamselHomeState::_tunnelWatchText() const {
    const TunnelHealth& health = m_fields.tunnelHealth;
    if (!health.lastCheckAt()) {
        return QStringLiteral("не проводилась; потерь за сеанс: ") +
               QString::number(health.losses());
    }
    return health.lastCheckAt()->toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" — ") +
           (health.lastCheckPassed().value_or(false) ? QStringLiteral("трафик идёт")
                                                     : QStringLiteral("трафика нет")) +
           QStringLiteral("; потерь за сеанс: ") + QString::number(health.losses());
}

QString TamselHomeState::_connectionStatusText() const {
    return m_fields.connected    ? QStringLiteral("подключён")
           : m_fields.connecting ? QStringLiteral("подключается")
                                 : QStringLiteral("отключён");
}

// Nothing secret goes into it: no token, no device id, no hardware id, no configuration link.
QString TamselHomeState::_buildDiagnosticsReport() const {
    const HomeFields& f = m_fields;
    const qsizetype servers = f.serverCatalog ? f.serverCatalog->servers.size() : 0;
    const QStringList lines = {
        QStringLiteral("Brannox VPN Windows"),
        QStringLiteral("Дата: ") +
            m_services.clock().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
        QStringLiteral("Версия приложения: ") + _appVersionUi(),
        QStringLiteral("Статус API: ") + f.apiStatus,
        QStringLiteral("Каталог серверов: %1 (%2, %3)")
            .arg(f.catalogStatus)
            .arg(servers)
            .arg(f.catalogFresh ? QStringLiteral("fresh") : QStringLiteral("fallback")),
        QStringLiteral("Конфигурация VPN: ") + _diagnosticConfigText(),
        QStringLiteral("Права VPN: ") + f.vpnRightsStatus,
        QStringLiteral("Статус VPN: ") + _connectionStatusText(),
        QStringLiteral("Выбранный сервер: ") + _selectedServerOption().title,
        QStringLiteral("Последний сервер: ") + f.lastConnectedServer,
        QStringLiteral("IP до VPN: ") + f.ipBeforeVpn,
        QStringLiteral("IP после VPN: ") + f.ipAfterVpn,
        QStringLiteral("Проверка трафика: ") + f.trafficCheckText,
        QStringLiteral("Проверка туннеля: ") + _tunnelWatchText(),
        QStringLiteral("Последняя ошибка: ") + _diagnosticLastError(),
        QStringLiteral("Версия движка подключения: ") + f.singBoxVersion,
        QStringLiteral("Локальные логи: ") +
            (m_services.fileLogger ? m_services.fileLogger->directoryPath() : QString()),
        QStringLiteral("Тайминги подключения:"),
        _connectionTimingsText(),
    };
    return lines.join(QLatin1Char('\n'));
}

bool TamselHomeState::_handleVersionTap() {
    _changeState([](HomeFields& f) { ++f.versionTapCount; });
    if (m_fields.diagnosticsUnlocked || m_fields.versionTapCount < diagnosticsUnlockTapCount) {
        return false;
    }
    _changeState([](HomeFields& f) { f.diagnosticsUnlocked = true; });
    _showSnack(QStringLiteral("Диагностика открыта"));
    return true;
}

QCoro::Task<void> TamselHomeState::_copyDiagnosticsReport() {
    // A clipboard that cannot be written shows nothing.
    if (m_services.desktop && m_services.desktop->copyText(_buildDiagnosticsReport())) {
        _showSnack(QStringLiteral("Отчёт скопирован"));
    }
    co_return;
}

} // namespace brannox
