/*
 * Draws a globe in one fused pass and demands the same bits as drawing base, surface, clouds and
 * lighting in turn; it also checks that unsuitable textures or a NaN shift leave the target alone.
 * A helper rasterizes each sphere mesh once for a square target, and the result is then replayed
 * with a different texture shift for each rotation. Meshes, clip, base, lighting and targets all
 * take their size from one constant and have to agree on it.
 */
#include "earth/disc_clip.h"
#include "earth/sphere_mesh.h"
#include "earth/sphere_pixels.h"

#include "earth_test_images.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brannox::earth {
namespace {

using namespace brannox::earth::testing;

constexpr int side = 90;

// A premultiplied image whose alpha and colours vary over the area (zero outside `radius`).
QImage radialLayer(double radius, QRgb colour, int alphaAtCentre) {
    QImage image = transparentImage(side, side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Measured from the pixel's centre to the image's centre at (45, 45).
            const double d = std::hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0);
            if (d < radius) {
                // Alpha falls linearly from the centre to zero at the radius. With 90 at the
                // centre and half the radius away, 90 * 0.5 + 0.5 = 45.5 is cut to 45.
                const int alpha = static_cast<int>(alphaAtCentre * (1 - d / radius) + 0.5);
                // Colours are multiplied by alpha first, since no channel of a premultiplied pixel
                // may exceed its alpha.
                image.setPixel(
                    x, y, qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), alpha)));
            }
        }
    }
    return image;
}

RasterizedMesh sphereLayer(const QImage& texture, bool cloud, double radius, int bands,
                           int segments, Compositing compositing, const DiscClip& clip) {
    // The fields are filled by position, and opacity, radius and offset are neighbouring doubles,
    // so reordering them in the struct would still compile with the values swapped. The offset
    // stays 0 because the rotation comes in later as a shift passed to draw.
    const SphereMeshSpec spec{QPointF(side / 2.0, side / 2.0),
                              cloud,
                              texture.size(),
                              cloud ? 0.34 : 1.0,
                              radius,
                              0.0,
                              bands,
                              segments};
    TriangleDrawing drawing;
    drawing.texture = &texture;
    drawing.compositing = compositing;
    drawing.clip = &clip;
    return RasterizedMesh(QSize(side, side), buildSphereMesh(spec), drawing);
}

// Both meshes, with base, clip and lighting, fused and drawn the layered way must give the same
// pixels to the last bit: the fused pass only changes the order in which pixels are visited.
TEST(SpherePixels, DrawsExactlyWhatTheLayersDrawOneAfterAnother) {
    struct Row {
        const char* name;
        QImage surface;
        QImage clouds;
        bool fast;
    };
    const QImage checker = checkerTexture(64, 32, 8);
    const QImage periodic = periodicTexture(48, 24);
    // The fast path is expected just for an RGB32 surface together with Grayscale8 clouds.
    // Premultiplied textures or absent clouds must send every pixel the other way.
    const Row rows[] = {
        {"opaque surface, grey clouds", checker.convertToFormat(QImage::Format_RGB32),
         periodic.convertToFormat(QImage::Format_Grayscale8), true},
        {"premultiplied textures", checker.convertToFormat(QImage::Format_ARGB32_Premultiplied),
         periodic.convertToFormat(QImage::Format_ARGB32_Premultiplied), false},
        {"no clouds", checker.convertToFormat(QImage::Format_RGB32), QImage(), false},
    };
    // The fractional radius leaves partly covered pixels along the rim. The base reaches out to
    // 41.5, so it also shows beyond the clipped sphere.
    const DiscClip clip(QSize(side, side), QPointF(side / 2.0, side / 2.0), 40.3);
    const QImage base = radialLayer(41.5, qRgb(2, 7, 22), 255);
    const QImage lighting = radialLayer(40.3, qRgb(255, 255, 255), 90);
    for (const Row& row : rows) {
        const RasterizedMesh surface =
            sphereLayer(row.surface, false, 40.3, 52, 96, Compositing::SourceOver, clip);
        const RasterizedMesh clouds =
            row.clouds.isNull()
                ? RasterizedMesh()
                : sphereLayer(row.clouds, true, 1.006 * 40.3, 48, 88, Compositing::Screen, clip);
        const SpherePixels fused(QSize(side, side), surface, row.surface, clouds, row.clouds, base,
                                 lighting);
        EXPECT_EQ(fused.fastPixelCount() > 0, row.fast) << row.name;
        // Even the fast row must have pixels that take the general path, so both paths are
        // compared there.
        EXPECT_GT(fused.otherPixelCount(), 0u) << row.name;
        // Turns spread over the whole texture, so that samples straddle its seam too.
        for (double rotation :
             {0.0, 0.37, 0.999, 0.0625, 0.19, 0.3125, 0.44, 0.5625, 0.69, 0.8125, 0.94}) {
            // The shift is in texels: rotation 0.37 on the 64-wide surface gives (0.17 - 0.37) *
            // 64 = -12.8.
            const double surfaceShift = (0.17 - rotation) * row.surface.width();
            // A null cloud image has width 0, which makes this shift zero.
            const double cloudShift = (0.13 - rotation) * row.clouds.width();
            // Something already on the canvas shows where the sphere does not cover it.
            QImage layered(side, side, QImage::Format_ARGB32_Premultiplied);
            layered.fill(0x40102030u);
            // Copied before the base goes on, because the fused pass draws base and lighting
            // itself.
            QImage joined = layered.copy();
            // The order matters, as source-over is not commutative: base, surface, clouds, then
            // lighting on top.
            compositeOver(layered, base);
            surface.draw(layered, row.surface, surfaceShift);
            if (!row.clouds.isNull()) {
                clouds.draw(layered, row.clouds, cloudShift);
            }
            compositeOver(layered, lighting);
            fused.draw(joined, row.surface, surfaceShift, row.clouds, cloudShift);
            EXPECT_EQ(maxDifference(joined, layered), 0) << row.name << ", rotation " << rotation;
        }
    }
}

TEST(SpherePixels, OtherTexturesThanItWasMadeForDrawNothing) {
    const QImage surface = checkerTexture(64, 32, 8).convertToFormat(QImage::Format_RGB32);
    const QImage clouds = periodicTexture(48, 24).convertToFormat(QImage::Format_Grayscale8);
    const DiscClip clip(QSize(side, side), QPointF(side / 2.0, side / 2.0), 40);
    const SpherePixels fused(
        QSize(side, side), sphereLayer(surface, false, 40, 8, 16, Compositing::SourceOver, clip),
        surface, sphereLayer(clouds, true, 40, 8, 16, Compositing::Screen, clip), clouds, QImage(),
        QImage());
    const QImage untouched = transparentImage(side, side);
    // The first pair changes the size of the surface, the second the format of the clouds, while
    // the partner stays as given at construction. One mismatch must be enough to stop the whole
    // drawing.
    for (const auto& [s, c] : {std::pair{surface.scaled(32, 16), clouds},
                               std::pair{surface, clouds.convertToFormat(QImage::Format_RGB32)}}) {
        QImage target = untouched.copy();
        fused.draw(target, s, 0.0, c, 0.0);
        EXPECT_EQ(target, untouched);
    }
    // Both textures match here, so the NaN shift alone has to stop the drawing.
    QImage target = untouched.copy();
    fused.draw(target, surface, std::nan(""), clouds, 0.0);
    EXPECT_EQ(target, untouched);
}

} // namespace
} // namespace brannox::earth
