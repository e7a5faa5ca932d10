#include "earth/premium_earth.h"
#include "earth/space_background.h"

#include "earth_test_images.h"
#include "event_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace brannox::earth {
namespace {

using namespace brannox::earth::testing;
using brannox::testing::waitUntil;

// Counts the paint events a widget receives and the area they asked for.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// A widget that paints a translucent panel, like the screen's controls.
class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(255, 255, 255, 30));
    }
};

// The globe on the space background, as the main screen places it.
struct Scene {
    explicit Scene(EarthTextureStore* store, QSize windowSize, QRectF box) {
        background.resize(windowSize);
        earth = new PremiumEarth(&background, store);
        earth->setBox(box);
    }
    QImage render(double scale = 1.0) {
        QImage image((QSizeF(background.size()) * scale).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        background.render(&image);
        return image;
    }
    SpaceBackground background;
    PremiumEarth* earth = nullptr;
};

// Waits for the store's load and the repaints it asks for.
bool settle(EarthTextureStore& store) {
    auto pending = store.loadTextures();
    const bool finished = waitUntil([&] { return pending.isFinished(); });
    QApplication::processEvents();
    return finished;
}

QString repoAssets() {
    return QStringLiteral(BRANNOX_SOURCE_ASSET_DIR);
}

// The colour at the disc's centre, with the halo and the background behind.
QRgb centreOf(const QImage& picture, const PremiumEarth& earth) {
    const QPointF centre = earth.box().center();
    return picture.pixel(static_cast<int>(centre.x()), static_cast<int>(centre.y()));
}

TEST(PremiumEarthPictures, GlobeLoadingDiscAndSpaceSavedForLooking) {
    // The real textures: the NASA day map and the generated clouds.
    EarthTextureStore store(repoAssets());
    {
        Scene loading(&store, QSize(600, 600), QRectF(110, 110, 380, 380));
        loading.earth->setPulse(0.5);
        const QImage picture = loading.render();
        ASSERT_TRUE(picture.save(outputPath(QStringLiteral("loading_380.png"))));
    }
    ASSERT_TRUE(settle(store));
    ASSERT_TRUE(store.hasBoth());

    Scene scene(&store, QSize(600, 600), QRectF(110, 110, 380, 380));
    scene.earth->setRotation(0.3);
    scene.earth->setPulse(0.5);
    scene.background.show();
    ASSERT_TRUE(scene.earth->isTextured());
    const QImage globe = scene.render();
    ASSERT_TRUE(globe.save(outputPath(QStringLiteral("globe_380.png"))));
    // The disc is drawn (not the loading disc's dark blue) and the halo reaches past the box.
    const QRgb centre = centreOf(globe, *scene.earth);
    EXPECT_GT(qRed(centre) + qGreen(centre) + qBlue(centre), 60);
    EXPECT_GT(qBlue(globe.pixel(300, 100)), qBlue(globe.pixel(300, 2)));

    const QImage sharp = scene.render(2.0);
    ASSERT_TRUE(sharp.save(outputPath(QStringLiteral("globe_380@2x.png"))));

    // The window as the main screen lays it out at 1280 x 800: a 424 box left of the controls.
    Scene window(&store, QSize(1280, 800), QRectF(112, 220, 424, 424));
    window.earth->setRotation(0.3);
    window.earth->setPulse(1.0);
    ASSERT_TRUE(window.render().save(outputPath(QStringLiteral("space_1280x800.png"))));
}

} // namespace
} // namespace brannox::earth
