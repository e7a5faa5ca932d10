/*
 * Turns mouse, keyboard, focus and hover events into clicks, focus moves and repaints for a
 * painted button. The focus and hover handlers store flags that showsFocusRing and isHovered read,
 * call the base class and then ask for a repaint. Taps count only inside panelRect, which is the
 * widget minus its glow margins.
 */
#include "ui/controls/tap_control.h"

#include "ui/theme/glow_layer.h"

#include <QKeyEvent>

namespace brannox::ui {

TapControl::TapControl(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void TapControl::setGlowMargins(QMargins margins) {
    m_glowMargins = margins;
    updateGeometry();
}

QRectF TapControl::panelRect() const {
    return QRectF(rect().marginsRemoved(m_glowMargins));
}

bool TapControl::hitButton(const QPoint& pos) const {
    return panelRect().contains(pos);
}

void TapControl::keyPressEvent(QKeyEvent* event) {
    // A held Enter clicks once here: its automatic repeats skip this branch.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    // Up and down walk a column of them (settings, servers) without pressing anything.
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        focusNextPrevChild(event->key() == Qt::Key_Down);
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void TapControl::focusInEvent(QFocusEvent* event) {
    // Decided anew each time focus arrives: a mouse click or a return from another window clears
    // it, so the ring stays hidden even if Tab had focused the control earlier.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason ||
                      event->reason() == Qt::BacktabFocusReason ||
                      event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
    update();
}

void TapControl::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
    update();
}

void TapControl::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    QAbstractButton::enterEvent(event);
    update();
    // The glow is painted outside this widget, so update() alone would not show a glow that
    // depends on the hover.
    GlowSource::glowChanged(this);
}

void TapControl::leaveEvent(QEvent* event) {
    m_hovered = false;
    QAbstractButton::leaveEvent(event);
    update();
    GlowSource::glowChanged(this);
}

} // namespace brannox::ui
