#pragma once

#include "ui/controls/widget_picture.h"
#include "ui/theme/glow_layer.h"
#include "ui/theme/material_icons.h"

#include <QString>
#include <QWidget>

namespace brannox::ui {

// A value shown on the main screen: a magenta icon, a small label (70 % white, one line) above
// the value (white, bold, at most 2 lines), on a translucent panel 66 high. Takes no taps.
class InfoTile : public QWidget, public GlowSource {
    Q_OBJECT

public:
    static constexpr int panelHeight = 66;
    static constexpr int glowMargin = 0;

    explicit InfoTile(Icon icon, const QString& label, QWidget* parent = nullptr);

    void setValue(const QString& value);
    const QString& label() const { return m_label; }
    const QString& value() const { return m_value; }
    Icon icon() const { return m_icon; }

    QSize sizeHint() const override;
    QList<GlowSpec> glows() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The panel and glows (kept as a picture) or, with `text`, what is drawn over them in place.
    void _paint(QPainter& painter, bool overlay) const;

    WidgetPicture m_picture;
    Icon m_icon;
    QString m_label;
    QString m_value;
};

} // namespace brannox::ui
