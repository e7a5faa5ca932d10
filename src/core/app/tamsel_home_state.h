#pragma once

#include "app/home_fields.h"
#include "app/home_services.h"
#include "common/async_single_flight.h"
#include "common/detached.h"
#include "common/shared_result.h"
#include "engine/vpn_engine_status.h"
#include "vpn_config/prepared_vpn_config.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace brannox {

// The controller of the one screen: it owns every piece of state the user sees or the client
// keeps between runs, the long-lived services, the start-up sequence, the preferences, snack
// messages and the reactions to the engine and the application's lifecycle.
//
// A state change assigns fields and then emits changed() once. Every continuation after a wait
// checks isAttached() before it touches screen state.
class TamselHomeState : public QObject {
    Q_OBJECT

public:
    explicit TamselHomeState(HomeServices services, QObject* parent = nullptr);
    ~TamselHomeState() override;

    const HomeFields& fields() const { return m_fields; }
    bool isAttached() const { return m_attached; }
    const HomeServices& services() const { return m_services; }
    // Work started without waiting (the initialisation, the deferred sync, store mirroring,
    // statistics) that has not finished yet; the services must stay alive until it is 0.
    int backgroundWorkCount() const { return *m_backgroundWork; }

    // start-up and lifecycle
    SharedResult<void> _startApplicationInitialization();
    QCoro::Task<void> _refreshNativeVpnState();
    void onResumed();
    QCoro::Task<void> onExitRequested();
    void teardown();

    // preferences
    void _savePreferences();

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
    QCoro::Task<void> _runBackgroundStartupSync();

    // VPN configuration
    QCoro::Task<PreparedVpnConfig> _fetchPreparedVpnConfig(ServerCatalogSnapshot catalog);
    void _applyDiscoveredNodes(const QList<PreparedVpnCandidate>& candidates);

Q_SIGNALS:
    void changed();
    void snackRequested(const QString& message);

private:
    friend struct HomeStateTestAccess; // tests set preconditions the flows of later screens own

    template <typename Assign> void _changeState(Assign&& assign) {
        assign(m_fields);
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

    // Starts a task without waiting for it, counted in backgroundWorkCount() until it ends.
    template <typename T> void _startBackground(QCoro::Task<T>&& task) {
        startDetached(_counted(std::move(task), m_backgroundWork));
    }
    template <typename T>
    static QCoro::Task<void> _counted(QCoro::Task<T> task, std::shared_ptr<int> counter) {
        ++*counter;
        try {
            co_await task;
        } catch (...) {
            --*counter;
            throw;
        }
        --*counter;
    }

    HomeServices m_services;
    HomeFields m_fields;
    bool m_attached = true;
    std::shared_ptr<PreferencesStore> m_preferences;
    AsyncSingleFlight<QString> m_apiTokenFlight;
    SharedResult<AppVersion> m_appVersionFuture;
    std::optional<SharedResult<void>> m_initializationTask;
    std::optional<QString> m_osVersionText;
    std::optional<SharedResult<void>> m_engineDisposal;
    // The Windows stores are written one id at a time, newest last, so an older write that is
    // slow to finish can never overwrite a newer id.
    std::optional<QString> m_deviceIdToMirror;
    bool m_mirroringDeviceId = false;
    std::shared_ptr<int> m_backgroundWork = std::make_shared<int>(0);
};

} // namespace brannox
