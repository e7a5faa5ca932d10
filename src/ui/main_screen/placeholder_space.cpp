/*
 * Paints the backdrop into a pixmap in device pixels and copies only the exposed part of it to the
 * screen, so ordinary repaints draw no gradient or stars.
 */
#include "ui/main_screen/placeholder_space.h"

#include "ui/theme/neon_paint.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

namespace brannox::ui {

PlaceholderSpace::PlaceholderSpace(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the widget before painting, so paintEvent() must cover the whole exposed
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlaceholderSpace::paintEvent(QPaintEvent* event) {
    const double dpr = devicePixelRatioOf(this);
    const QSize pixels = size() * dpr;
    // A new size or a move to a screen with another pixel ratio makes the picture stale.
    if (m_cache.size() != pixels || m_cache.devicePixelRatio() != dpr) {
        m_cache = QPixmap(pixels);
        m_cache.setDevicePixelRatio(dpr);
        QPainter painter(&m_cache);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(QPointF(0, 0), QSizeF(size()));
        QRadialGradient ground(QPointF(area.center().x(), 0),
                               1.18 * qMin(area.width(), area.height()));
        ground.setColorAt(0.0, QColor(0x07, 0x00, 0x0D));
        ground.setColorAt(0.5, QColor(0x02, 0x00, 0x06));
        ground.setColorAt(1.0, Qt::black);
        painter.fillRect(area, ground);
        // The fixed seed and four draws per star keep each star at the same relative place after a
        // rebuild.
        QRandomGenerator stars(11);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 100; ++i) {
            const double x = stars.generateDouble() * area.width();
            const double y = stars.generateDouble() * area.height();
            // The radius runs from 0.18 to 1.28, the opacity from 0.10 to 0.34.
            const double radius = stars.generateDouble() * 1.1 + 0.18;
            const double opacity = stars.generateDouble() * 0.24 + 0.1;
            painter.setBrush(QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)));
            painter.drawEllipse(QPointF(x, y), radius, radius);
        }
    }
    QPainter painter(this);
    const QRect dirty = event->rect();
    // The target is in widget units, the source in the pixmap's device pixels, hence the factor.
    painter.drawPixmap(dirty, m_cache,
                       QRectF(QPointF(dirty.topLeft()) * dpr, QSizeF(dirty.size()) * dpr));
}

} // namespace brannox::ui
