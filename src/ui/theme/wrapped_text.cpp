/*
 * Wraps a text once, at construction, and afterwards only measures and paints the stored lines.
 * The constructor fills the line list, the widest advance and the cut flag. height() and
 * paintShapes() each work out the line step from the same font and factor, so a change to the
 * spacing in one must be matched in the other. kept() goes through a static store whose key is
 * built from the constructor's arguments.
 */
#include "ui/theme/wrapped_text.h"

#include "ui/theme/kept_values.h"
#include "ui/theme/text_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace brannox::ui {

WrappedText::WrappedText(const QString& text, const QFont& font, double width, int maxLines,
                         double lineHeight, Qt::Alignment alignment)
    : m_font(font), m_width(width), m_lineHeight(lineHeight), m_alignment(alignment) {
    const QFontMetricsF metrics(font);
    QString flat = text;
    // With \r gone, "a\r\nb" splits into "a" and "b" and no stray character stays at a line end.
    flat.replace(QLatin1Char('\r'), QString());
    const QStringList paragraphs = flat.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        if (m_lines.size() >= maxLines) {
            m_cut = true;
            break;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width);
            // With maxLines 3 this branch runs once two lines are stored. The rest comes from this
            // paragraph alone; a later paragraph is noticed by the check at the top of the outer
            // loop, which sets m_cut.
            if (m_lines.size() == maxLines - 1) {
                // The last line allowed takes the rest, shortened to fit.
                const QString rest = paragraph.mid(line.textStart()).trimmed();
                const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
                m_cut = m_cut || elided != rest;
                m_lines.append(elided);
                break;
            }
            m_lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        if (paragraph.isEmpty() && m_lines.size() < maxLines) {
            m_lines.append(QString());
        }
    }
    if (m_lines.size() > maxLines) {
        m_lines = m_lines.mid(0, maxLines);
        m_cut = true;
    }
    for (const QString& line : m_lines) {
        m_widest = qMax(m_widest, metrics.horizontalAdvance(line));
    }
}

WrappedText WrappedText::kept(const QString& text, const QFont& font, double width, int maxLines,
                              double lineHeight, Qt::Alignment alignment) {
    static KeptValues<WrappedText> kept(128);
    const QChar apart(0);
    // Seventeen significant digits keep any two different doubles apart. The text goes last, so a
    // zero character inside it cannot be taken for the end of an earlier field.
    const QString key = layoutKeyOf(font) + apart + QString::number(width, 'g', 17) + apart +
                        QString::number(maxLines) + apart + QString::number(lineHeight, 'g', 17) +
                        apart + QString::number(static_cast<int>(alignment)) + apart + text;
    return kept.get(
        key, [&] { return WrappedText(text, font, width, maxLines, lineHeight, alignment); });
}

double WrappedText::height() const {
    const QFontMetricsF metrics(m_font);
    if (m_lines.isEmpty()) {
        return 0;
    }
    const double lineStep = metrics.lineSpacing() * m_lineHeight;
    // With line spacing and font height both 20, a factor of 1.5 and three lines, this gives 30 *
    // 2 + 20 + 10 = 90. A factor of 1 or less adds no extra.
    return lineStep * static_cast<double>(m_lines.size() - 1) + metrics.height() +
           (m_lineHeight > 1.0 ? metrics.lineSpacing() * (m_lineHeight - 1.0) : 0.0);
}

void WrappedText::paintShapes(QPainter& painter, QPointF topLeft) const {
    const QFontMetricsF metrics(m_font);
    const double lineStep = metrics.lineSpacing() * m_lineHeight;
    // Half of the extra spacing goes above the first line: 5 of the 10 in a font spaced 20 at
    // factor 1.5. The other half stays below the last line, as height() counts it.
    const double lead = m_lineHeight > 1.0 ? metrics.lineSpacing() * (m_lineHeight - 1.0) / 2 : 0;
    painter.setFont(m_font);
    double y = topLeft.y() + lead;
    for (const QString& line : m_lines) {
        const TextLine kept = textLine(line, m_font);
        double x = topLeft.x();
        if (m_alignment & Qt::AlignHCenter) {
            x += (m_width - kept.advance) / 2;
        } else if (m_alignment & Qt::AlignRight) {
            x += m_width - kept.advance;
        }
        // y is the top of the line, and adding the ascent gives its baseline.
        drawTextLine(painter, QPointF(x, y + metrics.ascent()), kept);
        y += lineStep;
    }
}

void WrappedText::paint(QPainter& painter, QPointF topLeft, const QColor& colour) const {
    painter.setPen(colour);
    paintShapes(painter, topLeft);
}

} // namespace brannox::ui
