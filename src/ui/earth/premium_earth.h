#pragma once

#include "earth/earth_textures.h"
#include "earth/halo_layer.h"
#include "earth/rotating_earth_sphere.h"

#include <QRectF>
#include <QWidget>

namespace brannox::earth {

// The turning globe with its breathing halo.
//
// How the main screen uses it:
// - The globe occupies a size × size box that the screen's layout decides, but its halo spills
//   far beyond that box (up to haloMargin(size) on every side). So PremiumEarth is not put in a
//   layout: the screen reserves the box in its layout (for example with a fixed-size empty
//   widget), creates PremiumEarth as a child of the widget that should show the halo (normally
//   the SpaceBackground that is the screen's root) and calls setBox() with the box in that
//   parent's coordinates whenever the layout moves or resizes it. PremiumEarth then covers the box
//   grown by the halo margin; what falls outside its parent is clipped as usual.
// - It ignores the mouse and should stay below the controls (create it before them, or call
//   lower()), so the controls paint over the halo. Controls that overlap the halo are repainted
//   when the halo changes, about 7 times a second while it breathes.
// - setRotation() and setPulse() take the `spin` and `pulse` animation values on every tick. The
//   widget repaints only when the picture changes: a new rotation step (one logical pixel of
//   travel at the disc's centre: about 12 steps a second for a 424-pixel globe) redraws just the
//   sphere's layer and asks for a repaint of its rectangle; a new halo level (16 steps of the eased
//   pulse) asks for a repaint of only the rings of the halo that would otherwise stay more than
//   one 8-bit step away from it. Every repaint blends the halo from its colour tables and copies
//   the sphere's layer; neither is drawn anew for it.
// - The sphere shows the loading disc until both textures are in the store's slots (loaded from
//   the asset folder on a worker thread the first time the widget is shown), then the textured
//   globe, by itself.
class PremiumEarth : public QWidget {
    Q_OBJECT

public:
    // `store` defaults to the process's shared texture slots.
    explicit PremiumEarth(QWidget* parent = nullptr, EarthTextureStore* store = nullptr);

    // How far the halo can reach beyond each edge of a size × size box (logical pixels).
    static int haloMargin(double size);

    // The globe's box in the parent's coordinates (a square; a rectangle is reduced to the
    // square centred in it). Moves and resizes the widget to cover the box and its halo.
    void setBox(const QRectF& box);
    QRectF box() const { return m_box; }
    double size() const { return m_size; }

    // Where the sphere may show, in the parent's coordinates (a null rectangle: anywhere). The
    // halo is never cut: a globe inside a scrolling view keeps its glow past the view's edge.
    void setSphereClip(const QRectF& clip);

    // `spin`: turns, any value (a whole turn shows the same picture).
    void setRotation(double rotation);
    // `pulse`: 0..1, the halo's breathing phase before easing.
    void setPulse(double pulse);

    // The step of the picture at a value of `spin` and of `pulse`: the picture changes only
    // when one of these does, so the animation clock needs to wake only then.
    int rotationStepFor(double rotation) const;
    int pulseStepFor(double pulse) const;

    bool isTextured() const { return m_sphere.isTextured(); }
    const RotatingEarthSphere& sphere() const { return m_sphere; }
    // How many halo steps changed the picture (for tests and measurements).
    int haloStepCount() const { return m_halo.stepCount(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The sphere's box inside the widget (logical pixels).
    QRectF _sphereBox() const;
    // The part of the widget the sphere's layer covers, rounded out (logical pixels).
    QRect _sphereUpdateRect() const;

    EarthTextureStore& m_store;
    RotatingEarthSphere m_sphere;
    HaloLayer m_halo;
    QRectF m_box;
    double m_size = 0;
    QPointF m_boxInWidget;
    QRectF m_sphereClip; // the parent's coordinates
};

} // namespace brannox::earth
