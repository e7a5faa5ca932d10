#include "app/tamsel_home_state.h"

#include "app/error_text.h"
#include "common/detached.h"
#include "common/errors.h"
#include "common/user_texts.h"
#include "engine/tamsel_vpn_engine.h"
#include "logging/safe_file_logger.h"
#include "logging/safe_log_sanitizer.h"
#include "platform/preferences_store.h"

#include <QTimer>

namespace brannox {

TamselHomeState::TamselHomeState(HomeServices services) : m_services(std::move(services)) {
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

HomeStateHandle TamselHomeState::create(HomeServices services) {
    return HomeStateHandle(new TamselHomeState(std::move(services)));
}

TamselHomeState::~TamselHomeState() {
    if (m_services.engine) {
        m_services.engine->setHandlers(nullptr, nullptr);
    }
}

void HomeStateRelease::operator()(TamselHomeState* home) const {
    home->teardown();
    home->_destroyWhenIdle();
}

void TamselHomeState::_destroyWhenIdle() {
    if (backgroundWorkCount() == 0) {
        delete this;
        return;
    }
    // Destroyed from the event loop, never from inside the work that has just ended: its frames
    // are still unwinding when the count drops. Nothing else destroys the controller, so it is
    // still there when this runs.
    whenIdle().onFinished([this](const SharedResult<void>&) {
        QTimer::singleShot(0, this, [this] { _destroyWhenIdle(); });
    });
}

int TamselHomeState::backgroundWorkCount() const {
    const int engineWork = m_services.engine ? m_services.engine->backgroundWork().count() : 0;
    return m_work.count() + engineWork;
}

void TamselHomeState::_completeWhenIdle(Completer<void> done) {
    // `this` outlives every wait here: the controller is destroyed only once both counts are 0,
    // and then each of these waits has already been answered.
    if (backgroundWorkCount() == 0) {
        done.complete();
        return;
    }
    // Either count may rise again while the other drains: both are looked at again each time.
    const SharedResult<void> next =
        m_work.count() > 0 ? m_work.idle() : m_services.engine->backgroundWork().idle();
    next.onFinished([this, done](const SharedResult<void>&) { _completeWhenIdle(done); });
}

SharedResult<void> TamselHomeState::whenIdle() {
    Completer<void> done;
    _completeWhenIdle(done);
    return done.result();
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
    if (!m_work.isOpen()) {
        return;
    }
    Q_EMIT snackRequested(message);
}

void TamselHomeState::_resetConnectionTimings() {
    m_fields.connectionTimings.reset(m_services.clock());
}

void TamselHomeState::_markConnectionStage(const QString& stage) {
    const ConnectionStageTiming timing = m_fields.connectionTimings.mark(stage, m_services.clock());
    const QString line = timing.reportLine();
    if (m_services.console) {
        m_services.console(QStringLiteral("[TamselWindows] stage ") + line);
    }
    if (m_services.fileLogger) {
        m_services.fileLogger->write(QStringLiteral("stage ") + line);
    }
    if (m_work.isOpen()) {
        _changeState([&](HomeFields& f) { f.connectionTimings.append(timing); });
    }
    Q_EMIT stageMarked(stage);
}

QString TamselHomeState::_diagnosticLastError() const {
    return diagnosticErrorText(m_fields.lastError);
}

QString TamselHomeState::_friendlyError(const std::exception& error) const {
    return friendlyErrorText(error);
}

void TamselHomeState::_handleVpnStatus(const VpnEngineStatus& status) {
    if (!m_work.isOpen()) {
        return;
    }
    // sing-box ending by itself under a connection that was up is a lost connection.
    const bool endedWhileUp =
        status.state == VpnConnectionState::error && m_fields.connected && !m_fields.connecting;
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
        if (endedWhileUp) {
            f.tunnelHealth.recordEnded(m_services.clock());
        }
    });
    if (endedWhileUp) {
        _onConnectionLost(QStringLiteral("sing-box ended by itself"));
    }
}

// ---- version ----------------------------------------------------------------------------------

QString TamselHomeState::_appVersionUi() const {
    return m_fields.appVersion.isSet() ? m_fields.appVersion.display() : texts::versionUnknown();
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
    if (m_work.isOpen()) {
        _changeState([&](HomeFields& f) { f.appVersion = version; });
    }
}

// ---- lifecycle --------------------------------------------------------------------------------

void TamselHomeState::onResumed() {
    if (!m_fields.connecting) {
        _startBackground(_refreshNativeVpnState());
    }
}

QCoro::Task<void> TamselHomeState::onExitRequested(bool leaveTunnel) {
    // Any attempt in progress cancels itself at its next check point; the engine ends sing-box
    // and cleans its routes before the process goes.
    const bool startRunning = m_fields.connecting;
    m_fields.stopRequested = true;
    ++m_fields.connectionGeneration;
    if (leaveTunnel && !startRunning && m_fields.connected) {
        co_return;
    }
    if (m_services.engine) {
        try {
            co_await m_services.engine->stop(true);
        } catch (const std::exception& e) {
            _logVpn(QStringLiteral("exit stop failed: ") + errorText(e));
        }
    }
}

void TamselHomeState::teardown() {
    if (!m_work.isOpen()) {
        return;
    }
    m_work.close();
    if (m_services.engine) {
        m_services.engine->dispose();
    }
}

} // namespace brannox
