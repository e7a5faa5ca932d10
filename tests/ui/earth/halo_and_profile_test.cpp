#include "earth/earth_halo_painter.h"
#include "earth/halo_layer.h"
#include "earth/radial_profile.h"
#include "earth/ring_region.h"

#include "earth_test_images.h"

#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace brannox::earth {
namespace {

using namespace brannox::earth::testing;

TEST(BlurredDisc, MatchesTheClosedFormsItMust) {
    // At the centre the covered share is 1 - exp(-a² / 2σ²); sigma 0 is the sharp disc.
    for (double a : {0.3, 1.0, 2.5, 6.0}) {
        EXPECT_NEAR(blurredDiscCoverage(0, a, 1), 1 - std::exp(-a * a / 2), 1e-5) << a;
    }
    EXPECT_EQ(blurredDiscCoverage(9.99, 10, 0), 1.0);
    EXPECT_EQ(blurredDiscCoverage(10.01, 10, 0), 0.0);
    EXPECT_EQ(blurredDiscCoverage(0, 0, 5), 0.0);
    // A large disc's edge is the half-plane's: 0.5 erfc(z / √2) at z sigmas outside.
    for (double z : {-2.0, -0.5, 0.0, 1.0, 2.5}) {
        EXPECT_NEAR(blurredDiscCoverage(1000 + z * 2, 1000, 2), 0.5 * std::erfc(z / std::sqrt(2.0)),
                    2e-3)
            << z;
    }
    EXPECT_LT(blurredDiscCoverage(100, 30, 10), 1e-9);
}

TEST(BlurredDisc, KeepsTheDiscsArea) {
    // Blurring moves coverage around but keeps its total: ∫ coverage · 2πd dd = πa².
    for (auto [a, sigma] : {std::pair{3.0, 1.0}, std::pair{187.0, 54.0}, std::pair{33.0, 28.0}}) {
        double area = 0;
        const double step = sigma / 50;
        for (double d = step / 2; d < a + 8 * sigma; d += step) {
            area += blurredDiscCoverage(d, a, sigma) * 2 * std::numbers::pi * d * step;
        }
        EXPECT_NEAR(area / (std::numbers::pi * a * a), 1.0, 1e-3) << a << " " << sigma;
    }
}

TEST(BlurredDisc, TheSampledProfileFollowsTheFunction) {
    const RadialProfile profile = RadialProfile::blurredDisc(120, 54);
    for (double d = 0; d < 500; d += 3.7) {
        EXPECT_NEAR(profile(d), blurredDiscCoverage(d, 120, 54), 5e-4) << d;
    }
    EXPECT_EQ(profile(profile.end() + 1), 0.0);
}

TEST(EaseInOut, IsTheStandardCurve) {
    EXPECT_EQ(easeInOut(0), 0.0);
    EXPECT_EQ(easeInOut(1), 1.0);
    EXPECT_NEAR(easeInOut(0.5), 0.5, 1e-12);
    EXPECT_NEAR(easeInOut(0.25), 0.129162, 1e-6);
    EXPECT_NEAR(easeInOut(0.1), 0.019722, 1e-6);
    for (double x = 0; x <= 1; x += 0.01) {
        EXPECT_NEAR(easeInOut(1 - x), 1 - easeInOut(x), 1e-12);
        EXPECT_LE(easeInOut(x), easeInOut(x + 0.01) + 1e-15);
    }
}

TEST(EarthHalo, AlphasAndRadiiAtPulseZeroAndOne) {
    const double r = 150;
    struct Case {
        double pulse;
        double alphas[3];
        double radii[3];
    };
    const Case cases[] = {
        {0.0, {0.2, 0.13, 0.045}, {1.0, 1.18, 1.38}},
        {1.0, {0.3, 0.075, 0.07}, {1.04, 1.4, 1.54}},
    };
    const QRgb colours[3] = {0x00e5ff, 0x00d9ff, 0xff00f5};
    const double sigmas[3] = {54, 68, 96};
    for (const Case& c : cases) {
        const auto circles = EarthHaloPainter(c.pulse, r).circles();
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(circles[i].alpha, c.alphas[i], 1e-12) << c.pulse << " " << i;
            EXPECT_NEAR(circles[i].radius, c.radii[i] * r, 1e-9) << c.pulse << " " << i;
            EXPECT_EQ(circles[i].sigma, sigmas[i]);
            EXPECT_EQ(circles[i].color, colours[i]);
        }
    }
}

