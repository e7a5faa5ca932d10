#pragma once

#include "app/deployment.h"
#include "engine/engine_settings.h"
#include "updates/app_version.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

namespace brannox {

class DesktopPort;
class PreferencesStore;
class SafeFileLogger;
class SecretProtector;
class TamselApiClient;
class TamselVpnEngine;
class WindowsDeviceStore;

// Time limits of the controller's own exchanges. The defaults are the production values; tests
// may shorten them.
struct HomeTimeouts {
    std::chrono::milliseconds subscriptionDownload{10000};
    std::chrono::milliseconds reachabilityCheck{5000}; // one test address through the tunnel
    std::chrono::milliseconds publicIpLookup{5000};    // both echo services together
    std::chrono::milliseconds postConnectPause{700};   // before the post-connect check
    std::chrono::milliseconds rightsCheck{3000};       // the diagnostics' administrator check
    std::chrono::milliseconds shortcutMigration{12000};
    // A light check through a connected tunnel, this often; a failure is confirmed at once.
    std::chrono::milliseconds tunnelWatchPeriod{30000};
    // The pause before each round of an automatic reconnection.
    std::array<std::chrono::milliseconds, 3> reconnectPauses{
        std::chrono::seconds(2), std::chrono::seconds(10), std::chrono::seconds(30)};
};

// The long-lived services and outside values the home controller works with. The program builds
// them with forThisProcess(); tests build them around the test world and temporary folders.
struct HomeServices {
    std::unique_ptr<SafeFileLogger> fileLogger;
    std::unique_ptr<TamselApiClient> api;
    std::unique_ptr<TamselVpnEngine> engine;
    std::unique_ptr<SecretProtector> protector;
    std::unique_ptr<WindowsDeviceStore> deviceStore;
    // Opens the preferences store; throws when it cannot be opened.
    std::function<std::shared_ptr<PreferencesStore>()> openPreferences;
    // The running executable's version (from its version information).
    std::function<AppVersion()> installedVersion;
    // Local time: stage timings, the daily update throttle, the report's date.
    std::function<QDateTime()> clock = [] {
        return QDateTime::currentDateTime();
    };
    // The debug console ("[TamselWindows] ..." lines).
    std::function<void(const QString&)> console;
    // The operating system's version text, sent to subscription servers (asked once).
    std::function<QString()> osVersionText;
    // The clipboard and the system's link handler.
    std::shared_ptr<DesktopPort> desktop;
    // The application's asset folder (sing-box and its version file).
    QString assetDir;
    // The running executable's full path (what the desktop shortcuts point at).
    QString executablePath;
    // A client with a window. The headless client leaves the desktop shortcuts and the daily
    // update offer to the window: neither concerns a command-line run.
    bool desktopSession = true;
    // This client runs the tunnel: it claims the machine's one engine at start-up, takes over a
    // tunnel left running and stops it at exit. A command that only reads (diagnostics, the
    // update check) leaves the tunnel, and whichever client owns it, alone.
    bool runsTunnel = true;
    Deployment deployment;
    HomeTimeouts timeouts;

    HomeServices();
    HomeServices(HomeServices&&) noexcept;
    HomeServices& operator=(HomeServices&&) noexcept;
    ~HomeServices();

    // The real services of the running program.
    static HomeServices forThisProcess();
    // The same with the engine's folders, the addresses and the asset folder given.
    static HomeServices forThisProcess(EngineSettings engineSettings, Deployment deployment,
                                       QString assetDir);
};

} // namespace brannox
