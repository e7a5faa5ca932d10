#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <chrono>

namespace brannox {

using namespace std::chrono_literals;

// Every time limit and pause of the engine. The defaults are the production values; tests may
// shorten the long ones.
struct EngineTimeouts {
    std::chrono::milliseconds tunStartSignal = 35s;
    std::chrono::milliseconds serviceStartSignal = 10s;
    std::chrono::milliseconds singBoxCommand = 8s; // version and check
    std::chrono::milliseconds windowsQuery = 8s;   // wmic, tasklist, PowerShell
    std::chrono::milliseconds taskkillOwned = 5s;
    std::chrono::milliseconds interfacePresence = 5s; // netsh
    std::chrono::milliseconds adapterListing = 6s;    // ipconfig
    std::chrono::milliseconds adminCheck = 5s;
    std::chrono::milliseconds routeCleanupPause = 180ms;
    std::chrono::milliseconds queryRetryPause = 250ms;
};

// Where the engine finds sing-box and keeps its runtime files.
struct EngineSettings {
    QString applicationDir;   // folder of the running executable
    QString workingDirectory; // the process's current directory
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    EngineTimeouts timeouts;

    // The running program's own values.
    static EngineSettings forThisProcess();
};

// `environment` with the switches that let sing-box 1.13 accept the deprecated configuration
// forms subscriptions still use (a version that does not know a switch ignores it).
QProcessEnvironment withSingBoxDeprecationSwitches(QProcessEnvironment environment);

} // namespace brannox
