#include "logging/safe_log_sanitizer.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

// Each input gives its expected line, and redacting that line again changes nothing.
void expectRedactions(const std::pair<const char*, const char*> (&rows)[], std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto& [input, expected] = rows[i];
        EXPECT_EQ(SafeLogSanitizer::redact(QString::fromUtf8(input)), QString::fromUtf8(expected))
            << input;
        EXPECT_EQ(SafeLogSanitizer::redact(QString::fromUtf8(expected)),
                  QString::fromUtf8(expected))
            << "again: " << expected;
    }
}

TEST(SafeLogSanitizerTest, Redactions) {
    const std::pair<const char*, const char*> rows[] = {
        // Service links: the secret goes, the query and fragment stay visible.
        {"GET https://sub.example.com/api/sub/AbC123secret?format=json done",
         "GET https://sub.example.com/api/sub/[redacted]?format=json done"},
        {"https://x.example/sub/s3cr3t#frag", "https://x.example/sub/[redacted]#frag"},
        {"HTTPS://X.EXAMPLE/API/RESERVE/SeCrEt", "HTTPS://X.EXAMPLE/API/RESERVE/[redacted]"},
        {"link http://h.example/connect/abc/def end",
         "link http://h.example/connect/[redacted] end"},
        {"https://h.example/api/device/abc", "https://h.example/api/device/abc"},
        // Bearer tokens, label included.
        {"Authorization: Bearer eyJhbGciOi.J9x_y~z-1 sent", "Bearer [redacted] sent"},
        {"authorization=bearer abc", "Bearer [redacted]"},
        {"token is BEARER   abc.def", "token is Bearer [redacted]"},
        {"Bearer\u00a0abc after a no-break space", "Bearer [redacted] after a no-break space"},
        // Token parameters.
        {"auth_token=abc&x=1", "auth_token=[redacted]&x=1"},
        {"?token=t1&access_token=t2 next", "?token=[redacted]&access_token=[redacted] next"},
        {"Auth_Token=abc", "Auth_Token=[redacted]"},
        // UUIDs, either case.
        {"hwid 1b4e28ba-2fa1-41d2-883f-0016d3cca427", "hwid [uuid-redacted]"},
        {"hwid 1B4E28BA-2FA1-41D2-883F-0016D3CCA427.", "hwid [uuid-redacted]."},
        // Nothing secret.
        {"sing-box started (0.05s)", "sing-box started (0.05s)"},
        {"", ""},
        {"TUN plan: alias=Brannox-TUN address=172.27.255.1/30 stack=gvisor",
         "TUN plan: alias=Brannox-TUN address=172.27.255.1/30 stack=gvisor"},
        // Several rules in one line.
        {"https://h.example/api/sub/sec?auth_token=t Bearer q "
         "00000000-0000-4000-8000-000000000000",
         "https://h.example/api/sub/[redacted]?auth_token=[redacted] Bearer [redacted] "
         "[uuid-redacted]"},
    };
    expectRedactions(rows, std::size(rows));
}

