#include "earth/premium_earth.h"
#include "earth/rotating_earth_sphere.h"
#include "earth/space_background.h"

#include "earth_test_images.h"
#include "event_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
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

struct SyntheticAssets {
    SyntheticAssets() { write(); }
    void write() const {
        writeEarthAssets(dir.path(), checkerTexture(512, 256, 32),
                         periodicTexture(512, 256).convertToFormat(QImage::Format_Grayscale8));
    }
    void breakClouds() const {
        brannox::testing::writeFileBytes(
            dir.path() + QStringLiteral("/assets/earth_clouds_2048.jpg"), QByteArray("broken"));
    }
    QTemporaryDir dir;
};

TEST(PremiumEarthWidget, TheLoadingDiscTurnsIntoTheGlobeByItself) {
    SyntheticAssets assets;
    EarthTextureStore store(assets.dir.path());
    Scene scene(&store, QSize(500, 500), QRectF(100, 100, 300, 300));
    scene.earth->setRotation(0.2);
    const QImage loading = scene.render();
    EXPECT_FALSE(scene.earth->isTextured());
    scene.background.show();
    // Nothing but the event loop from here: the load ends, the widget repaints itself.
    ASSERT_TRUE(waitUntil(
        [&] { return scene.earth->isTextured() && scene.earth->sphere().drawCount() >= 2; }));
    const QImage textured = scene.render();
    EXPECT_GT(channelDistance(centreOf(textured, *scene.earth), centreOf(loading, *scene.earth)),
              40);
}

TEST(PremiumEarthWidget, ABrokenAssetLeavesTheLoadingDiscAndALaterGlobeTriesAgain) {
    SyntheticAssets assets;
    assets.breakClouds();
    EarthTextureStore store(assets.dir.path());
    {
        Scene scene(&store, QSize(400, 400), QRectF(80, 80, 240, 240));
        scene.earth->setPulse(0.3);
        const QImage before = scene.render();
        scene.background.show();
        ASSERT_TRUE(
            waitUntil([&] { return scene.earth->sphere().state().pendingLoad.isFinished(); }));
        QApplication::processEvents();
        EXPECT_FALSE(scene.earth->isTextured());
        EXPECT_EQ(maxDifference(scene.render(), before), 0);
    }
    assets.write();
    Scene later(&store, QSize(400, 400), QRectF(80, 80, 240, 240));
    later.background.show();
    EXPECT_TRUE(waitUntil([&] { return later.earth->isTextured(); }));
}

TEST(PremiumEarthWidget, EachChangeRedrawsOnlyItsOwnLayer) {
    SyntheticAssets assets;
    EarthTextureStore store(assets.dir.path());
    ASSERT_TRUE(settle(store));
    Scene scene(&store, QSize(1280, 800), QRectF(112, 220, 424, 424));
    // A control beside the globe, under the halo, and one far away from it.
    auto* near = new Panel(&scene.background);
    near->setGeometry(620, 300, 300, 80);
    auto* far = new Panel(&scene.background);
    far->setGeometry(1100, 20, 150, 60);
    PaintCounter backgroundPaints(&scene.background);
    PaintCounter earthPaints(scene.earth);
    PaintCounter farPaints(far);
    scene.earth->setRotation(0.5);
    scene.earth->setPulse(0.5);
    scene.background.show();
    ASSERT_TRUE(waitUntil([&] { return earthPaints.count > 0 && farPaints.count > 0; }));
    ASSERT_TRUE(scene.earth->isTextured());
    const PremiumEarth& earth = *scene.earth;
    const int sphereDraws = earth.sphere().drawCount();
    const int haloDraws = earth.haloStepCount();
    const int steps = rotationStepsPerTurn(0.88 * 424 / 2);

    // A control repaints: the sphere is copied, not drawn, and the halo takes no step.
    near->repaint();
    EXPECT_EQ(earth.sphere().drawCount(), sphereDraws);
    EXPECT_EQ(earth.haloStepCount(), haloDraws);

    // Less than a step of rotation, or of the halo: nothing at all.
    const int earthBefore = earthPaints.count;
    scene.earth->setRotation(0.5 + 0.2 / steps);
    scene.earth->setPulse(0.501);
    QApplication::processEvents();
    EXPECT_EQ(earthPaints.count, earthBefore);

    // A rotation step: the sphere's layer alone, in the sphere's rectangle alone.
    backgroundPaints.region = QRegion();
    const int farBefore = farPaints.count;
    scene.earth->setRotation(0.5 + 1.0 / steps);
    ASSERT_TRUE(waitUntil([&] { return earth.sphere().drawCount() == sphereDraws + 1; }));
    EXPECT_EQ(earth.haloStepCount(), haloDraws);
    EXPECT_EQ(farPaints.count, farBefore);
    // The disc (0.88 of the box) and its soft edge, rounded out to whole pixels.
    const double reach = 0.44 * 424 + 5;
    const QRect sphereArea =
        QRectF(earth.box().center() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach))
            .toAlignedRect();
    EXPECT_TRUE(sphereArea.contains(backgroundPaints.region.boundingRect()));

    // A halo step: no new sphere.
    scene.earth->setPulse(0.6);
    ASSERT_TRUE(waitUntil([&] { return earth.haloStepCount() == haloDraws + 1; }));
    EXPECT_EQ(earth.sphere().drawCount(), sphereDraws + 1);
    EXPECT_EQ(farPaints.count, farBefore);
}

