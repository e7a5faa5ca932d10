/*
 * Rasterizes small meshes into small images and compares the pixels with values worked out by hand
 * or with a second way of drawing the same thing. Grids and quads are built through one vertex
 * helper, and a draw helper fills in the settings and returns a fresh target, so tests share no
 * state. Coverage and edge ownership come first, then sampling, blending and clipping, then
 * refusal of broken input. The last test rasterizes once and replays with several shifts, which
 * must match drawing directly with each shift.
 */
#include "earth/disc_clip.h"
#include "earth/texture_sampling.h"
#include "earth/triangle_rasterizer.h"

#include "earth_test_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace brannox::earth {
namespace {

using namespace brannox::earth::testing;

// The three lists run in parallel and each three consecutive entries form a triangle. They have to
// grow together, because a mesh with lists of different lengths is not drawn at all.
void addVertex(TriangleMesh& mesh, QPointF position, QPointF uv, QRgb color) {
    mesh.positions.push_back(position);
    mesh.textureCoordinates.push_back(uv);
    mesh.colors.push_back(color);
}

// A grid of quads over [0, width] x [0, height], split into two triangles each along alternating
// diagonals; inner corners moved by up to `jitter` of a cell (below 1/2, so none fold over).
// u = x, v = y.
TriangleMesh gridMesh(double width, double height, int columns, int rows, double jitter,
                      unsigned seed, QRgb color) {
    // A fixed seed repeats the same mesh on each run. The standard leaves the distribution's
    // algorithm open, so another standard library may produce other corners.
    std::mt19937 generator(seed);
    // The shorter side of a cell limits the movement in both directions. For 40 x 24 with 8 x 5
    // cells that is min(5, 4.8) = 4.8, so a jitter of 0.3 moves a corner by at most 1.44 along
    // each axis.
    const double cell = std::min(width / columns, height / rows);
    std::uniform_real_distribution<double> offset(-jitter * cell, jitter * cell);
    std::vector<QPointF> corners;
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            QPointF p(width * i / columns, height * j / rows);
            // Corners on the border stay put, so the mesh still fills the rectangle exactly and an
            // undrawn pixel means a gap between triangles.
            if (i > 0 && i < columns && j > 0 && j < rows) {
                p += QPointF(offset(generator), offset(generator));
            }
            corners.push_back(p);
        }
    }
    auto at = [&](int i, int j) {
        // Corners are stored row by row with columns + 1 in each row. With 8 columns, corner (2,
        // 1) is at 1 * 9 + 2 = 11.
        return corners[static_cast<std::size_t>(j * (columns + 1) + i)];
    };
    TriangleMesh mesh;
    auto triangle = [&](QPointF a, QPointF b, QPointF c) {
        for (QPointF p : {a, b, c}) {
            addVertex(mesh, p, p, color);
        }
    };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            // Even cells are cut from top left to bottom right, odd ones from top right to bottom
            // left. All the triangles list their corners clockwise on screen, so neighbours run
            // along a shared edge in opposite directions.
            if ((i + j) % 2 == 0) {
                triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            } else {
                triangle(at(i, j), at(i + 1, j), at(i, j + 1));
                triangle(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
            }
        }
    }
    return mesh;
}

// Two triangles covering the whole target with the given texture coordinates at its corners.
TriangleMesh quad(QSizeF size, QPointF uvTopLeft, QPointF uvBottomRight, QRgb color) {
    const QPointF p[4] = {
        {0, 0}, {size.width(), 0}, {size.width(), size.height()}, {0, size.height()}};
    const QPointF t[4] = {uvTopLeft,
                          {uvBottomRight.x(), uvTopLeft.y()},
                          uvBottomRight,
                          {uvTopLeft.x(), uvBottomRight.y()}};
    TriangleMesh mesh;
    // Both triangles share the diagonal from corner 0 to corner 2. Corner 0 therefore appears
    // twice, as mesh entries 0 and 3, which the broken input test depends on.
    for (int i : {0, 1, 2, 0, 2, 3}) {
        addVertex(mesh, p[i], t[i], color);
    }
    return mesh;
}

