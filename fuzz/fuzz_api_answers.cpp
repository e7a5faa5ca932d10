// An answer of the service API and of an update mirror. The first two bytes choose the status
// and the content type, the rest is the body. The envelope is an object or a failure with the
// user's message, never another error; a manifest is offered only with a version and a build.
#include "fuzz_support.h"

#include "api/api_answers.h"
#include "common/errors.h"

using namespace brannox;

namespace {

constexpr int statuses[] = {200, 204, 299, 300, 401, 404, 500, 199};
const char* const contentTypes[] = {
    "",
    "application/json",
    "application/json; charset=utf-8",
    "text/plain",
    "text/html; charset=ISO-8859-1",
    "application/json; charset=us-ascii",
    "application/json;charset=\"UTF-8\"",
    "application/octet-stream; charset=bogus",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    HttpResponse response;
    response.status = statuses[data[0] % std::size(statuses)];
    response.contentType = contentTypes[data[1] % std::size(contentTypes)];
    response.body = fuzz::bytesOf(data + 2, size - 2);

    try {
        const Json envelope = decodeApiEnvelope(response);
        FUZZ_CHECK(envelope.is_object());
        FUZZ_CHECK(response.status >= 200 && response.status <= 299);
    } catch (const TamselApiException&) {
        // the failure the user reads
    }

    if (const auto info = decodeUpdateManifest(response)) {
        FUZZ_CHECK(!info->version.isEmpty() && info->build > 0);
        FUZZ_CHECK(response.status >= 200 && response.status <= 299);
        (void)info->displayVersion();
        (void)info->displaySize();
        (void)info->hasOpenableDownload();
        (void)info->isNewerThan(AppVersion(1, 0, 0, 1));
    }
    return 0;
}
