// The watch of a connected tunnel: a light check through it every beat (the YouTube target,
// else the Telegram target), at once after a failure, a network change or a wake from sleep.
// Two failures in a row, or sing-box ending by itself, mean the connection is lost: the screen
// says so, and with the setting on the attempt plan runs again with the lost node last.

#include "app/tamsel_home_state.h"

#include "app/preference_keys.h"
#include "common/timed_wait.h"
#include "common/user_texts.h"
#include "platform/preferences_store.h"

namespace brannox {

namespace {

using namespace std::chrono_literals;

// A single failed check may be one lost packet: it is confirmed this soon, not a beat later.
constexpr auto confirmationGap = 1s;

} // namespace

void TamselHomeState::_followTunnelWatch() {
    const bool up = m_work.isOpen() && m_fields.connected && !m_fields.connecting;
    if (up == (m_tunnelWatch != nullptr)) {
        return;
    }
    if (!up) {
        m_tunnelWatch->stop();
        // This may run inside the timer's own tick (a check that ends the connection).
        m_tunnelWatch.release()->deleteLater();
        return;
    }
    // A new connection: nothing has failed on it yet.
    m_fields.tunnelHealth.startConnection();
    m_tunnelWatch = std::make_unique<QTimer>();
    // Coarse: a beat may come a little late or early, and the system may bundle wake-ups.
    m_tunnelWatch->setTimerType(Qt::CoarseTimer);
    QObject::connect(m_tunnelWatch.get(), &QTimer::timeout, this,
                     [this] { _startBackground(_checkTunnel()); });
    m_tunnelWatch->start(m_services.timeouts.tunnelWatchPeriod);
}

void TamselHomeState::onNetworkChanged() {
    if (m_tunnelWatch) {
        _logVpn(QStringLiteral("tunnel watch: network changed, checking now"));
        _startBackground(_checkTunnel());
    }
}

QCoro::Task<void> TamselHomeState::_checkTunnel() {
    if (m_checkingTunnel) {
        co_return; // one request at a time
    }
    m_checkingTunnel = true;
    const int generation = m_fields.connectionGeneration;
    const auto stillWatched = [this, generation] {
        return m_work.isOpen() && m_tunnelWatch && m_fields.connectionGeneration == generation;
    };
    while (true) {
        bool passed = co_await _checkReachable(m_services.deployment.youtubeTarget);
        if (!passed && stillWatched()) {
            passed = co_await _checkReachable(m_services.deployment.telegramTarget);
        }
        if (!stillWatched()) {
            break;
        }
        TunnelHealth health = m_fields.tunnelHealth;
        const TunnelHealth::Change change = health.recordCheck(passed, m_services.clock());
        _changeState([&health](HomeFields& f) { f.tunnelHealth = health; });
        if (change == TunnelHealth::Change::lost) {
            _onConnectionLost(QStringLiteral("no traffic in %1 checks in a row")
                                  .arg(TunnelHealth::failuresForLoss));
            break;
        }
        if (change == TunnelHealth::Change::restored) {
            _logVpn(QStringLiteral("tunnel watch: traffic flows again"));
        }
        if (passed || health.lost()) {
            break;
        }
        co_await delayFor(confirmationGap);
        if (!stillWatched()) {
            break;
        }
    }
    m_checkingTunnel = false;
}

void TamselHomeState::_onConnectionLost(const QString& reason) {
    _logVpn(QStringLiteral("tunnel watch: connection lost (") + reason + QLatin1Char(')'));
    Q_EMIT connectionLost();
    if (m_fields.autoReconnect && !m_fields.stopRequested) {
        _startBackground(_recoverConnection(m_fields.lastSuccessfulNodeTag));
    }
}

QCoro::Task<void> TamselHomeState::_recoverConnection(QString failedTag) {
    // Not inside the report of the loss: the engine may still be inside its exit handler.
    const int generation = m_fields.connectionGeneration;
    co_await delayFor(0ms);
    // A press, a stop or an exit since then wins; so does a start already under way.
    if (!m_work.isOpen() || m_fields.connectionGeneration != generation || m_fields.connecting ||
        m_fields.busy || m_fields.stopRequested) {
        co_return;
    }
    _logVpn(QStringLiteral("tunnel watch: reconnecting automatically, ") + failedTag +
            QStringLiteral(" last"));
    StartPlan plan;
    plan.firstStage = texts::stageConnectionLost();
    plan.rounds = reconnectRounds;
    plan.failedLast = failedTag;
    plan.reconnecting = true;
    plan.silent = true;
    co_await _runStart(std::move(plan));
}

void TamselHomeState::_setAutoReconnect(bool on) {
    _changeState([on](HomeFields& f) { f.autoReconnect = on; });
    if (m_preferences) {
        m_preferences->setValue(preference_keys::autoReconnect,
                                on ? QStringLiteral("true") : QStringLiteral("false"));
    }
}

} // namespace brannox
