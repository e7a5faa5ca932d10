#pragma once

// The small controls every dialog is built from.

#include "server_catalog/server_options.h"
#include "ui/controls/tap_control.h"
#include "ui/theme/glow_layer.h"
#include "ui/theme/material_icons.h"

#include <QRgb>
#include <QString>
#include <QWidget>

class QLabel;

namespace brannox::ui {

// Room around a dialog control's panel for its glow; two neighbours' rooms make the gap between
// them.
inline constexpr int dialogRowMargin = 5;

// A flat text button in heavy type: cyan when primary, 70 % white otherwise. A click runs its
// action directly; it is always enabled (a dialog that must refuse gives it an action that does
// nothing).
class NeonTextButton : public TapControl {
    Q_OBJECT

public:
    NeonTextButton(const QString& label, bool primary, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    bool isPrimary() const { return m_primary; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_primary;
};

// A bar 62 high across the dialog with a magenta-to-cyan gradient and a magenta glow, a black
// icon and label centred; a gap of 12 follows it.
class FullWidthNeonButton : public TapControl, public GlowSource {
    Q_OBJECT

public:
    static constexpr int barHeight = 62;

    FullWidthNeonButton(Icon icon, const QString& label, QWidget* parent = nullptr);
    Icon icon() const { return m_icon; }
    QSize sizeHint() const override;
    QList<GlowSpec> glows() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_icon;
};

// A settings entry: a translucent panel at least 68 high with a cyan icon, the title (white,
// heavy, at most 2 lines) above the subtitle (70 % white, at most 2 lines), and a forward arrow.
class SettingsTile : public TapControl, public GlowSource {
    Q_OBJECT

public:
    static constexpr int minPanelHeight = 68;

    SettingsTile(Icon icon, const QString& title, const QString& subtitle,
                 QWidget* parent = nullptr);
    Icon icon() const { return m_icon; }
    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }
    void setSubtitle(const QString& subtitle);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QList<GlowSpec> glows() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_icon;
    QString m_title;
    QString m_subtitle;
};

// One server of the selector: a radio mark, the option's title above its subtitle; the selected
// row on a dark teal ground with a cyan border and glow.
class ServerChoiceRow : public TapControl, public GlowSource {
    Q_OBJECT

public:
    static constexpr int minPanelHeight = 70;

    ServerChoiceRow(const ServerOption& option, bool selected, QWidget* parent = nullptr);
    const ServerOption& option() const { return m_option; }
    bool isSelected() const { return m_selected; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QList<GlowSpec> glows() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ServerOption m_option;
    bool m_selected;
};

// One line of a key-value list: the label in a column 120 wide, the value (light cyan) wrapping
// beside it; a gap of 8 follows. Not selectable.
class DialogLine : public QWidget {
    Q_OBJECT

public:
    DialogLine(const QString& label, const QString& value, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    const QString& value() const { return m_value; }
    void setValue(const QString& value);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QString m_value;
};

// Whether a diagnostic value is good (cyan), bad (pink) or only informative (light cyan).
enum class DiagnosticState { yes, no, none };
QRgb diagnosticStateColour(DiagnosticState state);

// A diagnostic value: an icon, the label (at most 2 lines) and at the right the value (heavy,
// at most 3 lines, at most 210 wide); the state colours the icon, the value and the glow.
class DiagnosticRow : public QWidget, public GlowSource {
    Q_OBJECT

public:
    static constexpr int minPanelHeight = 54;

    DiagnosticRow(Icon icon, const QString& label, const QString& value, DiagnosticState state,
                  QWidget* parent = nullptr);
    Icon icon() const { return m_icon; }
    const QString& label() const { return m_label; }
    const QString& value() const { return m_value; }
    DiagnosticState state() const { return m_state; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QList<GlowSpec> glows() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon m_icon;
    QString m_label;
    QString m_value;
    DiagnosticState m_state;
};

// A titled block of longer text (light cyan, line height 1.35) that can be selected with the
// mouse and copied through the selection menu.
class DiagnosticTextBlock : public QWidget {
    Q_OBJECT

public:
    DiagnosticTextBlock(const QString& title, const QString& text, QWidget* parent = nullptr);
    const QString& title() const { return m_title; }
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    QLabel* textLabel() const { return m_textLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_text;
    QLabel* m_textLabel;
};

// Plain explanatory text of a dialog (80 % white, line height 1.35).
QLabel* dialogParagraph(const QString& text, QWidget* parent = nullptr);

} // namespace brannox::ui
