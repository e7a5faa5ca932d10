/*
 * Turns raw HTTP answers into parsed JSON under two error policies. The service envelope path
 * throws with text meant for the user, while the update manifest path swallows failures and gives
 * nothing, so that a caller can move on to the next source. Both get their text through
 * decodeResponseText, which settles the charset before parsing.
 */
#include "api/api_answers.h"

#include "common/errors.h"
#include "common/json_parse.h"
#include "common/user_texts.h"

namespace brannox {

namespace {

// A null member counts as absent, so an "error" of null still lets "message" supply the text.
QString envelopeFailureText(const Json& envelope) {
    for (const char* key : {"error", "message"}) {
        const Json* member = jsonMember(envelope, key);
        if (member && !member->is_null()) {
            return QString::fromStdString(jsonTextForm(*member));
        }
    }
    return texts::serviceUnavailable();
}

} // namespace

Json decodeApiEnvelope(const HttpResponse& response) {
    Json envelope = Json::object();
    try {
        const QString text = decodeResponseText(response.body, response.contentType);
        if (!text.isEmpty()) {
            Json parsed = parseJsonText(text.toStdString());
            if (parsed.is_object()) {
                envelope = std::move(parsed);
            }
        }
    } catch (const BodyFormatError&) {
        // Decoding comes before the status check, so an unparsable body is reported as malformed
        // even when the status is 500.
        throw TamselApiException(texts::serviceAnswerMalformed());
    } catch (const Json::parse_error&) {
        throw TamselApiException(texts::serviceAnswerMalformed());
    }
    const Json* ok = jsonMember(envelope, "ok");
    // Only a literal boolean false refuses. A missing "ok", or one holding 0 or "false", leaves
    // the decision to the status.
    const bool refused = ok && ok->is_boolean() && !ok->get<bool>();
    if (response.status < 200 || response.status > 299 || refused) {
        throw TamselApiException(envelopeFailureText(envelope));
    }
    return envelope;
}

std::optional<AppUpdateInfo> decodeUpdateManifest(const HttpResponse& response) {
    if (response.status < 200 || response.status > 299) {
        return std::nullopt;
    }
    try {
        const Json manifest =
            parseJsonText(decodeResponseText(response.body, response.contentType).toStdString());
        if (manifest.is_object()) {
            if (AppUpdateInfo info = AppUpdateInfo::fromJson(manifest); info.isUsable()) {
                return info;
            }
        }
    } catch (const std::exception&) {
        // A broken mirror answer is skipped silently.
    }
    return std::nullopt;
}

} // namespace brannox
