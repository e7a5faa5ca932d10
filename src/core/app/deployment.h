#pragma once

#include <QString>
#include <QStringList>

namespace brannox {

// Addresses the client talks to, fixed at build time (CMake cache variables, see
// src/core/app/CMakeLists.txt). Tests and the demo pass their own values.
struct Deployment {
    QString apiBaseUrl;             // the service API origin
    QStringList updateManifestUrls; // three mirrors, in order
    QString telegramTarget;         // reachability through the tunnel
    QString youtubeTarget;          // reachability through the tunnel
    QString russianSiteTarget;      // reachable outside the tunnel (split routing)
    QStringList publicIpServices;   // two public address echo services
    QString supportUrl;             // support chat
    QString websiteUrl;             // product web site

    // The values this build was configured with.
    static Deployment builtIn();
};

// The API base URL: the build-time setting, trimmed, when it is not empty; otherwise the
// built-in default.
QString resolvedApiBaseUrl(const QString& buildSetting);

} // namespace brannox
