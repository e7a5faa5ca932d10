// The idle animated window: the space background, the globe of a 1280 x 800 window's main screen
// and a few translucent panels where the controls stand, driven like the home controller's
// animations (spin: one turn in 96 s; pulse: 0 to 1 in 2400 ms and back) by a 60 Hz timer.
// Prints the process's CPU time over the measured seconds (all threads), as a share of one core,
// and its resident memory.
//
//   bench_earth_idle [seconds=10] [warm-up seconds=5] [still|spin|pulse]
// (QT_QPA_PLATFORM picks the platform; "still" ticks without telling the globe, "spin" and
// "pulse" drive one animation only.)
#include "earth/earth_textures.h"
#include "earth/premium_earth.h"
#include "earth/space_background.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace {

using namespace brannox::earth;

class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(255, 255, 255, 40));
        painter.setBrush(QColor(255, 255, 255, 20));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

double cpuSeconds() {
#if defined(Q_OS_UNIX)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#else
    return 0;
#endif
}

double residentMegabytes() {
#if defined(Q_OS_LINUX)
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * 4096 / (1024 * 1024);
#else
    return 0;
#endif
}

double peakMegabytes() {
#if defined(Q_OS_UNIX)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
#else
    return 0;
#endif
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const double seconds = args.size() > 1 ? args[1].toDouble() : 10;
    const double warmUp = args.size() > 2 ? args[2].toDouble() : 5;
    // "still": the same ticks, but the globe is not told about them (the cost of the ticks).
    const QString mode = args.size() > 3 ? args[3] : QString();
    const bool still = mode == QStringLiteral("still");
    const bool spinOnly = mode == QStringLiteral("spin");
    const bool pulseOnly = mode == QStringLiteral("pulse");

    EarthTextureStore store(QStringLiteral(BRANNOX_SOURCE_ASSET_DIR));
    SpaceBackground window;
    window.resize(1280, 800);
    auto* earth = new PremiumEarth(&window, &store);
    // The wide layout: earth size min(0.62 x the height inside the margins, 430).
    earth->setBox(QRectF(112, 220, 424, 424));
    for (int i = 0; i < 5; ++i) {
        auto* panel = new Panel(&window);
        panel->setGeometry(640, 170 + i * 100, 520, 84);
    }
    window.show();

    QElapsedTimer clock;
    clock.start();
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double ms = static_cast<double>(clock.elapsed());
        const double spin = std::fmod(ms / 96000.0, 1.0);
        const double phase = std::fmod(ms / 2400.0, 2.0);
        if (!still && !pulseOnly) {
            earth->setRotation(spin);
        }
        if (!still && !spinOnly) {
            earth->setPulse(phase <= 1 ? phase : 2 - phase);
        }
    });
    ticks.start(16);

    double cpuStart = 0;
    int sphereStart = 0;
    int haloStart = 0;
    QTimer::singleShot(static_cast<int>(warmUp * 1000), [&] {
        if (!earth->isTextured()) {
            std::printf("textures not loaded after the warm-up\n");
        }
        cpuStart = cpuSeconds();
        sphereStart = earth->sphere().drawCount();
        haloStart = earth->haloStepCount();
        QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
            const double cpu = cpuSeconds() - cpuStart;
            std::printf("platform %s, %.0f s measured after %.0f s warm-up\n",
                        qPrintable(QGuiApplication::platformName()), seconds, warmUp);
            std::printf("CPU %.3f s = %.1f %% of one core\n", cpu, 100 * cpu / seconds);
            std::printf("sphere frames %.1f /s, halo frames %.1f /s\n",
                        (earth->sphere().drawCount() - sphereStart) / seconds,
                        (earth->haloStepCount() - haloStart) / seconds);
            std::printf("resident %.1f MB, peak %.1f MB\n", residentMegabytes(), peakMegabytes());
            app.quit();
        });
    });
    return app.exec();
}
