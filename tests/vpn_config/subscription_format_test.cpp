/*
 * Checks how a subscription text is recognised, either as a sing-box configuration in JSON or as
 * an HTTP address. Both functions take the raw text and answer yes or no, so empty or unsuitable
 * input has to give false.
 */
#include "vpn_config/subscription_format.h"

#include <gtest/gtest.h>

#include <chrono>

namespace brannox {
namespace {

TEST(SubscriptionFormatTest, SingBoxJson) {
    // The top level must be an object, and "inbounds" and "outbounds" must both be lists; empty
    // lists are enough.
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

// The test reads the whole text, like candidate building after it: in linear time, and with the
// same bound on nesting.
TEST(SubscriptionFormatTest, SingBoxJsonIsReadLikeEveryTextFromOutside) {
    QString wide = QStringLiteral(R"({"inbounds":[],"outbounds":[])");
    for (int i = 0; i < 100000; ++i) {
        // Every member name is different, so a reader that searches all earlier members for each
        // new one does quadratic work and overruns the limit below.
        wide += QStringLiteral(R"(,"m%1":0)").arg(i);
    }
    wide += QLatin1Char('}');
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(_looksLikeSingBoxJson(wide));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // The brackets balance and both lists are present, so only the depth of 200 nested arrays can
    // make the answer false.
    const QString deep = QStringLiteral(R"({"inbounds":[],"outbounds":[],"x":)") +
                         QString(200, QLatin1Char('[')) + QString(200, QLatin1Char(']')) +
                         QLatin1Char('}');
    EXPECT_FALSE(_looksLikeSingBoxJson(deep));
}

TEST(SubscriptionFormatTest, HttpUrl) {
    // The scheme decides, in any case and with spaces around the text ignored.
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
