/*
 * Paints the product header in two passes: logo, border and title glows go into a kept picture,
 * while the title and tagline are drawn over it at each paint. Both passes go through _paint and
 * compute the same layout, which is what keeps the glows lined up with the letters.
 */
#include "ui/controls/app_header.h"

#include "ui/theme/glow_cache.h"
#include "ui/theme/neon_paint.h"
#include "ui/theme/neon_palette.h"
#include "ui/theme/text_line.h"
#include "ui/theme/ui_assets.h"
#include "ui/theme/ui_fonts.h"
#include "ui/theme/window_texts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace brannox::ui {

namespace {
constexpr double gap = 16;

QFont titleFont() {
    return textFont(30, QFont::Black, 2.4);
}
QFont taglineFont() {
    return textFont(14, QFont::DemiBold, 1.2);
}
} // namespace

AppHeader::AppHeader(QWidget* parent) : QWidget(parent) {
    // The glow room makes the widget taller than its visible row, and neighbours may overlap it;
    // letting the mouse through keeps the header from taking their clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(title());
    setAccessibleDescription(tagline());
}

QString AppHeader::title() {
    return texts::headerTitle();
}

QString AppHeader::tagline() {
    return texts::headerTagline();
}

QSize AppHeader::sizeHint() const {
    const QFontMetricsF title(titleFont());
    return {static_cast<int>(logoSize + gap + title.horizontalAdvance(AppHeader::title())) + 8,
            logoSize + 2 * glowRoom};
}

QSize AppHeader::minimumSizeHint() const {
    // At this width only the logo fits, and the text is cut off at the widget's edge. The height,
    // 64 + 2 * 24 = 112, still leaves the glows their room.
    return {logoSize, logoSize + 2 * glowRoom};
}

void AppHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Nothing but the size changes the header.
    m_picture.draw(painter, size(), QString(), [this](QPainter& p) { _paint(p, false); });
    _paint(painter, true);
}

void AppHeader::_paint(QPainter& painter, bool overlay) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont title = titleFont();
    const QFont tagline = taglineFont();
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF taglineMetrics(tagline);
    const QString titleText = AppHeader::title();
    const TextLine titleLine = textLine(titleText, title);
    const TextLine taglineLine = textLine(AppHeader::tagline(), tagline);
    const double textWidth = qMax(titleLine.advance, taglineLine.advance);
    // Centred as a row; when too narrow the text keeps its place right of the logo.
    const double rowWidth = logoSize + gap + textWidth;
    // In a widget 600 wide, a text of 300 makes a row of 64 + 16 + 300 = 380, which starts at 110.
    const double left = qMax(0.0, (width() - rowWidth) / 2);
    const QRectF logo(left, (height() - logoSize) / 2.0, logoSize, logoSize);

    const QPixmap& image = logoPixmap();
    if (!overlay && !image.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(logo, 16, 16);
        // The save and restore confine the rounded clip to the logo; left in place, it would cut
        // off the border's outer half and the glows. Without a logo image the border is still
        // drawn.
        painter.save();
        painter.setClipPath(clip);
        painter.drawPixmap(logo, image, QRectF(image.rect()));
        painter.restore();
    }
    if (!overlay) {
        paintPanel(painter, logo, 16, Qt::transparent, withAlpha(palette::magenta, 0.35));
    }

    const double textLeft = logo.right() + gap;
    const double blockHeight = titleMetrics.height() + 2 + taglineMetrics.height();
    const double top = (height() - blockHeight) / 2;
    const QPointF baseline(textLeft, top + titleMetrics.ascent());
    const QSizeF titleSize(titleLine.advance, titleMetrics.height());
    const double dpr = devicePixelRatioOf(this);
    // Draws in the title's own box, with its top left corner at (0, 0). The ascent offset matches
    // the one in baseline, so a glow placed at titleTopLeft lies exactly behind the letters.
    const auto drawTitle = [&](QPainter& p) {
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(QPointF(0, titleMetrics.ascent()), titleText);
    };
    const QPointF titleTopLeft(textLeft, top);
    if (!overlay) {
        // The faint cyan glow goes down first so that the stronger magenta one lies over it.
        paintGlow(
            painter, titleTopLeft,
            shapeGlow(QStringLiteral("header-cyan"), titleSize, 24, palette::cyan, dpr, drawTitle),
            0.35);
        paintGlow(painter, titleTopLeft,
                  shapeGlow(QStringLiteral("header-magenta"), titleSize, 16, palette::magenta, dpr,
                            drawTitle),
                  0.75);
        // The picture pass ends before the text. Drawing the letters here as well would lay them
        // twice over each other and thicken their smoothed edges.
        return;
    }
    painter.setFont(title);
    painter.setPen(QColor::fromRgb(palette::titleMagenta));
    drawTextLine(painter, baseline, titleLine);

    painter.setFont(tagline);
    painter.setPen(withAlpha(palette::white, 0.7));
    // The 2 is the same line gap as in blockHeight; both have to change together, or the block is
    // no longer centred.
    drawTextLine(painter,
                 QPointF(textLeft, top + titleMetrics.height() + 2 + taglineMetrics.ascent()),
                 taglineLine);
}

} // namespace brannox::ui
