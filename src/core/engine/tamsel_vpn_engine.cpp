#include "engine/tamsel_vpn_engine.h"

#include "common/detached.h"
#include "common/errors.h"
#include "common/timed_wait.h"
#include "common/user_texts.h"
#include "engine/child_liveness.h"
#include "engine/engine_owner_lock.h"
#include "engine/tamsel_vpn_engine_internal.h"
#include "platform/app_paths.h"
#include "platform/program_resolver.h"
#include "platform/windows_elevation.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

namespace brannox {

TamselVpnEngine::TamselVpnEngine(StatusHandler onStatus, LogHandler onLog, EngineSettings settings)
    : m_onStatus(std::move(onStatus)), m_onLog(std::move(onLog)), m_settings(std::move(settings)),
      m_files(m_settings) {}

TamselVpnEngine::~TamselVpnEngine() {
    // Before any member goes: a child process ending in its destructor finds no engine.
    m_background.close();
}

void TamselVpnEngine::_log(const QString& line) const {
    if (m_onLog) {
        m_onLog(line);
    }
}

// ---- status ---------------------------------------------------------------------------------

void TamselVpnEngine::_emit() {
    std::optional<std::chrono::microseconds> elapsed;
    if (m_connectedSince) {
        elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - *m_connectedSince);
    }
    if (m_onStatus) {
        m_onStatus(VpnEngineStatus{m_stateMachine.state(), _durationText(elapsed)});
    }
}

void TamselVpnEngine::_startTimer() {
    _stopTimer();
    m_durationTimer = std::make_unique<QTimer>();
    // A coarse timer may fire a little early, which would show a second twice and skip the next.
    m_durationTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_durationTimer.get(), &QTimer::timeout, [this] { _emit(); });
    m_durationTimer->start(1000);
}

void TamselVpnEngine::_stopTimer() {
    if (m_durationTimer) {
        m_durationTimer->stop();
        // The tick that calls this may be running inside the timer's own signal.
        m_durationTimer.release()->deleteLater();
    }
}

// ---- initialisation -------------------------------------------------------------------------

QCoro::Task<void> TamselVpnEngine::initialize() {
    if (m_initialization) {
        const SharedResult<void> running = *m_initialization;
        co_await running;
        co_return;
    }
    // Awaited through this local, never through the field: an initialisation that fails before
    // its first wait (a tool that cannot even start, as Windows reports it inside start()) has
    // already been forgotten by the time this caller gets it back.
    const SharedResult<void> operation = SharedResult<void>::share(_initializeComponents());
    m_initialization = operation;
    // Registered before any caller awaits, so a failure is forgotten before anyone sees it and
    // the next call starts afresh.
    operation.onFinished([self = m_background.ref(this)](const SharedResult<void>& finished) {
        if (self && finished.hasFailed() && self->m_initialization &&
            self->m_initialization->refersToSameOperation(finished)) {
            self->m_initialization.reset();
        }
    });
    co_await operation;
}

QCoro::Task<void> TamselVpnEngine::_initializeComponents() {
    QElapsedTimer clock;
    clock.start();
    m_startupProcesses = co_await _querySingBoxProcessesWithRetry();
    co_await _runExecutable(_locateSingBox());
    _log(QStringLiteral("VPN components ready in %1 ms").arg(clock.elapsed()));
}

// ---- start ----------------------------------------------------------------------------------

