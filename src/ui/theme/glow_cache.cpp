/*
 * Turns a drawn shape into a blurred, tinted image and keeps it for later paints. roundedRectGlow
 * hands a drawing function to shapeGlow, which on a cache miss draws an alpha mask, has blurAlpha
 * soften it and then colours it. The resulting Glow carries the offset that paintGlow adds to the
 * shape's corner. Strength stays out of the cache key, so a glow can fade without being blurred
 * again. The static cache has no lock, so calls to shapeGlow must not overlap on different
 * threads.
 */
#include "ui/theme/glow_cache.h"

#include "earth/layer_placement.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <vector>

namespace brannox::ui {

namespace {

// Three box widths whose successive passes approximate a Gaussian of `sigma`.
std::array<int, 3> boxWidths(double sigma) {
    constexpr int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    // Widths must be odd so that the window has a centre pixel. For sigma 2 the ideal 4.12 floors
    // to 4 and becomes 3, with 5 as the upper width.
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double mIdeal =
        (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4.0);
    // The first m passes take the lower width, which keeps the combined variance near sigma
    // squared: for sigma 2, mIdeal is 1.5, m is 2 and the widths are 3, 3, 5.
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i) {
        widths[static_cast<std::size_t>(i)] = i < m ? lower : upper;
    }
    return widths;
}

// One box pass over a line of `count` values `stride` apart; outside the line is transparent.
void boxLine(uchar* line, int count, int stride, int radius, std::vector<int>& scratch) {
    // The line is overwritten as the window slides, so the sums must come from a copy of the old
    // values.
    scratch.assign(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        scratch[static_cast<std::size_t>(i)] = line[i * stride];
    }
    const int width = 2 * radius + 1;
    int sum = 0;
    for (int i = 0; i <= radius && i < count; ++i) {
        sum += scratch[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < count; ++i) {
        // Dividing by the full width near the ends too is what counts outside pixels as zero; half
        // the width is added to round to nearest. With radius 1, a lone 255 spreads to 85, 85, 85.
        line[i * stride] = static_cast<uchar>((sum + width / 2) / width);
        const int entering = i + radius + 1;
        const int leaving = i - radius;
        if (entering < count) {
            sum += scratch[static_cast<std::size_t>(entering)];
        }
        if (leaving >= 0) {
            sum -= scratch[static_cast<std::size_t>(leaving)];
        }
    }
}

QCache<QString, Glow>& glowCache() {
    // Cost in kilobytes: a few dozen glows of a window at any scale.
    static QCache<QString, Glow> cache(48 * 1024);
    return cache;
}

} // namespace

double blurSigma(double blurRadius) {
    // A radius of 20 gives 12.047; zero or less gives 0, which blurAlpha leaves unblurred.
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

void blurAlpha(QImage& alpha, double sigmaInPixels) {
    if (sigmaInPixels < 0.5 || alpha.isNull()) {
        return;
    }
    const int w = alpha.width();
    const int h = alpha.height();
    std::vector<int> scratch;
    for (const int box : boxWidths(sigmaInPixels)) {
        const int radius = (box - 1) / 2;
        for (int y = 0; y < h; ++y) {
            boxLine(alpha.scanLine(y), w, 1, radius, scratch);
        }
        // Scan lines are padded to four bytes, so a column steps by bytesPerLine, not w: 267
        // pixels occupy 268 bytes.
        const auto stride = static_cast<int>(alpha.bytesPerLine());
        for (int x = 0; x < w; ++x) {
            boxLine(alpha.bits() + x, h, stride, radius, scratch);
        }
    }
}

Glow shapeGlow(const QString& key, QSizeF shapeSize, double blurRadius, QRgb colour, double dpr,
               const std::function<void(QPainter&)>& drawShape) {
    const QString cacheKey = QStringLiteral("%1|%2x%3|%4|%5|%6")
                                 .arg(key)
                                 .arg(shapeSize.width())
                                 .arg(shapeSize.height())
                                 .arg(blurRadius)
                                 .arg(colour, 8, 16)
                                 .arg(dpr);
    if (const Glow* cached = glowCache().object(cacheKey)) {
        return *cached;
    }
    const double sigma = blurSigma(blurRadius);
    // Room for the blur's tail on each side, in logical pixels: radius 20 gives ceil(36.141) + 2 =
    // 39.
    const double pad = std::ceil(3.0 * sigma) + 2.0;
    const QSize pixels(static_cast<int>(std::ceil((shapeSize.width() + 2 * pad) * dpr)),
                       static_cast<int>(std::ceil((shapeSize.height() + 2 * pad) * dpr)));
    if (pixels.isEmpty()) {
        return {};
    }
    QImage mask(pixels, QImage::Format_Alpha8);
    // A new QImage holds uninitialised pixels, and the shape covers only part of them.
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        // Applied after the scale, so pad counts logical pixels: 39 at a ratio of 1.5 moves the
        // shape by 58.5 device pixels.
        painter.translate(pad, pad);
        drawShape(painter);
    }
    blurAlpha(mask, sigma * dpr);

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    const int red = qRed(colour);
    const int green = qGreen(colour);
    const int blue = qBlue(colour);
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* a = mask.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const int alpha = a[x];
            // The premultiplied format needs each channel scaled by alpha: green 229 at alpha 128
            // is stored as 114.
            out[x] = qRgba(red * alpha / 255, green * alpha / 255, blue * alpha / 255, alpha);
        }
    }
    image.setDevicePixelRatio(dpr);
    auto* glow = new Glow{image, QPointF(-pad, -pad)};
    // Copied before the insert because QCache takes ownership and deletes the object at once if
    // its cost exceeds the whole limit.
    const Glow result = *glow;
    glowCache().insert(cacheKey, glow, qMax<qsizetype>(1, image.sizeInBytes() / 1024));
    return result;
}

Glow roundedRectGlow(QSizeF size, double cornerRadius, double blurRadius, double spread,
                     QRgb colour, double dpr) {
    const QSizeF grown(size.width() + 2 * spread, size.height() + 2 * spread);
    const QString key = QStringLiteral("rrect|%1|%2").arg(cornerRadius).arg(spread);
    Glow glow = shapeGlow(key, grown, blurRadius, colour, dpr, [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(QPointF(0, 0), grown), cornerRadius + spread,
                                cornerRadius + spread);
    });
    // This is the caller's own copy, so moving its origin for the spread leaves the cached entry
    // unchanged.
    glow.origin -= QPointF(spread, spread);
    return glow;
}

void paintGlow(QPainter& painter, QPointF shapeTopLeft, const Glow& glow, double strength) {
    if (glow.isNull() || strength <= 0) {
        return;
    }
    const double before = painter.opacity();
    painter.setOpacity(before * qMin(1.0, strength));
    earth::drawImageOnThisThread(painter, shapeTopLeft + glow.origin, glow.image);
    painter.setOpacity(before);
}

} // namespace brannox::ui
