#pragma once

#include "api/http_exchange.h"
#include "common/json.h"
#include "server_catalog/server_catalog.h"
#include "updates/app_update_info.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace brannox {

struct ApiRequestOptions {
    std::optional<Json> body;
    QList<QPair<QByteArray, QByteArray>> extraHeaders; // replace a header of the same name
    std::chrono::milliseconds timeout{10000};
    QString token; // empty: no Authorization header
};

// The client of the service's HTTPS API: where requests go, which headers they carry, how long
// they may take, how the JSON envelope is read, and how every failure becomes a
// TamselApiException with a Russian message. It keeps no token and no other changing state.
class TamselApiClient {
public:
    TamselApiClient(QString baseUrl, QStringList updateManifestUrls);
    ~TamselApiClient();

    const QString& baseUrl() const { return m_baseUrl; }
    const QList<QUrl>& updateManifestUrls() const { return m_updateManifestUrls; }
    QNetworkAccessManager* network() const { return m_network.get(); }

    // The base URL without its trailing slashes, followed by the path.
    QUrl _uri(const QString& path) const;

    // One API call; yields the envelope (a JSON object) or throws TamselApiException.
    QCoro::Task<Json> _request(QString method, QString path, ApiRequestOptions options = {});

    QCoro::Task<Json> registerDevice(QString deviceId);
    QCoro::Task<void> updateDeviceId(QString token, QString deviceId);
    // Never fails: statistics are best effort.
    QCoro::Task<void> sendDeviceStats(QString token, QString appVersion, QString deviceId,
                                      QString vpnStatus);
    // The configuration value (usually the subscription link), or "" when the answer has none.
    QCoro::Task<QString> fetchVpnConfig(QString token);
    // The public server catalog (no token, 4 s).
    QCoro::Task<ServerCatalogSnapshot> fetchServerCatalog(QString appVersion);
    // The first usable manifest of the three mirrors, or nothing; never fails.
    QCoro::Task<std::optional<AppUpdateInfo>> fetchWindowsUpdateInfo();

private:
    QString m_baseUrl;
    QList<QUrl> m_updateManifestUrls;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// The configuration value of a vpn/config envelope: the first key that holds non-blank text
// (trimmed) or a non-empty object (as JSON text); "" when none does.
QString vpnConfigValueFromEnvelope(const Json& envelope);

// "2026-12-15T10:27:16.123456Z": the current UTC time as the statistics carry it.
QString utcIsoTimestampNow();

} // namespace brannox
