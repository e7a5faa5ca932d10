// Per-frame cost of the globe, its halo and the space background, with the real textures.
#include "earth/disc_clip.h"
#include "earth/earth_halo_painter.h"
#include "earth/earth_textures.h"
#include "earth/halo_layer.h"
#include "earth/premium_earth.h"
#include "earth/space_painter.h"
#include "earth/sphere_mesh.h"
#include "earth/textured_earth_painter.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <thread>

namespace {

using namespace brannox::earth;

// On a machine shared with other work the least disturbed repetition is the truest figure.
double smallest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

struct Textures {
    std::unique_ptr<EarthTexture> surface;
    std::unique_ptr<EarthTexture> clouds;
};

const Textures& textures() {
    static const Textures loaded = [] {
        QString error;
        const QString dir = QStringLiteral(BRANNOX_SOURCE_ASSET_DIR);
        Textures t;
        t.surface = std::make_unique<EarthTexture>(
            loadEarthImage(dir, QString::fromLatin1(EarthTextureStore::surfaceAsset), &error));
        t.clouds = std::make_unique<EarthTexture>(
            loadEarthImage(dir, QString::fromLatin1(EarthTextureStore::cloudAsset), &error));
        return t;
    }();
    return loaded;
}

// The sphere of a `box`-pixel globe at device pixel ratio `scale`, as the sphere's layer draws it.
struct GlobeFrame {
    GlobeFrame(double box, double scale) : size(0.88 * box), scale(scale) {
        const int side = static_cast<int>(std::ceil(size * scale)) + 8;
        layer = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        const double circumference = std::numbers::pi * size * scale;
        surface = textures().surface->forCircumference(circumference);
        clouds = textures().clouds->forCircumference(circumference);
        steps = static_cast<int>(std::lround(std::numbers::pi * size * scale));
    }
    void draw(double rotation, TexturedEarthCache* cache) {
        layer.fill(Qt::transparent);
        EarthCanvas canvas{&layer, QPointF(4, 4), scale};
        TexturedEarthPainter(surface, clouds, rotation).paint(canvas, QSizeF(size, size), cache);
    }
    double size;
    double scale;
    QImage layer;
    QImage surface;
    QImage clouds;
    int steps;
};

// Rotation step after rotation step of a globe of range(0) pixels at ratio range(1) / 10, each
// `restMs` after the last (not timed).
void drawGlobeFrames(benchmark::State& state, int restMs) {
    GlobeFrame frame(static_cast<double>(state.range(0)), static_cast<double>(state.range(1)) / 10);
    TexturedEarthCache cache;
    // The first frame lays out the sphere's pixels (as after a resize): not what a step costs.
    frame.draw(0, &cache);
    int step = 0;
    for (auto _ : state) {
        frame.draw(static_cast<double>(step++) / frame.steps, &cache);
        benchmark::ClobberMemory();
        if (restMs > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(restMs));
            state.ResumeTiming();
        }
    }
    state.counters["disc_px"] = std::numbers::pi * std::pow(frame.size * frame.scale / 2, 2);
}

// One rotation step of the globe: both meshes rasterised into the disc's clip, the base and the
// lighting composited; what the sphere's layer does for each new rotation value.
void BM_GlobeFrame(benchmark::State& state) {
    drawGlobeFrames(state, 0);
}
BENCHMARK(BM_GlobeFrame)
    ->ComputeStatistics("min", smallest)
    ->Args({380, 10})
    ->Args({380, 20})
    ->Args({424, 10})
    ->Unit(benchmark::kMillisecond);

// The same frames 80 ms apart, as the program draws them (about twelve a second): in between,
// the caches forget the records and the textures, which then come from memory. Back to back, as
// above, they stay cached, and the frame looks cheaper than it is in the program.
void BM_GlobeFrameAfterRest(benchmark::State& state) {
    drawGlobeFrames(state, 80);
}
BENCHMARK(BM_GlobeFrameAfterRest)
    ->ComputeStatistics("min", smallest)
    ->Args({424, 10})
    ->Args({380, 20})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

