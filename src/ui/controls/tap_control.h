#pragma once

#include <QAbstractButton>
#include <QMargins>

namespace brannox::ui {

// The base of every painted control that reacts to a tap: a button (mouse, Space and Enter),
// focusable from the keyboard, named for accessibility by its label, with a focus ring only
// when the focus came from the keyboard. Controls with a glow keep a margin around their panel
// for it; only the panel itself takes taps.
class TapControl : public QAbstractButton {
    Q_OBJECT

public:
    explicit TapControl(QWidget* parent = nullptr);

    // The room around the panel kept for its glow.
    QMargins glowMargins() const { return m_glowMargins; }
    // The panel's rectangle inside the widget.
    QRectF panelRect() const;

protected:
    void setGlowMargins(QMargins margins);
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }
    bool isHovered() const { return m_hovered; }

    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QMargins m_glowMargins;
    bool m_keyboardFocus = false;
    bool m_hovered = false;
};

} // namespace brannox::ui
