/*
 * Draws the placeholder disc as one ellipse with an off-centre radial gradient, working in the
 * canvas's logical coordinates. The disc touches the shorter sides of the box.
 */
#include "earth/earth_loading_painter.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace brannox::earth {

void EarthLoadingPainter::paint(EarthCanvas& canvas, QSizeF size) const {
    const QPointF centre(size.width() / 2, size.height() / 2);
    const double r = std::min(size.width(), size.height()) / 2;
    QPainter painter(canvas.image);
    useCanvasCoordinates(painter, canvas);
    // Centred 35 % of the half-side up and left of the disc's centre, one full side wide.
    QRadialGradient gradient(centre + QPointF(-0.35 * r, -0.35 * r), 2 * r);
    QColor glow(0x14, 0x36, 0x5f);
    // A pulse of 0 gives 0.45 and 1 gives 0.53; the clamp keeps the alpha valid for other pulses.
    glow.setAlphaF(static_cast<float>(std::clamp(0.45 + 0.08 * m_pulse, 0.0, 1.0)));
    gradient.setColorAt(0.0, glow);
    gradient.setColorAt(0.5, QColor(0x02, 0x07, 0x15));
    gradient.setColorAt(1.0, Qt::black);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, r, r);
}

} // namespace brannox::earth
