/*
 * Tests a texture store, the functions that quantise rotation and loading glow, and a sphere that
 * draws either a loading disc or the textured globe. The store tests write real encoded images
 * into a temporary folder, point a store at it, and spoil, delete or rewrite files between loads.
 * Loading is asynchronous, so each started load goes through `finish`, which keeps the event loop
 * running, before slots and signal counts are read. The sphere tests add one more step: after a
 * successful load they tell the sphere that the textures changed, and only then expect the globe.
 */
#include "earth/earth_textures.h"
#include "earth/rotating_earth_sphere.h"

#include "earth_test_images.h"
#include "event_wait.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace brannox::earth {
namespace {

using namespace brannox::earth::testing;
using brannox::testing::waitUntil;

// Runs the event loop until the load ends; its outcome.
TextureLoadOutcome finish(QFuture<TextureLoadOutcome> load) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(waitUntil([&] { return load.isFinished(); }));
    return load.isFinished() ? load.result() : TextureLoadOutcome{QStringLiteral("unfinished")};
}

// A temporary asset folder holding two readable textures, deleted with the object. It must outlive
// the loads that read from it, so tests declare it before the store.
struct AssetFolder {
    AssetFolder() { writeEarthAssets(dir.path(), surface(), clouds()); }
    static QImage surface() { return checkerTexture(1024, 512, 64); }
    // Converted to grey before encoding, so that the store's one-byte-a-pixel format can be
    // checked after the JPEG round trip.
    static QImage clouds() {
        return periodicTexture(600, 300).convertToFormat(QImage::Format_Grayscale8);
    }
    // `asset` is a path relative to the folder's root, so it has to carry its own `assets/` part
    // to reach what writeEarthAssets wrote.
    QString file(const char* asset) const {
        return dir.path() + QStringLiteral("/") + QLatin1String(asset);
    }
    // The file stays present and readable but cannot be decoded, a different failure from an
    // absent file.
    void breakAsset(const char* asset) const {
        brannox::testing::writeFileBytes(file(asset), QByteArray("not an image at all"));
    }
    QTemporaryDir dir;
};

TEST(EarthTextureStore, FillsBothSlotsOffTheUiThreadAndKeepsThem) {
    AssetFolder assets;
    EarthTextureStore store(assets.dir.path());
    int changes = 0;
    QObject::connect(&store, &EarthTextureStore::texturesChanged, [&] { ++changes; });
    EXPECT_FALSE(store.hasBoth());
    const TextureLoadOutcome outcome = finish(store.loadTextures());
    EXPECT_TRUE(outcome.succeeded()) << outcome.error.toStdString();
    ASSERT_TRUE(store.hasBoth());
    // One signal covers the whole load, not one for each slot.
    EXPECT_EQ(changes, 1);
    // The opaque map is kept as RGB32, the grey one as one byte a pixel, with smaller copies.
    EXPECT_EQ(store.surfaceTexture()->full().format(), QImage::Format_RGB32);
    EXPECT_EQ(store.surfaceTexture()->full().size(), QSize(1024, 512));
    EXPECT_EQ(store.cloudTexture()->full().format(), QImage::Format_Grayscale8);
    // Smaller copies are made only when a globe asks for them.
    const auto& levels = store.surfaceTexture()->levels();
    // `levels` refers to the live container, so the later size checks see it grow as copies are
    // made.
    EXPECT_EQ(levels.size(), 1u);
    // 1100 is wider than the 1024 map, so the full image serves and no copy is made.
    EXPECT_EQ(store.surfaceTexture()->forCircumference(1100).width(), 1024);
    EXPECT_EQ(levels.size(), 1u);
    const QImage& half = store.surfaceTexture()->forCircumference(600);
    EXPECT_EQ(half.width(), 512);
    // Halving stops at 256 here, even for a circumference of 10.
    EXPECT_EQ(store.surfaceTexture()->forCircumference(10).width(), 256);
    ASSERT_EQ(levels.size(), 3u); // 1024, 512, 256
    EXPECT_EQ(levels.back().size(), QSize(256, 128));
    EXPECT_EQ(levels.back().format(), QImage::Format_RGB32);
    // Adding the 256 copy must not move the 512 one, because callers hold references to it.
    EXPECT_EQ(&half, &levels[1]) << "a copy handed out stays where it was";

    // Loaded slots are never loaded again, even when the files go away.
    const qint64 key = store.surfaceTexture()->full().cacheKey();
    QFile::remove(assets.file(EarthTextureStore::surfaceAsset));
    auto again = store.loadTextures();
    // With both slots filled the future is already finished on return, with no event loop needed.
    EXPECT_TRUE(again.isFinished());
    EXPECT_TRUE(again.result().succeeded());
    // An equal cache key shows that the image was not replaced by a newly decoded one.
    EXPECT_EQ(store.surfaceTexture()->full().cacheKey(), key);
    EXPECT_EQ(changes, 1);
}

