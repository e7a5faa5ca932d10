#include "ui/main_screen/screen_animations.h"

#include <QVariantAnimation>

namespace brannox::ui {

ScreenAnimations::ScreenAnimations(QObject* parent)
    : QObject(parent), m_spin(new QVariantAnimation(this)), m_pulse(new QVariantAnimation(this)) {
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(spinPeriodMs);
    m_spin->setLoopCount(-1);
    // Forward and back: one loop is both halves.
    m_pulse->setStartValue(0.0);
    m_pulse->setKeyValueAt(0.5, 1.0);
    m_pulse->setEndValue(0.0);
    m_pulse->setDuration(2 * pulseHalfPeriodMs);
    m_pulse->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { Q_EMIT spinChanged(value.toDouble()); });
    connect(m_pulse, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { Q_EMIT pulseChanged(value.toDouble()); });
}

double ScreenAnimations::spin() const {
    return m_spin->currentValue().toDouble();
}

double ScreenAnimations::pulse() const {
    return m_pulse->currentValue().toDouble();
}

void ScreenAnimations::start() {
    m_spin->start();
    m_pulse->start();
}

void ScreenAnimations::stop() {
    m_spin->stop();
    m_pulse->stop();
}

bool ScreenAnimations::isRunning() const {
    return m_spin->state() == QAbstractAnimation::Running;
}

} // namespace brannox::ui
