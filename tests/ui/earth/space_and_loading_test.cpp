#include "earth/earth_loading_painter.h"
#include "earth/space_painter.h"

#include "earth_test_images.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace brannox::earth {
namespace {

using namespace brannox::earth::testing;

QImage background(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSpaceBackground(painter, QSizeF(size));
    return image;
}

TEST(SpacePainter, TheSameStarsOnEveryPaint) {
    EXPECT_EQ(maxDifference(background(QSize(320, 200)), background(QSize(320, 200))), 0);
    const auto first = SpacePainter::stars(QSizeF(320, 200));
    ASSERT_EQ(first.size(), 100u);
    for (const Star& star : first) {
        EXPECT_GE(star.radius, 0.18);
        EXPECT_LT(star.radius, 1.28);
        EXPECT_GE(star.opacity, 0.1);
        EXPECT_LT(star.opacity, 0.34);
    }
}

TEST(SpacePainter, StarsKeepTheirRelativePlacesOnAResize) {
    const auto small = SpacePainter::stars(QSizeF(320, 200));
    const auto large = SpacePainter::stars(QSizeF(1280, 900));
    ASSERT_EQ(small.size(), large.size());
    for (std::size_t i = 0; i < small.size(); ++i) {
        EXPECT_DOUBLE_EQ(small[i].centre.x() / 320, large[i].centre.x() / 1280);
        EXPECT_DOUBLE_EQ(small[i].centre.y() / 200, large[i].centre.y() / 900);
        EXPECT_EQ(small[i].radius, large[i].radius);
        EXPECT_EQ(small[i].opacity, large[i].opacity);
    }
}

TEST(SpacePainter, TheGroundIsLitFromTheTopMiddle) {
    const QImage image = background(QSize(400, 300));
    // Sampled away from stars: the lightest ground at the top middle, black far below.
    auto darkest = [&](int x0, int y0) {
        QRgb best = 0xffffffffu;
        for (int y = y0; y < y0 + 4; ++y) {
            for (int x = x0; x < x0 + 4; ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) + qBlue(p) < qRed(best) + qBlue(best)) {
                    best = p;
                }
            }
        }
        return best;
    };
    EXPECT_LE(channelDistance(darkest(198, 0), qRgb(0x07, 0x00, 0x0d)), 1);
    EXPECT_EQ(darkest(0, 296) & 0xffffff, 0u); // beyond 1.18 x the shorter side
    EXPECT_EQ(qAlpha(image.pixel(10, 150)), 255);
}

TEST(EarthLoadingPainter, ItsGlowFollowsTheRawPulse) {
    auto paint = [](double pulse) {
        QImage image = transparentImage(200, 200);
        EarthCanvas canvas{&image, QPointF(0, 0), 1.0};
        EarthLoadingPainter(pulse).paint(canvas, QSizeF(200, 200));
        return image;
    };
    // At the gradient's centre, 35 % of the radius up and left of the disc's centre.
    const QPoint glow(100 - 35, 100 - 35);
    EXPECT_NEAR(qAlpha(paint(0.0).pixel(glow)), 0.45 * 255, 3);
    EXPECT_NEAR(qAlpha(paint(1.0).pixel(glow)), 0.53 * 255, 3);
    EXPECT_EQ(paint(0.5).pixel(2, 2), 0u);              // outside the disc
    EXPECT_EQ(qAlpha(paint(0.5).pixel(150, 150)), 255); // the far side is opaque black
    EXPECT_TRUE(EarthLoadingPainter(0.2).shouldRepaint(EarthLoadingPainter(0.3)));
    EXPECT_FALSE(EarthLoadingPainter(0.2).shouldRepaint(EarthLoadingPainter(0.2)));
}

} // namespace
} // namespace brannox::earth
