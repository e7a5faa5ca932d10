// The log redaction. A canary secret is planted in one of the forms the redaction knows, between
// two pieces of the input (a space on either side); whatever those pieces hold, the canary must
// not be in the output, neither of the text form nor of the byte form. The bytes of the input are
// redacted as they are as well (no crash, no sanitizer report).
#include "fuzz_support.h"

#include "logging/safe_log_sanitizer.h"

using namespace brannox;

namespace {

const QByteArray canary = "Qx7CanaryZ9k";
const QByteArray canaryUuid = "0f1e2d3c-4b5a-6978-ca6b-5c4d3e2f1a0b";
const QByteArray canaryUuidPlain = "0f1e2d3c4b5a6978ca6b5c4d3e2f1a0b";

struct Form {
    const char* before;
    const char* after;
    const QByteArray* secret;
};

const Form forms[] = {
    {"Bearer ", "", &canary},
    {"Authorization: Bearer ", "", &canary},
    {"authorization=bearer\xe2\x80\x8b", "", &canary},
    {"Bearer \"", "\"", &canary},
    {"Authorization: Basic ", "", &canary},
    {"Authorization: Token ", "", &canary},
    {"token=", "", &canary},
    {"access_token=", "&x=1", &canary},
    {"token%3D", "", &canary},
    {"https://h.example/api/sub/", "", &canary},
    {"https://h.example/reserve/", "?q=1", &canary},
    {"http://h.example/connect/", "#f", &canary},
    {"vless://", "@h.example:443?security=reality#DE", &canary},
    {"vmess://", "", &canary},
    {"trojan://", "@h.example:443", &canary},
    {"ss://", "@h.example:8388", &canary},
    {"hysteria2://", "@h.example:443", &canary},
    {"https://user:", "@h.example/path", &canary},
    {"\"password\": \"", "\"", &canary},
    {"{\"private_key\":\"", "\"}", &canary},
    {"short_id: ", "", &canary},
    {"secret=", "", &canary},
    {"'key': '", "'", &canary},
    {"uuid ", "", &canaryUuid},
    {"id_", "_x", &canaryUuid},
    {"", "", &canaryUuidPlain},
    {"\"uuid\": \"", "\"", &canaryUuidPlain},
};

// The piece without any copy of a canary, so that only the planted one counts.
QByteArray withoutCanaries(QByteArray piece) {
    for (bool changed = true; changed;) {
        changed = false;
        for (const QByteArray* secret : {&canary, &canaryUuid, &canaryUuidPlain}) {
            const QByteArray lowerSecret = secret->toLower();
            for (qsizetype at = piece.toLower().indexOf(lowerSecret); at >= 0;
                 at = piece.toLower().indexOf(lowerSecret)) {
                piece.remove(at, secret->size());
                changed = true;
            }
        }
    }
    return piece;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    (void)SafeLogSanitizer::redactBytes(input);
    (void)SafeLogSanitizer::redact(QString::fromUtf8(input));
    if (size < 1) {
        return 0;
    }
    const Form& form = forms[data[0] % std::size(forms)];
    const QByteArray rest = input.mid(1);
    const QByteArray before = withoutCanaries(rest.left(rest.size() / 2));
    const QByteArray after = withoutCanaries(rest.mid(rest.size() / 2));
    const QByteArray line = before + ' ' + form.before + *form.secret + form.after + ' ' + after;
    FUZZ_CHECK(!SafeLogSanitizer::redactBytes(line).contains(*form.secret));
    const QString text = SafeLogSanitizer::redact(QString::fromUtf8(line));
    FUZZ_CHECK(!text.contains(QLatin1String(*form.secret), Qt::CaseInsensitive));
    return 0;
}
