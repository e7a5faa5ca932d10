// The service emulator: starts every server of the world on 127.0.0.1 and prints their addresses
// as one JSON line on standard output (also kept in emulator/urls.json of the world folder).
#include "emulator/emulator_server.h"
#include "world/world_files.h"
#include "world/world_setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

using namespace brannox::world;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The emulator belongs to the test or script that started it. When that ends, even by a
    // crash, the emulator ends too: otherwise it would serve on and keep the test runner waiting
    // for the output it shares.
    const pid_t parent = getppid();
    QTimer parentWatch;
    QObject::connect(&parentWatch, &QTimer::timeout, &app, [parent] {
        if (getppid() != parent) {
            QCoreApplication::quit();
        }
    });
    parentWatch.start(250);
    QString worldDir = worldDirFromEnvironment();
    const QStringList arguments = app.arguments();
    const qsizetype worldOption = arguments.indexOf(QStringLiteral("--world"));
    if (worldOption > 0 && worldOption + 1 < arguments.size()) {
        worldDir = QDir(arguments[worldOption + 1]).absolutePath();
    }
    if (worldDir.isEmpty()) {
        std::fprintf(stderr, "brannox-world-emulator: set BRANNOX_WORLD_DIR or pass --world DIR\n");
        return 2;
    }
    initialiseWorld(worldDir);
    EmulatorServer server(worldDir);
    if (!server.start()) {
        std::fprintf(stderr, "brannox-world-emulator: cannot listen on 127.0.0.1\n");
        return 1;
    }
    const QByteArray line = QByteArray::fromStdString(brannox::compactJson(server.urls()));
    writeFileAtomically(WorldPaths(worldDir).urlsFile(), line + '\n');
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return app.exec();
}
