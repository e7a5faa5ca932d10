#pragma once

#include "common/shared_result.h"
#include "common/work_scope.h"
#include "connection_state/connection_state.h"
#include "engine/engine_settings.h"
#include "engine/runtime_files.h"
#include "engine/tun_startup.h"
#include "engine/vpn_engine_status.h"
#include "engine/windows_process.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace brannox {

class ChildProcess;
class EngineOwnerLock;

// Brings the system TUN tunnel up and down by running sing-box as a child process for one
// prepared configuration at a time. It proves that the tunnel came up, knows which sing-box
// processes are its own (and never touches any other), refuses to start beside another VPN,
// removes stale routes it can prove are its own, drives the connection state machine and reports
// every state change.
//
// Everything runs on the one event loop. The engine must outlive the operations it runs: destroy
// it only once they have finished (its own background work included: backgroundWork().idle())
// or the event loop has stopped.
class TamselVpnEngine {
public:
    using StatusHandler = std::function<void(const VpnEngineStatus&)>;
    using LogHandler = std::function<void(const QString&)>;
    using CancelQuery = std::function<bool()>;
    using StageHandler = std::function<void(const QString&)>;

    TamselVpnEngine(StatusHandler onStatus, LogHandler onLog,
                    EngineSettings settings = EngineSettings::forThisProcess());
    ~TamselVpnEngine();

    TamselVpnEngine(const TamselVpnEngine&) = delete;
    TamselVpnEngine& operator=(const TamselVpnEngine&) = delete;

    // For an owner that is created after the engine it is handed.
    void setHandlers(StatusHandler onStatus, LogHandler onLog) {
        m_onStatus = std::move(onStatus);
        m_onLog = std::move(onLog);
    }

    // Takes the process snapshot, finds sing-box and runs its version command, once; concurrent
    // callers share the run, and a failed run is tried again by the next call. Reads only.
    QCoro::Task<void> initialize();

    // Makes this engine the machine's one owner of the tunnel (EngineOwnerLock). Until it is,
    // the engine ends, adopts and cleans up nothing: stop, restore and dispose leave every
    // process and route alone, and start claims first. Throws the administrator message when the
    // runtime folder cannot be made without the rights, and TunnelOwnedElsewhereException when
    // another client owns the tunnel.
    QCoro::Task<void> claimOwnership();
    bool ownsTunnel() const { return m_ownerLock != nullptr; }

    // One attempt on one configuration. Completes when the TUN, its routes and DNS are up; the
    // state then stays connecting/reconnecting until confirmConnected. Only one start is inside
    // the engine at any time, and it begins only once every stop and clean-up that began before
    // it has ended: what a cancelled start or its clean-up does can never reach a newer start.
    QCoro::Task<void> start(QString config, CancelQuery isCancelled, StageHandler onStage,
                            bool reconnecting = false);
    // Moves the started attempt to connected. Throws when its sing-box has ended since (asked of
    // the system, not only of the exit notice): a tunnel is shown as up only while it runs.
    void confirmConnected();
    // Never fails: a stop that cannot do one step still does the others and reports
    // disconnected.
    QCoro::Task<void> stop(bool silent = false);
    // Takes over a tunnel this client left running, or cleans up after it. Does nothing while a
    // start or stop runs, and gives up without changing anything when one begins meanwhile.
    QCoro::Task<void> restoreOwnedConnection();
    QCoro::Task<void> cleanupTunRoutes(bool ownershipEvidence, QString alias);
    QCoro::Task<bool> isAdmin();
    // Starts a silent stop of a running sing-box without waiting for it; the stop counts as the
    // engine's background work.
    void dispose();
    // What the engine runs without anyone waiting for it: the disposing stop, the clean-up after
    // sing-box ended by itself.
    const WorkScope& backgroundWork() const { return m_background; }
    // Starts, stops, take-overs and clean-ups in flight.
    int operationsInFlight() const { return m_operations.count(); }

    VpnConnectionState state() const { return m_stateMachine.state(); }
    const QString& tunAlias() const { return m_tunAlias; }
    const RuntimeFiles& runtimeFiles() const { return m_files; }

private:
    struct SingBoxRun;
    struct StartAttempt;

