#pragma once

#include "earth/earth_textures.h"
#include "earth/textured_earth_painter.h"

#include <QFuture>
#include <QImage>
#include <QPointF>
#include <QRect>

namespace brannox::earth {

// The sphere's state: the texture load it started when it was first shown, kept with whatever
// outcome it had (a failure is neither shown nor logged).
struct RotatingEarthSphereState {
    bool loadStarted = false;
    QFuture<TextureLoadOutcome> pendingLoad;
};

// How many rotation steps make a turn: one logical pixel of travel at the centre of a disc of
// `radius` (logical pixels) — about 12 steps a second for the main screen's globe. On a screen
// of ratio 2 a step moves two device pixels: each step there costs four times the pixels, and
// twice the steps would double that again.
int rotationStepsPerTurn(double radius);
// The step that shows `rotation` (turns; any value, a whole turn is the same picture).
int rotationStep(double rotation, int stepsPerTurn);
// Phase steps of the placeholder's glow (raw pulse; alpha 0.45 to 0.53, so 32 steps is finer
// than an 8-bit level).
inline constexpr int loadingLevels = 32;
int loadingLevel(double pulse);

// The sphere of the globe, drawn on a layer of its own: an image covering its disc that is drawn
// again only when what it shows changes — a rotation step when textured, a glow step while
// loading, new textures, or new geometry. It shows the textured globe once both texture slots of
// its store are filled, and the loading disc until then.
class RotatingEarthSphere {
public:
    explicit RotatingEarthSphere(EarthTextureStore& store);

    // The first call starts the texture load (`_loadTextures`); later calls do nothing.
    void show();
    const RotatingEarthSphereState& state() const { return m_state; }
    bool isTextured() const { return m_store.hasBoth(); }

    // The sphere's box: `size` logical pixels square with its top-left corner at `boxOrigin`
    // (pixels of the layer's coordinate system, may be fractional), `scale` pixels per logical
    // pixel.
    void setGeometry(QPointF boxOrigin, double size, double scale);
    // Each tells whether the new value changes the picture.
    bool setRotation(double rotation);
    bool setPulse(double pulse);
    // Call when the store's slots change.
    void texturesChanged() { m_dirty = true; }

    // The pixels the layer covers (integer, in the layer's coordinate system) and the layer.
    QRect layerRect() const { return m_layerRect; }
    const QImage& layer();
    // How many times the layer has been drawn (for tests and measurements).
    int drawCount() const { return m_drawCount; }

private:
    EarthTextureStore& m_store;
    RotatingEarthSphereState m_state;
    QPointF m_boxOrigin;
    double m_size = 0;
    double m_scale = 1;
    QRect m_layerRect;
    double m_rotation = 0;
    int m_stepsPerTurn = 1;
    int m_rotationStep = 0;
    int m_loadingLevel = 0;
    bool m_dirty = true;
    bool m_drawnTextured = false;
    int m_drawCount = 0;
    QImage m_layer;
    TexturedEarthCache m_cache;
};

} // namespace brannox::earth
