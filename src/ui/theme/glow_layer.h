#pragma once

#include <QList>
#include <QRectF>
#include <QRgb>
#include <QWidget>

namespace brannox::ui {

// One soft glow around a rounded panel: where (in the widget's own coordinates), its blur and
// colour, and its strength from 0 to 1.
struct GlowSpec {
    QRectF rect;
    double radius = 0;
    double blurRadius = 0;
    QRgb colour = 0;
    double strength = 0;
};

// A control whose glow spills past its own rectangle. Its parent, a GlowLayer, paints the glow
// beneath it, so the glow is never cut at the control's edge and neighbours need no overlap.
class GlowSource {
public:
    virtual ~GlowSource() = default;
    virtual QList<GlowSpec> glows() const = 0;
    // After the glow changed (hover, selection): repaints the parent under it.
    static void glowChanged(QWidget* control);
};

// A container that paints its children's glows beneath them.
class GlowLayer : public QWidget {
    Q_OBJECT

public:
    explicit GlowLayer(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace brannox::ui
