/*
 * Draws the shared pieces of the controls: panels, their glows, icons and focus rings. The
 * functions that change pen, brush or font save and restore the painter, so callers keep their own
 * settings; glows go through the cache in roundedRectGlow and icons through the kept text lines.
 */
#include "ui/theme/neon_paint.h"

#include "ui/theme/glow_cache.h"
#include "ui/theme/neon_palette.h"
#include "ui/theme/text_line.h"
#include "ui/theme/ui_fonts.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

namespace brannox::ui {

void paintPanel(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                const QColor& border, double borderWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill);
    // A zero-width QPen would still draw a one-pixel line, so no border means no pen at all.
    if (border.alpha() > 0 && borderWidth > 0) {
        painter.setPen(QPen(border, borderWidth));
        // A stroke is centred on its path, so half of it is pulled inside: width 2 and radius 16
        // give a path inset by 1 with radius 15, and the outer edge meets rect.
        const double inset = borderWidth / 2;
        painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset,
                                radius - inset);
    } else {
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect, radius, radius);
    }
    painter.restore();
}

void paintPanelGlow(QPainter& painter, const QRectF& rect, double radius, double blurRadius,
                    double spread, QRgb colour, double strength, double dpr) {
    const Glow glow = roundedRectGlow(rect.size(), radius, blurRadius, spread, colour, dpr);
    paintGlow(painter, rect.topLeft(), glow, strength);
}

void paintIcon(QPainter& painter, const QRectF& box, Icon icon, double pixelSize,
               const QColor& colour) {
    painter.save();
    // Must come before the draw call, which takes its font from the painter.
    painter.setFont(iconFont(pixelSize));
    painter.setPen(colour);
    drawCentredTextLine(painter, box, iconText(icon));
    painter.restore();
}

void paintFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(palette::cyan, 0.9), 2));
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

double devicePixelRatioOf(const QWidget* widget) {
    return widget ? widget->devicePixelRatioF() : 1.0;
}

} // namespace brannox::ui
