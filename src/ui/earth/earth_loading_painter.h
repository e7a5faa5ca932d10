#pragma once

#include "earth/earth_canvas.h"

#include <QSizeF>

namespace brannox::earth {

// The placeholder disc shown until both textures are decoded; its blue glow follows the pulse.
class EarthLoadingPainter {
public:
    explicit EarthLoadingPainter(double pulse) : m_pulse(pulse) {}

    void paint(EarthCanvas& canvas, QSizeF size) const;
    bool shouldRepaint(const EarthLoadingPainter& previous) const {
        return m_pulse != previous.m_pulse;
    }

private:
    double m_pulse;
};

} // namespace brannox::earth
