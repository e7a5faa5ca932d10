/*
 * Assembles the services the home controller runs on in the real program. The overload without
 * arguments supplies the process defaults to the other one, which fills a HomeServices and returns
 * it by value. Entries such as openPreferences and osVersionText are stored as functions, so their
 * work happens when they are called, not here. Members not set here, such as the clock and the
 * timeouts, keep the header's defaults.
 */
#include "app/home_services.h"

#include "api/tamsel_api_client.h"
#include "engine/tamsel_vpn_engine.h"
#include "identity/windows_device_store.h"
#include "logging/safe_file_logger.h"
#include "platform/app_paths.h"
#include "platform/desktop_port.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"
#include "updates/installed_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QSysInfo>

#include <cstdio>

namespace brannox {

// Defined here because the header only forward-declares the types held by unique_ptr, and
// destroying them needs the complete types included above.
HomeServices::HomeServices() = default;
HomeServices::HomeServices(HomeServices&&) noexcept = default;
HomeServices& HomeServices::operator=(HomeServices&&) noexcept = default;
HomeServices::~HomeServices() = default;

HomeServices HomeServices::forThisProcess() {
    // Needs a QCoreApplication to exist already, as Qt derives the application folder from it.
    return forThisProcess(EngineSettings::forThisProcess(), Deployment::builtIn(),
                          applicationAssetDir(QCoreApplication::applicationDirPath()));
}

HomeServices HomeServices::forThisProcess(EngineSettings engineSettings, Deployment deployment,
                                          QString assetDir) {
    HomeServices services;
    // Moved in first: the API client below must read services.deployment, since the parameter is
    // left moved-from.
    services.deployment = std::move(deployment);
    services.fileLogger = std::make_unique<SafeFileLogger>(SafeFileLogger::defaultDirectoryPath());
    services.api = std::make_unique<TamselApiClient>(services.deployment.apiBaseUrl,
                                                     services.deployment.updateManifestUrls);
    services.engine =
        std::make_unique<TamselVpnEngine>(nullptr, nullptr, std::move(engineSettings));
    services.protector = createUserSecretProtector(defaultSecretKeyPath());
    services.deviceStore =
        std::make_unique<WindowsDeviceStore>(QProcessEnvironment::systemEnvironment());
    services.openPreferences = [] {
        return PreferencesStore::open(PreferencesStore::defaultPath());
    };
    services.installedVersion = [] {
        return installedAppVersion();
    };
    services.console = [](const QString& line) {
        std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
        // Flushed per line, so output appears at once even when stdout is a pipe and would be
        // buffered.
        std::fflush(stdout);
    };
    services.osVersionText = [] {
        return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelVersion() +
               QLatin1Char(')');
    };
    services.desktop = std::make_shared<NoDesktop>();
    services.assetDir = std::move(assetDir);
    services.executablePath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    return services;
}

} // namespace brannox
