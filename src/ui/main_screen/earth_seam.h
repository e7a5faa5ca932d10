#pragma once

// The globe and the space behind the screen. The screen knows them only by these two names and
// by placeEarth, so the finished globe replaces the stand-ins here and nowhere else.

#include "ui/main_screen/earth_slot.h"
#include "ui/main_screen/placeholder_space.h"

#include <QPointF>

namespace brannox::ui {

using ScreenSpace = PlaceholderSpace; // fills the screen; every piece of content is its child
using ScreenEarth = EarthSlot;        // setRotation, setPulse and a box size

// Puts the globe's box of side `size` centred at `centre`; the widget takes the room its
// picture spills into around the box.
inline void placeEarth(ScreenEarth& earth, QPointF centre, double size) {
    earth.setBoxSize(size);
    const double side = size + 2 * ScreenEarth::spill(size);
    earth.setGeometry(qRound(centre.x() - side / 2), qRound(centre.y() - side / 2), qRound(side),
                      qRound(side));
}

} // namespace brannox::ui
