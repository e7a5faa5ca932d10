/*
 * Two independent checks without shared state: one parses the whole text as JSON and looks at its
 * shape, the other lets QUrl split the text and judges by the scheme alone.
 */
#include "vpn_config/subscription_format.h"

#include "common/json_parse.h"

#include <QUrl>

namespace brannox {

bool _looksLikeSingBoxJson(const QString& text) {
    // Read like every other text from outside: in linear time, nesting bounded.
    Json document;
    try {
        document = parseJsonText(text.toStdString());
    } catch (const Json::parse_error&) {
        // Only a parse error counts as a plain no; an exception of another kind passes on to the
        // caller.
        return false;
    }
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
