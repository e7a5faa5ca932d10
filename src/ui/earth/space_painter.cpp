#include "earth/space_painter.h"

#include <QRadialGradient>

#include <algorithm>
#include <random>

namespace brannox::earth {

namespace {

// A uniform number in [0, 1) with 53 bits of precision. mt19937_64 is fully specified by the
// standard, so every platform draws the same stars.
double uniform53(std::mt19937_64& generator) {
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

} // namespace

std::vector<Star> SpacePainter::stars(QSizeF size) {
    std::mt19937_64 generator(seed);
    std::vector<Star> result;
    result.reserve(starCount);
    for (int i = 0; i < starCount; ++i) {
        const double u1 = uniform53(generator);
        const double u2 = uniform53(generator);
        const double u3 = uniform53(generator);
        const double u4 = uniform53(generator);
        result.push_back(
            {QPointF(u1 * size.width(), u2 * size.height()), u3 * 1.1 + 0.18, u4 * 0.24 + 0.1});
    }
    return result;
}

void SpacePainter::paint(QPainter& painter, QSizeF size) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Star& star : stars(size)) {
        QColor white(Qt::white);
        white.setAlphaF(static_cast<float>(star.opacity));
        painter.setBrush(white);
        painter.drawEllipse(star.centre, star.radius, star.radius);
    }
    painter.restore();
}

void paintSpaceBackground(QPainter& painter, QSizeF size) {
    const double shorter = std::min(size.width(), size.height());
    QRadialGradient ground(QPointF(size.width() / 2, 0), 1.18 * shorter);
    ground.setColorAt(0.0, QColor(0x07, 0x00, 0x0d));
    ground.setColorAt(0.5, QColor(0x02, 0x00, 0x06));
    ground.setColorAt(1.0, Qt::black);
    ground.setSpread(QGradient::PadSpread);
    painter.fillRect(QRectF(QPointF(0, 0), size), ground);
    SpacePainter().paint(painter, size);
}

} // namespace brannox::earth
