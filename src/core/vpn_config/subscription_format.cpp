#include "vpn_config/subscription_format.h"

#include "common/json.h"

#include <QUrl>

namespace brannox {

bool _looksLikeSingBoxJson(const QString& text) {
    const std::string utf8 = text.toStdString();
    const Json document = Json::parse(utf8, nullptr, false);
    if (!document.is_object()) {
        return false;
    }
    const Json* inbounds = jsonMember(document, "inbounds");
    const Json* outbounds = jsonMember(document, "outbounds");
    return inbounds && inbounds->is_array() && outbounds && outbounds->is_array();
}

bool _looksLikeHttpUrl(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace brannox
