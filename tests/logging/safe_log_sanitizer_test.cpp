#include "logging/safe_log_sanitizer.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

void expectRedactions(const std::pair<const char*, const char*> (&rows)[], std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto& [input, expected] = rows[i];
        EXPECT_EQ(SafeLogSanitizer::redact(QString::fromUtf8(input)), QString::fromUtf8(expected))
            << input;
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