QImage draw(QSize size, const TriangleMesh& mesh, const QImage& texture,
            Compositing compositing = Compositing::SourceOver, QRgb background = 0,
            double shift = 0, const DiscClip* clip = nullptr) {
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    // The fill value is stored as the raw pixel, so a background with alpha has to be
    // premultiplied already.
    target.fill(background);
    TriangleDrawing drawing;
    drawing.texture = &texture;
    drawing.compositing = compositing;
    drawing.textureShift = shift;
    drawing.clip = clip;
    drawTriangles(target, mesh, drawing);
    return target;
}

TEST(TriangleRasterizer, SharedEdgesCoverEveryPixelExactlyOnce) {
    // Half-transparent triangles: a pixel drawn twice would read 0xc0, a gap 0.
    struct Case {
        double jitter;
        unsigned seed;
        int columns;
        int rows;
    };
    // Cells of 5, 3 and about 1.3 pixels: corners on pixel centres, edges and anywhere between.
    const Case cases[] = {{0.0, 1, 8, 5}, {0.3, 2, 8, 5}, {0.3, 3, 13, 9}, {0.3, 4, 31, 23}};
    const QImage white = solidTexture(qRgb(255, 255, 255));
    for (const Case& c : cases) {
        // 40 x 24 pixels: grid lines fall on pixel centres, pixel edges and in between.
        const TriangleMesh mesh =
            gridMesh(40, 24, c.columns, c.rows, c.jitter, c.seed, qRgba(255, 255, 255, 128));
        const QImage image = draw(QSize(40, 24), mesh, white);
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // One layer of white at alpha 128 over nothing is 0x80808080. A second would add
                // 128 * 127 / 255, about 64, and read 192. Misses are counted so that a failure
                // reports one number for each mesh.
                wrong += image.pixel(x, y) == 0x80808080u ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << "jitter " << c.jitter << " seed " << c.seed;
    }
}

TEST(TriangleRasterizer, PixelCentresOnAnEdgeGoToTheTriangleRightOfOrBelowIt) {
    // One vertical edge exactly through the centres of column 4, one horizontal edge through the
    // centres of row 2; the left triangles sample a red texel, the right ones a green one.
    const QImage texture =
        textureOf(2, 1, [](int x, int) { return x == 0 ? qRgb(255, 0, 0) : qRgb(0, 255, 0); });
    TriangleMesh mesh;
    const QRgb white = qRgb(255, 255, 255);
    // The left shape is 4.5 wide, which puts its right edge through the pixel centres of column 4,
    // and it runs the full height of the image.
    for (QPointF p : {QPointF(0, 0), QPointF(4.5, 0), QPointF(4.5, 8), QPointF(0, 0),
                      QPointF(4.5, 8), QPointF(0, 8)}) {
        // All corners share one texture coordinate, the centre of texel 0, so filtering cannot mix
        // in the other colour and the pixel tells which shape drew it.
        addVertex(mesh, p, {0.5, 0.5}, white);
    }
    // The right shape ends at y = 2.5, so its bottom edge runs through the pixel centres of row 2.
    // Its coordinate 1.5 is the centre of texel 1.
    for (QPointF p : {QPointF(4.5, 0), QPointF(9, 0), QPointF(9, 2.5), QPointF(4.5, 0),
                      QPointF(9, 2.5), QPointF(4.5, 2.5)}) {
        addVertex(mesh, p, {1.5, 0.5}, white);
    }
    const QImage image = draw(QSize(9, 8), mesh, texture);
    EXPECT_EQ(image.pixel(3, 0), 0xffff0000u);
    EXPECT_EQ(image.pixel(4, 0), 0xff00ff00u); // on the vertical edge: the right triangle
    EXPECT_EQ(image.pixel(4, 1), 0xff00ff00u);
    EXPECT_EQ(image.pixel(4, 2), 0u); // on the bottom edge of the right quad: not its pixel
    // The centre (4.5, 3.5) lies on the left shape's right edge with nothing on its other side. It
    // stays empty, because an edge pixel is not handed back when no neighbour takes it.
    EXPECT_EQ(image.pixel(4, 3), 0u);
    EXPECT_EQ(image.pixel(3, 7), 0xffff0000u);
}