QCoro::Task<void> TamselVpnEngine::claimOwnership() {
    if (m_ownerLock) {
        co_return;
    }
    QString runtimeDir;
    std::exception_ptr folderFailure;
    try {
        runtimeDir = m_files.runtimeDir();
    } catch (...) {
        folderFailure = std::current_exception();
    }
    if (folderFailure) {
        // Without the rights the protected folder cannot be made: that is what the user must
        // hear, not the folder's own complaint.
        const bool admin = co_await isAdmin();
        if (!admin) {
            throw AdminRightsRequiredException();
        }
        std::rethrow_exception(folderFailure);
    }
    if (m_ownerLock) {
        co_return; // claimed by a concurrent caller meanwhile
    }
    EngineOwnerLock::Outcome outcome = EngineOwnerLock::Outcome::failed;
    m_ownerLock = EngineOwnerLock::tryAcquire(nativeJoin(runtimeDir, QStringLiteral("engine.lock")),
                                              &outcome);
    if (outcome == EngineOwnerLock::Outcome::heldElsewhere) {
        _log(QStringLiteral("tunnel owned by another client: engine not claimed"));
        throw TunnelOwnedElsewhereException();
    }
    if (!m_ownerLock) {
        throw TamselApiException(texts::privateFolderNotSecured());
    }
}

QCoro::Task<void> TamselVpnEngine::start(QString config, CancelQuery isCancelled,
                                         StageHandler onStage, bool reconnecting) {
    // One start at a time, and only after every stop and clean-up that began before it: a
    // cancelled start still winding down, or a clean-up of an earlier run, would otherwise end
    // this start's sing-box through the shared PID file, remove its routes or overwrite its
    // configuration.
    ++m_startsWaiting;
    while (m_operations.count() > 0) {
        const SharedResult<void> quiet = m_operations.idle();
        co_await quiet;
    }
    --m_startsWaiting;
    if (isCancelled && isCancelled()) {
        throw ConnectionCancelledException(); // cancelled while waiting: nothing was touched
    }
    ++m_operationEpoch;
    co_await m_operations.counted(
        _start(std::move(config), std::move(isCancelled), std::move(onStage), reconnecting));
}

QCoro::Task<void> TamselVpnEngine::_start(QString config, CancelQuery isCancelled,
                                          StageHandler onStage, bool reconnecting) {
    // A refused transition ends here: nothing was started, so nothing is reported or cleaned.
    m_stateMachine.beginConnect(reconnecting);
    _emit();
    m_startedRun.reset();
    auto attempt = std::make_shared<StartAttempt>();
    std::exception_ptr failure;
    bool cancelled = false;
    try {
        co_await _startSteps(std::move(config), isCancelled, onStage, attempt);
    } catch (const ConnectionCancelledException&) {
        failure = std::current_exception();
        cancelled = true;
    } catch (...) {
        failure = std::current_exception();
        // A stop that ends a cancelled start makes it fail at whatever step it was in (the
        // tunnel wait, the READY probe): that is the cancellation, not an error to report.
        if (isCancelled && isCancelled()) {
            failure = std::make_exception_ptr(ConnectionCancelledException());
            cancelled = true;
        }
    }
    if (failure) {
        co_await _failStart(attempt, cancelled);
        std::rethrow_exception(failure);
    }
    m_startedRun = attempt->startedRun;
}

