#include "ui/controls/connect_button.h"

#include "ui/theme/neon_paint.h"
#include "ui/theme/neon_palette.h"
#include "ui/theme/text_line.h"
#include "ui/theme/ui_fonts.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace brannox::ui {

namespace {

constexpr double cornerRadius = 24;
constexpr double glyphSize = 26;
constexpr double iconGap = 10;
constexpr double sidePadding = 24;

int alphaByte(double alpha) {
    return static_cast<int>(std::lround(alpha * 255));
}

} // namespace

ConnectButton::ConnectButton(QWidget* parent) : TapControl(parent) {
    setGlowMargins(QMargins(glowMargin, glowMargin, glowMargin, glowMargin));
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(lookChangeMs);
    m_fade->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_look.locked) {
            Q_EMIT tapped();
        }
    });
    m_glowBytes = {alphaByte(glowStrengths(0).first), alphaByte(glowStrengths(0).second)};
}

std::pair<double, double> ConnectButton::glowStrengths(double pulse) {
    return {0.38 + 0.16 * pulse, 0.18 + 0.08 * pulse};
}

void ConnectButton::setLook(const ConnectButtonLook& look) {
    if (look == m_look) {
        return;
    }
    const bool contentChanged = look.label != m_look.label || look.icon != m_look.icon;
    const bool lockChanged = look.locked != m_look.locked;
    m_previousLook = m_look;
    m_look = look;
    setText(look.label);
    setAccessibleName(look.label);
    if (contentChanged && !m_previousLook.label.isEmpty()) {
        m_fade->stop();
        m_fade->start();
    }
    if (lockChanged && QAccessible::isActive()) {
        // Screen readers hear that it takes no presses now (it looks the same).
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void ConnectButton::setPulse(double pulse, int step) {
    m_pulse = pulse;
    // The glows move on only at a new step: they and whatever paces them repaint what they
    // overlap, and changing together they cost one repaint instead of two.
    if (step == m_glowStep) {
        return;
    }
    m_glowStep = step;
    const auto [inner, outer] = glowStrengths(pulse);
    const std::pair<int, int> bytes{alphaByte(inner), alphaByte(outer)};
    if (bytes != m_glowBytes) {
        m_glowBytes = bytes;
        update(glowStepRegion());
    }
}

QRegion ConnectButton::glowStepRegion() const {
    // The bar is opaque: its glows never show through its straight middle, nor does its label
    // change with them. One logical pixel more on each side keeps the whole of a device pixel the
    // bar's rounded edge only partly covers in the repaint at any pixel ratio.
    const QRect inside = panelRect().toAlignedRect().adjusted(
        static_cast<int>(cornerRadius) + 1, 2, -static_cast<int>(cornerRadius) - 1, -2);
    return inside.isEmpty() ? QRegion(rect()) : QRegion(rect()) - QRegion(inside);
}

QSize ConnectButton::sizeHint() const {
    return {360 + 2 * glowMargin, barHeight + 2 * glowMargin};
}

QSize ConnectButton::minimumSizeHint() const {
    return {160 + 2 * glowMargin, barHeight + 2 * glowMargin};
}

void ConnectButton::_paintContent(QPainter& painter, const QRectF& bar,
                                  const ConnectButtonLook& look, double opacity) const {
    if (opacity <= 0.001 || look.label.isEmpty()) {
        return;
    }
    const QFont font = textFont(19, QFont::Black, 2.6);
    const QFontMetricsF metrics(font);
    const TextLine label = textLine(look.label, font);
    const double textWidth = label.advance;
    const double total = glyphSize + iconGap + textWidth;
    const double available = bar.width() - 2 * sidePadding;
    const double scale = total > available && total > 0 ? available / total : 1.0;

    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.translate(bar.center());
    painter.scale(scale, scale);
    const double left = -total / 2;
    paintIcon(painter, QRectF(left, -glyphSize / 2, glyphSize, glyphSize), look.icon, glyphSize,
              QColor::fromRgb(palette::black));
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(palette::black));
    drawTextLine(painter,
                 QPointF(left + glyphSize + iconGap, (metrics.ascent() - metrics.descent()) / 2),
                 label);
    painter.restore();
}

void ConnectButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bar = panelRect();
    const double dpr = devicePixelRatioOf(this);

    // The glows follow the halo's breathing; the bar itself changes only with its look.
    paintPanelGlow(painter, bar, cornerRadius, 42, 0, palette::cyan, m_glowBytes.second / 255.0,
                   dpr);
    paintPanelGlow(painter, bar, cornerRadius, 34, 1, palette::cyan, m_glowBytes.first / 255.0,
                   dpr);

    const QString key = QString(QChar(isDown() ? u'd' : u'-')) + QChar(isHovered() ? u'h' : u'-');
    m_picture.draw(painter, size(), key, [this, bar](QPainter& p) { _paintBar(p, bar); });

    painter.setRenderHint(QPainter::TextAntialiasing);
    const double t =
        m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
    _paintContent(painter, bar, m_previousLook, 1.0 - t);
    _paintContent(painter, bar, m_look, t);

    if (showsFocusRing()) {
        paintFocusRing(painter, bar.adjusted(-4, -4, 4, 4), cornerRadius + 4);
    }
}

void ConnectButton::_paintBar(QPainter& painter, const QRectF& bar) const {
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0.0, QColor::fromRgb(palette::deepTeal));
    gradient.setColorAt(0.5, QColor::fromRgb(palette::cyan));
    gradient.setColorAt(1.0, QColor::fromRgb(palette::paleCyan));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(bar, cornerRadius, cornerRadius);
    // Locked only means taps are ignored: it looks the same as ever, hover and press included.
    if (isDown() || isHovered()) {
        painter.setBrush(isDown() ? withAlpha(palette::black, 0.12)
                                  : withAlpha(palette::white, 0.10));
        painter.drawRoundedRect(bar, cornerRadius, cornerRadius);
    }
}

} // namespace brannox::ui