TEST(TriangleRasterizer, TexturesRepeatInXClampInYAndFilterBilinearly) {
    // Texel row 0: red, green, blue, white; row 1: black everywhere.
    const QRgb texels[4] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(100, 100, 100)};
    const QImage texture =
        textureOf(4, 2, [&](int x, int y) { return y == 0 ? texels[x] : qRgb(0, 0, 0); });
    const QRgb white = qRgb(255, 255, 255);
    struct Case {
        const char* name;
        double u0; // u at the left edge of the 12-pixel row (u grows one texel per pixel)
        double v;  // v everywhere
        double shift;
        int texelOfPixel0; // which texel the first pixel shows exactly
        bool blackRow;
    };
    // Pixel 0 samples u = u0 + 0.5 + shift, and its texel is the floor of that modulo 4, never
    // negative. A shift of -5 gives -4.5, floor -5, texel 3; u0 = 41 gives 41.5, texel 1. Rows do
    // not wrap: v = -30 stays on row 0 and v = 40 on row 1.
    const Case cases[] = {
        {"texel centres", 0, 0.5, 0, 0, false},
        {"shifted by one texel", 0, 0.5, 1, 1, false},
        {"far negative u", -8, 0.5, 0, 0, false},
        {"negative shift", 0, 0.5, -5, 3, false},
        {"u beyond several widths", 41, 0.5, 0, 1, false},
        {"v above the image", 0, -30, 0, 0, false},
        {"v below the image", 0, 40, 0, 0, true},
    };
    for (const Case& c : cases) {
        const TriangleMesh mesh = quad(QSizeF(12, 1), {c.u0, c.v}, {c.u0 + 12, c.v}, white);
        const QImage image = draw(QSize(12, 1), mesh, texture, Compositing::SourceOver, 0, c.shift);
        for (int x = 0; x < 12; ++x) {
            const QRgb expected =
                c.blackRow ? 0xff000000u : (texels[(c.texelOfPixel0 + x) % 4] | 0xff000000u);
            EXPECT_EQ(image.pixel(x, 0), expected) << c.name << " x " << x;
        }
    }
    // Half a texel off the centres: the average of the neighbours, across the seam too.
    const TriangleMesh half = quad(QSizeF(4, 1), {0.5, 0.5}, {4.5, 0.5}, white);
    // Pixel 0 samples u = 1.0, halfway between the centres of texels 0 and 1: (200, 0, 0) and (0,
    // 200, 0) average to (100, 100, 0). Pixel 3 samples u = 4.0, where the right neighbour wraps
    // round to texel 0.
    const QImage image = draw(QSize(4, 1), half, texture);
    EXPECT_EQ(image.pixel(0, 0), qRgb(100, 100, 0));
    EXPECT_EQ(image.pixel(3, 0), qRgb(150, 50, 50)); // between texel 3 and texel 0
}

