#include "earth/space_background.h"

#include "earth/space_painter.h"

#include <QPaintEvent>
#include <QPainter>

namespace brannox::earth {

SpaceBackground::SpaceBackground(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted, so Qt need not clear or paint anything beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpaceBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Only what the repaint asks for: the ground is cheap to fill, and the stars outside are
    // skipped.
    paintSpaceBackground(painter, QSizeF(size()), QRectF(event->rect()));
}

} // namespace brannox::earth
