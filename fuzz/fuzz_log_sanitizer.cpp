// The log redaction. A canary secret is planted in one of the forms the redaction knows, between
// two pieces of the input (a space on either side); whatever those pieces hold, the canary must
// not be in the output, neither of the text form nor of the byte form. The bytes of the input are
// redacted as they are as well (no crash, no sanitizer report), and redacting a redacted text
// changes nothing.
#include "fuzz_support.h"

#include "logging/safe_log_sanitizer.h"

#include <initializer_list>

using namespace brannox;

namespace {

const QByteArray canary = "Qx7CanaryZ9k";
const QByteArray canaryUuid = "0f1e2d3c-4b5a-6978-ca6b-5c4d3e2f1a0b";
const QByteArray canaryUuidPlain = "0f1e2d3c4b5a6978ca6b5c4d3e2f1a0b";
const QByteArray canaryUuidEncoded = "0f1e2d3c%2D4b5a%2D6978%2Dca6b%2D5c4d3e2f1a0b";
// What must not survive of a UUID: its first and its last group, however it was written.
const QByteArray uuidHead = "0f1e2d3c";
const QByteArray uuidTail = "5c4d3e2f1a0b";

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
    // JSON-escaped slashes.
    {"\"https:\\/\\/h.example\\/api\\/sub\\/", "\",\"x\":1", &canary},
    {"vless:\\/\\/", "@h.example:443", &canary},
    {"https:\\/\\/user:", "@h.example\\/", &canary},
    // Percent-encoded inside another link, once or twice.
    {"?url=https%3A%2F%2Fh.example%2Fsub%2F", "%3Fformat%3Djson&x=1", &canary},
    {"next=https%253A%252F%252Fh.example%252Freserve%252F", "%253Fq", &canary},
    {"uri=vless%3A%2F%2F", "%40h.example%3A443&x=1", &canaryUuid},
    {"to=https%3A%2F%2Fuser%3A", "%40h.example", &canary},
    // Without a scheme, with backslashes.
    {"h.example/sub/", "", &canary},
    {"203.0.113.7:2096/api/connect/", "?x", &canary},
    {"h.example\\sub\\", "", &canary},
    {"https:\\\\h.example\\api\\reserve\\", "", &canary},
    // Bearer forms.
    {"Bearer", "", &canary},
    {"Authorization: Bearer", "", &canary},
    {"Bearer: ", "", &canary},
    {"Authorization: Bearer\r\n\t", "", &canary},
    {"Authorization: Bearer\\n", "\\n", &canary},
    {"authorization=Bearer%20", "&v=2", &canary},
    {"Bearer ab\\/", "", &canary},
    // Cookies.
    {"Cookie: session=", "; theme=dark", &canary},
    {"cookie: lang=ru; sid=", "", &canary},
    {"Set-Cookie: sid=", "; Path=/; HttpOnly", &canary},
    {"{\"Set-Cookie\": \"a=1; Path=/\\nb=", "; Path=/\"}", &canary},
    {"{\\\"Cookie\\\":\\\"sid=", "\\\"}", &canary},
    // UUIDs with encoded dashes, after an encoded character.
    {"hwid=", "&os=windows", &canaryUuidEncoded},
    {"hwid%3D", "%26x", &canaryUuid},
};

bool isUuid(const QByteArray* secret) {
    return secret == &canaryUuid || secret == &canaryUuidPlain || secret == &canaryUuidEncoded;
}

// The piece without any copy of a canary, so that only the planted one counts.
QByteArray withoutCanaries(QByteArray piece) {
    for (bool changed = true; changed;) {
        changed = false;
        for (const QByteArray* secret : {&canary, &uuidHead, &uuidTail}) {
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

// Redacts the text and the bytes, checks that a second redaction changes neither, and that none
// of the marks survives.
void checkRedaction(const QByteArray& line, std::initializer_list<const QByteArray*> marks) {
    const QByteArray bytes = SafeLogSanitizer::redactBytes(line);
    FUZZ_CHECK(SafeLogSanitizer::redactBytes(bytes) == bytes);
    const QString text = SafeLogSanitizer::redact(QString::fromUtf8(line));
    FUZZ_CHECK(SafeLogSanitizer::redact(text) == text);
    for (const QByteArray* mark : marks) {
        FUZZ_CHECK(!bytes.toLower().contains(mark->toLower()));
        FUZZ_CHECK(!text.contains(QLatin1String(*mark), Qt::CaseInsensitive));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    checkRedaction(input, {});
    if (size < 1) {
        return 0;
    }
    const Form& form = forms[data[0] % std::size(forms)];
    const QByteArray rest = input.mid(1);
    const QByteArray before = withoutCanaries(rest.left(rest.size() / 2));
    const QByteArray after = withoutCanaries(rest.mid(rest.size() / 2));
    const QByteArray line = before + ' ' + form.before + *form.secret + form.after + ' ' + after;
    if (isUuid(form.secret)) {
        checkRedaction(line, {&uuidHead, &uuidTail});
    } else {
        checkRedaction(line, {form.secret});
    }
    return 0;
}