    // start
    QCoro::Task<void> _start(QString config, CancelQuery isCancelled, StageHandler onStage,
                             bool reconnecting);
    QCoro::Task<void> _startSteps(QString config, CancelQuery isCancelled, StageHandler onStage,
                                  std::shared_ptr<StartAttempt> attempt);
    QCoro::Task<void> _failStart(std::shared_ptr<StartAttempt> attempt, bool cancelled);
    QCoro::Task<std::shared_ptr<SingBoxRun>> _launchSingBox(QString executable, QString configPath,
                                                            QString alias);
    void _handleSingBoxLine(const std::shared_ptr<SingBoxRun>& run, const QString& line,
                            bool fromStderr);
    QCoro::Task<void> _handleSingBoxExit(std::shared_ptr<SingBoxRun> run, int exitCode);
    QString _exitText(const SingBoxRun& run) const;
    QCoro::Task<void> _initializeComponents();
    QCoro::Task<void> _stop(bool silent);
    QCoro::Task<void> _restore(int epoch);
    bool _restoreSuperseded(int epoch) const;

    // status
    void _emit();
    void _startTimer();
    void _stopTimer();
    void _log(const QString& line) const;

    // process ownership
    QString _locateSingBox() const;
    QProcessEnvironment _singBoxEnvironment() const;
    QCoro::Task<QString> _runExecutable(QString executable);
    QCoro::Task<void> _runConfigCheck(QString executable, QString configPath,
                                      QString workingDirectory, CancelQuery isCancelled);
    QCoro::Task<QList<WindowsProcessSnapshot>> _querySingBoxProcesses();
    QCoro::Task<QList<WindowsProcessSnapshot>> _querySingBoxProcessesWithRetry();
    QCoro::Task<bool> _hasAnySingBoxProcess();
    QCoro::Task<bool> _isSingBoxPidRunning(qint64 pid);
    QCoro::Task<std::optional<qint64>> _ownedSingBoxPid(QString configPath);
    QCoro::Task<void> _terminatePid(qint64 pid);
    QCoro::Task<void> _terminateProcess(std::shared_ptr<ChildProcess> child);
    QCoro::Task<QString> _runPowerShell(QString script);
    QCoro::Task<void> _stopOwnedProcesses(QString configPath);
    bool _hasOwnedRuntimeState(const QString& configPath) const;
    QList<WindowsProcessSnapshot> _startupProcessesUsing(const QString& configPath) const;

    // TUN and routes
    QCoro::Task<void> _waitForTunnelReady(std::shared_ptr<SingBoxRun> run, QString alias);
    QCoro::Task<bool> _tunIsReady(QString alias);
    QCoro::Task<bool> _tunInterfaceExists(QString alias);
    QCoro::Task<std::optional<QString>> _foreignVpnInterface(QString alias);
    QCoro::Task<QString> _tunRoutes(QString alias);
    QCoro::Task<bool> _waitForTunReleased(QString alias);
    QCoro::Task<void> _cleanupTunRouteSteps(bool ownershipEvidence, QString alias);

    StatusHandler m_onStatus;
    LogHandler m_onLog;
    EngineSettings m_settings;
    RuntimeFiles m_files;

    std::shared_ptr<SingBoxRun> m_process;
    // The run of the last start that returned, until it is confirmed or stopped.
    std::weak_ptr<SingBoxRun> m_startedRun;
    // A run of ours ended before it was confirmed and may have left its routes: the next stop or
    // start cleans them up even though no process or PID file is left to prove it.
    bool m_exitedRunLeftRoutes = false;
    std::shared_ptr<ChildProcess> m_configCheckProcess;
    std::unique_ptr<QTimer> m_durationTimer;
    std::optional<std::chrono::steady_clock::time_point> m_connectedSince;
    std::optional<QString> m_activeConfigPath;
    QString m_tunAlias = QString::fromUtf16(defaultTunAlias);
    QString m_lastStderrLine;
    VpnConnectionStateMachine m_stateMachine;
    std::optional<SharedResult<void>> m_initialization;
    QList<WindowsProcessSnapshot> m_startupProcesses;

    std::unique_ptr<EngineOwnerLock> m_ownerLock;
    // Starts, stops, take-overs and clean-ups in flight; a start waits until none is.
    WorkScope m_operations;
    // Increased by every start and stop: a take-over that sees it change gives up.
    int m_operationEpoch = 0;
    int m_startsWaiting = 0;

    // What the engine runs without anyone waiting for it; callbacks from child processes reach
    // the engine only through its references, which are empty once the engine is gone.
    WorkScope m_background;
};

} // namespace brannox
