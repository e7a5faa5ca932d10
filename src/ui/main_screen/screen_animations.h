#pragma once

#include <QObject>

class QVariantAnimation;

namespace brannox::ui {

// The screen's two repeating animations: `spin`, 0 to 1 every 96 s (the globe's turn), and
// `pulse`, 0 to 1 in 2400 ms and back (the glows' breathing). Only what they drive repaints.
class ScreenAnimations : public QObject {
    Q_OBJECT

public:
    static constexpr int spinPeriodMs = 96000;
    static constexpr int pulseHalfPeriodMs = 2400;

    explicit ScreenAnimations(QObject* parent = nullptr);

    double spin() const;
    double pulse() const;
    void start();
    void stop();
    bool isRunning() const;

Q_SIGNALS:
    void spinChanged(double spin);
    void pulseChanged(double pulse);

private:
    QVariantAnimation* m_spin;
    QVariantAnimation* m_pulse;
};

} // namespace brannox::ui
