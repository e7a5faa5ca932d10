// What the screen and the diagnostics read from the controller: the status title and subtitle,
// the administrator check, the configuration and timing texts, the copyable report and the hidden
// gesture that unlocks it.

#include "app/tamsel_home_state.h"

#include "common/timed_wait.h"
#include "common/user_texts.h"
#include "engine/tamsel_vpn_engine.h"
#include "logging/safe_file_logger.h"
#include "platform/desktop_port.h"

namespace brannox {

// The conditions are tested from top to bottom and the first match wins, so the order is part of
// the behaviour. The start-up states come first, and a lost tunnel is tested before the plain
// connected case because `connected` stays true while health reports a loss. `_statusSubtitle`
// tests the same conditions in the same order; change both together or the two texts will describe
// different states.
QString TamselHomeState::_statusTitle() const {
    const HomeFields& f = m_fields;
    if (!f.initialized && f.initializing) {
        return texts::statusCheckingConnection();
    }
    if (!f.initialized && !f.initializationError.isEmpty()) {
        return texts::statusPreparationUnfinished();
    }
    if (f.connected && f.tunnelHealth.lost()) {
        return texts::statusNoTunnelTraffic();
    }
    if (f.connected) {
        return texts::vpnConnected();
    }
    if (f.connecting) {
        return texts::statusConnecting();
    }
    // Reached only with `connected` and `connecting` both false, which is how a failed start in
    // `_runStart` leaves them. Other statuses, such as "idle" or "inactive", fall through to the
    // disconnected title.
    if (f.vpnStatus == QLatin1String("error")) {
        return texts::statusConnectionError();
    }
    return texts::vpnDisconnected();
}

QString TamselHomeState::_statusSubtitle() const {
    const HomeFields& f = m_fields;
    if (!f.initialized && f.initializing) {
        return texts::subtitleCheckingProfile();
    }
    if (!f.initialized && !f.initializationError.isEmpty()) {
        return texts::subtitlePressToRetryCheck();
    }
    if (f.connected && f.tunnelHealth.lost()) {
        return texts::subtitleCheckingConnection();
    }
    if (f.connected) {
        // `connected` and `trafficVerified` are separate flags, so the wording claims verification
        // only when the traffic check has passed.
        return f.trafficVerified ? texts::connectionVerifiedFor(f.durationText)
                                 : texts::connectionWorkingFor(f.durationText);
    }
    if (f.connecting) {
        return f.connectionStageText;
    }
    if (f.vpnStatus == QLatin1String("error")) {
        return _diagnosticLastError();
    }
    return texts::subtitlePressConnect();
}

QCoro::Task<void> TamselHomeState::_refreshDiagnosticsStatus() {
    // The check goes on past the limit if it must; it is counted, so nothing goes away under it.
    const SharedResult<bool> admin =
        SharedResult<bool>::share(m_work.counted(m_services.engine->isAdmin()));
    std::optional<bool> answer;
    try {
        answer = co_await awaitWithin(admin, m_services.timeouts.rightsCheck);
    } catch (const std::exception&) {
        // A check that throws is treated like one that ran out of time: there is no answer, which
        // must not be reported as missing rights.
        answer.reset();
    }
    // The wait may outlast the screen, so the state is changed only if work is still open.
    if (!m_work.isOpen()) {
        co_return;
    }
    // Three outcomes: `!answer` asks whether a result exists at all, and only then does `*answer`
    // read it. A result of false therefore gives "absent", not "uncheckable".
    const QString status = !answer   ? texts::rightsUncheckable()
                           : *answer ? texts::rightsPresent()
                                     : texts::rightsAbsent();
    _changeState([&status](HomeFields& f) { f.vpnRightsStatus = status; });
}

QString TamselHomeState::_diagnosticConfigText() const {
    // Either sign is enough: the flag starts false, so a non-blank link held without a fetch also
    // counts. A link of spaces alone does not.
    return m_fields.vpnConfigReceived || !m_fields.vpnSubscriptionUrl.trimmed().isEmpty()
               ? texts::configReceived()
               : texts::configNotReceived();
}

QString TamselHomeState::_connectionTimingsText() const {
    const auto& entries = m_fields.connectionTimings.entries();
    if (entries.isEmpty()) {
        return texts::noTimings();
    }
    QStringList lines;
    for (const ConnectionStageTiming& entry : entries) {
        lines.append(entry.reportLine());
    }
    return lines.join(QLatin1Char('\n'));
}

// The loss count is passed on even when no check time exists. A check time without a result reads
// as not passed.
QString TamselHomeState::_tunnelWatchText() const {
    const TunnelHealth& health = m_fields.tunnelHealth;
    if (!health.lastCheckAt()) {
        return texts::tunnelWatchNotRun(health.losses());
    }
    return texts::tunnelWatchChecked(health.lastCheckAt()->toString(QStringLiteral("HH:mm:ss")),
                                     health.lastCheckPassed().value_or(false), health.losses());
}

// Coarser than `_statusTitle`: a lost tunnel still reads as connected and a failed start as
// disconnected, since the report has separate lines for the tunnel watch and the last error.
QString TamselHomeState::_connectionStatusText() const {
    return m_fields.connected    ? texts::vpnStateConnected()
           : m_fields.connecting ? texts::vpnStateConnecting()
                                 : texts::vpnStateDisconnected();
}

// Nothing secret goes into it: no token, no device id, no hardware id, no configuration link.
QString TamselHomeState::_buildDiagnosticsReport() const {
    const HomeFields& f = m_fields;
    // No catalog counts as zero servers.
    const qsizetype servers = f.serverCatalog ? f.serverCatalog->servers.size() : 0;
    const QStringList lines = {
        texts::reportHeading(),
        texts::reportDate(m_services.clock().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))),
        texts::reportAppVersion(_appVersionUi()),
        texts::reportApiStatus(f.apiStatus),
        texts::reportCatalog(f.catalogStatus, servers, f.catalogFresh),
        texts::reportConfig(_diagnosticConfigText()),
        texts::reportRights(f.vpnRightsStatus),
        texts::reportVpnStatus(_connectionStatusText()),
        texts::reportSelectedServer(_selectedServerOption().title),
        texts::reportLastServer(f.lastConnectedServer),
        texts::reportIpBefore(f.ipBeforeVpn),
        texts::reportIpAfter(f.ipAfterVpn),
        texts::reportTrafficCheck(f.trafficCheckText),
        texts::reportTunnelWatch(_tunnelWatchText()),
        texts::reportLastError(_diagnosticLastError()),
        texts::reportEngineVersion(f.singBoxVersion),
        texts::reportLogFolder(m_services.fileLogger ? m_services.fileLogger->directoryPath()
                                                     : QString()),
        texts::reportTimingsHeading(),
        _connectionTimingsText(),
    };
    return lines.join(QLatin1Char('\n'));
}

// Returns true only for the tap that unlocks. The count rises before the test, so the tap that
// reaches the threshold unlocks at once; later taps still count but return false because the flag
// is set.
bool TamselHomeState::_handleVersionTap() {
    _changeState([](HomeFields& f) { ++f.versionTapCount; });
    if (m_fields.diagnosticsUnlocked || m_fields.versionTapCount < diagnosticsUnlockTapCount) {
        return false;
    }
    _changeState([](HomeFields& f) { f.diagnosticsUnlocked = true; });
    _showSnack(texts::diagnosticsUnlocked());
    return true;
}

QCoro::Task<void> TamselHomeState::_copyDiagnosticsReport() {
    // A clipboard that cannot be written shows nothing.
    if (m_services.desktop && m_services.desktop->copyText(_buildDiagnosticsReport())) {
        _showSnack(texts::reportCopied());
    }
    // Nothing is awaited here, so this statement is what makes the function a coroutine and gives
    // the caller a finished task.
    co_return;
}

} // namespace brannox
