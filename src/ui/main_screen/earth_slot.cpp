#include "ui/main_screen/earth_slot.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace brannox::ui {

namespace {
// The sphere is 0.88 of the globe's box; the halo would use the rest.
constexpr double sphereShare = 0.88;

int highlightAlpha(double pulse) {
    return static_cast<int>(std::lround((0.45 + 0.08 * pulse) * 255));
}
} // namespace

EarthSlot::EarthSlot(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_highlightAlpha = highlightAlpha(0);
}

void EarthSlot::setBoxSize(double size) {
    if (size != m_boxSize) {
        m_boxSize = size;
        update();
    }
}

void EarthSlot::setRotation(double rotation) {
    m_rotation = rotation;
}

void EarthSlot::setPulse(double pulse) {
    m_pulse = pulse;
    const int alpha = highlightAlpha(pulse);
    if (alpha != m_highlightAlpha) {
        m_highlightAlpha = alpha;
        update();
    }
}

void EarthSlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double diameter = sphereShare * qMin<double>(m_boxSize, qMin(width(), height()));
    const double r = diameter / 2;
    const QPointF c = QRectF(rect()).center();
    // The loading disc: a radial gradient over the sphere's square, centred up and to the left.
    QRadialGradient gradient(QPointF(c.x() - 0.35 * r, c.y() - 0.35 * r), 2 * r);
    QColor highlight(0x14, 0x36, 0x5F);
    highlight.setAlpha(m_highlightAlpha);
    gradient.setColorAt(0.0, highlight);
    gradient.setColorAt(0.5, QColor(0x02, 0x07, 0x15));
    gradient.setColorAt(1.0, Qt::black);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(c, r, r);
}

} // namespace brannox::ui
