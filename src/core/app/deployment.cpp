#include "app/deployment.h"

#include "deployment_values.h"

namespace brannox {

namespace {
// The service's own host is not known to this code base; the reserved example name stands in
// until the build sets BRANNOX_API_BASE_URL.
const QString defaultApiBaseUrl = QStringLiteral("https://api.brannox.example");
} // namespace

QString resolvedApiBaseUrl(const QString& buildSetting) {
    const QString trimmed = buildSetting.trimmed();
    return trimmed.isEmpty() ? defaultApiBaseUrl : trimmed;
}

Deployment Deployment::builtIn() {
    return Deployment{
        resolvedApiBaseUrl(QStringLiteral(BRANNOX_API_BASE_URL_SETTING)),
        {QStringLiteral(BRANNOX_UPDATE_MIRROR_1), QStringLiteral(BRANNOX_UPDATE_MIRROR_2),
         QStringLiteral(BRANNOX_UPDATE_MIRROR_3)},
        QStringLiteral(BRANNOX_TELEGRAM_TARGET),
        QStringLiteral(BRANNOX_YOUTUBE_TARGET),
        QStringLiteral(BRANNOX_RUSSIAN_SITE_TARGET),
        {QStringLiteral(BRANNOX_IP_SERVICE_1), QStringLiteral(BRANNOX_IP_SERVICE_2)},
        QStringLiteral(BRANNOX_SUPPORT_URL),
        QStringLiteral(BRANNOX_WEBSITE_URL),
    };
}

} // namespace brannox
