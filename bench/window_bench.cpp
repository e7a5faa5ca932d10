// The window's costs: one full frame of the main window (the globe left out), start → first
// frame and start → start-up check done against the default test world, and the idle animated
// window over 10 seconds (CPU share of one core, resident memory).
//
// Everything runs in this one process on the offscreen platform, after the QApplication and the
// bundled fonts are there (their cost is reported once, as fonts_ms).

#include "home_harness.h"

#include "ui/app/main_window.h"
#include "ui/controls/connect_button.h"
#include "ui/main_screen/main_screen.h"
#include "ui/main_screen/screen_animations.h"
#include "ui/theme/ui_fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using brannox::testing::HomeHarness;
using brannox::ui::MainWindow;

double fontsMs = 0;

void runLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// "VmRSS" or "VmHWM" of this process in MB.
double memoryMb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<int>(qstrlen(field)) + 1)
                       .trimmed()
                       .split(' ')[0]
                       .toDouble() /
                   1024.0;
        }
    }
    return 0;
}

void BM_MainWindowFrame(benchmark::State& state) {
    brannox::world::TestWorld world;
    HomeHarness harness(world);
    harness.start();
    harness.waitUntilIdle();
    MainWindow window(harness.home(), brannox::ui::windowDesktopOf(harness.home().services()));
    window.resize(1280, 800);
    window.screen()->animations()->stop();
    window.screen()->earth()->hide(); // the globe is measured on its own
    window.show();
    runLoop(100);
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    window.hide();
    harness.finish();
}
BENCHMARK(BM_MainWindowFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StartToFirstFrameAndCheck(benchmark::State& state) {
    double firstFrameMs = 0;
    double checkedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<brannox::world::TestWorld>();
        auto harness = std::make_unique<HomeHarness>(*world);
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        harness->start();
        auto window = std::make_unique<MainWindow>(
            harness->home(), brannox::ui::windowDesktopOf(harness->home().services()));
        PaintCounter painted(window->screen()->connectButton());
        window->resize(1280, 800);
        window->show();
        while (painted.count == 0) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        const double frame = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        while (harness->fields().initializing) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        const double checked = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(checked / 1e3);
        firstFrameMs += frame;
        checkedMs += checked;

        state.PauseTiming();
        window.reset();
        harness->finish();
        harness.reset();
        world.reset();
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["first_frame_ms"] = firstFrameMs / n;
    state.counters["startup_check_ms"] = checkedMs / n;
    state.counters["fonts_ms"] = fontsMs;
}
BENCHMARK(BM_StartToFirstFrameAndCheck)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);

// The main window at 1280 × 800 over the default test world, shown and settled.
struct ShownWindow {
    ShownWindow() : harness(world) {
        harness.start();
        harness.waitUntilIdle();
        window = std::make_unique<MainWindow>(
            harness.home(), brannox::ui::windowDesktopOf(harness.home().services()));
        window->resize(1280, 800);
        window->show();
        runLoop(500);
    }
    ~ShownWindow() {
        window->hide();
        harness.finish();
    }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

    brannox::world::TestWorld world;
    HomeHarness harness;
    std::unique_ptr<MainWindow> window;
};

void BM_IdleAnimatedWindow(benchmark::State& state) {
    ShownWindow shown;
    MainWindow& window = *shown.window;
    PaintCounter button(window.screen()->connectButton());
    PaintCounter globe(window.screen()->earth());
    int ticks = 0;
    QObject::connect(window.screen()->animations(), &brannox::ui::ScreenAnimations::pulseChanged,
                     [&ticks] { ++ticks; });
    constexpr int seconds = 10;
    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double before = processCpuMs();
        runLoop(seconds * 1000);
        cpuMs = processCpuMs() - before;
        wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    }
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpuMs / wallMs;
    state.counters["animation_ticks_per_s"] = ticks / static_cast<double>(seconds);
    state.counters["button_paints_per_s"] = button.count / static_cast<double>(seconds);
    state.counters["globe_paints_per_s"] = globe.count / static_cast<double>(seconds);
    state.counters["rss_mb"] = memoryMb("VmRSS:");
    state.counters["peak_rss_mb"] = memoryMb("VmHWM:");
}
BENCHMARK(BM_IdleAnimatedWindow)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The idle window's animation replayed on a clock of its own: the same wakes the screen's clock
// would have (every rotation step, halo level and glow step of 20 animated seconds), each
// followed by its repaint, one after another. Unlike the live window above, every run paints the
// same frames: its CPU time (or its instruction count under callgrind) compares two builds on a
// busy machine. Between two frames the caches are filled with other data, as the X server and
// the rest of the desktop do in the 80 ms between two live frames; only the frames' own time on
// this thread is counted. Set QT_SCALE_FACTOR for a device pixel ratio of 2.
void BM_IdleFramesReplayed(benchmark::State& state) {
    ShownWindow shown;
    MainWindow& window = *shown.window;
    using brannox::ui::ScreenAnimations;
    ScreenAnimations* animations = window.screen()->animations();
    animations->stop();
    const auto* earth = window.screen()->earth();
    const auto spinStep = [earth](double spin) {
        return earth->rotationStepFor(spin);
    };
    const auto pulseStep = [earth](double pulse) {
        return earth->pulseStepFor(pulse);
    };
    PaintCounter globe(window.screen()->earth());
    // Larger than the last-level cache.
    std::vector<std::uint64_t> other(64u << 17);
    constexpr qint64 animatedMs = 20000;
    int wakes = 0;
    double frameMs = 0;
    for (auto _ : state) {
        for (qint64 now = 0; now < animatedMs; ++wakes) {
            for (std::size_t i = 0; i < other.size(); i += 8) {
                other[i] += static_cast<std::uint64_t>(now);
            }
            const double before = threadCpuMs();
            Q_EMIT animations->spinChanged(ScreenAnimations::spinAt(now));
            Q_EMIT animations->pulseChanged(ScreenAnimations::pulseAt(now));
            QCoreApplication::processEvents();
            frameMs += threadCpuMs() - before;
            now = ScreenAnimations::nextWake(
                now,
                ScreenAnimations::nextChange(now, ScreenAnimations::spinAt, spinStep,
                                             ScreenAnimations::longestWaitMs),
                ScreenAnimations::nextChange(now, ScreenAnimations::pulseAt, pulseStep,
                                             ScreenAnimations::longestWaitMs));
        }
    }
    benchmark::DoNotOptimize(other.data());
    const double seconds = static_cast<double>(animatedMs) / 1000.0;
    state.counters["cpu_ms_per_animated_s"] = frameMs / seconds;
    state.counters["wakes_per_animated_s"] = wakes / seconds;
    state.counters["globe_paints_per_animated_s"] = globe.count / seconds;
}
BENCHMARK(BM_IdleFramesReplayed)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QElapsedTimer fonts;
    fonts.start();
    if (!brannox::ui::loadBundledFonts().complete()) {
        qWarning("the bundled fonts are missing beside the benchmark");
        return 1;
    }
    QApplication::setFont(brannox::ui::textFont(14, QFont::Normal));
    fontsMs = static_cast<double>(fonts.nsecsElapsed()) / 1e6;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
