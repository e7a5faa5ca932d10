#include "app/tamsel_home_state.h"

#include "app/error_text.h"
#include "common/detached.h"
#include "common/errors.h"
#include "engine/tamsel_vpn_engine.h"
#include "logging/safe_file_logger.h"
#include "logging/safe_log_sanitizer.h"
#include "platform/preferences_store.h"

namespace brannox {

TamselHomeState::TamselHomeState(HomeServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    // Reading the installed version starts at once; whoever needs it waits for this result.
    m_appVersionFuture = SharedResult<AppVersion>::share(_readInstalledAppVersion());
    if (m_services.engine) {
        m_services.engine->setHandlers(
            [this](const VpnEngineStatus& status) { _handleVpnStatus(status); },
            [this](const QString& line) { _logVpn(line); });
    }
    // The screen becomes usable while this runs; its outcome arrives as state changes.
    _startApplicationInitialization();
}

namespace {

// Keeps the engine until the stop that disposing it started has ended: that stop runs on it.
QCoro::Task<void> keepEngineUntilStopped(std::unique_ptr<TamselVpnEngine> engine,
                                         SharedResult<void> stopping) {
    try {
        co_await stopping;
    } catch (const std::exception&) {
        // The stop reports nothing once the controller has gone.
    }
    engine.reset();
}

} // namespace

TamselHomeState::~TamselHomeState() {
    teardown();
    if (m_services.engine) {
        m_services.engine->setHandlers(nullptr, nullptr);
        if (m_engineDisposal && !m_engineDisposal->isFinished()) {
            startDetached(keepEngineUntilStopped(std::move(m_services.engine), *m_engineDisposal));
        }
    }
}

// ---- status, messages, log ------------------------------------------------------------------

void TamselHomeState::_logVpn(const QString& message) {
    const QString redacted = SafeLogSanitizer::redact(message);
    if (m_services.console) {
        m_services.console(QStringLiteral("[TamselWindows] ") + redacted);
    }
    if (m_services.fileLogger) {
        m_services.fileLogger->write(redacted);
    }
}

void TamselHomeState::_showSnack(const QString& message) {
    if (!m_attached) {
        return;
    }
    Q_EMIT snackRequested(message);
}

void TamselHomeState::_resetConnectionTimings() {
    m_fields.connectionTimings.reset(QDateTime::currentDateTime());
}

void TamselHomeState::_markConnectionStage(const QString& stage) {
    const ConnectionStageTiming timing =
        m_fields.connectionTimings.mark(stage, QDateTime::currentDateTime());
    const QString line = timing.reportLine();
    if (m_services.console) {
        m_services.console(QStringLiteral("[TamselWindows] stage ") + line);
    }
    if (m_services.fileLogger) {
        m_services.fileLogger->write(QStringLiteral("stage ") + line);
    }
    if (m_attached) {
        _changeState([&](HomeFields& f) { f.connectionTimings.append(timing); });
    }
}

QString TamselHomeState::_diagnosticLastError() const {
    return diagnosticErrorText(m_fields.lastError);
}

QString TamselHomeState::_friendlyError(const std::exception& error) const {
    return friendlyErrorText(error);
}

void TamselHomeState::_handleVpnStatus(const VpnEngineStatus& status) {
    if (!m_attached) {
        return;
    }
    _changeState([&](HomeFields& f) {
        f.durationText = status.durationText;
        const bool attemptGoesOn = f.connecting && !f.stopRequested;
        switch (status.state) {
        case VpnConnectionState::connected:
            f.connected = true;
            f.connecting = false;
            f.vpnStatus = QStringLiteral("connected");
            break;
        case VpnConnectionState::connecting:
            f.connected = false;
            f.connecting = true;
            f.vpnStatus = QStringLiteral("connecting");
            break;
        case VpnConnectionState::reconnecting:
            f.connected = false;
            f.connecting = true;
            f.vpnStatus = QStringLiteral("reconnecting");
            break;
        case VpnConnectionState::disconnecting:
            f.vpnStatus = QStringLiteral("disconnecting");
            break;
        case VpnConnectionState::error:
            f.connected = false;
            if (attemptGoesOn) {
                f.vpnStatus = QStringLiteral("reconnecting"); // the next attempt follows
            } else {
                f.connecting = false;
                f.trafficVerified = false;
                f.vpnStatus = QStringLiteral("error");
            }
            break;
        case VpnConnectionState::disconnected:
            if (attemptGoesOn) {
                f.connected = false;
                f.vpnStatus = QStringLiteral("connecting");
            } else if (f.vpnStatus != QLatin1String("error")) {
                f.connected = false;
                f.connecting = false;
                f.trafficVerified = false;
                f.vpnStatus = QStringLiteral("idle");
            }
            break;
        }
    });
}

// ---- version ----------------------------------------------------------------------------------

QString TamselHomeState::_appVersionUi() const {
    return m_fields.appVersion.isSet() ? m_fields.appVersion.display()
                                       : QStringLiteral("не определена");
}

QString TamselHomeState::_appVersionValue() const {
    return m_fields.appVersion.isSet() ? m_fields.appVersion.display() : QStringLiteral("unknown");
}

QCoro::Task<AppVersion> TamselHomeState::_readInstalledAppVersion() {
    // The version only labels the client; not knowing it must never stop the start-up.
    try {
        co_return m_services.installedVersion ? m_services.installedVersion() : AppVersion{};
    } catch (const std::exception& e) {
        if (m_services.console) {
            m_services.console(QStringLiteral("[TamselWindows] package version unavailable: ") +
                               errorText(e));
        }
    }
    co_return AppVersion{};
}

QCoro::Task<void> TamselHomeState::_loadAppVersion() {
    const AppVersion version = co_await m_appVersionFuture;
    if (m_attached) {
        _changeState([&](HomeFields& f) { f.appVersion = version; });
    }
}

// ---- lifecycle --------------------------------------------------------------------------------

void TamselHomeState::onResumed() {
    if (!m_fields.connecting) {
        _startBackground(_refreshNativeVpnState());
    }
}

QCoro::Task<void> TamselHomeState::onExitRequested() {
    // Any attempt in progress cancels itself at its next check point; the engine ends sing-box
    // and cleans its routes before the process goes.
    m_fields.stopRequested = true;
    ++m_fields.connectionGeneration;
    if (m_services.engine) {
        try {
            co_await m_services.engine->stop(true);
        } catch (const std::exception& e) {
            _logVpn(QStringLiteral("exit stop failed: ") + errorText(e));
        }
    }
}

void TamselHomeState::teardown() {
    if (!m_attached) {
        return;
    }
    m_attached = false;
    if (m_services.engine) {
        m_engineDisposal = m_services.engine->dispose();
    }
}

} // namespace brannox