QCoro::Task<void> TamselVpnEngine::_startSteps(QString config, CancelQuery isCancelled,
                                               StageHandler onStage,
                                               std::shared_ptr<StartAttempt> attempt) {
    const auto stage = [&onStage](const QString& label) {
        if (onStage) {
            onStage(label);
        }
    };
    const auto checkCancelled = [&isCancelled] {
        if (isCancelled && isCancelled()) {
            throw ConnectionCancelledException();
        }
    };

    stage(texts::stagePreparingComponents());
    co_await initialize();

    checkCancelled();

    stage(texts::stageCheckingRights());
    const bool admin = co_await isAdmin();
    if (!admin) {
        throw AdminRightsRequiredException();
    }
    co_await claimOwnership();
    checkCancelled();

    const QString runtimeDir = m_files.runtimeDir();
    const QString configPath = m_files.configPath();
    attempt->configPath = configPath;
    const QString alias = _tunAliasFromConfig(config);
    attempt->alias = alias;
    m_tunAlias = alias;

    stage(texts::stageCheckingRunningConnections());
    if (const auto foreign = co_await _foreignVpnInterface(alias)) {
        throw ForeignVpnActiveException(*foreign);
    }
    checkCancelled();

    // Taken before the PID file is removed by the next step.
    const bool ownershipEvidence =
        std::exchange(m_exitedRunLeftRoutes, false) || _hasOwnedRuntimeState(configPath);
    co_await _stopOwnedProcesses(configPath);
    const bool foreignSingBox = co_await _hasAnySingBoxProcess();
    if (foreignSingBox) {
        throw TamselApiException(texts::foreignSingBoxRunning());
    }
    checkCancelled();

    stage(texts::stageCleaningOldConnection());
    co_await cleanupTunRoutes(ownershipEvidence, alias);
    checkCancelled();

    stage(texts::stageWritingConfig());
    m_files.writeConfig(config);
    const QString executable = _locateSingBox();

    stage(texts::stageCheckingConfig());
    co_await _runConfigCheck(executable, configPath, runtimeDir, isCancelled);
    checkCancelled();

    stage(texts::stageLaunching());
    _log(QStringLiteral("TUN plan: alias=") + alias +
         QStringLiteral(" address=172.27.255.1/30 stack=gvisor system-proxy=disabled"));
    auto run = co_await _launchSingBox(executable, configPath, alias);
    attempt->startedRun = run;
    checkCancelled();

    stage(texts::stageWaitingForInterface());
    co_await _waitForTunnelReady(run, alias);
    checkCancelled();

    stage(texts::stageTunReady());
}

QCoro::Task<std::shared_ptr<TamselVpnEngine::SingBoxRun>>
TamselVpnEngine::_launchSingBox(QString executable, QString configPath, QString alias) {
    auto run = std::make_shared<SingBoxRun>();
    run->alias = alias;
    m_lastStderrLine.clear();
    CommandSpec spec(executable, {QStringLiteral("run"), QStringLiteral("-c"), configPath});
    spec.workingDirectory = m_files.runtimeDir();
    spec.environment = _singBoxEnvironment();
    // sing-box prints a line per connection for as long as it runs: its lines are read as they
    // come (the last error line is kept for the exit message), none are held.
    spec.retainedOutput = 0;
    const ScopeRef<TamselVpnEngine> self = m_background.ref(this);
    std::weak_ptr<SingBoxRun> weakRun = run;
    // The handler is a named local: GCC 12 destroys a capturing lambda written inside a co_await
    // expression twice.
    ChildProcess::LineHandler onLine = [self, weakRun](const QString& line, bool fromStderr) {
        if (auto current = weakRun.lock(); current && self) {
            self->_handleSingBoxLine(current, line, fromStderr);
        }
    };
    run->child = co_await ChildProcess::start(std::move(spec), std::move(onLine));
    m_process = run;
    m_activeConfigPath = configPath;
    const qint64 pid = run->child->pid();
    m_files.writeOwnedPid(pid);
    _log(QStringLiteral("sing-box process started: pid=%1").arg(pid));

    run->child->exitCode().onFinished([self, weakRun](const SharedResult<int>& exited) {
        if (auto current = weakRun.lock(); current && self) {
            // Its clean-up counts as an engine operation: a start waits until it has ended.
            self->m_background.start(
                self->m_operations.counted(self->_handleSingBoxExit(current, exited.get())));
        }
    });
    co_return run;
}

void TamselVpnEngine::_handleSingBoxLine(const std::shared_ptr<SingBoxRun>& run,
                                         const QString& line, bool fromStderr) {
    if (fromStderr) {
        m_lastStderrLine = line;
    }
    _log(QStringLiteral("sing-box: ") + line);
    if (!run->tunStarted.isCompleted() && isTunStartedLogLine(line, run->alias)) {
        run->tunStarted.complete();
    }
    if (!run->serviceStarted.isCompleted() && isSingBoxServiceStartedLogLine(line)) {
        run->serviceStarted.complete();
    }
}

