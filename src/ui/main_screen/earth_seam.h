#pragma once

// The globe and the space behind the screen. The screen knows them only by these two names and
// by placeEarth.

#include "earth/premium_earth.h"
#include "earth/space_background.h"

#include <QPointF>
#include <QRectF>

namespace brannox::ui {

using ScreenSpace = earth::SpaceBackground; // fills the screen; every piece of content is its child
using ScreenEarth = earth::PremiumEarth;    // setRotation, setPulse and a box

// The step of the halo's breathing at a `pulse` (0..1): the connect button's glows move on with
// it, so the two repaint in the same frame.
inline int haloStep(double pulse) {
    return earth::HaloLayer::levelFor(pulse);
}

// Puts the globe's box of side `size` centred at `centre` (the parent's coordinates); the widget
// takes the room its halo spills into around the box.
inline void placeEarth(ScreenEarth& earth, QPointF centre, double size) {
    earth.setBox(QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size));
}

} // namespace brannox::ui
