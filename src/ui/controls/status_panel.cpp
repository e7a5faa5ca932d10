/*
 * Paints a title, a subtitle and a rounded panel in two passes, with the panel's height derived
 * from its width. setStatus stores the new texts and colour and asks for a repaint; paintEvent
 * then draws the panel and the title's glow through the kept picture and the texts directly over
 * it. Both passes and heightForWidth take their measurements from _layout, so the wrapped lines,
 * the room asked for and the drawn positions agree.
 */
#include "ui/controls/status_panel.h"

#include "ui/theme/glow_cache.h"
#include "ui/theme/neon_paint.h"
#include "ui/theme/neon_palette.h"
#include "ui/theme/ui_fonts.h"

#include <QPainter>

#include <cmath>

namespace brannox::ui {

namespace {
constexpr double padding = 20;
constexpr double radius = 24;
constexpr double titleGap = 8;

QFont titleFont() {
    return textFont(26, QFont::Black);
}
QFont subtitleFont() {
    return textFont(15, QFont::Medium);
}
} // namespace

StatusPanel::StatusPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StatusPanel::setStatus(const QString& title, const QString& subtitle, QRgb colour) {
    // A repeated status costs no relayout, repaint or glow update.
    if (title == m_title && subtitle == m_subtitle && colour == m_colour) {
        return;
    }
    const bool colourChanged = colour != m_colour;
    const bool heightMayChange = title != m_title || subtitle.size() != m_subtitle.size();
    m_title = title;
    m_subtitle = subtitle;
    m_colour = colour;
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    if (heightMayChange) {
        updateGeometry();
    }
    update();
    // The colour is the only part of a status that glows() returns, so a new text alone does not
    // announce a glow change.
    if (colourChanged) {
        GlowSource::glowChanged(this);
    }
}

StatusPanel::Layout StatusPanel::_layout(double panelWidth) const {
    // The text width never falls below 40: a panel 360 wide gives 320, one 60 wide gives 40
    // instead of 20.
    const double inner = qMax(40.0, panelWidth - 2 * padding);
    Layout layout;
    layout.title = WrappedText::kept(m_title, titleFont(), inner, 2);
    layout.subtitle = WrappedText::kept(m_subtitle, subtitleFont(), inner, 4, 1.2);
    layout.height = padding + layout.title.height() + titleGap + layout.subtitle.height() + padding;
    return layout;
}

int StatusPanel::heightForWidth(int width) const {
    // Rounded up so that the content fits whole: text heights of 31 and 44.4 give 20 + 31 + 8 +
    // 44.4 + 20 = 123.4, hence 124.
    return static_cast<int>(std::ceil(_layout(width - 2 * glowMargin).height)) + 2 * glowMargin;
}

QList<GlowSpec> StatusPanel::glows() const {
    return {{QRectF(rect()), radius, 22, m_colour, 0.16}};
}

QSize StatusPanel::sizeHint() const {
    return {360, heightForWidth(360)};
}

void StatusPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The subtitle is left out of the key because the kept picture does not contain it. The zero
    // character keeps title and colour apart: without it, title "A1" with colour 2 and title "A"
    // with colour 12 would share a key.
    const QString key = m_title + QChar(0) + QString::number(m_colour);
    m_picture.draw(painter, size(), key, [this](QPainter& p) { _paint(p, false); });
    _paint(painter, true);
}

void StatusPanel::_paint(QPainter& painter, bool overlay) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF panel = QRectF(rect()).adjusted(glowMargin, glowMargin, -glowMargin, -glowMargin);
    const double dpr = devicePixelRatioOf(this);
    if (!overlay) {
        paintPanel(painter, panel, radius, withAlpha(palette::white, 0.06),
                   withAlpha(palette::white, 0.12));
    }

    const Layout layout = _layout(panel.width());
    const QPointF titleAt(panel.left() + padding, panel.top() + padding);
    const WrappedText& title = layout.title;
    if (overlay) {
        title.paint(painter, titleAt, QColor::fromRgb(m_colour));
        layout.subtitle.paint(
            painter, QPointF(panel.left() + padding, titleAt.y() + title.height() + titleGap),
            withAlpha(palette::white, 0.7));
        return;
    }
    // The title's glow is made once per title and width and kept.
    const Glow glow = shapeGlow(QStringLiteral("status-title|") + m_title,
                                QSizeF(panel.width() - 2 * padding, title.height()), 16, m_colour,
                                dpr, [&title](QPainter& p) {
                                    p.setPen(Qt::white);
                                    title.paintShapes(p, QPointF(0, 0));
                                });
    // Placed at the same point as the title in the overlay pass, so the glow lies beneath its
    // letters.
    paintGlow(painter, titleAt, glow, 0.55);
}

} // namespace brannox::ui
