// Where the window opens: fitted to the screen at the first start, and where the user left it on
// later starts, as long as that place is on a screen there still is.

#include "ui/app/window_placement.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brannox::testing {
namespace {

using ui::WindowPlacement;

// The size wanted when the screen has room for it; the second test does not use it, as a stored
// place brings its own size.
const QSize preferred(1200, 780);
const QSize minimum(400, 600);

// Height gives way before width in these rows: the laptop leaves 728 available, so the window gets
// 728 - 48 = 680 high and keeps its full 1200 width. The minimum wins over the screen, so 380 ×
// 500 still gives 400 × 600.
TEST(WindowPlacementTest, FirstSizeFitsTheScreensAvailableArea) {
    const struct {
        const char* name;
        QRect available; // without the task bar
        QSize size;
    } rows[] = {
        {"1920 × 1080 at 100 %", QRect(0, 0, 1920, 1040), QSize(1200, 780)},
        {"1366 × 768 laptop", QRect(0, 0, 1366, 728), QSize(1200, 728 - 48)},
        {"1920 × 1080 at 150 %", QRect(0, 0, 1280, 680), QSize(1200, 680 - 48)},
        {"tiny: never below the minimum", QRect(0, 0, 380, 500), QSize(400, 600)},
        {"a second screen to the left", QRect(-1600, 0, 1600, 860), QSize(1200, 780)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QRect geometry = ui::firstGeometry(row.available, preferred, minimum);
        EXPECT_EQ(geometry.size(), row.size);
        // A window wider than the screen, as in the tiny row, can't lie within it, so only its
        // size is checked. The centre may be off by 1 because QRect rounds to whole pixels.
        if (row.size.width() <= row.available.width()) {
            // Centred, and with its title bar on the screen.
            EXPECT_NEAR(geometry.center().x(), row.available.center().x(), 1);
            EXPECT_GE(geometry.top() - row.available.top(), 30);
            EXPECT_LE(geometry.bottom(), row.available.bottom());
        }
    }
}

// A place that must be moved keeps 12 free at the sides and 40 at the top. A window at 1500 and
// 1000 wide would end at 2500 on a 1920 screen, so its left edge becomes 1920 - 12 - 1000 = 908.
// One too large also shrinks: 1920 - 24 = 1896 wide and 1040 - 48 = 992 high.
TEST(WindowPlacementTest, StoredPlaceIsKeptOnAScreenThatStillExists) {
    const QRect primary(0, 0, 1920, 1040);
    const QRect right(1920, 0, 1920, 1040);
    const struct {
        const char* name;
        WindowPlacement stored;
        QList<QRect> screens;
        std::optional<WindowPlacement> restored;
    } rows[] = {
        {"where it was",
         {QRect(300, 200, 1000, 700), false},
         {primary},
         WindowPlacement{QRect(300, 200, 1000, 700), false}},
        {"maximised on the second screen",
         {QRect(2100, 150, 1200, 780), true},
         {primary, right},
         WindowPlacement{QRect(2100, 150, 1200, 780), true}},
        {"that screen is gone", {QRect(2100, 150, 1200, 780), false}, {primary}, std::nullopt},
        {"half off the edge: moved on",
         {QRect(1500, 100, 1000, 700), false},
         {primary},
         WindowPlacement{QRect(1920 - 12 - 1000, 100, 1000, 700), false}},
        {"title bar above the screen",
         {QRect(200, -20, 800, 700), false},
         {primary},
         WindowPlacement{QRect(200, 40, 800, 700), false}},
        {"larger than the screen now",
         {QRect(0, 40, 1900, 1000), false},
         {primary},
         WindowPlacement{QRect(12, 40, 1896, 992), false}},
        {"no size", {QRect(), false}, {primary}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto restored = ui::restoredPlacement(row.stored, row.screens, minimum);
        // Stops the test on a mismatch, since the expected value is dereferenced below whenever a
        // placement came back.
        ASSERT_EQ(restored.has_value(), row.restored.has_value());
        if (restored) {
            EXPECT_EQ(restored->geometry, row.restored->geometry);
            EXPECT_EQ(restored->maximized, row.restored->maximized);
        }
    }
}

TEST(WindowPlacementTest, StoredAtomicallyAndReadBack) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Tamsel VPN/window.json"));
    // Neither the file nor its folder exists yet: reading gives no placement, and the write below
    // has to create the folder as well.
    EXPECT_FALSE(ui::readWindowPlacement(path).has_value());
    // The negative x, a place on a screen left of the primary one, must survive the round trip
    // along with the maximised flag.
    const WindowPlacement placement{QRect(-1500, 120, 1100, 720), true};
    ASSERT_TRUE(ui::writeWindowPlacement(path, placement));
    EXPECT_EQ(ui::readWindowPlacement(path), placement);
    // Only the file itself: no temporary file left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("window.json")});

    // A damaged file is no placement: the first-start rule applies.
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text breaks off inside a member name, so the complete x before it must not be taken as a
    // partial placement.
    damaged.write("{\"x\": 10, \"wid");
    damaged.close();
    EXPECT_FALSE(ui::readWindowPlacement(path).has_value());
}

} // namespace
} // namespace brannox::testing
