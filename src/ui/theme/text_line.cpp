#include "ui/theme/text_line.h"

#include "ui/theme/kept_values.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace brannox::ui {

QString layoutKeyOf(const QFont& font) {
    return font.key() + QLatin1Char(',') + QString::number(font.hintingPreference());
}

TextLine textLine(const QString& text, const QFont& font) {
    static KeptValues<TextLine> kept(256);
    return kept.get(layoutKeyOf(font) + QChar(0) + text, [&] {
        TextLine line;
        line.glyphs = QStaticText(text);
        line.glyphs.setTextFormat(Qt::PlainText);
        const QFontMetricsF metrics(font);
        line.advance = metrics.horizontalAdvance(text);
        line.ascent = metrics.ascent();
        line.descent = metrics.descent();
        // Laid out as drawText lays out a line it does not wrap.
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine laidOut = layout.createLine();
        if (laidOut.isValid()) {
            laidOut.setLineWidth(1e6);
            line.lineAdvance = laidOut.horizontalAdvance();
        }
        layout.endLayout();
        return line;
    });
}

void drawTextLine(QPainter& painter, QPointF baseline, const QString& text) {
    drawTextLine(painter, baseline, textLine(text, painter.font()));
}

void drawTextLine(QPainter& painter, QPointF baseline, const TextLine& line) {
    // The kept glyphs are placed by their top-left corner, one ascent above the baseline.
    painter.drawStaticText(QPointF(baseline.x(), baseline.y() - line.ascent), line.glyphs);
}

void drawCentredTextLine(QPainter& painter, const QRectF& box, const QString& text) {
    const TextLine line = textLine(text, painter.font());
    // As drawText centres one line: its laid-out advance across, its ascent and descent down.
    painter.drawStaticText(QPointF(box.x() + (box.width() - line.lineAdvance) / 2,
                                   box.y() + (box.height() - line.ascent - line.descent) / 2),
                           line.glyphs);
}

} // namespace brannox::ui
