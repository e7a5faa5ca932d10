#pragma once

// Small synthetic textures and helpers shared by the earth tests.
#include "earth/pixel_ops.h"
#include "test_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>

#include <cmath>
#include <functional>
#include <numbers>

namespace brannox::earth::testing {

// An opaque texture whose pixel (x, y) is rgb(x, y).
inline QImage textureOf(int width, int height, const std::function<QRgb(int, int)>& rgb) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, rgb(x, y) | 0xff000000u);
        }
    }
    return image;
}

inline QImage solidTexture(QRgb rgb, int width = 4, int height = 2) {
    return textureOf(width, height, [rgb](int, int) { return rgb; });
}

// Red holds the column (0..255): a 256-wide map names the column that was sampled.
inline QImage columnTexture(int height = 8) {
    return textureOf(256, height, [](int x, int) { return qRgb(x, 0, 0); });
}

// Black with a white stripe of `width` texels centred on column `centre`.
inline QImage stripeTexture(int textureWidth, double centre, int width = 3) {
    return textureOf(textureWidth, 16, [=](int x, int) {
        return std::abs(x + 0.5 - centre) < width / 2.0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    });
}

// Squares of `cell` texels, alternately light and dark; tiles in x when width / cell is even.
inline QImage checkerTexture(int width, int height, int cell) {
    return textureOf(width, height, [cell](int x, int y) {
        return ((x / cell + y / cell) % 2 == 0) ? qRgb(230, 200, 40) : qRgb(20, 60, 160);
    });
}

// A smooth wave that repeats exactly once across the width.
inline QImage periodicTexture(int width, int height) {
    return textureOf(width, height, [width](int x, int) {
        const int red = static_cast<int>(
            std::lround(128 + 127 * std::cos(2 * std::numbers::pi * (x + 0.5) / width)));
        return qRgb(red, 90, 200);
    });
}

inline QImage transparentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Writes the two texture assets into `assetDir` (as the application's asset folder holds them).
inline void writeEarthAssets(const QString& assetDir, const QImage& surface, const QImage& clouds) {
    brannox::testing::writeFileBytes(assetDir + QStringLiteral("/assets/earth_surface_2048.png"),
                                     encoded(surface, "PNG"));
    brannox::testing::writeFileBytes(assetDir + QStringLiteral("/assets/earth_clouds_2048.jpg"),
                                     encoded(clouds, "JPEG"));
}

inline int channelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// The largest channel difference between two images of the same size (-1 when sizes differ).
inline int maxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            worst = std::max(worst, channelDistance(x.pixel(column, row), y.pixel(column, row)));
        }
    }
    return worst;
}

// The smallest rectangle holding every pixel that is not fully transparent.
inline QRect opaqueBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != 0) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// `source` composited over `destination` pixel by pixel (both premultiplied ARGB32, same size).
inline void compositeOver(QImage& destination, const QImage& source) {
    for (int y = 0; y < destination.height(); ++y) {
        auto* to = reinterpret_cast<std::uint32_t*>(destination.scanLine(y));
        const auto* from = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
        for (int x = 0; x < destination.width(); ++x) {
            to[x] = sourceOver(from[x], to[x]);
        }
    }
}

// Where the tests write pictures to look at.
inline QString outputPath(const QString& name) {
    QDir().mkpath(QStringLiteral(BRANNOX_TEST_OUTPUT_DIR));
    return QStringLiteral(BRANNOX_TEST_OUTPUT_DIR "/") + name;
}

} // namespace brannox::earth::testing
