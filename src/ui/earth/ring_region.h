#pragma once

#include "earth/halo_layer.h"

#include <QPointF>
#include <QRegion>

#include <vector>

namespace brannox::earth {

// The whole pixels that rings round `centre` touch (`rings` and the region in the same pixels),
// as a repaint can take them: bands of rows, each holding the rings' parts that cross it as a
// few rectangles. Nearby parts share a rectangle, for each rectangle costs a repaint a blend of
// every layer and a copy to the screen of its own.
QRegion ringRegion(QPointF centre, const std::vector<HaloRing>& rings);

} // namespace brannox::earth
