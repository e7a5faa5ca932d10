/*
 * Names the entries of the preferences store once, so that writer and reader agree. The strings
 * are the stored names: a changed one no longer finds the value saved under it.
 */
#pragma once

#include <QString>

namespace brannox::preference_keys {

// Every key the client keeps in its preferences store, in one place.
inline const QString deviceId = QStringLiteral("deviceId");
inline const QString installationHwid = QStringLiteral("remnawave_subscription_hwid_v1");
inline const QString authToken = QStringLiteral("authToken");
inline const QString vpnSubscriptionUrl = QStringLiteral("vpnSubscriptionUrl");
inline const QString selectedServerCode = QStringLiteral("selectedServerCode");
inline const QString lastConnectedServer = QStringLiteral("lastConnectedServer");
inline const QString lastSuccessfulNodeTag = QStringLiteral("lastSuccessfulNodeTag");
inline const QString serverCatalogCache = QStringLiteral("windows_server_catalog_v1");
// Written once the fetch returns; a check within 24 hours of it is skipped.
inline const QString lastUpdateCheckAt = QStringLiteral("last_windows_update_check_at");
inline const QString autoReconnect = QStringLiteral("autoReconnect");

} // namespace brannox::preference_keys