// What the four rules above missed.
TEST(SafeLogSanitizerTest, SecretsTheFirstRulesMissed) {
    const std::pair<const char*, const char*> rows[] = {
        // Every link of a line, not only the last.
        {"mirrors https://a.example/sub/S1,https://b.example/api/sub/S2 tried",
         "mirrors https://a.example/sub/[redacted]https://b.example/api/sub/[redacted] tried"},
        {"https://a.example/sub/S1https://b.example/connect/S2",
         "https://a.example/sub/[redacted]https://b.example/connect/[redacted]"},
        // Bearer tokens in base64 and JWT forms, in quotes, behind a zero-width space.
        {"Authorization: Bearer abc+/def== sent", "Bearer [redacted] sent"},
        {"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.s1g-n_a~t", "Bearer [redacted]"},
        {"header Bearer \"quoted token\" end", "header Bearer [redacted] end"},
        {"Bearer\u200babc", "Bearer [redacted]"},
        {R"({"Authorization": "Bearer abc"})", R"({"Bearer [redacted]"})"},
        // Other authorization schemes.
        {"Authorization: Basic dXNlcjpwYXNzd29yZA==", "Authorization: Basic [redacted]"},
        {"authorization: Token abc123", "authorization: Token [redacted]"},
        // Secrets by name: JSON, key=value, key: value, percent-encoded.
        {R"({"password": "hunter2", "private_key": "SGVsbG8-_x", "short_id": "0123abcd"})",
         R"({"password": "[redacted]", "private_key": "[redacted]", "short_id": "[redacted]"})"},
        {R"({"secret":"s","key":"k","uuid":"u","token":"t"})",
         R"({"secret":"[redacted]","key":"[redacted]","uuid":"[redacted]","token":"[redacted]"})"},
        {R"({"password": "a\"b", "short_id": 1234})",
         R"({"password": "[redacted]", "short_id": [redacted]})"},
        // In JSON inside a string the value's end cannot be told from an escaped quote: all
        // that follows is hidden.
        {R"(log {\"password\":\"p\"} end)", R"(log {\"password\":\"[redacted])"},
        {"password=hunter2 next", "password=[redacted] next"},
        {"client_secret: abc, next", "client_secret: [redacted], next"},
        {"token: Bearer abc", "token: Bearer [redacted]"},
        {"redirect?token%3Dabc123 done", "redirect?token%3D[redacted] done"},
        // A value that is the name of the next secret, a token that is the label of the next.
        {"password: 'key': 'hunter2'", "password: 'key': '[redacted]'"},
        {"Authorization: Bearer Bearer \"s3cr3t\"", "[redacted]"},
        // Share links of proxy protocols, and the user information of any link.
        {"node vless://bf000d23-0752-40b4-affe-68f7707a9661@h.example:443?security=reality#DE ok",
         "node vless://[redacted] ok"},
        {"vmess://eyJ2IjoiMiJ9", "vmess://[redacted]"},
        {"ss://YWVzLTI1Ni1nY206cGFzcw@h.example:8388#x", "ss://[redacted]"},
        {"Trojan://pw@h.example:443", "Trojan://[redacted]"},
        {R"(["hysteria2://pw@h.example:443/?sni=x"])", R"(["hysteria2://[redacted]"])"},
        {"GET https://user:p@ss@h.example/path", "GET https://[redacted]@h.example/path"},
        // UUIDs of every version and variant, without dashes, next to "_".
        {"v6 1b4e28ba-2fa1-61d2-883f-0016d3cca427", "v6 [uuid-redacted]"},
        {"variant c 1b4e28ba-2fa1-41d2-c83f-0016d3cca427", "variant c [uuid-redacted]"},
        {"plain 1b4e28ba2fa141d2883f0016d3cca427.", "plain [uuid-redacted]."},
        {"id_1b4e28ba-2fa1-41d2-883f-0016d3cca427_x", "id_[uuid-redacted]_x"},
        {"glued x1b4e28ba-2fa1-41d2-883f-0016d3cca427", "glued x[uuid-redacted]"},
        // A longer hexadecimal run is a checksum, not a UUID.
        {"sha256 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
         "sha256 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
    };
    expectRedactions(rows, std::size(rows));
}

// Secrets in the forms real servers, proxies and HTTP stacks write them: escaped, encoded, split.

TEST(SafeLogSanitizerTest, LinksWithJsonEscapedSlashes) {
    const std::pair<const char*, const char*> rows[] = {
        {R"({"error":"subscription https:\/\/panel.example.com\/api\/sub\/Xy9AbC12 expired"})",
         R"({"error":"subscription https:\/\/panel.example.com\/api\/sub\/[redacted] expired"})"},
        {R"({"url":"https:\/\/h.example\/sub\/S3cr3t","status":410})",
         R"({"url":"https:\/\/h.example\/sub\/[redacted]","status":410})"},
        {R"(reserve "http:\/\/10.0.0.5:2096\/reserve\/Rk2x?lang=ru")",
         R"(reserve "http:\/\/10.0.0.5:2096\/reserve\/[redacted]?lang=ru")"},
        // Escaped again, inside a JSON string of a JSON body.
        {R"({"body":"{\"link\":\"https:\\\/\\\/h.example\\\/connect\\\/C0nn\\\"}"})",
         R"({"body":"{\"link\":\"https:\\\/\\\/h.example\\\/connect\\\/[redacted]"}"})"},
        {R"({"node":"vless:\/\/bf000d23-0752-40b4-affe-68f7707a9661@h.example:443?sid=ab12"})",
         R"({"node":"vless:\/\/[redacted]"})"},
        {R"("https:\/\/user:pa55@h.example\/status")",
         R"("https:\/\/[redacted]@h.example\/status")"},
    };
    expectRedactions(rows, std::size(rows));
}