QCoro::Task<void> TamselVpnEngine::_handleSingBoxExit(std::shared_ptr<SingBoxRun> run,
                                                      int exitCode) {
    // A later start or a stop has replaced or cleared this child: it is not ours to report.
    if (m_process != run) {
        co_return;
    }
    m_process.reset();
    m_connectedSince.reset();
    _stopTimer();
    m_files.clearOwnedPid(run->child->pid());
    _log(QStringLiteral("sing-box stopped: exit=%1").arg(exitCode));
    if (m_stateMachine.state() != VpnConnectionState::connected) {
        // A start in progress learns of the exit through its tunnel wait, one that has returned
        // through confirmConnected; either way its stop cleans up what the run left.
        m_exitedRunLeftRoutes = true;
        co_return;
    }
    m_stateMachine.markError();
    _emit();
    co_await delayFor(m_settings.timeouts.routeCleanupPause);
    co_await cleanupTunRoutes(true, run->alias);
}

QCoro::Task<void> TamselVpnEngine::_failStart(std::shared_ptr<StartAttempt> attempt,
                                              bool cancelled) {
    const auto run = attempt->startedRun;
    if (run) {
        co_await _terminateProcess(run->child);
    }
    if (attempt->configPath) {
        co_await _stopOwnedProcesses(*attempt->configPath);
    }
    // Only this attempt's own child is forgotten (its exit may have cleared it already); a handle
    // that belongs to a newer start stays.
    if (!m_process || m_process == run) {
        m_process.reset();
        m_activeConfigPath.reset();
    }
    co_await cleanupTunRoutes(run != nullptr, attempt->alias);
    if (run) {
        m_exitedRunLeftRoutes = false; // what its exit left has just been cleaned
    }
    if (cancelled) {
        m_stateMachine.markDisconnected();
    } else {
        m_stateMachine.markError();
    }
    _emit();
}

// ---- connected, stop, restore ---------------------------------------------------------------

void TamselVpnEngine::confirmConnected() {
    const auto state = m_stateMachine.state();
    if (state != VpnConnectionState::connecting && state != VpnConnectionState::reconnecting) {
        return;
    }
    // The traffic check may have been answered without the tunnel (a network that does not
    // block the targets): its verdict counts only if sing-box outlived it. The system is asked,
    // since the exit notice may still be waiting behind the check's last answer.
    const auto run = m_startedRun.lock();
    if (!run || m_process != run || run->child->hasExited() || childHasEnded(run->child->pid())) {
        _log(QStringLiteral("sing-box ended before the connection was confirmed"));
        throw TamselApiException(run ? _exitText(*run) : texts::singBoxEndedBeforeConfirmation());
    }
    m_connectedSince = std::chrono::steady_clock::now();
    _startTimer();
    m_stateMachine.markConnected();
    _emit();
}

QCoro::Task<void> TamselVpnEngine::stop(bool silent) {
    // A take-over in flight gives up; a start in flight fails at its next step.
    ++m_operationEpoch;
    co_await m_operations.counted(_stop(silent));
}

