#include "earth/earth_loading_painter.h"
#include "earth/space_ground.h"
#include "earth/space_painter.h"

#include "earth_test_images.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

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

TEST(SpacePainter, StarsDrawnFromTheirKeptPixelsAreTheirEllipsesWithinALevel) {
    // Each star is drawn once into pixels of its own and blended from them on every repaint.
    struct Case {
        double scale;
        QPointF shift; // the painter's origin, between device pixels at 1.5
    };
    const QSizeF size(320, 200);
    for (const Case& c : {Case{1.0, {}}, Case{1.5, {0.5, 0.5}}, Case{2.0, {}}}) {
        const auto picture = [&](bool kept) {
            QImage image(QSizeF(QSizeF(340, 220) * c.scale).toSize(),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.scale);
            image.fill(QColor(7, 0, 13));
            QPainter painter(&image);
            painter.translate(c.shift);
            if (kept) {
                SpacePainter().paint(painter, size);
                return image;
            }
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            for (const Star& star : SpacePainter::stars(size)) {
                QColor white(Qt::white);
                white.setAlphaF(static_cast<float>(star.opacity));
                painter.setBrush(white);
                painter.drawEllipse(star.centre, star.radius, star.radius);
            }
            return image;
        };
        const QImage kept = picture(true);
        const QImage drawn = picture(false);
        EXPECT_LE(maxDifference(kept, drawn), 1) << c.scale;
        int lit = 0;
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x) {
                lit += kept.pixel(x, y) != qRgb(7, 0, 13) ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 100 * c.scale * c.scale) << c.scale; // every star shows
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

// The ground as Qt's own radial gradient paints it.
QImage gradientGround(QSize pixels, QSizeF size, QPointF origin, double scale) {
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setTransform(QTransform::fromScale(scale, scale) *
                         QTransform::fromTranslate(origin.x(), origin.y()));
    const double shorter = std::min(size.width(), size.height());
    QRadialGradient ground(QPointF(size.width() / 2, 0), 1.18 * shorter);
    ground.setColorAt(0.0, QColor(0x07, 0x00, 0x0d));
    ground.setColorAt(0.5, QColor(0x02, 0x00, 0x06));
    ground.setColorAt(1.0, Qt::black);
    painter.fillRect(QRectF(QPointF(0, 0), size), ground);
    return image;
}

TEST(SpaceGround, FillsWhatTheRadialGradientPaints) {
    // Whole ratios and one that puts the area between device pixels.
    struct Case {
        QSizeF size;
        QPointF origin;
        double scale;
    };
    for (const Case& c : {Case{{640, 400}, {0, 0}, 1.0}, Case{{301, 517}, {0.5, 0.5}, 1.5},
                          Case{{480, 300}, {0, 0}, 2.0}}) {
        const QSize pixels = (c.size * c.scale).toSize();
        QImage filled(pixels, QImage::Format_RGB32);
        SpaceGround(c.size, c.origin, c.scale).fill(filled, QPoint(0, 0), filled.rect());
        // Run by run is pixel by pixel: each pixel's centre takes the colour at its distance.
        const QPointF centre = c.origin + QPointF(c.size.width() / 2, 0) * c.scale;
        const double radius = 1.18 * std::min(c.size.width(), c.size.height()) * c.scale;
        int different = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                const double t = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) / radius;
                different += filled.pixel(x, y) == SpaceGround::colourAt(t) ? 0 : 1;
            }
        }
        // At most where a pixel's centre lies on a change, to rounding.
        EXPECT_LE(different, pixels.width() * pixels.height() / 10000) << c.scale;
        // The edge pixels that the area covers only in part aside.
        const QRect inner = filled.rect().adjusted(1, 1, -1, -1);
        EXPECT_LE(maxDifference(filled.copy(inner),
                                gradientGround(pixels, c.size, c.origin, c.scale).copy(inner)),
                  1)
            << c.scale;
    }
}

TEST(SpaceGround, APartIsFilledExactlyAsTheWholeAndNothingElse) {
    const QSizeF size(500, 360);
    const SpaceGround ground(size, QPointF(0, 0), 1.0);
    QImage whole(size.toSize(), QImage::Format_RGB32);
    ground.fill(whole, QPoint(0, 0), whole.rect());
    // Left of the centre, across it, right of it; one reaching past the image.
    for (const QRect part : {QRect(10, 5, 200, 100), QRect(200, 150, 120, 60),
                             QRect(260, 0, 240, 360), QRect(-20, 300, 600, 100)}) {
        QImage image(size.toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        ground.fill(image, QPoint(0, 0), part);
        const QRect inside = part & image.rect();
        EXPECT_EQ(image.copy(inside), whole.copy(inside)) << part.x();
        int touched = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                touched += !inside.contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255);
            }
        }
        EXPECT_EQ(touched, 0) << part.x();
        // An image of just the part, its top-left pixel at the part's corner.
        QImage piece(inside.size(), QImage::Format_RGB32);
        ground.fill(piece, inside.topLeft(), inside);
        EXPECT_EQ(piece, whole.copy(inside)) << part.x();
    }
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
