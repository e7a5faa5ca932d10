#pragma once

#include "ui/controls/widget_picture.h"
#include <QWidget>

namespace brannox::ui {

// The product header: the square logo at 64 × 64, then the title "BRANNOX VPN" (magenta, heavy,
// with magenta and cyan glows) above the tagline, centred as one row.
class AppHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int logoSize = 64;
    // The glows spill above and below the row: the widget is this much taller on each side, and
    // its neighbours may overlap that room.
    static constexpr int glowRoom = 24;

    explicit AppHeader(QWidget* parent = nullptr);

    static QString title();
    static QString tagline();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The panel and glows (kept as a picture) or, with `text`, what is drawn over them in place.
    void _paint(QPainter& painter, bool overlay) const;

    WidgetPicture m_picture;
};

} // namespace brannox::ui
