/*
 * Checks how version texts become comparable numbers: parsing a version with a separate build
 * text, ordering and equality, the text forms, and hashing. The last test sends the program's own
 * built-in texts through the same parser, so a build with an unreadable version fails here.
 */
#include "updates/app_version.h"
#include "updates/installed_version.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace brannox {
namespace {

TEST(AppVersionTest, Parse) {
    struct Row {
        const char* version;
        const char* build;
        std::optional<AppVersion> expected;
    };
    // A build above zero in the second text wins over the one after the plus: "1.2.3+7" with "45"
    // gives 45. With zero, a negative number or nothing there, the 7 stays. Without a plus part,
    // the second text counts even when negative, and unreadable text gives 0. A bad version,
    // including a number too large to hold, gives no result at all.
    const Row rows[] = {
        {"1.2.3", "45", AppVersion(1, 2, 3, 45)},
        {"1.2.3+7", "45", AppVersion(1, 2, 3, 45)},
        {"1.2.3+7", "", AppVersion(1, 2, 3, 7)},
        {"1.2.3+7", "0", AppVersion(1, 2, 3, 7)},
        {"1.2.3+7", " 9 ", AppVersion(1, 2, 3, 9)},
        {"1.2.3+7", "-2", AppVersion(1, 2, 3, 7)},
        {"1.2.3", "-2", AppVersion(1, 2, 3, -2)},
        {"1.2.3", "0", AppVersion(1, 2, 3, 0)},
        {"1.2.3", "", AppVersion(1, 2, 3, 0)},
        {"1.2.3", "abc", AppVersion(1, 2, 3, 0)},
        {"  1.2.3  ", "", AppVersion(1, 2, 3, 0)},
        {"\t1.2.3+4\n", "", AppVersion(1, 2, 3, 4)},
        {"10.20.30", "", AppVersion(10, 20, 30, 0)},
        {"1.2", "", std::nullopt},
        {"v1.2.3", "", std::nullopt},
        {"1.2.3-beta", "", std::nullopt},
        {"1.2.3+", "", std::nullopt},
        {"1.2.3.4", "", std::nullopt},
        {"", "", std::nullopt},
        {"١.٢.٣", "", std::nullopt}, // only ASCII digits count
        {"99999999999999999999.0.0", "", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(
            AppVersion::tryParse(QString::fromUtf8(row.version), QString::fromUtf8(row.build)),
            row.expected)
            << row.version << " / " << row.build;
    }
}

TEST(AppVersionTest, Ordering) {
    struct Row {
        AppVersion a;
        AppVersion b;
        int sign;
    };
    // Parts compare as numbers from left to right, so 1.10.0 is newer than 1.9.9 although it sorts
    // lower as text. The build decides only between equal versions: 0.0.1+0 is newer than 0.0.0+9.
    const Row rows[] = {
        {AppVersion(1, 10, 0, 1), AppVersion(1, 9, 9, 99), 1},
        {AppVersion(1, 2, 3, 5), AppVersion(1, 2, 3, 4), 1},
        {AppVersion(1, 2, 3, 4), AppVersion(1, 2, 3, 4), 0},
        {AppVersion(1, 2, 3, 4), AppVersion(2, 0, 0, 0), -1},
        {AppVersion(0, 0, 1, 0), AppVersion(0, 0, 0, 9), 1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.a.compareTo(row.b), row.sign) << row.a.display().toStdString();
        // Swapping the sides must flip the sign exactly, which also pins the results to -1, 0 and
        // 1.
        EXPECT_EQ(row.b.compareTo(row.a), -row.sign);
        EXPECT_EQ(row.a.isNewerThan(row.b), row.sign > 0);
        EXPECT_EQ(row.a == row.b, row.sign == 0);
    }
}

TEST(AppVersionTest, TextFormsAndSetness) {
    EXPECT_EQ(AppVersion(1, 2, 3, 0).versionName(), QStringLiteral("1.2.3"));
    EXPECT_EQ(AppVersion(1, 2, 3, 0).display(), QStringLiteral("1.2.3+0"));
    EXPECT_EQ(AppVersion(1, 2, 3, 45).display(), QStringLiteral("1.2.3+45"));
    EXPECT_FALSE(AppVersion().isSet());
    EXPECT_TRUE(AppVersion(0, 0, 0, 1).isSet());
    // Equal versions must hash alike as well as compare equal, or the set would keep both.
    std::unordered_set<AppVersion> set{AppVersion(1, 2, 3, 4), AppVersion(1, 2, 3, 4)};
    EXPECT_EQ(set.size(), 1u);
}

TEST(InstalledVersionTest, BuiltInNumbersParse) {
    const auto texts = installedVersionTexts();
    const auto version = AppVersion::tryParse(texts.version, texts.build);
    // Stops here if parsing failed, as the version is dereferenced below.
    ASSERT_TRUE(version.has_value()) << texts.version.toStdString();
    EXPECT_TRUE(version->isSet());
    EXPECT_EQ(installedAppVersion(), *version);
}

} // namespace
} // namespace brannox
