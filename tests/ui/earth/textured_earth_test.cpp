#include "earth/sphere_mesh.h"
#include "earth/textured_earth_painter.h"
#include "earth/triangle_rasterizer.h"

#include "earth_test_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace brannox::earth {
namespace {

using namespace brannox::earth::testing;

// A 101-pixel box: the disc's centre is the centre of pixel (50, 50).
constexpr int box = 101;
constexpr double radius = 50;

// One mesh layer drawn without lighting or clip, so pixels show the sampled texels.
QImage meshLayer(const QImage& texture, double offset, double opacity = 1.0, bool cloud = false,
                 Compositing compositing = Compositing::SourceOver) {
    SphereMeshSpec spec;
    spec.centre = QPointF(box / 2.0, box / 2.0);
    spec.cloud = cloud;
    spec.imageSize = texture.size();
    spec.opacity = opacity;
    spec.radius = radius;
    spec.textureOffset = offset;
    spec.bands = 52;
    spec.segments = 96;
    QImage image = transparentImage(box, box);
    TriangleDrawing drawing;
    drawing.texture = &texture;
    drawing.compositing = compositing;
    drawTriangles(image, buildSphereMesh(spec), drawing);
    return image;
}

QImage globe(const QImage& surface, const QImage& clouds, double rotation,
             TexturedEarthCache* cache = nullptr) {
    QImage image = transparentImage(box, box);
    EarthCanvas canvas{&image, QPointF(0, 0), 1.0};
    TexturedEarthPainter(surface, clouds, rotation).paint(canvas, QSizeF(box, box), cache);
    return image;
}

int brightestInRow(const QImage& image, int y) {
    int best = 0;
    int column = -1;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        const int value = qRed(p) + qGreen(p) + qBlue(p);
        if (value > best) {
            best = value;
            column = x;
        }
    }
    return column;
}

TEST(TexturedEarth, TheMeshShowsColumnOffsetPlusAHalfAtTheDiscCentre) {
    // Red holds the column of a 256-wide map; the centre samples u = (offset + 0.5) * W.
    const QImage texture = columnTexture();
    struct Case {
        double offset;
        double column; // expected red: u - 0.5
    };
    const Case cases[] = {
        {0.17, 0.67 * 256 - 0.5},            // the surface at rotation 0
        {0.13, 0.63 * 256 - 0.5},            // the clouds at rotation 0
        {0.17 - 0.25, 0.42 * 256 - 0.5},     // the surface a quarter turn on
        {0.17 - 0.999999, 0.67 * 256 - 0.5}, // just before a whole turn
        {2.17, 0.67 * 256 - 0.5},            // whole turns change nothing
    };
    for (const Case& c : cases) {
        const QImage image = meshLayer(texture, c.offset);
        EXPECT_NEAR(qRed(image.pixel(50, 50)), c.column, 1.0) << c.offset;
        EXPECT_EQ(qAlpha(image.pixel(50, 50)), 255);
    }
}

TEST(TexturedEarth, RotationZeroFacesColumn67OfTheSurfaceAnd63OfTheClouds) {
    const QImage black = solidTexture(qRgb(0, 0, 0), 360, 16);
    const QImage surfaceStripe = stripeTexture(360, 0.67 * 360);
    const QImage cloudStripe =
        stripeTexture(360, 0.63 * 360).convertToFormat(QImage::Format_Grayscale8);
    EXPECT_NEAR(brightestInRow(globe(surfaceStripe, black, 0.0), 50), 50, 1);
    EXPECT_NEAR(brightestInRow(globe(black, cloudStripe, 0.0), 50), 50, 1);
}

TEST(TexturedEarth, TheGlobeTurnsEastwards) {
    // The column at 42 % faces west (-90 degrees) at rotation 0; turning moves it right, to
    // -45 degrees at 0.125 and to the centre at 0.25.
    const QImage black = solidTexture(qRgb(0, 0, 0), 360, 16);
    const QImage stripe = stripeTexture(360, 0.42 * 360);
    // On the centre row, -45 degrees lies at x = c + r cos(φ) sin(-45°), φ ≈ 0.07 rad.
    const double westOfCentre =
        box / 2.0 - radius * std::cos(0.0707) * std::sin(std::numbers::pi / 4);
    EXPECT_NEAR(brightestInRow(globe(stripe, black, 0.125), 50) + 0.5, westOfCentre, 1.5);
    EXPECT_NEAR(brightestInRow(globe(stripe, black, 0.25), 50), 50, 1);
}

TEST(TexturedEarth, AWholeTurnShowsTheSamePicture) {
    const QImage surface = checkerTexture(64, 32, 8);
    const QImage clouds = checkerTexture(48, 24, 6).convertToFormat(QImage::Format_Grayscale8);
    EXPECT_LE(maxDifference(globe(surface, clouds, 0.999999), globe(surface, clouds, 0.0)), 1);
    EXPECT_LE(maxDifference(globe(surface, clouds, 1.0), globe(surface, clouds, 0.0)), 1);
    EXPECT_LE(maxDifference(globe(surface, clouds, -3.0), globe(surface, clouds, 0.0)), 1);
}