TEST(PremiumEarthWidget, TheWindowShowsWhatAWholeRepaintWouldAfterEveryStep) {
    // A halo step repaints only the rings that changed, a rotation step only the sphere: the
    // window's pixels must still be those of a repaint of everything, through a whole breath, a
    // jump and the turning, also with the sphere cut by the edge of a scrolling view (between
    // two pixels). Under Xvfb with QT_SCALE_FACTOR it compares device pixels at that ratio.
    struct Case {
        const char* name;
        QRectF sphereClip;
    };
    const Case cases[] = {{"whole", QRectF()}, {"cut", QRectF(0, 300.5, 900, 339.5)}};
    SyntheticAssets assets;
    EarthTextureStore store(assets.dir.path());
    ASSERT_TRUE(settle(store));
    const int steps = rotationStepsPerTurn(0.88 * 424 / 2);
    for (const Case& c : cases) {
        Scene scene(&store, QSize(900, 640), QRectF(112, 140, 424, 424));
        scene.earth->setSphereClip(c.sphereClip);
        scene.earth->setRotation(0.25);
        PaintCounter earthPaints(scene.earth);
        scene.background.show();
        ASSERT_TRUE(waitUntil([&] { return earthPaints.count > 0; }));
        QScreen* screen = scene.background.screen();
        int step = 0;
        for (const double pulse :
             {0.1,  0.2,  0.3,  0.4,  0.5,  0.6,  0.7,  0.8,  0.9, 1.0, 0.95, 0.85,
              0.75, 0.65, 0.55, 0.45, 0.35, 0.25, 0.15, 0.05, 0.0, 1.0, 0.3}) {
            const int draws = scene.earth->haloStepCount();
            scene.earth->setRotation(0.25 + ++step * 1.0 / steps);
            scene.earth->setPulse(pulse);
            waitUntil([&] { return scene.earth->haloStepCount() > draws; },
                      std::chrono::milliseconds(200));
            QApplication::processEvents();
            // After every step: a pixel left out shows for a step or two before a later one
            // covers it.
            const QImage shown = screen->grabWindow(scene.background.winId())
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage whole = scene.render(scene.background.devicePixelRatioF());
            ASSERT_EQ(shown.size(), whole.size());
            EXPECT_EQ(maxDifference(shown, whole), 0) << c.name << " " << pulse;
        }
    }
}

TEST(PremiumEarthWidget, TheGlobeIsCopiedPixelForPixelAtEveryPixelRatio) {
    SyntheticAssets assets;
    EarthTextureStore store(assets.dir.path());
    ASSERT_TRUE(settle(store));
    // An odd place, so that at 1.5 the widget starts between device pixels.
    Scene scene(&store, QSize(420, 400), QRectF(63, 51, 301, 301));
    scene.earth->setRotation(0.37);
    for (double scale : {1.0, 1.5, 2.0}) {
        const QImage picture = scene.render(scale);
        // The sphere drawn directly in device pixels where the widget puts it.
        RotatingEarthSphere sphere(store);
        const double size = 0.88 * 301;
        const QPointF topLeft = scene.earth->box().center() - QPointF(size / 2, size / 2);
        sphere.setGeometry(topLeft * scale, size, scale);
        sphere.setRotation(0.37);
        const QImage layer = sphere.layer();
        const QPoint at = sphere.layerRect().topLeft();
        int compared = 0;
        int different = 0;
        for (int y = 0; y < layer.height(); ++y) {
            for (int x = 0; x < layer.width(); ++x) {
                if (qAlpha(layer.pixel(x, y)) == 255) {
                    ++compared;
                    different += picture.pixel(at.x() + x, at.y() + y) == layer.pixel(x, y) ? 0 : 1;
                }
            }
        }
        // Most of the disc is opaque, and every opaque pixel arrived unchanged.
        EXPECT_GT(compared, 0.7 * size * size * scale * scale) << scale;
        EXPECT_EQ(different, 0) << scale;
    }
}

} // namespace
} // namespace brannox::earth
