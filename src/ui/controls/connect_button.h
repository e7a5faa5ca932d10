#pragma once

#include "ui/controls/tap_control.h"
#include "ui/controls/widget_picture.h"
#include "ui/theme/material_icons.h"

#include <QRegion>
#include <QString>

#include <utility>

class QVariantAnimation;

namespace brannox::ui {

// What the connect button shows and whether it takes taps.
struct ConnectButtonLook {
    QString label;
    Icon icon = Icon::bolt;
    bool locked = false;
    bool operator==(const ConnectButtonLook&) const = default;
};

// The large connect button: a rounded bar with a teal-to-cyan gradient, a black heavy label in
// capitals reduced to fit one line, and two cyan glows that breathe with the pulse. A change of
// label and icon fades over 260 ms. While locked it ignores taps and looks the same.
class ConnectButton : public TapControl {
    Q_OBJECT

public:
    static constexpr int barHeight = 68;
    static constexpr int glowMargin = 44; // the glows spill this far around the bar
    static constexpr int lookChangeMs = 260;

    explicit ConnectButton(QWidget* parent = nullptr);

    void setLook(const ConnectButtonLook& look);
    const ConnectButtonLook& look() const { return m_look; }
    bool isLocked() const { return m_look.locked; }

    // The pulse from 0 to 1 and the step it falls in (the glows move on only at a new step); the
    // button repaints only when its glows visibly change.
    void setPulse(double pulse, int step);
    double pulse() const { return m_pulse; }
    // What a step of the glows repaints: the button but for the inside of its opaque bar.
    QRegion glowStepRegion() const;
    // The strengths (alpha) of the inner and the outer glow at a pulse.
    static std::pair<double, double> glowStrengths(double pulse);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A tap (click, Space or Enter) while not locked.
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The bar with its hover or press look: what the kept picture holds (text is drawn in place,
    // where anti-aliasing can take the bar's colour into account).
    void _paintBar(QPainter& painter, const QRectF& bar) const;
    void _paintContent(QPainter& painter, const QRectF& bar, const ConnectButtonLook& look,
                       double opacity) const;

    ConnectButtonLook m_look;
    ConnectButtonLook m_previousLook;
    double m_pulse = 0;
    std::pair<int, int> m_glowBytes{-1, -1};
    int m_glowStep = 0;
    QVariantAnimation* m_fade = nullptr;
    WidgetPicture m_picture;
};

} // namespace brannox::ui