TEST(EarthTextureStore, ABrokenSurfaceEndsTheLoadBeforeTheCloudsAndALaterLoadTriesAgain) {
    AssetFolder assets;
    assets.breakAsset(EarthTextureStore::surfaceAsset);
    EarthTextureStore store(assets.dir.path());
    const TextureLoadOutcome failed = finish(store.loadTextures());
    EXPECT_FALSE(failed.succeeded());
    EXPECT_TRUE(failed.error.contains(QStringLiteral("earth_surface_2048.png")));
    EXPECT_EQ(store.surfaceTexture(), nullptr);
    EXPECT_EQ(store.cloudTexture(), nullptr); // one after the other: never reached

    // The same store is used again, so a failure must not be remembered once the files are
    // readable.
    writeEarthAssets(assets.dir.path(), AssetFolder::surface(), AssetFolder::clouds());
    EXPECT_TRUE(finish(store.loadTextures()).succeeded());
    EXPECT_TRUE(store.hasBoth());
}

TEST(EarthTextureStore, ALaterLoadFillsOnlyTheSlotsStillEmpty) {
    AssetFolder assets;
    assets.breakAsset(EarthTextureStore::cloudAsset);
    EarthTextureStore store(assets.dir.path());
    EXPECT_FALSE(finish(store.loadTextures()).succeeded());
    ASSERT_NE(store.surfaceTexture(), nullptr);
    EXPECT_EQ(store.cloudTexture(), nullptr);

    // The surface is not read again: its file may even be gone.
    QFile::remove(assets.file(EarthTextureStore::surfaceAsset));
    // Only the clouds are restored; success therefore depends on the surface kept from the failed
    // load.
    brannox::testing::writeFileBytes(assets.file(EarthTextureStore::cloudAsset),
                                     encoded(AssetFolder::clouds(), "JPEG"));
    EXPECT_TRUE(finish(store.loadTextures()).succeeded());
    EXPECT_TRUE(store.hasBoth());
}

TEST(EarthTextureStore, AMissingFolderFailsQuietly) {
    EarthTextureStore missing(QStringLiteral("/nonexistent/brannox/assets"));
    const TextureLoadOutcome outcome = finish(missing.loadTextures());
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("cannot read")));
    EXPECT_FALSE(missing.hasBoth());
}

TEST(EarthTextureStore, LoadsStartedTogetherShareOneDecoding) {
    AssetFolder assets;
    EarthTextureStore store(assets.dir.path());
    int changes = 0;
    QObject::connect(&store, &EarthTextureStore::texturesChanged, [&] { ++changes; });
    auto first = store.loadTextures();
    // Requested before the event loop has run, so the second call meets the first load still under
    // way or just ended; either way one change is signalled.
    auto second = store.loadTextures();
    EXPECT_TRUE(finish(first).succeeded());
    EXPECT_TRUE(finish(second).succeeded());
    EXPECT_EQ(changes, 1);
}