TEST(SafeLogSanitizerTest, LinksPercentEncodedInsideAnotherLink) {
    const std::pair<const char*, const char*> rows[] = {
        {"GET /go?url=https%3A%2F%2Fpanel.example.com%2Fapi%2Fsub%2FXy9AbC12%3Fformat%3Djson&"
         "lang=ru 302",
         "GET /go?url=https%3A%2F%2Fpanel.example.com%2Fapi%2Fsub%2F[redacted]%3Fformat%3Djson&"
         "lang=ru 302"},
        {"open https://go.example/?to=https%3a%2f%2fh.example%2fconnect%2fC0nn3ct done",
         "open https://go.example/?to=https%3a%2f%2fh.example%2fconnect%2f[redacted] done"},
        // Encoded twice: a redirect inside a redirect.
        {"next=https%253A%252F%252Fh.example%252Fsub%252FS3cr3t%253Fx%253D1",
         "next=https%253A%252F%252Fh.example%252Fsub%252F[redacted]%253Fx%253D1"},
        {"import?uri=vless%3A%2F%2Fbf000d23-0752-40b4-affe-68f7707a9661%40h.example%3A443%3F"
         "security%3Dreality%23DE&from=app",
         "import?uri=vless%3A%2F%2F[redacted]&from=app"},
        {"u=trojan%3A%2F%2Fpa55w0rd%40h.example%3A443", "u=trojan%3A%2F%2F[redacted]"},
        {"to=https%3A%2F%2Fuser%3Apa55%40h.example%2Fstatus",
         "to=https%3A%2F%2F[redacted]%40h.example%2Fstatus"},
    };
    expectRedactions(rows, std::size(rows));
}

TEST(SafeLogSanitizerTest, SubscriptionLinksWithoutTheirScheme) {
    const std::pair<const char*, const char*> rows[] = {
        {"subscription: panel.example.com/api/sub/Xy9AbC12",
         "subscription: panel.example.com/api/sub/[redacted]"},
        {"fetch 203.0.113.7:2096/sub/Xy9AbC12?format=singbox failed",
         "fetch 203.0.113.7:2096/sub/[redacted]?format=singbox failed"},
        {R"({"link":"h.example/v2/connect/C0nn","ok":true})",
         R"({"link":"h.example/v2/connect/[redacted]","ok":true})"},
        {"reserve=[2001:db8::1]:8443/reserve/Rk2x",
         "reserve=[2001:db8::1]:8443/reserve/[redacted]"},
        {"link=h.example%2Fsub%2FS3cr3t&x=1", "link=h.example%2Fsub%2F[redacted]&x=1"},
        {"redirect?next%3Dh.example%2Fsub%2FS3cr3t%26x%3D1",
         "redirect?next%3Dh.example%2Fsub%2F[redacted]%26x%3D1"},
    };
    expectRedactions(rows, std::size(rows));
}

TEST(SafeLogSanitizerTest, LinksWithWindowsBackslashes) {
    const std::pair<const char*, const char*> rows[] = {
        {R"(pasted h.example\sub\Xy9AbC12 into the field)",
         R"(pasted h.example\sub\[redacted] into the field)"},
        {R"(open https:\\panel.example.com\api\sub\Xy9AbC12)",
         R"(open https:\\panel.example.com\api\sub\[redacted])"},
        {R"({"link":"h.example\\reserve\\Rk2x"})", R"({"link":"h.example\\reserve\\[redacted]"})"},
        {R"(from 10.0.0.5:2096\connect\C0nn\extra)", R"(from 10.0.0.5:2096\connect\[redacted])"},
    };
    expectRedactions(rows, std::size(rows));
}

