#include "earth/layer_placement.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRadialGradient>
#include <QRegion>

#include <gtest/gtest.h>

namespace brannox::earth {
namespace {

// A soft, half-transparent picture whose every row differs, so a band drawn twice or left out
// shows in the result.
QImage softPicture(QSize size, double ratio) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QRadialGradient gradient(QPointF(size.width() / 2.0, size.height() / 3.0), size.height());
    gradient.setColorAt(0, QColor(40, 220, 255, 230));
    gradient.setColorAt(1, QColor(200, 30, 120, 40));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

TEST(DrawImageOnThisThread, PaintsExactlyWhatDrawImagePaints) {
    struct Case {
        double ratio;        // of the target, and of the drawn image
        QPointF translation; // of the painter
        QPointF topLeft;
        QRect clip; // logical; null: none
        double opacity;
        // The device's own clip, as a widget's repaint of several rectangles has it (device
        // pixels); empty: none.
        QRegion system = {};
    };
    // A ring's bands and a control: rectangles beside and below each other, one past the image.
    QRegion rings;
    rings += QRect(0, 0, 300, 40);
    rings += QRect(20, 40, 60, 150);
    rings += QRect(200, 40, 90, 150);
    rings += QRect(0, 300, 520, 30);
    const Case cases[] = {
        {1.0, {0, 0}, {10, 7}, {}, 1.0},
        {1.0, {3, 5}, {-20, 33}, {15, 40, 200, 150}, 0.6},
        {2.0, {0, 0}, {12, 9}, {}, 0.35},
        {2.0, {7, -4}, {4.5, 21}, {30, 20, 120, 300}, 1.0},
        {1.5, {0.5, 1}, {13, 11.25}, {}, 0.8},
        {1.5, {2, 3}, {1, 2}, {5, 5, 230, 230}, 1.0},
        {1.0, {3, 5}, {10, 7}, {}, 0.7, rings},
        {2.0, {7, -4}, {4.5, 21}, {}, 1.0, rings},
        {1.5, {2, 3}, {1, 2}, {5, 5, 230, 230}, 1.0, rings},
    };
    for (const Case& c : cases) {
        const QSize logical(260, 340);
        const QImage picture = softPicture(QSize(200, 300) * c.ratio, c.ratio);
        auto paint = [&](bool banded) {
            QImage target(logical * c.ratio, QImage::Format_ARGB32_Premultiplied);
            target.setDevicePixelRatio(c.ratio);
            target.fill(QColor(10, 20, 60));
            if (!c.system.isEmpty()) {
                target.paintEngine()->setSystemClip(c.system);
            }
            QPainter painter(&target);
            painter.translate(c.translation);
            if (!c.clip.isNull()) {
                painter.setClipRect(c.clip);
            }
            painter.setOpacity(c.opacity);
            if (banded) {
                drawImageOnThisThread(painter, c.topLeft, picture);
            } else {
                painter.drawImage(c.topLeft, picture);
            }
            return target;
        };
        EXPECT_EQ(paint(true), paint(false))
            << "ratio " << c.ratio << " at " << c.topLeft.x() << ", " << c.topLeft.y();
    }
}

} // namespace
} // namespace brannox::earth