QImage paintedHalo(double pulse, double globeRadius, QSize size) {
    QImage image = transparentImage(size.width(), size.height());
    EarthCanvas canvas{&image, QPointF(0, 0), 1.0};
    EarthHaloPainter(pulse, globeRadius).paint(canvas, QSizeF(size));
    return image;
}

// The halo alone: blended over a transparent image.
QImage haloImage(const HaloLayer& layer, QSize size, QPoint centre) {
    QImage image = transparentImage(size.width(), size.height());
    layer.composite(image, centre, image.rect());
    return image;
}

// A pixel as stored (premultiplied), not as QImage::pixel() gives it back.
QRgb rawPixel(const QImage& image, int x, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// A layer showing `level` exactly (set before its geometry).
HaloLayer haloAt(int level, double globeRadius, double scale) {
    HaloLayer layer;
    layer.setLevel(level);
    layer.setGeometry(globeRadius, scale);
    return layer;
}

TEST(EarthHalo, TheLayerDrawsWhatThePainterDraws) {
    // The layer's centre on a pixel corner, like the painter's box of even size.
    const QSize size(600, 560);
    const double globeRadius = 110;
    // The middle level is the eased phase 0.5, which the raw pulse 0.5 gives.
    for (const auto& [level, pulse] : {std::pair{0, 0.0}, std::pair{HaloLayer::levels / 2, 0.5},
                                       std::pair{HaloLayer::levels, 1.0}}) {
        const HaloLayer layer = haloAt(level, globeRadius, 1.0);
        EXPECT_LE(maxDifference(haloImage(layer, size, QPoint(300, 280)),
                                paintedHalo(pulse, globeRadius, size)),
                  2)
            << level;
    }
}

TEST(EarthHalo, ANewLevelChangesOnlyTheRingsItReports) {
    // Breathing out and in, then jumps; at two scales (the table's distances are device pixels).
    std::vector<int> levels;
    for (int level = 1; level <= HaloLayer::levels; ++level) {
        levels.push_back(level);
    }
    for (int level = HaloLayer::levels - 1; level >= 0; --level) {
        levels.push_back(level);
    }
    levels.insert(levels.end(), {HaloLayer::levels, 3, 9});
    struct Case {
        double scale;
        QSize size;
        QPoint centre;
        double globeRadius;
        // At most this share of what repainting the disc out to the farthest change repaints.
        double share;
    };
    // Small globes at two scales; the main screen's globe in a 1280 × 800 window.
    for (const Case& c : {Case{1.0, QSize(560, 520), QPoint(280, 260), 100, 1.0},
                          Case{2.0, QSize(1120, 1040), QPoint(560, 520), 100, 1.0},
                          Case{1.0, QSize(1280, 800), QPoint(367, 435), 186, 0.85}}) {
        const double scale = c.scale;
        const QSize size = c.size;
        const QPoint centre = c.centre;
        const double globeRadius = c.globeRadius;
        HaloLayer layer;
        layer.setGeometry(globeRadius, scale);
        QImage shown = haloImage(layer, size, centre);
        // What a repaint of the disc out to the farthest pixel more than a step away would have
        // shown, for the saving.
        QImage discShown = shown;
        double ringArea = 0;
        double discArea = 0;
        for (const int level : levels) {
            const HaloChange change = layer.setLevel(level);
            ASSERT_FALSE(change.everything);
            const QImage image = haloImage(layer, size, centre);
            const QImage exact = haloImage(haloAt(level, globeRadius, scale), size, centre);
            int outside = 0;
            double far = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    // The pixel's centre, nearest and farthest points from the halo's centre.
                    const double dx = std::abs(x + 0.5 - centre.x());
                    const double dy = std::abs(y + 0.5 - centre.y());
                    if (channelDistance(rawPixel(exact, x, y), rawPixel(discShown, x, y)) > 1) {
                        far = std::max(far, std::hypot(dx, dy));
                    }
                    if (image.pixel(x, y) == shown.pixel(x, y)) {
                        continue;
                    }
                    const double near =
                        std::hypot(std::max(0.0, dx - 0.5), std::max(0.0, dy - 0.5));
                    const double farPoint = std::hypot(dx + 0.5, dy + 0.5);
                    const bool held = std::any_of(
                        change.rings.begin(), change.rings.end(), [&](const HaloRing& ring) {
                            return near >= ring.inner && farPoint <= ring.outer;
                        });
                    outside += held ? 0 : 1;
                }
            }
            EXPECT_EQ(outside, 0) << scale << " " << level;
            // Every pixel stays within one step of the level drawn afresh.
            EXPECT_LE(maxDifference(image, exact), 1) << scale << " " << level;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const double distance = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
                    ringArea +=
                        std::any_of(change.rings.begin(), change.rings.end(),
                                    [&](const HaloRing& ring) {
                                        return distance >= ring.inner && distance <= ring.outer;
                                    })
                            ? 1
                            : 0;
                    if (distance <= far) {
                        reinterpret_cast<QRgb*>(discShown.scanLine(y))[x] = rawPixel(exact, x, y);
                        ++discArea;
                    }
                }
            }
            shown = image;
        }
        // The saving it is for.
        EXPECT_LE(ringArea, c.share * discArea) << scale << " " << ringArea / discArea;
    }
}