TEST(TriangleRasterizer, ModulatesAndCompositesEachTextureKind) {
    struct Case {
        const char* name;
        QImage texture;
        QRgb vertex;
        Compositing compositing;
        QRgb background;
        QRgb expected;
    };
    QImage grey(4, 2, QImage::Format_Grayscale8);
    grey.fill(128);
    // The same grey is stored in three formats, and the three screen rows over an opaque
    // background must agree on one result.
    const QImage opaqueGrey =
        solidTexture(qRgb(128, 128, 128)).convertToFormat(QImage::Format_RGB32);
    const QImage premultipliedGrey = solidTexture(qRgb(128, 128, 128));
    QImage halfWhite(4, 2, QImage::Format_ARGB32_Premultiplied);
    halfWhite.fill(0x80808080u); // white at alpha 128, premultiplied
    const QImage white = solidTexture(qRgb(255, 255, 255)).convertToFormat(QImage::Format_RGB32);
    // Screen computes s + d - s * d / 255 for each channel: 128 over 128 gives 256 - 64 = 192, or
    // 0xc0. Over a channel at 255 it stays 255, and over 0 it gives the source. Vertex colours are
    // not premultiplied, so white at alpha 128 contributes 0x80 in each channel.
    const Case cases[] = {
        {"grey modulates colour", white, qRgb(128, 128, 128), Compositing::SourceOver, 0xff0000ffu,
         0xff808080u},
        {"alpha over black", white, qRgba(255, 255, 255, 128), Compositing::SourceOver, 0xff000000u,
         0xff808080u},
        {"alpha over transparent", white, qRgba(255, 255, 255, 128), Compositing::SourceOver, 0,
         0x80808080u},
        {"texture alpha", halfWhite, qRgb(255, 255, 255), Compositing::SourceOver, 0xff000000u,
         0xff808080u},
        {"screen grey8 over opaque", grey, qRgb(255, 255, 255), Compositing::Screen, 0xff808080u,
         0xffc0c0c0u},
        {"screen rgb32 over opaque", opaqueGrey, qRgb(255, 255, 255), Compositing::Screen,
         0xff808080u, 0xffc0c0c0u},
        {"screen argb32 over opaque", premultipliedGrey, qRgb(255, 255, 255), Compositing::Screen,
         0xff808080u, 0xffc0c0c0u},
        {"screen grey8 over transparent", grey, qRgb(255, 255, 255), Compositing::Screen, 0,
         0xff808080u},
        {"screen keeps colours apart", white, qRgb(128, 128, 128), Compositing::Screen, 0xff00ff00u,
         0xff80ff80u},
        {"zero alpha changes nothing", grey, qRgba(255, 255, 255, 0), Compositing::Screen,
         0xff123456u, 0xff123456u},
    };
    for (const Case& c : cases) {
        const TriangleMesh mesh = quad(QSizeF(3, 2), {0.5, 0.5}, {3.5, 2.5}, c.vertex);
        const QImage image = draw(QSize(3, 2), mesh, c.texture, c.compositing, c.background);
        // Texture and vertex colour are uniform in each case, so one pixel stands for the whole
        // image.
        EXPECT_EQ(image.pixel(1, 1), c.expected) << c.name;
    }
}

TEST(TriangleRasterizer, TheFastTextureKindsGiveTheSamePixelsAsPremultipliedArgb) {
    // A grey texture with detail, in the three formats the rasteriser samples directly.
    const QImage premultiplied = textureOf(64, 32, [](int x, int y) {
        // Neighbouring texels differ by large steps, 37 along a row and 91 down a column before
        // wrapping at 256, so a small error in a filter weight would show in the result.
        const int g = (x * 37 + y * 91) % 256;
        return qRgb(g, g, g);
    });
    const QImage opaque = premultiplied.convertToFormat(QImage::Format_RGB32);
    const QImage grey = premultiplied.convertToFormat(QImage::Format_Grayscale8);
    TriangleMesh mesh = gridMesh(48, 32, 7, 5, 0.3, 9, qRgba(230, 230, 230, 200));
    for (QPointF& uv : mesh.textureCoordinates) {
        // Here u runs from -20 to 48 * 1.7 - 20 = 61.6 and crosses the seam at 0, while v ends at
        // 28.8, inside the 32 rows.
        uv = QPointF(uv.x() * 1.7 - 20, uv.y() * 0.9);
    }
    for (Compositing compositing : {Compositing::SourceOver, Compositing::Screen}) {
        // Transparent, opaque and half-transparent backgrounds, the last already premultiplied: no
        // channel of 0x80402010 exceeds its alpha 0x80.
        for (QRgb background : {0u, 0xff336699u, 0x80402010u}) {
            const QImage reference =
                draw(QSize(48, 32), mesh, premultiplied, compositing, background);
            EXPECT_EQ(maxDifference(draw(QSize(48, 32), mesh, opaque, compositing, background),
                                    reference),
                      0);
            EXPECT_EQ(
                maxDifference(draw(QSize(48, 32), mesh, grey, compositing, background), reference),
                0);
        }
    }
}

