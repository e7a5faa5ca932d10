/*
 * Shows a labelled value in two passes: the panel goes through a kept picture, then icon and text
 * are drawn straight onto the widget. The panel depends only on the size, so setValue needs just a
 * repaint.
 */
#include "ui/controls/info_tile.h"

#include "ui/theme/neon_paint.h"
#include "ui/theme/neon_palette.h"
#include "ui/theme/ui_fonts.h"
#include "ui/theme/wrapped_text.h"

#include <QPainter>

namespace brannox::ui {

namespace {
constexpr double radius = 20;
}

InfoTile::InfoTile(Icon icon, const QString& label, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_label(label) {
    // Mouse events pass through to whatever lies behind the tile.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(label);
}

void InfoTile::setValue(const QString& value) {
    if (value == m_value) {
        return;
    }
    m_value = value;
    setAccessibleDescription(value);
    // The size hint is fixed, so no new layout is requested; a long value must fit in its two
    // lines.
    update();
}

QSize InfoTile::sizeHint() const {
    return {360, panelHeight + 2 * glowMargin};
}

QList<GlowSpec> InfoTile::glows() const {
    // Uses the whole widget, which matches the painted panel only while glowMargin is 0.
    return {{QRectF(rect()), radius, 20, palette::magenta, 0.10}};
}

void InfoTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_picture.draw(painter, size(), QString(), [this](QPainter& p) { _paint(p, false); });
    _paint(painter, true);
}

void InfoTile::_paint(QPainter& painter, bool overlay) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF panel = QRectF(rect()).adjusted(glowMargin, glowMargin, -glowMargin, -glowMargin);
    // Nothing that changes with the label or value belongs in this branch, because the picture's
    // key does not reflect them.
    if (!overlay) {
        paintPanel(painter, panel, radius, withAlpha(palette::white, 0.06),
                   withAlpha(palette::white, 0.11));
        return;
    }

    const QRectF iconBox(panel.left() + 16, panel.center().y() - 14, 28, 28);
    paintIcon(painter, iconBox, m_icon, 26, QColor::fromRgb(palette::magenta));
    const double textLeft = iconBox.right() + 14;
    // At a width of 360 the icon ends at 44, the text starts at 58 and has 360 - 16 - 58 = 286.
    const double textWidth = panel.right() - 16 - textLeft;
    const WrappedText label =
        WrappedText::kept(m_label, textFont(12, QFont::DemiBold, 0.4), textWidth, 1);
    const WrappedText value = WrappedText::kept(m_value, textFont(16, QFont::Bold), textWidth, 2);
    const double top = panel.center().y() - (label.height() + 2 + value.height()) / 2;
    label.paint(painter, QPointF(textLeft, top), withAlpha(palette::white, 0.7));
    value.paint(painter, QPointF(textLeft, top + label.height() + 2),
                QColor::fromRgb(palette::white));
}

} // namespace brannox::ui
