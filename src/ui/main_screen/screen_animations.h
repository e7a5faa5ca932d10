#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QTimer;

namespace brannox::ui {

// The screen's two repeating animations: `spin`, 0 to 1 every 96 s (the globe's turn), and
// `pulse`, 0 to 1 in 2400 ms and back (the glows' breathing), both read off one clock.
//
// Nothing ticks at a frame rate: what the screen draws changes in steps (a rotation step of the
// globe, a level of the halo), and the clock wakes only when the next step is due, so a screen
// where nothing moves wakes nobody. Stopped (the window hidden, minimised or covered), no timer
// runs at all; started again, both go on from the phase where they stopped.
class ScreenAnimations : public QObject {
    Q_OBJECT

public:
    static constexpr int spinPeriodMs = 96000;
    static constexpr int pulseHalfPeriodMs = 2400;
    // The longest sleep when no step is due (the pulse's slow ends).
    static constexpr int longestWaitMs = 500;
    // How long a step of the pulse may wait for the globe's next rotation step, so both are drawn
    // in one repaint (the halo's repaint covers the globe anyway): a little over the main
    // screen's 83 ms between rotation steps.
    static constexpr int pulseWaitMs = 90;

    // The two values after `ms` of animation time.
    static double spinAt(qint64 ms);
    static double pulseAt(qint64 ms);
    // The first animation time after `now` (to within `resolutionMs`, never earlier) at which
    // `step(value(t))` differs from its value at `now`; `now + horizonMs` when it does not change
    // before then.
    static qint64 nextChange(qint64 now, const std::function<double(qint64)>& value,
                             const std::function<int(double)>& step, qint64 horizonMs,
                             qint64 resolutionMs = 4);

    // When to wake after `now`, given the next changes of the two steps (as nextChange gives them
    // with longestWaitMs): at the next rotation step when the pulse's change would come at most
    // pulseWaitMs before it, else at the earlier change.
    static qint64 nextWake(qint64 now, qint64 spinChange, qint64 pulseChange);

    explicit ScreenAnimations(QObject* parent = nullptr);

    // How finely the screen shows each value: a tick is due only when one of these changes.
    // By default every 1/1000 of either value counts.
    void setSteps(std::function<int(double spin)> spinStep,
                  std::function<int(double pulse)> pulseStep);

    double spin() const;
    double pulse() const;
    // Animation time in ms: it runs only while started.
    qint64 elapsedMs() const;
    void start();
    void stop();
    bool isRunning() const;
    // How many times the clock has woken (measurements and tests).
    int ticks() const { return m_ticks; }

Q_SIGNALS:
    void spinChanged(double spin);
    void pulseChanged(double pulse);

private:
    void _tick();

    QTimer* m_timer;
    QElapsedTimer m_clock; // valid while running
    qint64 m_phaseMs = 0;  // animation time when last stopped
    int m_ticks = 0;
    std::function<int(double)> m_spinStep;
    std::function<int(double)> m_pulseStep;
};

} // namespace brannox::ui
