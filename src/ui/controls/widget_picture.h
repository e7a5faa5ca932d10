#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

#include <functional>

namespace brannox::ui {

// A control's own drawing kept as an image between repaints. Most repaints of the main screen's
// controls come from what lies behind them — the globe's halo breathes behind the control column
// about seven times a second — and change nothing in the control itself: those copy the kept image
// (one blend of its pixels) instead of filling anti-aliased panels, laying out text and drawing
// glows again. The image is made in device pixels at the control's own place on the device grid,
// so a copy shows exactly what drawing in place would show, at any device pixel ratio. Only the
// part that was drawn on is kept (a header's title, not the empty width beside it).
class WidgetPicture {
public:
    // Draws with `painter` (set up for the widget, origin at its top-left corner) the picture of a
    // widget of `size` in the state that `key` names: the kept image when the key, the size and the
    // placement on the device are those it was made for; otherwise a new one, drawn by `paint` with
    // a painter in the widget's logical coordinates on a transparent image. The key must name
    // everything the drawing depends on besides the size.
    void draw(QPainter& painter, QSize size, const QString& key,
              const std::function<void(QPainter&)>& paint);

    // How many times the picture has been drawn anew (for tests and measurements).
    int drawCount() const { return m_drawCount; }
    // The memory the kept image takes.
    qsizetype keptBytes() const { return m_image.sizeInBytes(); }

private:
    QSize m_pixels;  // the whole picture's size in device pixels
    QPoint m_offset; // where the kept image lies in it
    QImage m_image;
    QString m_key;
    double m_scale = 0;
    QPointF m_phase;
    int m_drawCount = 0;
};

} // namespace brannox::ui