TEST(SafeLogSanitizerTest, BearerTokensInEveryForm) {
    const std::pair<const char*, const char*> rows[] = {
        // No space after "Bearer": a string concatenation without its space.
        {"Authorization: BearereyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln sent",
         "Bearer [redacted] sent"},
        {"retry with Bearer0f1e2d3c4b5a6978", "retry with Bearer [redacted]"},
        {"Authorization: Bearerabc", "Bearer [redacted]"},
        // "Bearer:" with a colon.
        {"header Bearer: abc123 sent", "header Bearer [redacted] sent"},
        {"Authorization: Bearer:abc123", "Bearer [redacted]"},
        // The token on the next line, or after an escaped line break.
        {"Authorization: Bearer\r\n    eyJhbGciOi.J9 next", "Bearer [redacted] next"},
        {R"({"dump":"Authorization: Bearer\nabc123\nHost: h"})",
         R"({"dump":"Bearer [redacted]\nHost: h"})"},
        {R"(headers="Authorization: Bearer\r\n\tabc123")", R"(headers="Bearer [redacted]")"},
        // In a query, the space encoded; a token with its "/" escaped or encoded.
        {"https://h.example/ws?authorization=Bearer%20abc123&v=2",
         "https://h.example/ws?Bearer [redacted]&v=2"},
        {"authorization=Bearer+abc%2Bdef%3D%3D next", "Bearer [redacted] next"},
        {R"({"auth":"Bearer ab\/cd+ef=="})", R"({"auth":"Bearer [redacted]"})"},
    };
    expectRedactions(rows, std::size(rows));
}

TEST(SafeLogSanitizerTest, EveryValueOfACookieHeader) {
    const std::pair<const char*, const char*> rows[] = {
        {"Cookie: session=8f3a9c77; token=Zx81", "Cookie: session=[redacted]; token=[redacted]"},
        {"> cookie: __Host-sid=abc; theme=dark",
         "> cookie: __Host-sid=[redacted]; theme=[redacted]"},
        // Set-Cookie's attributes stay.
        {"< Set-Cookie: sid=31d4d96e407aad42; Path=/; Secure; HttpOnly; Expires=Wed, 21 Oct 2026 "
         "07:28:00 GMT",
         "< Set-Cookie: sid=[redacted]; Path=/; Secure; HttpOnly; Expires=Wed, 21 Oct 2026 "
         "07:28:00 GMT"},
        {R"({"Set-Cookie": "cf_clearance=Qm9v.x-1; Max-Age=3600", "status": 200})",
         R"({"Set-Cookie": "cf_clearance=[redacted]; Max-Age=3600", "status": 200})"},
        // Several Set-Cookie headers joined, with line breaks (as Qt does) or commas.
        {"set-cookie: a=1; Path=/\nb=2; Path=/\nContent-Type: text/html; charset=utf-8",
         "set-cookie: a=[redacted]; Path=/\nb=[redacted]; Path=/\nContent-Type: text/html; "
         "charset=utf-8"},
        {"Set-Cookie: a=1; Path=/, b=2; Domain=h.example",
         "Set-Cookie: a=[redacted]; Path=/, b=[redacted]; Domain=h.example"},
        // Quoted values, and headers in escaped JSON.
        {R"(Cookie: sid="a b"; lang=ru)", R"(Cookie: sid=[redacted]; lang=[redacted])"},
        {R"(request {\"Cookie\":\"sid=abc; lang=ru\",\"Host\":\"h\"})",
         R"(request {\"Cookie\":\"sid=[redacted]; lang=[redacted]\",\"Host\":\"h\"})"},
        {R"({"headers":"Cookie: sid=ab\/c\r\nHost: h"})",
         R"({"headers":"Cookie: sid=[redacted]\r\nHost: h"})"},
    };
    expectRedactions(rows, std::size(rows));
}

