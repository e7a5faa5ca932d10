// The one big button: connect, disconnect, cancel. A start is a pipeline of stages (token and
// catalog, configuration, order, quick probe, plan) followed by attempts through the engine until
// one tunnel carries traffic. Cancellation is cooperative: every start remembers its number, and
// a stop, a cancel, an exit request or a newer start makes it fail its next cancel check.

#include "app/tamsel_home_state.h"

#include "api/tamsel_api_client.h"
#include "app/error_text.h"
#include "common/errors.h"
#include "common/timed_wait.h"
#include "common/user_texts.h"
#include "connection_state/candidate_ordering.h"
#include "connection_state/candidate_reachability.h"
#include "connection_state/connection_attempt.h"
#include "connection_state/node_title.h"
#include "connection_state/reachability_ranking.h"
#include "engine/tamsel_vpn_engine.h"

#include <algorithm>

namespace brannox {

namespace {

// What a stopped or cancelled connection leaves on the screen: ready for the next press.
void backToIdle(HomeFields& f) {
    f.connected = false;
    f.connecting = false;
    f.trafficVerified = false;
    f.durationText = QStringLiteral("00:00:00");
    f.vpnStatus = QStringLiteral("idle");
    f.connectionStageText = texts::preparingConnection();
}

template <typename Error> bool holds(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void TamselHomeState::pressConnectButton() {
    _startBackground(_toggleVpn());
}

QCoro::Task<void> TamselHomeState::_toggleVpn() {
    if (m_fields.connecting) {
        co_await _cancelVpnStart();
        co_return;
    }
    if (m_fields.busy || m_fields.vpnStatus == QLatin1String("disconnecting")) {
        co_return;
    }
    if (!m_fields.initialized) {
        // A press during the start-up check waits for it, then goes on.
        co_await _startApplicationInitialization();
        if (!m_fields.initialized) {
            const QString error = m_fields.initializationError;
            _showSnack(error.isEmpty()
                           ? texts::componentsCheckUnfinished()
                           : texts::componentsPreparationFailed(diagnosticErrorText(error)));
            co_return;
        }
    }
    if (m_fields.connected) {
        co_await _stopVpn();
    } else {
        co_await _startVpn();
    }
}

bool TamselHomeState::_isCancelled(int startNumber) const {
    return m_fields.stopRequested || m_fields.connectionGeneration != startNumber;
}

void TamselHomeState::_cancelCheck(int startNumber) const {
    if (_isCancelled(startNumber)) {
        throw ConnectionCancelledException();
    }
}

QCoro::Task<void> TamselHomeState::_startVpn() {
    co_await _runStart(StartPlan{});
}

QCoro::Task<void> TamselHomeState::_runStart(StartPlan plan) {
    const int startNumber = ++m_fields.connectionGeneration;
    m_lastStartNumber = startNumber;
    m_fields.stopRequested = false;
    // Applied even when the screen has gone: the flags guard the engine as much as the screen.
    _resetConnectionTimings();
    const bool recovering = plan.rounds > 1;
    _changeState([recovering](HomeFields& f) {
        f.busy = true;
        f.connecting = true;
        f.connected = false;
        f.trafficVerified = false;
        f.vpnStatus = recovering ? QStringLiteral("reconnecting") : QStringLiteral("connecting");
        f.connectionStageText =
            recovering ? texts::connectionLostReconnecting() : texts::preparingConnection();
        f.lastError = texts::noError();
        f.trafficCheckText = texts::notCheckedNeuter();
        f.ipBeforeVpn = texts::notCheckedMasculine();
        f.ipAfterVpn = texts::notCheckedMasculine();
    });

    std::exception_ptr failure;
    bool cancelled = false;
    try {
        _markConnectionStage(plan.firstStage);
        co_await _runRounds(startNumber, plan);
    } catch (const ConnectionCancelledException&) {
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (cancelled) {
        // The cancel, stop or newer start that caused it owns the state.
        _logVpn(QStringLiteral("connection attempt cancelled"));
    } else if (failure && m_work.isOpen()) {
        const QString text = errorText(failure);
        _changeState([&text](HomeFields& f) {
            f.connected = false;
            f.connecting = false;
            f.trafficVerified = false;
            f.vpnStatus = QStringLiteral("error");
            f.connectionStageText = texts::connectionFailed();
            f.lastError = text;
        });
        _showSnack(texts::connectionFailedWith(diagnosticErrorText(text)));
    }
    // A newer start, stop or cancel owns both flags otherwise: a superseded start that ends late
    // must not free the button under the one that superseded it.
    if (m_work.isOpen() && m_fields.connectionGeneration == startNumber) {
        _changeState([](HomeFields& f) {
            f.busy = false;
            if (!f.connected) {
                f.connecting = false;
            }
        });
    }
}

QCoro::Task<void> TamselHomeState::_runRounds(int startNumber, StartPlan plan) {
    if (plan.rounds <= 1) {
        co_await _runConnection(startNumber, std::move(plan));
        co_return;
    }
    // The tunnel that no longer carries anything goes first.
    co_await m_services.engine->stop(true);
    for (int round = 1;; ++round) {
        const auto pauses = m_services.timeouts.reconnectPauses;
        co_await delayFor(pauses[static_cast<std::size_t>(std::min<int>(round, 3) - 1)]);
        _cancelCheck(startNumber);
        std::exception_ptr failure;
        try {
            co_await _runConnection(startNumber, plan);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            co_return;
        }
        // Cancellations and refusals of this machine end the recovery at once.
        if (round >= plan.rounds || holds<ConnectionCancelledException>(failure) ||
            holds<ForeignVpnActiveException>(failure) || holds<LocalStartRefusal>(failure)) {
            std::rethrow_exception(failure);
        }
        _logVpn(QStringLiteral("automatic reconnection round ") + QString::number(round) +
                QStringLiteral(" failed: ") + errorText(failure));
    }
}

QCoro::Task<void> TamselHomeState::_runConnection(int startNumber, StartPlan plan) {
    co_await _ensureApiToken();
    const ServerCatalogSnapshot catalog = co_await _ensureServerCatalog();
    _cancelCheck(startNumber);
    if (m_work.isOpen()) {
        _changeState([](HomeFields& f) { f.apiStatus = texts::apiAvailable(); });
        _savePreferences();
    }

    _markConnectionStage(texts::stageFetchingConfig());
    const PreparedVpnConfig config = co_await _fetchPreparedVpnConfig(catalog);
    _cancelCheck(startNumber);
    if (m_work.isOpen()) {
        _changeState(
            [](HomeFields& f) { f.trafficCheckText = texts::trafficCheckedAfterConnecting(); });
    }
    _markConnectionStage(texts::stageConfigReceived());

    // One choice for the whole start, even if the selector changes it meanwhile.
    const QString selectedCode = m_fields.selectedServerCode;
    QList<PreparedVpnCandidate> ordered = orderVpnCandidatesForConnection(
        config.candidates, m_fields.lastSuccessfulNodeTag, selectedCode);
    if (selectedCode == autoServerCode && ordered.size() >= 2) {
        _markConnectionStage(texts::stageProbingServers());
        const auto probe = [](PreparedVpnCandidate candidate) {
            return _probeCandidateReachability(std::move(candidate));
        };
        ordered = co_await rankReachableCandidates(ordered, probe);
        _markConnectionStage(texts::stageServersOrdered());
    }
    _cancelCheck(startNumber);
    if (!plan.failedLast.isEmpty()) {
        ordered = moveNodeLast(ordered, plan.failedLast);
    }

    using Attempt = ConnectionAttempt<PreparedVpnCandidate>;
    const bool silent = plan.silent;
    QList<Attempt> attemptPlan = buildConnectionAttemptPlan(
        ordered, selectedCode, [](const PreparedVpnCandidate& candidate) { return candidate.tag; });
    if (attemptPlan.isEmpty()) {
        throw TamselApiException(texts::selectedServerLeftCatalog());
    }

    TamselVpnEngine& engine = *m_services.engine;
    const TamselVpnEngine::CancelQuery isCancelled = [this, startNumber] {
        return _isCancelled(startNumber);
    };
    const TamselVpnEngine::StageHandler onStage = [this](const QString& stage) {
        _markConnectionStage(stage);
    };
    bool localRetryUsed = false;
    QString lastAttemptError;
    // The plan may grow by one local TUN retry while it runs.
    for (qsizetype index = 0; index < attemptPlan.size(); ++index) {
        const Attempt attempt = attemptPlan[index];
        const QString tag = attempt.candidate.tag;
        bool engineStarted = false;
        std::exception_ptr failure;
        try {
            _cancelCheck(startNumber);
            if (m_work.isOpen()) {
                const QString stageText =
                    _nodeConnectionStage(tag, attempt.reconnecting || plan.reconnecting);
                _changeState([&stageText](HomeFields& f) { f.connectionStageText = stageText; });
            }
            // Joined, not formatted: a tag is outside text and may hold "%1".
            _logVpn(QStringLiteral("start: ") + tag + QStringLiteral(" attempt ") +
                    QString::number(attempt.attemptNumber));
            co_await engine.start(attempt.candidate.configJson(), isCancelled, onStage,
                                  attempt.reconnecting || plan.reconnecting);
            engineStarted = true;
            _cancelCheck(startNumber);
            co_await _verifyStartedTunnel(startNumber);
            engine.confirmConnected();
        } catch (...) {
            failure = std::current_exception();
        }

        if (!failure) {
            if (!m_work.isOpen()) {
                co_return;
            }
            _changeState([&tag](HomeFields& f) {
                f.connected = true;
                f.connecting = false;
                f.trafficVerified = true;
                f.vpnStatus = QStringLiteral("connected");
                f.connectionStageText = texts::connectedStage();
                f.lastError = texts::noError();
                f.lastSuccessfulNodeTag = tag;
                f.lastConnectedServer = tag;
            });
            _savePreferences();
            _markConnectionStage(texts::stageFinalConnected());
            if (!plan.silent) {
                _showSnack(texts::vpnConnected());
            }
            _startBackground(_refreshTrafficDiagnostics(startNumber));
            _sendDeviceStats(m_fields.authToken);
            co_return;
        }

        // Local refusals that no other server would change end the start at once.
        if (holds<ConnectionCancelledException>(failure) ||
            holds<ForeignVpnActiveException>(failure) || holds<LocalStartRefusal>(failure)) {
            std::rethrow_exception(failure);
        }
        if (engineStarted) {
            // A failure of this stop ends the whole start.
            co_await engine.stop(true);
        }
        // An exit request that ended sing-box during its tunnel wait arrives here as an ordinary
        // failure: this check turns it into the cancellation it is.
        _cancelCheck(startNumber);
        lastAttemptError = tag + QStringLiteral(": ") + errorText(failure);
        _logVpn(QStringLiteral("start failed: ") + lastAttemptError);
        const bool nextIsSameNode =
            index + 1 < attemptPlan.size() && attemptPlan[index + 1].candidate.tag == tag;
        if (holds<LocalTunnelStartupException>(failure)) {
            if (localRetryUsed) {
                throw TamselApiException(lastAttemptError);
            }
            if (!nextIsSameNode) {
                attemptPlan.insert(index + 1,
                                   Attempt{attempt.candidate, attempt.attemptNumber + 1, true});
            }
            if (!silent) {
                _showSnack(texts::tunRetryingOnce());
            }
            localRetryUsed = true;
        } else if (index + 1 < attemptPlan.size() && !silent) {
            _showSnack(nextIsSameNode ? texts::firstAttemptRetryingOnce()
                                      : texts::tryingNextServer());
        }
    }
    throw TamselApiException(lastAttemptError.isEmpty() ? texts::vpnDidNotStart()
                                                        : lastAttemptError);
}

QCoro::Task<void> TamselHomeState::_stopVpn() {
    m_fields.stopRequested = true;
    ++m_fields.connectionGeneration;
    _changeState([](HomeFields& f) {
        f.busy = true;
        f.vpnStatus = QStringLiteral("disconnecting");
    });
    std::optional<QString> failure;
    try {
        co_await m_services.engine->stop(false);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) {
        _showSnack(texts::disconnectFailedWith(*failure));
    } else if (m_work.isOpen()) {
        _changeState(backToIdle);
        _sendDeviceStats(m_fields.authToken);
        _showSnack(texts::vpnDisconnected());
    }
    if (m_work.isOpen()) {
        _changeState([](HomeFields& f) { f.busy = false; });
    }
}

QCoro::Task<void> TamselHomeState::_cancelVpnStart() {
    m_fields.stopRequested = true;
    ++m_fields.connectionGeneration; // the running start fails its next cancel check
    if (m_work.isOpen()) {
        _changeState([](HomeFields& f) { f.vpnStatus = QStringLiteral("disconnecting"); });
    }
    bool stopped = true;
    try {
        co_await m_services.engine->stop(true);
    } catch (const std::exception&) {
        // The screen follows the engine's own status reports.
        stopped = false;
    }
    if (stopped && m_work.isOpen()) {
        _changeState([](HomeFields& f) {
            backToIdle(f);
            f.busy = false;
        });
        _showSnack(texts::connectionCancelled());
    }
}

} // namespace brannox
