#pragma once

#include <QFont>
#include <QPointF>
#include <QStaticText>
#include <QString>

class QPainter;

namespace brannox::ui {

// A line of text laid out once and kept: drawn again, it skips shaping and the glyph lookup,
// which the controls otherwise did on every repaint (several a second while the halo breathes
// under them). Drawn pixel for pixel as QPainter::drawText draws it at the same baseline.
struct TextLine {
    QStaticText glyphs;
    double advance = 0;     // QFontMetricsF::horizontalAdvance
    double lineAdvance = 0; // the advance of the laid-out line (letter spacing ends it otherwise)
    double ascent = 0;
    double descent = 0;
};

// What tells fonts apart for a kept layout: QFont::key() leaves out the hinting preference.
QString layoutKeyOf(const QFont& font);

// The line of `text` in `font`, kept for the GUI thread.
TextLine textLine(const QString& text, const QFont& font);

// painter.drawText(baseline, text) in the painter's font, with the kept line.
void drawTextLine(QPainter& painter, QPointF baseline, const QString& text);
// The same with a line already at hand (made for the painter's font).
void drawTextLine(QPainter& painter, QPointF baseline, const TextLine& line);

// painter.drawText(box, Qt::AlignCenter, text) for one line, with the kept line (an icon's: a
// line with wide letter spacing may land a device pixel apart).
void drawCentredTextLine(QPainter& painter, const QRectF& box, const QString& text);

} // namespace brannox::ui
