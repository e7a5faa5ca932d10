// Start-up of the home controller: the initialisation with its four concurrent loads, the
// preferences, the sing-box version asset and the take-over of a tunnel left running.

#include "app/tamsel_home_state.h"

#include "app/preference_keys.h"
#include "common/errors.h"
#include "common/user_texts.h"
#include "engine/tamsel_vpn_engine.h"
#include "identity/installation_hwid.h"
#include "identity/windows_device_store.h"
#include "platform/app_paths.h"
#include "platform/preferences_store.h"
#include "platform/protected_credentials.h"
#include "windows_startup/windows_startup.h"

#include <QFile>

#include <utility>

namespace brannox {

namespace keys = preference_keys;

// Brings the home controller to a usable state and keeps its persistent fields in the preferences
// store. Start-up is one shared task: it awaits the four loads, claims and takes over the tunnel
// where this client runs one, then starts background work it does not wait for. The preference
// load also publishes the store in m_preferences, and until then _savePreferences does nothing.
// The controller may close during a wait, so the start-up code checks m_work.isOpen() before
// changing fields afterwards. Device ids from later saves reach the device store through a single
// background loop.
SharedResult<void> TamselHomeState::_startApplicationInitialization() {
    // A caller arriving during a run joins it, and one arriving after a success gets the finished
    // task. A failure leaves both flags false, so the next call starts a new run.
    if (m_fields.initializing && m_initializationTask && !m_initializationTask->isFinished()) {
        return *m_initializationTask;
    }
    if (m_fields.initialized && m_initializationTask) {
        return *m_initializationTask;
    }
    // Counted like the other work nobody waits for: it runs on this controller.
    m_initializationTask = SharedResult<void>::share(m_work.counted(_initializeApplication()));
    return *m_initializationTask;
}

QCoro::Task<void> TamselHomeState::_initializeApplication() {
    if (m_work.isOpen()) {
        _changeState([](HomeFields& f) {
            f.initializing = true;
            f.initializationError.clear();
        });
    }
    // The four loads run at the same time and touch disjoint fields.
    std::exception_ptr failure;
    {
        // QCoro tasks start when called, so all four are already under way before the first one is
        // awaited.
        auto version = _loadAppVersion();
        auto singBox = _loadSingBoxVersion();
        auto preferences = _loadPreferences();
        auto engine = m_services.engine->initialize();
        // Each load is awaited even after one has failed, so none is abandoned half-way. The
        // failure kept is the first in list order, not in time: if version and preferences both
        // throw, version's is reported.
        for (auto* load : {&version, &singBox, &preferences, &engine}) {
            try {
                co_await *load;
            } catch (...) {
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        }
    }
    if (!failure && m_services.runsTunnel) {
        // Before anything looks at the tunnel: only its one owner on this machine may.
        try {
            co_await m_services.engine->claimOwnership();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure) {
        if (m_services.runsTunnel) {
            try {
                // A take-over that fails is only logged and start-up still succeeds, whereas a
                // failed claim above fails the whole initialization.
                co_await m_services.engine->restoreOwnedConnection();
            } catch (const std::exception& e) {
                _logVpn(QStringLiteral("native VPN state check deferred: ") + errorText(e));
            }
        }
        if (m_work.isOpen()) {
            _changeState([](HomeFields& f) {
                f.initialized = true;
                f.initializing = false;
                f.initializationError.clear();
            });
            // In this order, none waited for: the screen is usable now.
            const std::function<void(const QString&)> log = [this](const QString& line) {
                _logVpn(line);
            };
            if (m_services.desktopSession) {
                _startBackground(migrateWindowsShortcuts(log, m_services.executablePath,
                                                         m_services.timeouts.shortcutMigration));
            }
            _startBackground(_runBackgroundStartupSync());
            if (m_services.desktopSession) {
                _startBackground(_checkForUpdates());
            }
        }
        co_return;
    }
    // The exception ends here and the task finishes normally, so a caller learns of the failure
    // from initializationError and the cleared flags, not from a throw.
    const QString text = errorText(failure);
    _logVpn(QStringLiteral("application initialization failed: ") + text);
    if (m_work.isOpen()) {
        _changeState([&](HomeFields& f) {
            f.initialized = false;
            f.initializing = false;
            f.initializationError = text;
        });
    }
}

// Before a successful start this joins or retries the initialization, which contains the take-over
// itself; afterwards it repeats the take-over alone.
QCoro::Task<void> TamselHomeState::_refreshNativeVpnState() {
    try {
        if (m_fields.initialized) {
            co_await m_services.engine->restoreOwnedConnection();
        } else {
            co_await _startApplicationInitialization();
        }
    } catch (const std::exception&) {
        // A refresh that fails changes nothing and says nothing; the next one tries again.
    }
}

QCoro::Task<void> TamselHomeState::_loadPreferences() {
    std::shared_ptr<PreferencesStore> store = m_services.openPreferences();
    if (const auto& aside = store->movedAsidePath()) {
        _logVpn(QStringLiteral("unreadable preferences moved aside, starting fresh: ") + *aside);
    }
    // The stored id, or an empty string when there is none, is only the input; the device store's
    // answer is what gets published and saved below.
    const QString deviceId = co_await m_services.deviceStore->_resolveWindowsDeviceId(
        store->value(keys::deviceId).value_or(QString()));
    const QString hwid = resolveInstallationHwid(store->value(keys::installationHwid));
    // Flushed at once, so the installation id is on disk before the fields show it. A failed write
    // throws and fails the initialization.
    store->setValue(keys::installationHwid, hwid);
    if (!store->flush()) {
        throw std::runtime_error("cannot write the preferences file");
    }

    std::optional<ServerCatalogSnapshot> cached;
    const QString cacheText = store->value(keys::serverCatalogCache).value_or(QString());
    if (!cacheText.trimmed().isEmpty()) {
        try {
            // A cache that cannot be decoded counts as no cache: it is logged, and the options are
            // built without a catalog.
            cached = ServerCatalogSnapshot::fromCache(cacheText);
        } catch (const std::exception& e) {
            _logVpn(QStringLiteral("cached server catalog ignored: ") + errorText(e));
        }
    }
    // The device id lookup may have outlasted the controller's work. Leaving here keeps
    // m_preferences unset and the fields untouched.
    if (!m_work.isOpen()) {
        co_return;
    }
    const QList<ServerOption> options = _serverOptionsFromCatalog(cached);
    QString selected = _migrateServerCode(
        store->value(keys::selectedServerCode).value_or(QString(autoServerCode)));
    // The pointer aims into options, which stays unchanged for the rest of the method; null means
    // the code is not offered.
    const auto optionWithCode = [&options](const QString& code) -> const ServerOption* {
        for (const auto& option : options) {
            if (option.code == code) {
                return &option;
            }
        }
        return nullptr;
    };
    // Checked after migration, so an old code gets its chance to be translated first. One that is
    // still not offered, such as a server missing from the cached catalog, becomes autoServerCode.
    if (!optionWithCode(selected)) {
        selected = QString(autoServerCode);
    }
    const auto log = [this](const QString& line) {
        _logVpn(line);
    };
    const QString authToken =
        readCredential(*store, *m_services.protector, keys::authToken, log).value_or(QString());
    const QString subscription =
        readCredential(*store, *m_services.protector, keys::vpnSubscriptionUrl, log)
            .value_or(QString());
    QString lastConnected;
    // A stored title wins even if the selection has just fallen back. Without one the selected
    // option's title is used, then the automatic title.
    if (const auto stored = store->value(keys::lastConnectedServer)) {
        lastConnected = *stored;
    } else if (const ServerOption* option = optionWithCode(selected)) {
        lastConnected = option->title;
    } else {
        lastConnected = texts::autoServerTitle();
    }
    // Published together with the loaded fields: any earlier, a save could overwrite the stored
    // values with fields not yet loaded.
    m_preferences = store;
    _changeState([&](HomeFields& f) {
        f.serverCatalog = cached;
        f.catalogFresh = false;
        f.catalogStatus = cached ? texts::catalogLocalCache() : texts::catalogNotLoaded();
        f.serverOptions = options;
        f.deviceId = deviceId;
        f.installationHwid = hwid;
        f.authToken = authToken;
        f.vpnSubscriptionUrl = subscription;
        f.selectedServerCode = selected;
        f.lastSuccessfulNodeTag = store->value(keys::lastSuccessfulNodeTag).value_or(QString());
        f.lastConnectedServer = lastConnected;
        // Only the exact text "true" turns this on; a missing or different value means off.
        f.autoReconnect = store->value(keys::autoReconnect) == QStringLiteral("true");
        f.vpnStatus = f.connected ? QStringLiteral("connected") : QStringLiteral("idle");
    });
    store->setValue(keys::deviceId, deviceId);
    if (!store->flush()) {
        throw std::runtime_error("cannot write the preferences file");
    }
}

// Holds one waiting id, the latest. If B and then C arrive while A is being written, C replaces B
// and the loop writes only C next.
void TamselHomeState::_mirrorDeviceId(const QString& id) {
    m_deviceIdToMirror = id;
    if (!m_mirroringDeviceId) {
        // Set before the loop starts, because the loop runs at once and may finish and clear the
        // flag before _startBackground returns.
        m_mirroringDeviceId = true;
        _startBackground(_drainDeviceIdMirror());
    }
}

QCoro::Task<void> TamselHomeState::_drainDeviceIdMirror() {
    while (m_deviceIdToMirror) {
        // The slot is emptied before the wait, so an id arriving during the write is seen by the
        // loop condition; emptying it afterwards would lose that id.
        const QString id = *std::exchange(m_deviceIdToMirror, std::nullopt);
        co_await m_services.deviceStore->_persistWindowsDeviceId(id);
    }
    m_mirroringDeviceId = false;
}

void TamselHomeState::_savePreferences() {
    if (!m_preferences) {
        return;
    }
    PreferencesStore& store = *m_preferences;
    const HomeFields& f = m_fields;
    store.setValue(keys::deviceId, f.deviceId);
    _mirrorDeviceId(f.deviceId);
    // An invalid id is not written, so the value already in the store survives.
    if (isValidInstallationHwid(f.installationHwid)) {
        store.setValue(keys::installationHwid, f.installationHwid);
    }
    for (const auto& [key, value] : {std::pair{keys::authToken, f.authToken},
                                     std::pair{keys::vpnSubscriptionUrl, f.vpnSubscriptionUrl}}) {
        // One credential failing does not stop the rest from being saved. The log names the key,
        // never the value.
        if (!writeCredential(store, *m_services.protector, key, value)) {
            _logVpn(QStringLiteral("credential not saved, protection unavailable: ") + key);
        }
    }
    store.setValue(keys::selectedServerCode, f.selectedServerCode);
    store.setValue(keys::lastConnectedServer, f.lastConnectedServer);
    store.setValue(keys::lastSuccessfulNodeTag, f.lastSuccessfulNodeTag);
    store.setValue(keys::autoReconnect,
                   f.autoReconnect ? QStringLiteral("true") : QStringLiteral("false"));
}

// Has three outcomes: an unreadable file shows the unknown text, a version found is shown, and
// valid JSON without a version leaves the field as it was.
QCoro::Task<void> TamselHomeState::_loadSingBoxVersion() {
    QString version;
    bool readable = false;
    QFile file(nativeJoin(m_services.assetDir,
                          QStringLiteral("third_party/sing-box/sing-box-version.json")));
    // A file of exactly 1,048,576 bytes is still read; one byte more and it counts as unreadable.
    if (file.open(QIODevice::ReadOnly) && file.size() <= 1024 * 1024) {
        const QByteArray bytes = file.readAll();
        // The final false turns parse exceptions off, so malformed text comes back as a discarded
        // value instead of a throw.
        const Json document =
            Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        if (!document.is_discarded()) {
            readable = true;
            if (document.is_object()) {
                version = QString::fromStdString(jsonMemberText(document, "version")).trimmed();
            }
        }
    }
    if (!m_work.isOpen()) {
        co_return;
    }
    if (!readable) {
        _changeState([](HomeFields& f) { f.singBoxVersion = texts::versionUnknown(); });
    } else if (!version.isEmpty()) {
        _changeState([&](HomeFields& f) { f.singBoxVersion = version; });
    }
}

} // namespace brannox
