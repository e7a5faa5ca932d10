/*
 * Keeps a widget's drawing as a cropped image and repaints from it until the size, the device
 * placement or the key changes. A miss draws the whole picture into a transparent image, cuts it
 * to the pixels drawn on and remembers where the cut lay. Hits and misses then end in the same
 * placement call.
 */
#include "ui/controls/widget_picture.h"

#include "earth/layer_placement.h"

#include <algorithm>

namespace brannox::ui {

namespace {

// The smallest rectangle holding every pixel that is not fully transparent (null if none is).
QRect drawnArea(const QImage& image) {
    int left = image.width();
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        // In the premultiplied format a fully transparent pixel is 0 as a whole, so one comparison
        // covers alpha and colour.
        while (first < image.width() && row[first] == 0) {
            ++first;
        }
        if (first == image.width()) {
            continue;
        }
        int last = image.width() - 1;
        // Needs no bounds check: the row is known to hold a drawn pixel at first.
        while (row[last] == 0) {
            --last;
        }
        left = std::min(left, first);
        right = std::max(right, last);
        top = top < 0 ? y : top;
        bottom = y;
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

void WidgetPicture::draw(QPainter& painter, QSize size, const QString& key,
                         const std::function<void(QPainter&)>& paint) {
    const earth::LayerPlacement placement = earth::LayerPlacement::of(painter);
    const QSize pixels = placement.pixelsOf(QSizeF(size));
    if (pixels.isEmpty()) {
        return;
    }
    if (m_pixels != pixels || m_scale != placement.scale || m_phase != placement.phase ||
        m_key != key) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        m_pixels = pixels;
        m_key = key;
        m_scale = placement.scale;
        m_phase = placement.phase;
        ++m_drawCount;
        {
            // This painter must end before the image is scanned and shared below, hence the inner
            // block.
            QPainter picture(&image);
            // Scaled first and shifted second, so the phase counts in device pixels: at scale 1.5
            // and phase 0.25, x = 10 lands on 15.25.
            picture.setTransform(
                QTransform::fromScale(placement.scale, placement.scale) *
                QTransform::fromTranslate(placement.phase.x(), placement.phase.y()));
            // A painter opened on an image does not start with the widget's font.
            picture.setFont(painter.font());
            paint(picture);
        }
        const QRect drawn = drawnArea(image);
        m_offset = drawn.topLeft();
        m_image = drawn.isNull() ? QImage() : drawn == image.rect() ? image : image.copy(drawn);
    }
    placement.draw(painter, m_offset, m_image);
}

} // namespace brannox::ui
