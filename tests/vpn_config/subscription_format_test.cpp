#include "vpn_config/subscription_format.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

TEST(SubscriptionFormatTest, SingBoxJson) {
    const std::pair<const char*, bool> rows[] = {
        {R"({"inbounds":[],"outbounds":[]})", true},
        {R"( {"log":{},"inbounds":[{"type":"tun"}],"outbounds":[{"type":"direct"}]} )", true},
        {R"({"outbounds":[]})", false},
        {R"({"inbounds":{},"outbounds":[]})", false},
        {R"([{"inbounds":[],"outbounds":[]}])", false},
        {"https://sub.example/api/sub/x", false},
        {"", false},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(_looksLikeSingBoxJson(QString::fromUtf8(text)), expected) << text;
    }
}

TEST(SubscriptionFormatTest, HttpUrl) {
    const std::pair<const char*, bool> rows[] = {
        {"https://sub.example/api/sub/x", true},
        {"  HTTPS://SUB.EXAMPLE/x  ", true},
        {"http://127.0.0.1:8080/sub", true},
        {"ftp://sub.example/file", false},
        {"vless://uuid@host:443?security=reality#DE", false},
        {"just text", false},
        {"", false},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(_looksLikeHttpUrl(QString::fromUtf8(text)), expected) << text;
    }
}

} // namespace
} // namespace brannox