TEST(RingRegion, HoldsEveryPixelTheRingsTouch) {
    struct Case {
        QPointF centre;
        std::vector<HaloRing> rings;
    };
    const std::vector<Case> cases = {
        // A thin ring, a thick one, one from the centre, centres between pixels.
        {QPointF(200, 180), {{150, 152}}},
        {QPointF(200.5, 179.25), {{20, 25}, {60, 90}, {91, 93}, {160, 161}}},
        {QPointF(123.7, 201.1), {{0, 12}, {14, 15}, {100, 170}}},
        // Rings that meet, and rings past the region's top and left edges.
        {QPointF(30.5, 40.5), {{10, 30}, {30, 31}, {45, 46}}},
    };
    for (const Case& c : cases) {
        const QRegion region = ringRegion(c.centre, c.rings);
        int missing = 0;
        for (int y = -200; y < 400; ++y) {
            for (int x = -200; x < 400; ++x) {
                // The pixel's nearest and farthest points from the centre.
                const double dx = std::abs(x + 0.5 - c.centre.x());
                const double dy = std::abs(y + 0.5 - c.centre.y());
                const double near = std::hypot(std::max(0.0, dx - 0.5), std::max(0.0, dy - 0.5));
                const double far = std::hypot(dx + 0.5, dy + 0.5);
                const bool touched =
                    std::any_of(c.rings.begin(), c.rings.end(), [&](const HaloRing& ring) {
                        return near < ring.outer && far > ring.inner;
                    });
                missing += touched && !region.contains(QPoint(x, y)) ? 1 : 0;
            }
        }
        EXPECT_EQ(missing, 0) << c.centre.x();
    }
    EXPECT_TRUE(ringRegion(QPointF(5, 5), {}).isEmpty());
    // What it is for: a thin ring far out costs a repaint far less than its disc.
    double area = 0;
    for (const QRect& rect : ringRegion(QPointF(200, 180), {{150, 152}})) {
        area += rect.width() * rect.height();
    }
    EXPECT_LT(area, 0.2 * std::numbers::pi * 152 * 152);
}

// An opaque picture with something in every channel, to blend the halo over.
QImage opaquePicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 97));
        }
    }
    return image;
}

TEST(EarthHalo, BlendsOnlyInsideItsArea) {
    const QSize size(300, 280);
    const QPoint centre(150, 140);
    const HaloLayer layer = haloAt(5, 60, 1.0);
    const QImage picture = opaquePicture(size);
    QImage whole = picture;
    layer.composite(whole, centre, whole.rect());
    // Areas on either side of the centre, across it, one past the image's edges and one that
    // misses the halo.
    for (const QRect area :
         {QRect(0, 0, 120, 100), QRect(170, 150, 130, 130), QRect(40, 130, 230, 20),
          QRect(-50, 200, 500, 200), QRect(0, 0, 10, 10)}) {
        QImage image = picture;
        layer.composite(image, centre, area);
        int wrong = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb expected = area.contains(x, y) ? whole.pixel(x, y) : picture.pixel(x, y);
                wrong += image.pixel(x, y) == expected ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << area.x() << "," << area.y();
    }
    // Over an opaque image the result stays opaque; the blend is the painter's source-over.
    QImage premultiplied = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&premultiplied);
        painter.drawImage(0, 0, haloImage(layer, size, centre));
    }
    EXPECT_LE(
        maxDifference(whole.convertToFormat(QImage::Format_ARGB32_Premultiplied), premultiplied),
        1);
    EXPECT_EQ(qAlpha(whole.pixel(150, 140)), 255);
}

