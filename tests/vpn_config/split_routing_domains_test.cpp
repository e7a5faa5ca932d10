#include "vpn_config/split_routing_domains.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace brannox::vpn_config {
namespace {

std::vector<std::string> asStrings(std::span<const std::string_view> names) {
    return {names.begin(), names.end()};
}

TEST(SplitRoutingDomainsTest, ListsHaveTheirFixedSizes) {
    EXPECT_EQ(russianDirectDomains().size(), 64u);
    EXPECT_EQ(russianDirectDomainSuffixes().size(), 67u);
    EXPECT_EQ(forcedProxyDomains().size(), 61u);
}

TEST(SplitRoutingDomainsTest, SuffixListIsTheNationalZonesThenTheDirectList) {
    const auto suffixes = asStrings(russianDirectDomainSuffixes());
    const std::vector<std::string> zones(suffixes.begin(), suffixes.begin() + 3);
    EXPECT_EQ(zones, (std::vector<std::string>{"ru", "su", "xn--p1ai"}));
    EXPECT_EQ(std::vector<std::string>(suffixes.begin() + 3, suffixes.end()),
              asStrings(russianDirectDomains()));
}

// sing-box matches names as written: upper case, a leading dot or a Unicode form would never
// match, and a duplicate hints at a name typed in place of another.
TEST(SplitRoutingDomainsTest, EveryNameIsALowerCaseAsciiHostNameWrittenOnce) {
    const std::regex hostName("[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*");
    for (const auto list : {russianDirectDomainSuffixes(), forcedProxyDomains()}) {
        std::set<std::string> seen;
        for (const auto name : list) {
            EXPECT_TRUE(std::regex_match(std::string(name), hostName)) << name;
            EXPECT_TRUE(seen.insert(std::string(name)).second) << "duplicate " << name;
        }
    }
}

TEST(SplitRoutingDomainsTest, GroupsStartWhereExpected) {
    // Spot checks at group boundaries: state services first, the payment services last; YouTube
    // first, GitHub last.
    EXPECT_EQ(russianDirectDomains().front(), "gosuslugi.ru");
    EXPECT_EQ(russianDirectDomains()[7], "sberbank.ru"); // banks after 7 state names
    EXPECT_EQ(russianDirectDomains()[26], "yandex.ru");  // after 15 banks and 4 marketplaces
    EXPECT_EQ(russianDirectDomains().back(), "yookassa.ru");
    EXPECT_EQ(forcedProxyDomains().front(), "youtube.com");
    EXPECT_EQ(forcedProxyDomains()[6], "telegram.org");
    EXPECT_EQ(forcedProxyDomains().back(), "github.io");
}

} // namespace
} // namespace brannox::vpn_config
