/*
 * Derives both animation values from one elapsed time and sleeps on a single-shot timer until one
 * of them reaches a new visible step. Each _tick() emits both values, searches ahead with
 * nextChange(), lets nextWake() choose the moment and arms the timer again.
 */
#include "ui/main_screen/screen_animations.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace brannox::ui {

namespace {

int thousandths(double value) {
    return static_cast<int>(std::floor(value * 1000));
}

} // namespace

double ScreenAnimations::spinAt(qint64 ms) {
    return static_cast<double>(ms % spinPeriodMs) / spinPeriodMs;
}

double ScreenAnimations::pulseAt(qint64 ms) {
    // Forward and back: one period is both halves.
    const qint64 inPeriod = ms % (2 * pulseHalfPeriodMs);
    // The second half is mirrored: 3000 ms gives 4800 - 3000 = 1800, a pulse of 0.75.
    const qint64 forward =
        inPeriod <= pulseHalfPeriodMs ? inPeriod : 2 * pulseHalfPeriodMs - inPeriod;
    return static_cast<double>(forward) / pulseHalfPeriodMs;
}

// Samples the value every `resolutionMs`, so a step that changes and returns between two samples
// goes unnoticed.
qint64 ScreenAnimations::nextChange(qint64 now, const std::function<double(qint64)>& value,
                                    const std::function<int(double)>& step, qint64 horizonMs,
                                    qint64 resolutionMs) {
    const int current = step(value(now));
    for (qint64 t = now + resolutionMs; t < now + horizonMs; t += resolutionMs) {
        if (step(value(t)) != current) {
            return t;
        }
    }
    return now + horizonMs;
}

qint64 ScreenAnimations::nextWake(qint64 now, qint64 spinChange, qint64 pulseChange) {
    // A spin change at the horizon means that none was found, so the pulse does not wait for it.
    // From 0, a pulse at 20 and a spin at 80 wake at 80; a pulse at 100 and a spin at 300 wake at
    // 100.
    const bool spinMoves = spinChange < now + longestWaitMs;
    if (spinMoves && pulseChange < spinChange && spinChange - pulseChange <= pulseWaitMs) {
        return spinChange;
    }
    return std::min(spinChange, pulseChange);
}

ScreenAnimations::ScreenAnimations(QObject* parent)
    : QObject(parent), m_timer(new QTimer(this)), m_spinStep(thousandths),
      m_pulseStep(thousandths) {
    m_timer->setSingleShot(true);
    // A step is drawn when it is due, not up to 5 % later (the default) or to the second.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &ScreenAnimations::_tick);
}

void ScreenAnimations::setSteps(std::function<int(double)> spinStep,
                                std::function<int(double)> pulseStep) {
    m_spinStep = std::move(spinStep);
    m_pulseStep = std::move(pulseStep);
    if (isRunning()) {
        _tick(); // the next wake-up for the new steps
    }
}

qint64 ScreenAnimations::elapsedMs() const {
    return m_phaseMs + (m_clock.isValid() ? m_clock.elapsed() : 0);
}

double ScreenAnimations::spin() const {
    return spinAt(elapsedMs());
}

double ScreenAnimations::pulse() const {
    return pulseAt(elapsedMs());
}

void ScreenAnimations::start() {
    if (isRunning()) {
        return;
    }
    // Started before the tick, which arms no timer unless the clock is valid.
    m_clock.start();
    _tick();
}

void ScreenAnimations::stop() {
    if (!isRunning()) {
        return;
    }
    // Saved before the clock is invalidated, as elapsedMs() still needs its running part.
    m_phaseMs = elapsedMs();
    m_clock.invalidate();
    m_timer->stop();
}

bool ScreenAnimations::isRunning() const {
    return m_clock.isValid();
}

void ScreenAnimations::_tick() {
    ++m_ticks;
    const qint64 now = elapsedMs();
    Q_EMIT spinChanged(spinAt(now));
    Q_EMIT pulseChanged(pulseAt(now));
    if (!isRunning()) {
        return; // stopped by a receiver
    }
    const qint64 next = nextWake(now, nextChange(now, spinAt, m_spinStep, longestWaitMs),
                                 nextChange(now, pulseAt, m_pulseStep, longestWaitMs));
    // The time is read again to take off what the receivers and the search have used; an overdue
    // step still waits 1 ms.
    m_timer->start(static_cast<int>(std::max<qint64>(1, next - elapsedMs())));
}

} // namespace brannox::ui
