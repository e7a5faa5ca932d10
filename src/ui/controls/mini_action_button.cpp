/*
 * Paints a small button with an icon and a label in two passes: the panel through a picture kept
 * per hover and press state, then icon, label and focus ring directly over it. Anything the panel
 * pass reads must therefore also be in the picture's key.
 */
#include "ui/controls/mini_action_button.h"

#include "ui/theme/neon_paint.h"
#include "ui/theme/neon_palette.h"
#include "ui/theme/ui_fonts.h"
#include "ui/theme/wrapped_text.h"

#include <QPainter>

namespace brannox::ui {

namespace {
constexpr double radius = 18;
constexpr double glyphSize = 22;
} // namespace

MiniActionButton::MiniActionButton(Icon icon, const QString& label, QWidget* parent)
    : TapControl(parent), m_icon(icon) {
    setText(label);
    setAccessibleName(label);
    setGlowMargins(QMargins(glowMargin, glowMargin, glowMargin, glowMargin));
}

QSize MiniActionButton::sizeHint() const {
    return {170, panelHeight + 2 * glowMargin};
}

QList<GlowSpec> MiniActionButton::glows() const {
    return {{panelRect(), radius, 18, palette::cyan, isHovered() ? 0.18 : 0.08}};
}

void MiniActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Gives four keys, from "--" at rest to "dh" when pressed and hovered. The focus ring needs no
    // place in it, being drawn in the second pass.
    const QString key = QString(QChar(isDown() ? u'd' : u'-')) + QChar(isHovered() ? u'h' : u'-');
    m_picture.draw(painter, size(), key, [this](QPainter& p) { _paint(p, false); });
    _paint(painter, true);
}

void MiniActionButton::_paint(QPainter& painter, bool overlay) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF panel = panelRect();
    if (!overlay) {
        paintPanel(painter, panel, radius, withAlpha(palette::white, isDown() ? 0.12 : 0.07),
                   withAlpha(palette::cyan, isHovered() ? 0.45 : 0.18));
        return;
    }

    const QFont font = textFont(14, QFont::Bold, 0.3);
    // Takes off 16 of padding on each side, the icon and the gap: a panel 160 wide leaves 96.
    const double maxText = panel.width() - 32 - glyphSize - 10;
    const WrappedText label =
        WrappedText::kept(text(), font, qMax(20.0, maxText), 2, 1.0, Qt::AlignHCenter);
    const double rowWidth = glyphSize + 10 + label.widestLine();
    const double left = panel.center().x() - rowWidth / 2;
    paintIcon(painter, QRectF(left, panel.center().y() - glyphSize / 2, glyphSize, glyphSize),
              m_icon, glyphSize, QColor::fromRgb(palette::cyan));
    // The label centres its lines in its full wrapping width, so half the slack is taken off to
    // bring the widest line next to the icon. With 96 available, a line of 60 and the centre at
    // 80, the row starts at 34 and the box at 48; the line then begins 18 further in, at 66, just
    // 10 after the icon.
    const double textLeft = left + glyphSize + 10 - (qMax(20.0, maxText) - label.widestLine()) / 2;
    label.paint(painter, QPointF(textLeft, panel.center().y() - label.height() / 2),
                QColor::fromRgb(palette::white));
    if (showsFocusRing()) {
        paintFocusRing(painter, panel.adjusted(-3, -3, 3, 3), radius + 3);
    }
}

} // namespace brannox::ui
