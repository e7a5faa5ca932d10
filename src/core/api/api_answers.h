#pragma once

#include "api/http_exchange.h"
#include "common/json.h"
#include "updates/app_update_info.h"

#include <optional>

namespace brannox {

// The envelope of one answer of the service API: the decoded JSON object (an empty body, or a
// value that is not an object, gives an empty one). Throws TamselApiException with the message
// the user reads: a body that cannot be decoded or parsed, a status outside 200 to 299, or "ok"
// false (then the envelope's "error", else its "message", else a fixed text).
Json decodeApiEnvelope(const HttpResponse& response);

// One update mirror's answer as a manifest worth offering (a version and a build above 0), or
// nothing: a status outside 200 to 299, a body that is not a JSON object, a manifest without
// them. Never throws.
std::optional<AppUpdateInfo> decodeUpdateManifest(const HttpResponse& response);

} // namespace brannox
