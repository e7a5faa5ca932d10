#include "earth/space_background.h"

#include "earth/layer_placement.h"
#include "earth/space_painter.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace brannox::earth {

SpaceBackground::SpaceBackground(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted, so Qt need not clear or paint anything beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpaceBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const LayerPlacement placement = LayerPlacement::of(painter);
    const QSize pixels(
        static_cast<int>(std::ceil(placement.phase.x() + width() * placement.scale)),
        static_cast<int>(std::ceil(placement.phase.y() + height() * placement.scale)));
    if (m_picture.size() != pixels || m_pictureScale != placement.scale) {
        m_picture = QImage(pixels, QImage::Format_RGB32);
        m_pictureScale = placement.scale;
        ++m_drawCount;
        QPainter picture(&m_picture);
        picture.fillRect(m_picture.rect(), Qt::black);
        picture.setTransform(QTransform::fromScale(placement.scale, placement.scale) *
                             QTransform::fromTranslate(placement.phase.x(), placement.phase.y()));
        paintSpaceBackground(picture, size());
    }
    placement.draw(painter, QPoint(0, 0), m_picture);
}

} // namespace brannox::earth
