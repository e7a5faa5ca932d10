#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>

class QPainter;

namespace brannox::ui {

// Text wrapped to a width in at most `maxLines` lines, the last one shortened with an ellipsis
// when the text does not fit; `lineHeight` is a factor of the font's own line spacing.
class WrappedText {
public:
    WrappedText() = default;
    WrappedText(const QString& text, const QFont& font, double width, int maxLines,
                double lineHeight = 1.0, Qt::Alignment alignment = Qt::AlignLeft);
    // The same, kept from an earlier call with the same arguments (for the GUI thread): a
    // control repainted several times a second wraps its text once.
    static WrappedText kept(const QString& text, const QFont& font, double width, int maxLines,
                            double lineHeight = 1.0, Qt::Alignment alignment = Qt::AlignLeft);

    const QStringList& lines() const { return m_lines; }
    double height() const;
    double widestLine() const { return m_widest; }
    bool isCut() const { return m_cut; }
    void paint(QPainter& painter, QPointF topLeft, const QColor& colour) const;
    // Draws only the glyph shapes (for glows), in whatever colour the painter holds.
    void paintShapes(QPainter& painter, QPointF topLeft) const;

private:
    QFont m_font;
    double m_width = 0;
    double m_lineHeight = 1.0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QStringList m_lines;
    double m_widest = 0;
    bool m_cut = false;
};

} // namespace brannox::ui
