#include "ui/controls/status_panel.h"
#include "ui/controls/widget_picture.h"
#include "ui/theme/neon_paint.h"
#include "ui/theme/neon_palette.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace brannox::testing {
namespace {

using namespace brannox::ui;

// An anti-aliased panel and a glow, drawn through a kept picture or straight away, with text
// over them drawn in place either way (as the controls do).
class PanelWidget : public QWidget {
public:
    explicit PanelWidget(bool kept) : m_kept(kept) { resize(173, 61); }
    double fill = 0.3;
    // Moves the panel and glow within the widget (the text stays).
    QPointF shift;
    WidgetPicture picture;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (m_kept) {
            picture.draw(painter, size(), QString::number(fill),
                         [this](QPainter& p) { paintPanelAndGlow(p); });
        } else {
            painter.save();
            paintPanelAndGlow(painter);
            painter.restore();
        }
        painter.setPen(Qt::white);
        painter.drawText(QPointF(12, 34), QStringLiteral("Подключение проверено"));
    }

private:
    void paintPanelAndGlow(QPainter& painter) const {
        painter.translate(shift);
        painter.setRenderHint(QPainter::Antialiasing);
        paintPanelGlow(painter, QRectF(8, 6, 150, 44), 14, 12, 0, palette::cyan, 0.5,
                       devicePixelRatioF());
        paintPanel(painter, QRectF(3.5, 2.25, 160, 52), 14, withAlpha(palette::white, fill),
                   withAlpha(palette::cyan, 0.6));
    }
    bool m_kept;
};

// The widget drawn over a backdrop at a device pixel ratio and a fractional place on the device.
QImage rendered(QWidget& widget, double ratio, QPointF at) {
    QImage image(QSize(220, 100) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xff102030u);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.translate(at);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int largestDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

TEST(WidgetPictureTest, ACopyShowsWhatDrawingInPlaceShows) {
    // Text and anti-aliased edges over a backdrop: only the rounding of composing twice may show.
    // With the panel moved, only the part drawn on is kept, and it lands where it was drawn.
    const struct {
        double ratio;
        QPointF at;
        QPointF shift;
    } rows[] = {{1.0, {7, 5}, {}},           {2.0, {7, 5}, {}},
                {1.5, {7, 5}, {}},           {1.5, {7.5, 4.25}, {}},
                {1.0, {7, 5}, {40, 30}},     {1.5, {7.5, 4.25}, {-60, -25}},
                {2.0, {7, 5}, {60.5, 20.25}}};
    for (const auto& row : rows) {
        PanelWidget direct(false);
        PanelWidget kept(true);
        direct.shift = row.shift;
        kept.shift = row.shift;
        EXPECT_LE(largestDifference(rendered(kept, row.ratio, row.at),
                                    rendered(direct, row.ratio, row.at)),
                  2)
            << row.ratio << " at " << row.at.x() << "," << row.at.y() << " moved " << row.shift.x();
        const double whole = 173 * 61 * 4 * row.ratio * row.ratio;
        if (row.shift.isNull()) {
            EXPECT_GT(static_cast<double>(kept.picture.keptBytes()), 0.9 * whole);
        } else {
            EXPECT_LT(static_cast<double>(kept.picture.keptBytes()), 0.8 * whole);
        }
    }
}

TEST(WidgetPictureTest, DrawsAnewOnlyForANewStateSizeOrPlace) {
    PanelWidget kept(true);
    rendered(kept, 1.0, {0, 0});
    rendered(kept, 1.0, {0, 0});
    EXPECT_EQ(kept.picture.drawCount(), 1) << "a repaint of what lies behind copies the picture";
    kept.fill = 0.12;
    const QImage changed = rendered(kept, 1.0, {0, 0});
    EXPECT_EQ(kept.picture.drawCount(), 2);
    PanelWidget direct(false);
    direct.fill = kept.fill;
    EXPECT_LE(largestDifference(changed, rendered(direct, 1.0, {0, 0})), 2);
    kept.resize(150, 61);
    rendered(kept, 1.0, {0, 0});
    rendered(kept, 2.0, {0, 0});
    rendered(kept, 1.5, {0.5, 0});
    EXPECT_EQ(kept.picture.drawCount(), 5);
}

TEST(WidgetPictureTest, TheStatusPanelShowsItsNewStatus) {
    StatusPanel panel;
    panel.resize(420, 140);
    panel.setStatus(QStringLiteral("VPN отключён"), QStringLiteral("Нажмите Подключить"),
                    palette::cyan);
    const QImage before = rendered(panel, 1.0, {0, 0});
    panel.setStatus(QStringLiteral("VPN подключён"), QStringLiteral("Нажмите Подключить"),
                    palette::cyan);
    EXPECT_GT(largestDifference(before, rendered(panel, 1.0, {0, 0})), 100);
}

} // namespace
} // namespace brannox::testing
