#include "ui/controls/widget_picture.h"

#include "earth/layer_placement.h"

#include <cmath>

namespace brannox::ui {

void WidgetPicture::draw(QPainter& painter, QSize size, const QString& key,
                         const std::function<void(QPainter&)>& paint) {
    const earth::LayerPlacement placement = earth::LayerPlacement::of(painter);
    const QSize pixels(
        static_cast<int>(std::ceil(placement.phase.x() + size.width() * placement.scale)),
        static_cast<int>(std::ceil(placement.phase.y() + size.height() * placement.scale)));
    if (pixels.isEmpty()) {
        return;
    }
    if (m_image.size() != pixels || m_scale != placement.scale || m_phase != placement.phase ||
        m_key != key) {
        m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        m_key = key;
        m_scale = placement.scale;
        m_phase = placement.phase;
        ++m_drawCount;
        QPainter picture(&m_image);
        picture.setTransform(QTransform::fromScale(placement.scale, placement.scale) *
                             QTransform::fromTranslate(placement.phase.x(), placement.phase.y()));
        picture.setFont(painter.font());
        paint(picture);
    }
    placement.draw(painter, QPoint(0, 0), m_image);
}

} // namespace brannox::ui
