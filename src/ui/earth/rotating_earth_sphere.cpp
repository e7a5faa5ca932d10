/*
 * Keeps one image of the sphere and redraws it only when a visible input has changed. The setters
 * turn geometry, rotation and pulse into whole pixels and steps, and raise m_dirty when the
 * picture is affected. layer() draws on demand: it lowers the flag, clears the image where needed
 * and hands it to the textured or the loading painter, depending on whether the store holds both
 * textures.
 */
#include "earth/rotating_earth_sphere.h"

#include "earth/earth_loading_painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brannox::earth {

namespace {

// The base disc's soft edge reaches 6 sigma (0.4 each) beyond the radius.
constexpr double edgeReach = 2.4;

} // namespace

int rotationStepsPerTurn(double radius) {
    // Written so that NaN also takes this exit. The result is at least 1, since it serves as a
    // divisor and a modulus; a radius of 100 gives 628.
    if (!(radius > 0)) {
        return 1;
    }
    return static_cast<int>(std::clamp(std::lround(2 * std::numbers::pi * radius), 1L, 1L << 20));
}

int rotationStep(double rotation, int stepsPerTurn) {
    if (!std::isfinite(rotation)) {
        return 0;
    }
    const double turn = rotation - std::floor(rotation);
    // Rounding can reach a full turn, which the modulo folds back to 0: with 628 steps, 0.9999
    // gives 628 and so 0, while -0.25 becomes 0.75 and gives 471.
    return static_cast<int>(std::lround(turn * stepsPerTurn) % stepsPerTurn);
}

int loadingLevel(double pulse) {
    if (!std::isfinite(pulse)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::clamp(pulse, 0.0, 1.0) * loadingLevels));
}

RotatingEarthSphere::RotatingEarthSphere(EarthTextureStore& store) : m_store(store) {}

void RotatingEarthSphere::show() {
    if (m_state.loadStarted) {
        return;
    }
    m_state.loadStarted = true;
    m_state.pendingLoad = m_store.loadTextures();
}

void RotatingEarthSphere::setGeometry(QPointF boxOrigin, double size, double scale) {
    if (boxOrigin == m_boxOrigin && size == m_size && scale == m_scale) {
        return;
    }
    m_boxOrigin = boxOrigin;
    m_size = size;
    m_scale = scale;
    const double radius = size / 2 * scale;
    const QPointF centre = boxOrigin + QPointF(radius, radius);
    const double reach = radius + edgeReach * scale + 1;
    const int left = static_cast<int>(std::floor(centre.x() - reach));
    const int top = static_cast<int>(std::floor(centre.y() - reach));
    const int right = static_cast<int>(std::ceil(centre.x() + reach));
    const int bottom = static_cast<int>(std::ceil(centre.y() + reach));
    m_layerRect = QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
    // A new step count gives the same index another angle, so the step is worked out again from
    // the unrounded rotation.
    m_stepsPerTurn = rotationStepsPerTurn(size / 2);
    m_rotationStep = rotationStep(m_rotation, m_stepsPerTurn);
    m_dirty = true;
}

bool RotatingEarthSphere::setRotation(double rotation) {
    m_rotation = rotation;
    const int step = rotationStep(rotation, m_stepsPerTurn);
    if (step == m_rotationStep) {
        return false;
    }
    m_rotationStep = step;
    // The loading disc is drawn without the rotation, so until the globe appears the step is just
    // stored for its first draw.
    if (m_drawnTextured || isTextured()) {
        m_dirty = true;
        return true;
    }
    return false;
}

bool RotatingEarthSphere::setPulse(double pulse) {
    const int level = loadingLevel(pulse);
    if (level == m_loadingLevel) {
        return false;
    }
    m_loadingLevel = level;
    if (!isTextured()) {
        m_dirty = true;
        return true;
    }
    return false;
}

const QImage& RotatingEarthSphere::layer() {
    // Comparing the modes as well catches a store that filled or emptied without a call to
    // texturesChanged().
    if (!m_dirty && m_drawnTextured == isTextured()) {
        return m_layer;
    }
    m_dirty = false;
    const bool wasTextured = m_drawnTextured;
    m_drawnTextured = isTextured();
    ++m_drawCount;
    const bool sameImage = m_layer.size() == m_layerRect.size();
    if (!sameImage) {
        m_layer = QImage(m_layerRect.size(), QImage::Format_ARGB32_Premultiplied);
    }
    // A turning globe covers the same pixels frame after frame: only they are drawn again.
    const bool overLastFrame = sameImage && wasTextured && m_drawnTextured;
    // A new QImage has undefined pixels, and a change between disc and globe would leave traces of
    // the old picture.
    if (!overLastFrame) {
        m_layer.fill(Qt::transparent);
    }
    // Before the first setGeometry() the rectangle is empty, and so the image is null.
    if (m_layer.isNull()) {
        return m_layer;
    }
    EarthCanvas canvas{&m_layer, m_boxOrigin - QPointF(m_layerRect.topLeft()), m_scale};
    const QSizeF box(m_size, m_size);
    if (m_drawnTextured) {
        const double circumference = std::numbers::pi * m_size * m_scale;
        const TexturedEarthPainter painter(
            m_store.surfaceTexture()->forCircumference(circumference),
            m_store.cloudTexture()->forCircumference(circumference),
            static_cast<double>(m_rotationStep) / m_stepsPerTurn);
        if (overLastFrame) {
            painter.paintOverLastFrame(canvas, box, m_cache);
        } else {
            painter.paint(canvas, box, &m_cache);
        }
    } else {
        EarthLoadingPainter(static_cast<double>(m_loadingLevel) / loadingLevels).paint(canvas, box);
    }
    return m_layer;
}

} // namespace brannox::earth