// The same frame with nothing kept: meshes built through vertex/addTriangle, base, clip and
// lighting drawn with QPainter — the cost of the first frame after a resize.
void BM_GlobeFrameCold(benchmark::State& state) {
    GlobeFrame frame(static_cast<double>(state.range(0)), 1.0);
    int step = 0;
    for (auto _ : state) {
        frame.draw(static_cast<double>(step++) / frame.steps, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlobeFrameCold)
    ->ComputeStatistics("min", smallest)
    ->Arg(380)
    ->Unit(benchmark::kMillisecond);

// Both meshes built anew: the share of a frame that the kept meshes save.
void BM_SphereMeshes(benchmark::State& state) {
    const double radius = 0.88 * 380 / 2;
    int step = 0;
    for (auto _ : state) {
        const double rotation = static_cast<double>(step++) / 1000;
        const SphereMeshSpec surface{QPointF(radius, radius),
                                     false,
                                     QSize(2048, 1024),
                                     1.0,
                                     radius,
                                     0.17 - rotation,
                                     52,
                                     96};
        const SphereMeshSpec clouds{QPointF(radius, radius),
                                    true,
                                    QSize(2048, 1024),
                                    0.34,
                                    1.006 * radius,
                                    0.13 - rotation,
                                    48,
                                    88};
        benchmark::DoNotOptimize(buildSphereMesh(surface));
        benchmark::DoNotOptimize(buildSphereMesh(clouds));
    }
}
BENCHMARK(BM_SphereMeshes)->ComputeStatistics("min", smallest)->Unit(benchmark::kMillisecond);

// The floor: reading and writing every pixel of the disc twice (one pass per layer).
void BM_TouchDiscTwice(benchmark::State& state) {
    GlobeFrame frame(380, 1.0);
    const DiscClip clip(frame.layer.size(), QPointF(4, 4) + QPointF(frame.size, frame.size) / 2,
                        frame.size / 2);
    frame.layer.fill(Qt::transparent);
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int y = 0; y < frame.layer.height(); ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(frame.layer.scanLine(y));
                for (int x = clip.rowBegin(y); x < clip.rowEnd(y); ++x) {
                    row[x] = row[x] * 3u + static_cast<std::uint32_t>(x);
                }
            }
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_TouchDiscTwice)->ComputeStatistics("min", smallest)->Unit(benchmark::kMillisecond);

// A halo step in a 1280 x 800 window: what the widget stack paints for the whole of the halo's
// rectangle — the cached background copied, the halo at the next level blended in place and the
// kept sphere layer composited — into a window-sized surface.
void BM_HaloAndBackgroundFrame(benchmark::State& state) {
    const QSize window(1280, 800);
    const double box = 424;
    const QRectF boxRect(112, 220, box, box);
    QImage surfaceImage(window, QImage::Format_RGB32);
    QImage background(window, QImage::Format_RGB32);
    {
        QPainter painter(&background);
        paintSpaceBackground(painter, QSizeF(window));
    }
    const int margin = PremiumEarth::haloMargin(box);
    const QRect widget = boxRect.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    const QRect visible = widget & QRect(QPoint(0, 0), window);
    HaloLayer halo;
    halo.setGeometry(0.88 * box / 2, 1.0);
    GlobeFrame sphere(box, 1.0);
    sphere.draw(0.3, nullptr);
    int level = 0;
    int direction = 1;
    for (auto _ : state) {
        level += direction;
        if (level == 0 || level == HaloLayer::levels) {
            direction = -direction;
        }
        halo.setLevel(level);
        QPainter painter(&surfaceImage);
        painter.setClipRect(visible);
        painter.drawImage(visible.topLeft(), background, visible);
        halo.composite(surfaceImage, boxRect.center().toPoint(), visible);
        painter.drawImage(boxRect.center() -
                              QPointF(sphere.layer.width(), sphere.layer.height()) / 2,
                          sphere.layer);
        painter.end();
        benchmark::ClobberMemory();
    }
    state.counters["halo_px"] = visible.width() * visible.height();
}
BENCHMARK(BM_HaloAndBackgroundFrame)
    ->ComputeStatistics("min", smallest)
    ->Unit(benchmark::kMillisecond);

// One halo level's colour table (made once per level and size, the first time it is shown).
void BM_HaloTable(benchmark::State& state) {
    int level = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            haloTable(haloCircles(static_cast<double>(level++ % 33) / 32, 0.88 * 424 / 2), 1.0));
    }
}
BENCHMARK(BM_HaloTable)->ComputeStatistics("min", smallest)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
