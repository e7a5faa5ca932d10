#pragma once

#include "app/connection_stage_timing.h"
#include "common/user_texts.h"
#include "connection_state/tunnel_health.h"
#include "server_catalog/server_catalog.h"
#include "server_catalog/server_options.h"
#include "updates/app_version.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace brannox {

// Everything the one screen shows or the client keeps between runs. The controller changes these
// only in state changes (a group of assignments followed by one redraw); the screen only reads.
struct HomeFields {
    std::optional<ServerCatalogSnapshot> serverCatalog;
    QList<ServerOption> serverOptions = _serverOptionsFromCatalog(std::nullopt);
    bool catalogFresh = false;
    bool catalogRefreshing = false;
    bool busy = false;
    bool vpnConfigReceived = false;
    bool connected = false;
    bool connecting = false;
    bool trafficVerified = false;
    bool updatePromptShown = false;
    bool updateCheckStarted = false;
    bool diagnosticsUnlocked = false;
    int versionTapCount = 0;
    QString deviceId;
    QString installationHwid;
    QString authToken;
    QString vpnSubscriptionUrl;
    QString durationText = QStringLiteral("00:00:00");
    QString vpnStatus = QStringLiteral("inactive");
    QString connectionStageText = texts::preparingConnection();
    QString lastError = texts::noError();
    QString trafficCheckText = texts::notCheckedNeuter();
    QString ipBeforeVpn = texts::notCheckedMasculine();
    QString ipAfterVpn = texts::notCheckedMasculine();
    QString selectedServerCode = QString(autoServerCode);
    QString lastConnectedServer = texts::autoServerTitle();
    QString lastSuccessfulNodeTag;
    QString singBoxVersion = texts::versionUnknown();
    QString apiStatus = texts::notCheckedMasculine();
    QString catalogStatus = texts::catalogNotLoaded();
    QString vpnRightsStatus = texts::notCheckedNeuter();
    ConnectionStageRecorder connectionTimings; // start and at most 18 stages
    AppVersion appVersion;
    bool initialized = false;
    bool initializing = true;
    QString initializationError;
    int connectionGeneration = 0;
    bool stopRequested = false;
    // The watch of a connected tunnel, and whether a lost connection is recovered by itself
    // (preference "autoReconnect", off unless the user turns it on).
    TunnelHealth tunnelHealth;
    bool autoReconnect = false;
};

} // namespace brannox
