#include "logging/safe_log_sanitizer.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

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
        // UUIDs of versions 1 to 5, either case.
        {"hwid 1b4e28ba-2fa1-41d2-883f-0016d3cca427", "hwid [uuid-redacted]"},
        {"hwid 1B4E28BA-2FA1-41D2-883F-0016D3CCA427.", "hwid [uuid-redacted]."},
        {"v6 1b4e28ba-2fa1-61d2-883f-0016d3cca427", "v6 1b4e28ba-2fa1-61d2-883f-0016d3cca427"},
        {"variant c 1b4e28ba-2fa1-41d2-c83f-0016d3cca427",
         "variant c 1b4e28ba-2fa1-41d2-c83f-0016d3cca427"},
        {"glued x1b4e28ba-2fa1-41d2-883f-0016d3cca427",
         "glued x1b4e28ba-2fa1-41d2-883f-0016d3cca427"},
        // Nothing secret.
        {"sing-box started (0.05s)", "sing-box started (0.05s)"},
        {"", ""},
        // Several rules in one line.
        {"https://h.example/api/sub/sec?auth_token=t Bearer q "
         "00000000-0000-4000-8000-000000000000",
         "https://h.example/api/sub/[redacted]?auth_token=[redacted] Bearer [redacted] "
         "[uuid-redacted]"},
    };
    for (const auto& [input, expected] : rows) {
        EXPECT_EQ(SafeLogSanitizer::redact(QString::fromUtf8(input)), QString::fromUtf8(expected))
            << input;
    }
}

} // namespace
} // namespace brannox