TEST(EarthHalo, PaintsTheSameInPlaceAndThroughAnImage) {
    // In place: the painter draws into an image. Through an image: a recording, played back.
    const QSize size(320, 300);
    const HaloLayer layer = haloAt(9, 60, 2.0);
    for (const QRect within : {QRect(0, 0, 320, 300), QRect(30, 40, 200, 150)}) {
        const QPoint centre(170, 140);
        QImage inPlace = opaquePicture(size);
        {
            QPainter painter(&inPlace);
            layer.paint(painter, centre, within);
        }
        QPicture recording;
        {
            QPainter painter(&recording);
            layer.paint(painter, centre, within);
        }
        QImage played = opaquePicture(size);
        {
            QPainter painter(&played);
            recording.play(&painter);
        }
        EXPECT_LE(maxDifference(inPlace, played), 1) << within.x();
        // Nothing outside `within`.
        const QImage picture = opaquePicture(size);
        EXPECT_EQ(inPlace.copy(0, 0, 320, within.top()), picture.copy(0, 0, 320, within.top()));
        EXPECT_NE(inPlace.copy(within), picture.copy(within));
    }
}

TEST(EarthHalo, NothingShowsBeyondItsReach) {
    const double globeRadius = 80;
    const double reach = haloReach(globeRadius);
    const int side = static_cast<int>(2 * reach) + 40;
    for (double pulse : {0.0, 1.0}) {
        const QImage image = paintedHalo(pulse, globeRadius, QSize(side, side));
        const double centre = side / 2.0;
        int beyond = 0;
        for (int y = 0; y < side; y += 3) {
            for (int x = 0; x < side; x += 3) {
                if (std::hypot(x + 0.5 - centre, y + 0.5 - centre) > reach) {
                    beyond += image.pixel(x, y) == 0 ? 0 : 1;
                }
            }
        }
        EXPECT_EQ(beyond, 0) << pulse;
        // ... and well inside it, something does.
        EXPECT_NE(image.pixel(static_cast<int>(centre + 0.75 * reach), static_cast<int>(centre)),
                  0u);
    }
}

TEST(EarthHalo, AStepCountsOnlyWhenSomethingChanges) {
    HaloLayer layer;
    // Before a geometry every change counts: nothing is known of what shows.
    EXPECT_TRUE(layer.setLevel(3).everything);
    layer.setGeometry(40, 1.0);
    EXPECT_EQ(layer.stepCount(), 1);
    EXPECT_TRUE(layer.setLevel(3).none());
    // A small globe's next level is within a step everywhere: nothing changes.
    EXPECT_TRUE(layer.setLevel(4).none());
    EXPECT_EQ(layer.stepCount(), 1);
    EXPECT_FALSE(layer.setLevel(12).rings.empty());
    EXPECT_EQ(layer.stepCount(), 2);
    // A new geometry shows its level exactly.
    layer.setGeometry(40, 2.0);
    EXPECT_EQ(haloImage(layer, QSize(400, 400), QPoint(200, 200)),
              haloImage(haloAt(12, 40, 2.0), QSize(400, 400), QPoint(200, 200)));
    // Levels follow the eased pulse from 0 to HaloLayer::levels.
    EXPECT_EQ(HaloLayer::levelFor(0.0), 0);
    EXPECT_EQ(HaloLayer::levelFor(0.5), HaloLayer::levels / 2);
    EXPECT_EQ(HaloLayer::levelFor(1.0), HaloLayer::levels);
    EXPECT_EQ(HaloLayer::levelFor(0.25), std::lround(0.129162 * HaloLayer::levels));
}

TEST(EarthHalo, RepaintsForANewPulseOrRadius) {
    const EarthHaloPainter base(0.4, 100);
    EXPECT_FALSE(EarthHaloPainter(0.4, 100).shouldRepaint(base));
    EXPECT_TRUE(EarthHaloPainter(0.41, 100).shouldRepaint(base));
    EXPECT_TRUE(EarthHaloPainter(0.4, 101).shouldRepaint(base));
}

} // namespace
} // namespace brannox::earth