TEST(SafeLogSanitizerTest, UuidsInEveryVariantAndEncoding) {
    const std::pair<const char*, const char*> rows[] = {
        // Microsoft-variant GUIDs, as Windows writes them.
        {"device {1B4E28BA-2FA1-11D2-C83F-0016D3CCA427} registered",
         "device {[uuid-redacted]} registered"},
        {"    MachineGuid    REG_SZ    1b4e28ba-2fa1-11d2-d83f-0016d3cca427",
         "    MachineGuid    REG_SZ    [uuid-redacted]"},
        // Other versions and variants.
        {"urn:uuid:1b4e28ba-2fa1-01d2-e83f-0016d3cca427", "urn:uuid:[uuid-redacted]"},
        {"trace 018f3c2a-7b1e-7cc3-b1a2-9f8e7d6c5b4a", "trace [uuid-redacted]"},
        // Dashes percent-encoded, once or twice; a percent-encoded character before one.
        {"x-hwid=1b4e28ba%2D2fa1%2D41d2%2D883f%2D0016d3cca427&os=windows",
         "x-hwid=[uuid-redacted]&os=windows"},
        {"q=1b4e28ba%252d2fa1%252d41d2%252d883f%252d0016d3cca427", "q=[uuid-redacted]"},
        {"hwid%3D1b4e28ba-2fa1-41d2-883f-0016d3cca427%26os%3Dwindows",
         "hwid%3D[uuid-redacted]%26os%3Dwindows"},
    };
    expectRedactions(rows, std::size(rows));
}

// Hiding a secret changes the line around it: a replacement must not be read as a secret in its
// turn (an unquoted value stops at "]", so "[redacted]" would read as "[redacted" and "]" — every
// table above redacts its expected lines again), and a quote that went with a token must not let
// a value read on unseen the next time.
TEST(SafeLogSanitizerTest, ARedactedLineReadsTheSameWhenRedactedAgain) {
    const std::pair<const char*, const char*> rows[] = {
        // The quoted token and its quotes go; the escaped cookie header then reads on.
        {R"({\"Cookie\":\" Bearer "tok" sid=abc\"})",
         R"({\"Cookie\":\" Bearer [redacted] sid=[redacted]\"})"},
    };
    expectRedactions(rows, std::size(rows));
}

// Lines near the new forms that hold no secret come out as they went in.
TEST(SafeLogSanitizerTest, LinesWithoutSecretsStayAsTheyAre) {
    const char* const lines[] = {
        "inbound/tun[tun-in]: inbound connection from 172.27.255.2:50000 to 142.250.74.14:443",
        R"(config written to C:\ProgramData\TamselVPN\runtime\tamsel-sing-box.json)",
        R"(shortcut C:\Users\me.name\AppData\Roaming\Microsoft\Windows\Start Menu\Brannox VPN.lnk)",
        "sources src/core/sub/reader.cpp and scripts\\connect\\run.ps1",
        "GET https://api.example/api/app/server-catalog 200",
        R"({"url":"https:\/\/api.example\/api\/app\/device","status":200})",
        "BearerTokenHandler: no token for bearers",
        R"({"token_type":"Bearer","expires_in":3600})",
        "cookies: 0 stored; Cookie: none",
        "sha256 %2F9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
    };
    for (const char* line : lines) {
        EXPECT_EQ(SafeLogSanitizer::redact(QString::fromUtf8(line)), QString::fromUtf8(line));
    }
}

// A line the expression engine cannot look at as a whole is hidden whole, never passed through:
// text the engine refuses (a lone surrogate), and a line longer than any log line.
TEST(SafeLogSanitizerTest, LinesTheExpressionsCannotReadAreHiddenWhole) {
    QString loneSurrogate = QStringLiteral("Bearer abc ");
    loneSurrogate += QChar(0xD800);
    const QString overLong = QStringLiteral("Bearer abc ") + QString(1 << 20, QLatin1Char('x'));
    for (const QString& line : {loneSurrogate, overLong}) {
        EXPECT_EQ(SafeLogSanitizer::redact(line), QStringLiteral("[redacted line]"));
    }
    // Long lines below that are redacted as usual.
    const QString filler(400000, QLatin1Char('x'));
    EXPECT_EQ(SafeLogSanitizer::redact(filler + QStringLiteral(" Bearer abc ") + filler),
              filler + QStringLiteral(" Bearer [redacted] ") + filler);
}

} // namespace
} // namespace brannox