TEST(RotationSteps, OneLogicalPixelAtTheCentreAndWholeTurnsAlike) {
    EXPECT_EQ(rotationStepsPerTurn(0), 1);
    EXPECT_EQ(rotationStepsPerTurn(-3), 1);
    // 2π · 186.56 is about 1172.2. Zero and negative radii give 1, which keeps the step count
    // usable as a divisor.
    EXPECT_EQ(rotationStepsPerTurn(186.56), 1172);
    struct Case {
        double rotation;
        int steps;
        int step;
    };
    // Steps round to the nearest and wrap: 0.254 · 100 = 25.4 gives 25, 0.256 gives 26, and
    // 0.999999 rounds up to 100, which is step 0 again. Negative turns wrap upwards, so -0.25 is
    // 0.75 of 4 steps, step 3. Non-finite rotations give step 0.
    const Case cases[] = {{0, 100, 0},      {0.999999, 100, 0}, {1.0, 100, 0},
                          {0.254, 100, 25}, {0.256, 100, 26},   {-0.25, 4, 3},
                          {7.5, 4, 2},      {NAN, 10, 0},       {INFINITY, 10, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(rotationStep(c.rotation, c.steps), c.step) << c.rotation;
    }
    EXPECT_EQ(loadingLevel(0), 0);
    EXPECT_EQ(loadingLevel(1), 32);
    // Pulses above 1 are clamped to the top level.
    EXPECT_EQ(loadingLevel(2), 32);
    EXPECT_EQ(loadingLevel(NAN), 0);
}

TEST(RotatingEarthSphere, ShowsTheLoadingDiscUntilBothTexturesAreThere) {
    AssetFolder assets;
    EarthTextureStore store(assets.dir.path());
    RotatingEarthSphere sphere(store);
    sphere.setGeometry(QPointF(3.25, 2.5), 120, 1.0);
    EXPECT_FALSE(sphere.state().loadStarted);
    // While loading: the pulse changes the picture, the rotation does not.
    const QImage loading = sphere.layer().copy();
    EXPECT_EQ(sphere.drawCount(), 1);
    // Returns false because the disc looks the same, yet the value is kept: the textured checks
    // below start from 0.4.
    EXPECT_FALSE(sphere.setRotation(0.4));
    EXPECT_FALSE(sphere.setPulse(0.01)); // below one glow step
    EXPECT_TRUE(sphere.setPulse(0.5));
    sphere.layer();
    EXPECT_EQ(sphere.drawCount(), 2);

    sphere.show();
    sphere.show();
    ASSERT_TRUE(sphere.state().loadStarted);
    EXPECT_TRUE(finish(sphere.state().pendingLoad).succeeded());
    // Called by hand, since the test does not connect the store's signal to the sphere.
    sphere.texturesChanged();
    ASSERT_TRUE(sphere.isTextured());
    const QImage textured = sphere.layer().copy();
    EXPECT_EQ(sphere.drawCount(), 3);
    EXPECT_GT(maxDifference(textured, loading), 50);

    // Textured: a rotation step changes it, the pulse does not, a whole turn is no change.
    const int steps = rotationStepsPerTurn(60);
    EXPECT_FALSE(sphere.setPulse(0.9));
    // A radius of 60 gives 377 steps. Rotation 0.4 is 150.8 steps, so step 151; 0.4 of a step more
    // is 151.2, still 151, while a whole step more is 151.8, step 152.
    EXPECT_FALSE(sphere.setRotation(0.4 + 0.4 / steps));
    EXPECT_TRUE(sphere.setRotation(0.4 + 1.0 / steps));
    EXPECT_FALSE(sphere.setRotation(1.4 + 1.0 / steps));
    sphere.layer();
    // The second call reuses the drawn layer; only a setter that reported a change leads to
    // another draw.
    sphere.layer();
    EXPECT_EQ(sphere.drawCount(), 4);
    // The layer covers the disc and its soft edge, on whole pixels.
    EXPECT_EQ(sphere.layerRect().topLeft(), QPoint(-1, -1));
    // QRect::right() is the last column inside the rectangle, so with the limit at 125.65 it must
    // be 126 or more.
    EXPECT_GE(sphere.layerRect().right(), 3.25 + 120 + 2.4);
}

// Only the clouds are spoiled, so the surface alone is not enough for the sphere to count as
// textured.
TEST(RotatingEarthSphere, ABrokenAssetLeavesTheLoadingDisc) {
    AssetFolder assets;
    assets.breakAsset(EarthTextureStore::cloudAsset);
    EarthTextureStore store(assets.dir.path());
    RotatingEarthSphere sphere(store);
    sphere.setGeometry(QPointF(0, 0), 80, 1.0);
    sphere.show();
    EXPECT_FALSE(finish(sphere.state().pendingLoad).succeeded());
    EXPECT_FALSE(sphere.isTextured());
    sphere.layer();
    EXPECT_TRUE(sphere.setPulse(0.7)); // still the loading disc, breathing
}

} // namespace
} // namespace brannox::earth