TEST(TriangleRasterizer, VectorShadingMatchesThePortableArithmetic) {
#if BRANNOX_EARTH_SSE2
    const QImage texture = textureOf(16, 8, [](int x, int y) {
        return qRgb((x * 53 + y * 7) % 256, (x * 11 + y * 131) % 256, (x * 199 + y * 3) % 256);
    });
    // The view holds a bare pointer into the image's pixels, so the texture has to outlive it and
    // stay unmodified.
    const TextureView view{texture.constBits(), texture.bytesPerLine(), 16, 8};
    std::mt19937 generator(5);
    std::uniform_int_distribution<std::int64_t> coordinate(-(40 << 16), 40 << 16);
    std::uniform_int_distribution<std::uint32_t> factor(0, 255);
    for (int i = 0; i < 20000; ++i) {
        const Footprint f = footprint(view, coordinate(generator), coordinate(generator));
        const std::uint32_t c = factor(generator);
        // The alpha factor is never below the colour factor, which keeps modulated pixels valid as
        // premultiplied values.
        const std::uint32_t a = std::max(c, factor(generator));
        // An ASSERT ends the test at the first mismatch instead of reporting up to 20000 of them.
        ASSERT_EQ(sampleModulatedSse2(f, c, a), sampleModulatedPortable(f, c, a));
    }
#else
    // Reported as skipped, so that a target without the vector code does not count as having
    // compared anything.
    GTEST_SKIP() << "no SSE2 on this target";
#endif
}

TEST(TriangleRasterizer, AClipBlendsByItsCoverage) {
    // The disc's centre is the centre of pixel (10, 10), so the pixels above it in column 10 lie
    // at whole distances: row 5 at 5, row 4 at 6, row 3 at 7.
    const DiscClip clip(QSize(21, 21), QPointF(10.5, 10.5), 6);
    const TriangleMesh mesh = quad(QSizeF(21, 21), {0.5, 0.5}, {0.5, 0.5}, qRgb(255, 255, 255));
    const QImage image = draw(QSize(21, 21), mesh, solidTexture(qRgb(255, 255, 255)),
                              Compositing::SourceOver, 0xff000000u, 0, &clip);
    EXPECT_EQ(image.pixel(10, 10), 0xffffffffu);
    EXPECT_EQ(image.pixel(10, 5), 0xffffffffu); // its centre 5 from the disc's: inside
    EXPECT_EQ(image.pixel(10, 3), 0xff000000u); // 7 away: untouched
    EXPECT_EQ(image.pixel(0, 0), 0xff000000u);
    // This pixel reaches from 5.5 to 6.5 along the column with the circle at 6. White blended over
    // black by a partial coverage must end strictly between the two; the exact value is left open.
    const int edge = qRed(image.pixel(10, 4)); // 6 away: the circle crosses the pixel
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
}

