#pragma once

#include "app/home_fields.h"
#include "app/home_services.h"
#include "common/async_single_flight.h"
#include "common/shared_result.h"
#include "common/user_texts.h"
#include "common/work_scope.h"
#include "engine/vpn_engine_status.h"
#include "updates/app_update_info.h"
#include "vpn_config/prepared_vpn_config.h"

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace brannox {

class TamselHomeState;

// The outcome of the post-connect traffic check.
struct TrafficCheckResult {
    QString message;
    bool ok = false;
};

// The outcome of a manual update check, as the version dialog shows it.
struct UpdateCheckOutcome {
    QString resultText;
    std::optional<AppUpdateInfo> offeredUpdate; // a newer build with a link that may be opened
    // A mirror gave a usable manifest. The dialog says the installed version is current when
    // none did; a script asking on the command line is told that the check failed.
    bool answered = false;
};

// How one start runs: a press, or the recovery of a connection that was lost.
struct StartPlan {
    QString firstStage = texts::stagePressedConnect();
    int rounds = 1;            // more than one: the lost tunnel is stopped, then rounds with pauses
    QString failedLast;        // the node whose connection was lost: tried last
    bool reconnecting = false; // every attempt continues an earlier connection
    bool silent = false;       // no retry texts and no "connected" text
};

// Taps on the version tile that reveal the diagnostics.
inline constexpr int diagnosticsUnlockTapCount = 7;

// Releases a controller: it leaves its screen at once (teardown) and is destroyed once the work
// it started without waiting has ended, since that work resumes on it and on its services.
struct HomeStateRelease {
    void operator()(TamselHomeState* home) const;
};
using HomeStateHandle = std::unique_ptr<TamselHomeState, HomeStateRelease>;

// The controller of the one screen: it owns every piece of state the user sees or the client
// keeps between runs, the long-lived services, the start-up sequence, the preferences, snack
// messages and the reactions to the engine and the application's lifecycle.
//
// A state change assigns fields and then emits changed() once. Every continuation after a wait
// checks that its work scope is still open before it touches screen state.
//
// Its lifetime is a HomeStateHandle's: the release closes its work scope and destroys it once
// that work (and the engine's) has ended, so no such work ever resumes on a destroyed object.
class TamselHomeState : public QObject {
    Q_OBJECT

public:
    // Creates the controller; it starts its initialisation at once.
    static HomeStateHandle create(HomeServices services);

    const HomeFields& fields() const { return m_fields; }
    // The controller for work that waits: empty once it has been released.
    ScopeRef<TamselHomeState> ref() { return m_work.ref(this); }
    const HomeServices& services() const { return m_services; }
    // Work started without waiting (the initialisation, the deferred sync, store mirroring,
    // statistics, the engine's own clean-ups) that has not finished yet.
    int backgroundWorkCount() const;
    // Finished once backgroundWorkCount() is 0.
    SharedResult<void> whenIdle();

    // start-up and lifecycle
    SharedResult<void> _startApplicationInitialization();
    QCoro::Task<void> _refreshNativeVpnState();
    void onResumed();
    // The network changed under the tunnel, or the system woke from sleep: the tunnel is checked
    // now instead of at the next beat.
    void onNetworkChanged();
    // Cancels any start and stops the engine silently; with `leaveTunnel` a tunnel that was
    // taken over stays up (nothing this controller started is left running either way).
    QCoro::Task<void> onExitRequested(bool leaveTunnel = false);
    void teardown();

    // preferences
    void _savePreferences();
    // Sends the device's statistics with `token` (none without one), in the background.
    void _sendDeviceStats(const QString& token);

    // status, messages, log
    void _handleVpnStatus(const VpnEngineStatus& status);
    void _showSnack(const QString& message);
    void _logVpn(const QString& message);
    void _markConnectionStage(const QString& stage);
    void _resetConnectionTimings();
    QString _friendlyError(const std::exception& error) const;
    QString _diagnosticLastError() const;

    // version
    QString _appVersionUi() const;
    QString _appVersionValue() const;

    // service API
    QCoro::Task<QString> _ensureApiToken();
    QCoro::Task<QString> _fetchVpnConfigValue();
    QCoro::Task<void> _syncWithApi();

    // server catalog
    const ServerOption& _selectedServerOption() const;
    QCoro::Task<bool> _refreshServerCatalog();
    QCoro::Task<ServerCatalogSnapshot> _ensureServerCatalog();
    QCoro::Task<void> _refreshServerCatalogManually();
    // The server selector's choice: kept for the next connection and saved; nothing reconnects.
    void _selectServer(const ServerOption& option);
    QCoro::Task<void> _runBackgroundStartupSync();

    // VPN configuration
    QCoro::Task<PreparedVpnConfig> _fetchPreparedVpnConfig(ServerCatalogSnapshot catalog);
    void _applyDiscoveredNodes(const QList<PreparedVpnCandidate>& candidates);

    // connect, disconnect, cancel
    QCoro::Task<void> _toggleVpn();
    QCoro::Task<void> _startVpn();
    QCoro::Task<void> _stopVpn();
    QCoro::Task<void> _cancelVpnStart();
    // The button's action as the window and the headless client press it: _toggleVpn, started
    // without waiting.
    void pressConnectButton();

    // the tunnel watch and the automatic reconnection (the settings switch, saved)
    void _setAutoReconnect(bool on);

    // traffic checks
    QCoro::Task<bool> _checkReachable(QString address);
    QCoro::Task<std::optional<QString>> _fetchPublicIp();
    QCoro::Task<void> _verifyStartedTunnel(int startNumber);
    // The post-connect check of the start with that number: its texts are written unless a newer
    // start has begun, its verdict only while that connection is still up.
    QCoro::Task<TrafficCheckResult> _verifyVpnTraffic(int startNumber);
    QCoro::Task<void> _refreshTrafficDiagnostics(int startNumber);

    // the main screen's status texts
    QString _statusTitle() const;
    QString _statusSubtitle() const;

    // updates
    QCoro::Task<void> _checkForUpdates();
    // The version dialog's "check now": never throttled, writes nothing, offers nothing itself.
    QCoro::Task<UpdateCheckOutcome> checkNow();

    // diagnostics
    QCoro::Task<void> _refreshDiagnosticsStatus();
    QString _diagnosticConfigText() const;
    // The tunnel watch's last check (time and result) and the losses of this session.
    QString _tunnelWatchText() const;
    QString _connectionTimingsText() const;
    QString _buildDiagnosticsReport() const;
    // Counts a tap on the version tile; true when this tap unlocked the diagnostics (the screen
    // then closes the settings and opens them).
    bool _handleVersionTap();
    QCoro::Task<void> _copyDiagnosticsReport();

    // the reserve connection: the configuration link on the clipboard, fetched when missing
    QCoro::Task<void> _copyReserveConnection();

    // Work the window starts on the controller, in the controller's scope: a released controller
    // stays until it has ended, so the work never resumes on a destroyed object.
    template <typename T> QCoro::Task<T> counted(QCoro::Task<T>&& task) {
        return m_work.counted(std::move(task));
    }
    template <typename T> void startCounted(QCoro::Task<T>&& task) {
        m_work.start(std::move(task));
    }

Q_SIGNALS:
    void changed();
    void snackRequested(const QString& message);
    // Every marked stage of a connection, as it is marked (the log and the headless client).
    void stageMarked(const QString& stage);
    // The automatic update check found a newer build: the screen offers it (at most once a run).
    void updateOffered(const brannox::AppUpdateInfo& update);
    // A connection that was up stopped carrying traffic or ended by itself.
    void connectionLost();

private:
    friend struct HomeStateTestAccess; // tests set preconditions the flows of later screens own
    friend struct HomeStateRelease;

    explicit TamselHomeState(HomeServices services);
    ~TamselHomeState() override;
    // Destroys the controller now when nothing runs on it any more, else once that has ended.
    void _destroyWhenIdle();
    void _completeWhenIdle(Completer<void> done);

    template <typename Assign> void _changeState(Assign&& assign) {
        assign(m_fields);
        _followTunnelWatch();
        Q_EMIT changed();
    }

    QCoro::Task<void> _initializeApplication();
    QCoro::Task<void> _loadPreferences();
    QCoro::Task<void> _loadSingBoxVersion();
    QCoro::Task<AppVersion> _readInstalledAppVersion();
    QCoro::Task<void> _loadAppVersion();
    QCoro::Task<QString> _registerApiToken();
    void _mirrorDeviceId(const QString& id);
    QCoro::Task<void> _drainDeviceIdMirror();
    QCoro::Task<QString> _downloadSubscription(QString link);
    QCoro::Task<void> _runStart(StartPlan plan);
    QCoro::Task<void> _runRounds(int startNumber, StartPlan plan);
    QCoro::Task<void> _runConnection(int startNumber, StartPlan plan);
    // The tunnel watch: its timer runs exactly while a connection is up.
    void _followTunnelWatch();
    QCoro::Task<void> _checkTunnel();
    void _onConnectionLost(const QString& reason);
    QCoro::Task<void> _recoverConnection(QString failedTag);
    bool _isCancelled(int startNumber) const;
    void _cancelCheck(int startNumber) const;
    QString _connectionStatusText() const;

    // Starts a task without waiting for it, counted in backgroundWorkCount() until it ends.
    template <typename T> void _startBackground(QCoro::Task<T>&& task) {
        m_work.start(std::move(task));
    }

    HomeServices m_services;
    HomeFields m_fields;
    int m_lastStartNumber = 0; // the number of the newest start
    std::shared_ptr<PreferencesStore> m_preferences;
    AsyncSingleFlight<QString> m_apiTokenFlight;
    SharedResult<AppVersion> m_appVersionFuture;
    std::optional<SharedResult<void>> m_initializationTask;
    std::optional<QString> m_osVersionText;
    // The Windows stores are written one id at a time, newest last, so an older write that is
    // slow to finish can never overwrite a newer id.
    std::optional<QString> m_deviceIdToMirror;
    bool m_mirroringDeviceId = false;
    std::unique_ptr<QTimer> m_tunnelWatch;
    bool m_checkingTunnel = false;
    WorkScope m_work;
};

} // namespace brannox
