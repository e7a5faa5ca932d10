#pragma once

#include "ui/controls/tap_control.h"
#include "ui/controls/widget_picture.h"
#include "ui/theme/glow_layer.h"
#include "ui/theme/material_icons.h"

namespace brannox::ui {

// A small main-screen button: a translucent panel at least 58 high with a cyan icon and a label
// of at most 2 centred lines. Always enabled.
class MiniActionButton : public TapControl, public GlowSource {
    Q_OBJECT

public:
    static constexpr int panelHeight = 58;
    static constexpr int glowMargin = 0;

    MiniActionButton(Icon icon, const QString& label, QWidget* parent = nullptr);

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
};

} // namespace brannox::ui
