#pragma once

#include "ui/theme/material_icons.h"

#include <QColor>
#include <QRectF>
#include <QRgb>

class QPainter;
class QWidget;

namespace brannox::ui {

// A rounded panel: fill and a thin border.
void paintPanel(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                const QColor& border, double borderWidth = 1.0);

// A panel's soft glow (from the glow cache) at a strength from 0 to 1.
void paintPanelGlow(QPainter& painter, const QRectF& rect, double radius, double blurRadius,
                    double spread, QRgb colour, double strength, double dpr);

// An icon of the bundled icon font centred in a box.
void paintIcon(QPainter& painter, const QRectF& box, Icon icon, double pixelSize,
               const QColor& colour);

// The ring shown around a control that has the keyboard focus.
void paintFocusRing(QPainter& painter, const QRectF& rect, double radius);

// The device pixel ratio a widget paints at.
double devicePixelRatioOf(const QWidget* widget);

} // namespace brannox::ui