QCoro::Task<void> TamselVpnEngine::_stop(bool silent) {
    m_stateMachine.beginDisconnect();
    _emit();
    m_startedRun.reset();
    const auto checkProcess = m_configCheckProcess;
    const auto run = m_process;
    if (checkProcess) {
        co_await _terminateProcess(checkProcess);
        if (m_configCheckProcess == checkProcess) {
            m_configCheckProcess.reset();
        }
    }
    if (run) {
        co_await _terminateProcess(run->child);
    }
    // Only the owner of the tunnel ends what the PID file names or cleans routes: another
    // client's stop (a command-line run beside the window) leaves them to their owner.
    bool ownershipEvidence = false;
    if (m_ownerLock) {
        // The folder is looked up only now: a failure there must not keep the processes above
        // running, and it leaves the state reported as disconnected all the same.
        std::optional<QString> configPath = m_activeConfigPath;
        try {
            if (!configPath) {
                configPath = m_files.configPath();
            }
        } catch (const std::exception& e) {
            _log(QStringLiteral("VPN stop without the runtime folder: ") + errorText(e));
        }
        ownershipEvidence = run || checkProcess || std::exchange(m_exitedRunLeftRoutes, false);
        std::optional<QString> failure;
        try {
            if (configPath) {
                ownershipEvidence = ownershipEvidence || _hasOwnedRuntimeState(*configPath);
                co_await _stopOwnedProcesses(*configPath);
            }
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (failure) {
            _log(QStringLiteral("VPN stop without the runtime folder: ") + *failure);
        }
    }
    m_process.reset();
    m_activeConfigPath.reset();
    m_connectedSince.reset();
    _stopTimer();
    if (m_ownerLock) {
        co_await delayFor(m_settings.timeouts.routeCleanupPause);
        co_await cleanupTunRoutes(ownershipEvidence, m_tunAlias);
    }
    m_stateMachine.markDisconnected();
    _emit();
    if (!silent) {
        _log(QStringLiteral("VPN stopped"));
    }
}

QCoro::Task<void> TamselVpnEngine::restoreOwnedConnection() {
    // Only the owner takes over or cleans up; and never beside a start or a stop.
    if (!m_ownerLock || m_operations.count() > 0 || m_startsWaiting > 0) {
        co_return;
    }
    if (m_process || m_stateMachine.state() == VpnConnectionState::connected) {
        co_return;
    }
    co_await m_operations.counted(_restore(m_operationEpoch));
}

bool TamselVpnEngine::_restoreSuperseded(int epoch) const {
    return epoch != m_operationEpoch || m_startsWaiting > 0;
}

QCoro::Task<void> TamselVpnEngine::_restore(int epoch) {
    const QString configPath = m_files.configPath();
    QString alias = QString::fromUtf16(defaultTunAlias);
    if (QFile file(configPath); file.open(QIODevice::ReadOnly)) {
        alias = _tunAliasFromConfig(QString::fromUtf8(file.readAll()));
    }
    // Taken first: looking for the owned process removes a PID file whose process is gone, and
    // that file is exactly the evidence that a crashed sing-box may have left routes behind.
    const bool ownershipEvidence = _hasOwnedRuntimeState(configPath);
    const auto pid = co_await _ownedSingBoxPid(configPath);
    bool ready = false;
    if (pid) {
        ready = co_await _tunIsReady(alias);
    }
    // A start or stop that began meanwhile owns what follows; this look changes nothing.
    if (_restoreSuperseded(epoch) || m_process ||
        m_stateMachine.state() == VpnConnectionState::connected) {
        co_return;
    }
    if (ready) {
        m_activeConfigPath = configPath;
        m_tunAlias = alias;
        m_connectedSince = std::chrono::steady_clock::now();
        _startTimer();
        m_stateMachine.beginConnect();
        m_stateMachine.markConnected();
        _emit();
        _log(QStringLiteral("restored existing Brannox tunnel state"));
        co_return;
    }
    if (!pid && !ownershipEvidence) {
        co_return;
    }
    _log(QStringLiteral("recovering incomplete Brannox tunnel state"));
    co_await _stopOwnedProcesses(configPath);
    co_await cleanupTunRoutes(true, alias);
    m_stateMachine.markDisconnected();
    _emit();
}

QCoro::Task<bool> TamselVpnEngine::isAdmin() {
#ifdef Q_OS_WIN
    // The process token says whether this process runs elevated; "net session" would refuse a
    // real administrator whenever the Server service is disabled.
    co_return processIsElevated();
#else
    const QString net = shellQuotedPath(resolveSystemProgram(QStringLiteral("net")));
    const ShellInvocation shell = shellInvocation(net + QStringLiteral(" session"));
    try {
        const auto result = co_await runCommand(CommandSpec(shell.program, shell.arguments),
                                                m_settings.timeouts.adminCheck);
        co_return result.exitCode == 0;
    } catch (const std::exception&) {
        // A check that does not answer in time, or cannot run, does not grant the rights.
        co_return false;
    }
#endif
}

void TamselVpnEngine::dispose() {
    _stopTimer();
    if (m_ownerLock && (m_process || m_configCheckProcess)) {
        m_background.start(stop(true));
    }
}

} // namespace brannox
