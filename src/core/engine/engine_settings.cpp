/*
 * Takes the engine's two folders from the running process and adds sing-box's deprecation switches
 * to an environment the caller supplies.
 */
#include "engine/engine_settings.h"

#include <QCoreApplication>
#include <QDir>

namespace brannox {

EngineSettings EngineSettings::forThisProcess() {
    EngineSettings settings;
    settings.applicationDir = QCoreApplication::applicationDirPath();
    settings.workingDirectory = QDir::currentPath();
    return settings;
}

// Works on its own copy, so the caller's environment stays as it was; a switch already set to
// another value becomes true.
QProcessEnvironment withSingBoxDeprecationSwitches(QProcessEnvironment environment) {
    for (const char* name :
         {"ENABLE_DEPRECATED_LEGACY_DNS_FAKEIP_OPTIONS", "ENABLE_DEPRECATED_LEGACY_DNS_SERVERS",
          "ENABLE_DEPRECATED_MISSING_DOMAIN_RESOLVER", "ENABLE_DEPRECATED_OUTBOUND_DNS_RULE_ITEM",
          "ENABLE_DEPRECATED_LEGACY_DOMAIN_STRATEGY_OPTIONS"}) {
        environment.insert(QString::fromLatin1(name), QStringLiteral("true"));
    }
    return environment;
}

} // namespace brannox