TEST(TriangleRasterizer, BrokenInputDrawsNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QImage texture = solidTexture(qRgb(255, 255, 255));
    const QRgb white = qRgb(255, 255, 255);
    // The last triangle is well formed but lies far outside the target, and the others have
    // corners or areas that cannot be used. The texture coordinates are good throughout, so the
    // positions alone must stop the drawing.
    const std::vector<std::array<QPointF, 3>> positions = {
        {QPointF(nan, 0), QPointF(8, 0), QPointF(8, 8)},
        {QPointF(inf, 0), QPointF(8, 0), QPointF(8, 8)},
        {QPointF(0, 0), QPointF(4, 4), QPointF(8, 8)},         // no area
        {QPointF(0, 0), QPointF(1e300, 0), QPointF(0, 1e300)}, // overflowing area
        {QPointF(-1e9, -1e9), QPointF(-1e9 + 5, -1e9), QPointF(-1e9, -1e9 + 5)},
    };
    for (const auto& corners : positions) {
        TriangleMesh mesh;
        for (QPointF p : corners) {
            addVertex(mesh, p, {0.5, 0.5}, white);
        }
        EXPECT_EQ(opaqueBounds(draw(QSize(8, 8), mesh, texture)), QRect());
    }
    // Texture coordinates that are not numbers or absurdly far.
    for (QPointF uv : {QPointF(nan, 0), QPointF(0, inf), QPointF(1e30, 0), QPointF(0, -1e30)}) {
        TriangleMesh mesh = quad(QSizeF(8, 8), {0.5, 0.5}, {0.5, 0.5}, white);
        // Entries 0 and 3 are the same corner, once in each triangle. Both have to be broken, or
        // the other triangle would still be drawn.
        mesh.textureCoordinates[0] = uv;
        mesh.textureCoordinates[3] = uv;
        EXPECT_EQ(opaqueBounds(draw(QSize(8, 8), mesh, texture)), QRect()) << uv.x() << uv.y();
    }
    // Lists of different lengths.
    TriangleMesh uneven = quad(QSizeF(8, 8), {0.5, 0.5}, {0.5, 0.5}, white);
    // Five colours for six vertices would still be enough for the first triangle, yet nothing may
    // be drawn: the mesh is refused as a whole.
    uneven.colors.pop_back();
    EXPECT_EQ(opaqueBounds(draw(QSize(8, 8), uneven, texture)), QRect());
}

TEST(RasterizedMesh, ReplayedWithAShiftMatchesDrawingWithThatShift) {
    const QImage texture = checkerTexture(40, 20, 5);
    TriangleMesh mesh = gridMesh(60, 36, 9, 6, 0.3, 21, qRgba(200, 200, 200, 230));
    for (QPointF& uv : mesh.textureCoordinates) {
        // Here u runs from -7 to 71 over a texture 40 wide, so it crosses the seam more than once.
        // At the bottom v reaches 21.6, past the 20 rows, so clamping is replayed as well.
        uv = QPointF(uv.x() * 1.3 - 7, uv.y() * 0.6);
    }
    const DiscClip clip(QSize(60, 36), QPointF(30, 18), 16.3);
    for (Compositing compositing : {Compositing::SourceOver, Compositing::Screen}) {
        TriangleDrawing drawing;
        drawing.texture = &texture;
        drawing.compositing = compositing;
        drawing.clip = &clip;
        // No shift is set in the drawing; each replay below passes its own, while the direct
        // drawing gets it through its settings.
        const RasterizedMesh rasterized(QSize(60, 36), mesh, drawing);
        ASSERT_GT(rasterized.fragmentCount(), 0u);
        // No shift, a fraction of a texel, a negative one longer than the texture, and many
        // widths: 12345.7 is the same as 25.7 after 308 turns of 40.
        for (double shift : {0.0, 3.25, -41.5, 12345.7}) {
            QImage replayed(60, 36, QImage::Format_ARGB32_Premultiplied);
            replayed.fill(0xff202020u);
            rasterized.draw(replayed, texture, shift);
            const QImage direct =
                draw(QSize(60, 36), mesh, texture, compositing, 0xff202020u, shift, &clip);
            // A difference of 1 is accepted here, while the comparison of texture formats demands
            // 0.
            EXPECT_LE(maxDifference(replayed, direct), 1) << "shift " << shift;
        }
    }
}

} // namespace
} // namespace brannox::earth
