/*
 * Sizes a widget around a square box plus its halo margin, and turns changes of rotation, pulse
 * and textures into repaints of the area they touch. The setters pass their values to the sphere
 * and halo layers, whose answers decide what is updated. paintEvent then gives both layers the
 * geometry and scale of the current device, paints the halo and copies the sphere's layer over it.
 * Boxes are kept in logical pixels; only painting converts them to device pixels.
 */
#include "earth/premium_earth.h"

#include "earth/earth_halo_painter.h"
#include "earth/layer_placement.h"
#include "earth/ring_region.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brannox::earth {

namespace {

// The sphere and the halo's globe radius are this share of the box.
constexpr double sphereShare = 0.88;

} // namespace

// The store is held by reference and must outlive the widget. m_sphere is built from m_store, so
// m_store has to stay declared before it.
PremiumEarth::PremiumEarth(QWidget* parent, EarthTextureStore* store)
    : QWidget(parent), m_store(store != nullptr ? *store : EarthTextureStore::shared()),
      m_sphere(m_store) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_store, &EarthTextureStore::texturesChanged, this, [this] {
        m_sphere.texturesChanged();
        update(_sphereUpdateRect());
    });
}

// The globe's radius is 0.44 * size while the box reaches size / 2 from the centre, so only the
// halo's reach past that counts: for size 424, what haloReach(186.56) has beyond 212, rounded up
// and never negative.
int PremiumEarth::haloMargin(double size) {
    const double globeRadius = sphereShare * size / 2;
    return static_cast<int>(std::ceil(std::max(0.0, haloReach(globeRadius) - size / 2)));
}

void PremiumEarth::setBox(const QRectF& box) {
    const double side = std::max(0.0, std::min(box.width(), box.height()));
    // A box at (10, 20) of 300 x 200 gives side 200 and a square at (60, 20).
    const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    if (square == m_box) {
        return;
    }
    m_box = square;
    m_size = side;
    const int margin = haloMargin(side);
    const QPoint topLeft(static_cast<int>(std::floor(square.left())) - margin,
                         static_cast<int>(std::floor(square.top())) - margin);
    const QPoint bottomRight(static_cast<int>(std::ceil(square.right())) + margin,
                             static_cast<int>(std::ceil(square.bottom())) + margin);
    // The widget sits on whole logical pixels but the square may not; its fraction is kept here.
    // With left 10.3 and margin 5 the widget starts at 5 and the box at 5.3 inside it.
    m_boxInWidget = square.topLeft() - QPointF(topLeft);
    // QRect takes its bottom-right corner as inclusive, while bottomRight is the first pixel past
    // the widget.
    setGeometry(QRect(topLeft, bottomRight - QPoint(1, 1)));
    update();
}

int PremiumEarth::rotationStepFor(double rotation) const {
    // Until the textures are there the loading disc shows, which does not turn.
    return isTextured() ? rotationStep(rotation, rotationStepsPerTurn(sphereShare * m_size / 2))
                        : 0;
}

int PremiumEarth::pulseStepFor(double pulse) const {
    const int halo = HaloLayer::levelFor(pulse);
    // Packs both levels into one number, so a change of either changes the step. This needs
    // loadingLevel() to stay within 0..loadingLevels; otherwise two different pairs could give the
    // same step.
    return isTextured() ? halo : halo * (loadingLevels + 1) + loadingLevel(pulse);
}

void PremiumEarth::setSphereClip(const QRectF& clip) {
    if (clip == m_sphereClip) {
        return;
    }
    m_sphereClip = clip;
    update(_sphereUpdateRect());
}

QRectF PremiumEarth::_sphereBox() const {
    const double side = sphereShare * m_size;
    const QPointF centre = m_boxInWidget + QPointF(m_size / 2, m_size / 2);
    return QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side));
}

QRect PremiumEarth::_sphereUpdateRect() const {
    // The layer's soft edge and rounding to device pixels stay within 4 logical pixels.
    return _sphereBox().adjusted(-4, -4, 4, 4).toAlignedRect();
}

void PremiumEarth::setRotation(double rotation) {
    if (m_sphere.setRotation(rotation)) {
        update(_sphereUpdateRect());
    }
}

void PremiumEarth::setPulse(double pulse) {
    if (m_sphere.setPulse(pulse)) {
        update(_sphereUpdateRect());
    }
    const HaloChange change = m_halo.setLevel(HaloLayer::levelFor(pulse));
    if (change.everything) {
        update();
    } else if (!change.rings.empty()) {
        // The layer's centre is rounded to a device pixel: one logical pixel more covers it.
        std::vector<HaloRing> rings;
        rings.reserve(change.rings.size());
        for (const HaloRing& ring : change.rings) {
            // Rings are divided by the halo's scale to get logical pixels: at scale 2 a ring from
            // 100 to 120 becomes 49 to 61 with the extra pixel on each side.
            rings.push_back(
                {std::max(0.0, ring.inner / m_halo.scale() - 1), ring.outer / m_halo.scale() + 1});
        }
        update(ringRegion(m_boxInWidget + QPointF(m_size / 2, m_size / 2), rings) & rect());
    }
}

void PremiumEarth::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_sphere.show();
}

void PremiumEarth::paintEvent(QPaintEvent*) {
    if (m_size <= 0) {
        return;
    }
    QPainter painter(this);
    const LayerPlacement placement = LayerPlacement::of(painter);

    // Set again at every paint, before the layers are used, because the scale comes from the
    // device being painted and can change between paints.
    m_halo.setGeometry(sphereShare * m_size / 2, placement.scale);
    const QPointF haloCentre = placement.toLayer(m_boxInWidget + QPointF(m_size / 2, m_size / 2));
    const QSize devicePixels = placement.pixelsOf(QSizeF(width(), height()));
    // The halo is placed in device pixels, so base is added to the rounded layer position. With
    // origin 10.5 and scale 1.5, a centre at logical 80 maps to 0.5 + 120 = 120.5, rounds to 121
    // and lands on device pixel 131.
    m_halo.paint(painter,
                 placement.base + QPoint(static_cast<int>(std::lround(haloCentre.x())),
                                         static_cast<int>(std::lround(haloCentre.y()))),
                 QRect(placement.base, devicePixels));

    const QRectF sphereBox = _sphereBox();
    m_sphere.setGeometry(placement.toLayer(sphereBox.topLeft()), sphereBox.width(),
                         placement.scale);
    const QImage& sphere = m_sphere.layer();
    if (!m_sphereClip.isNull()) {
        // The clip is moved from the parent's coordinates to the widget's. It must come after the
        // halo is painted, or it would cut the halo too.
        painter.setClipRect(m_sphereClip.translated(-QPointF(pos())));
    }
    placement.draw(painter, m_sphere.layerRect().topLeft(), sphere);
}

} // namespace brannox::earth