TEST(TexturedEarth, NoSeamWhereUPassesTheWidth) {
    // The centre shows u = W: the row across the disc goes on smoothly through it.
    const QImage texture = periodicTexture(256, 16);
    const QImage image = meshLayer(texture, 0.5);
    EXPECT_GE(qRed(image.pixel(50, 50)), 250);
    for (int x = 12; x < 89; ++x) {
        ASSERT_EQ(qAlpha(image.pixel(x, 50)), 255) << x;
        const int step = qRed(image.pixel(x + 1, 50)) - qRed(image.pixel(x, 50));
        EXPECT_LE(std::abs(step), 6) << x;
    }
}

TEST(TexturedEarth, TextureRowsStayInsideTheImage) {
    // Row 0 red, the last row blue: the north pole shows the first row, the bottom rim the last.
    const QImage texture = textureOf(64, 8, [](int, int y) {
        return y == 0 ? qRgb(255, 0, 0) : y == 7 ? qRgb(0, 0, 255) : qRgb(0, 255, 0);
    });
    const QImage image = meshLayer(texture, 0.17);
    const QRgb pole = image.pixel(50, 2);
    EXPECT_GT(qRed(pole), 100);
    EXPECT_EQ(qGreen(pole), 0);
    EXPECT_EQ(qBlue(pole), 0);
    const QRgb rim = image.pixel(50, 99);
    EXPECT_GT(qBlue(rim), 0);
    EXPECT_EQ(qRed(rim), 0);
}

TEST(TexturedEarth, TheMeshCoversTheDiscWithoutGapsOrDoubleBlending) {
    // Half opacity: every pixel drawn once reads alpha 128; twice 192; never 0.
    const QImage white = solidTexture(qRgb(255, 255, 255), 64, 32);
    for (double offset : {0.17, 0.4, 0.93}) {
        const QImage image = meshLayer(white, offset, 0.5);
        int wrong = 0;
        for (int y = 0; y < box; ++y) {
            for (int x = 0; x < box; ++x) {
                if (std::hypot(x + 0.5 - box / 2.0, y + 0.5 - box / 2.0) < 0.9 * radius) {
                    wrong += qAlpha(image.pixel(x, y)) == 128 ? 0 : 1;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << offset;
    }
}

TEST(TexturedEarth, AKeptCacheDrawsWhatAFreshPaintDraws) {
    const QImage surface = checkerTexture(64, 32, 8).convertToFormat(QImage::Format_RGB32);
    const QImage clouds = periodicTexture(48, 24).convertToFormat(QImage::Format_Grayscale8);
    TexturedEarthCache cache;
    for (double rotation : {0.1, 0.35, 0.6, 0.999}) {
        EXPECT_LE(maxDifference(globe(surface, clouds, rotation, &cache),
                                globe(surface, clouds, rotation)),
                  1)
            << rotation;
    }
}

// Frame after frame into one image, never cleared by the caller: each is exactly a fresh paint,
// also where an edge pixel of the last frame blended over what was there, and after the globe
// moved within the image (other pixels covered than before).
TEST(TexturedEarth, AFrameOverTheLastOneIsAFreshPaint) {
    const QImage surface = checkerTexture(64, 32, 8).convertToFormat(QImage::Format_RGB32);
    const QImage clouds = periodicTexture(48, 24).convertToFormat(QImage::Format_Grayscale8);
    struct Frame {
        double rotation;
        QPointF origin;
    };
    const Frame frames[] = {{0.1, {0, 0}},      {0.35, {0, 0}},     {0.999, {0, 0}},
                            {0.2, {3.5, 2.25}}, {0.6, {3.5, 2.25}}, {0.61, {0, 0}}};
    QImage kept = transparentImage(box + 4, box + 4);
    TexturedEarthCache cache;
    bool first = true;
    for (const Frame& frame : frames) {
        EarthCanvas canvas{&kept, frame.origin, 1.0};
        const TexturedEarthPainter painter(surface, clouds, frame.rotation);
        if (first) {
            painter.paint(canvas, QSizeF(box, box), &cache);
            first = false;
        } else {
            painter.paintOverLastFrame(canvas, QSizeF(box, box), cache);
        }
        QImage fresh = transparentImage(box + 4, box + 4);
        EarthCanvas freshCanvas{&fresh, frame.origin, 1.0};
        painter.paint(freshCanvas, QSizeF(box, box));
        EXPECT_EQ(maxDifference(kept, fresh), 0) << frame.rotation;
    }
}

TEST(TexturedEarth, RepaintsForANewRotationOrAnotherImageObject) {
    const QImage a = checkerTexture(8, 4, 2);
    const QImage sameObject = a; // a shallow copy is the same image
    const QImage samePixels = a.copy();
    const TexturedEarthPainter base(a, a, 0.3);
    EXPECT_FALSE(TexturedEarthPainter(sameObject, a, 0.3).shouldRepaint(base));
    EXPECT_TRUE(TexturedEarthPainter(a, a, 0.31).shouldRepaint(base));
    EXPECT_TRUE(TexturedEarthPainter(samePixels, a, 0.3).shouldRepaint(base));
    EXPECT_TRUE(TexturedEarthPainter(a, samePixels, 0.3).shouldRepaint(base));
}

} // namespace
} // namespace brannox::earth
