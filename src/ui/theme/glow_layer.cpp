/*
 * Lets a parent widget paint the glows of its child controls, since a control cannot paint outside
 * itself. A control reports its glows through GlowSource; glowChanged marks their area on the
 * parent as dirty, and the layer's paintEvent then asks for the glows again and draws them before
 * the children paint on top.
 */
#include "ui/theme/glow_layer.h"

#include "ui/theme/glow_cache.h"
#include "ui/theme/neon_paint.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace brannox::ui {

namespace {
// How far a glow reaches past its panel: three standard deviations of its blur.
int reach(double blurRadius) {
    // Matches the pad in shapeGlow when spread is 0: a blur radius of 20 gives 39 in both.
    return static_cast<int>(std::ceil(3 * blurSigma(blurRadius))) + 2;
}
} // namespace

void GlowSource::glowChanged(QWidget* control) {
    QWidget* parent = control ? control->parentWidget() : nullptr;
    const auto* source = dynamic_cast<const GlowSource*>(control);
    if (!parent || !source) {
        return;
    }
    for (const GlowSpec& glow : source->glows()) {
        const int r = reach(glow.blurRadius);
        // Strength is not consulted, so a glow that has just faded to 0 is still erased.
        parent->update(glow.rect.translated(control->pos()).toAlignedRect().adjusted(-r, -r, r, r));
    }
}

GlowLayer::GlowLayer(QWidget* parent) : QWidget(parent) {}

void GlowLayer::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const double dpr = devicePixelRatioOf(this);
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        const auto* source = dynamic_cast<const GlowSource*>(child);
        if (!widget || !source || !widget->isVisible()) {
            continue;
        }
        for (const GlowSpec& glow : source->glows()) {
            const QRectF rect = glow.rect.translated(widget->pos());
            const int r = reach(glow.blurRadius);
            if (!event->rect().intersects(rect.toAlignedRect().adjusted(-r, -r, r, r))) {
                continue;
            }
            // The spread must stay 0 here because reach does not account for one.
            paintPanelGlow(painter, rect, glow.radius, glow.blurRadius, 0, glow.colour,
                           glow.strength, dpr);
        }
    }
}

} // namespace brannox::ui
