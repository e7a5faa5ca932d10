// brannox-vpn: the client's window over its core.

#include "app/home_services.h"
#include "app/program_services.h"
#include "platform/parent_console.h"
#include "ui/app/home_program.h"
#include "ui/app/program_options.h"
#include "ui/app/qt_desktop.h"
#include "ui/theme/ui_fonts.h"
#include "updates/installed_version.h"

#include <QApplication>

#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    // Answered before any window system is touched, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--version" || arg == "--help" || arg == "-h") {
            brannox::attachToParentConsoleForOutput(); // a window program has no console
        }
        if (arg == "--version") {
            print(stdout,
                  QStringLiteral("Brannox VPN %1\n").arg(brannox::installedAppVersion().display()));
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            print(stdout, brannox::ui::programUsage());
            return 0;
        }
    }

#ifdef Q_OS_WIN
    // Held for the life of the process: the installer waits for these names to go (and asks the
    // client to exit, which stops sing-box) before it replaces the program's files.
    CreateMutexW(nullptr, FALSE, L"BrannoxVpnClient");
    CreateMutexW(nullptr, FALSE, L"Global\\BrannoxVpnClient");
#endif
#ifdef __GLIBC__
    // The client sits in the tray all day: a large buffer it frees (a picture made again for a
    // new size, the globe's scratch tables) goes back to the system at once, as the Windows heap
    // does with large blocks, instead of staying resident in the heap.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brannox VPN"));
    QApplication::setQuitOnLastWindowClosed(false);

    const auto parsed = brannox::ui::parseProgramOptions(app.arguments().mid(1));
    if (const auto* error = std::get_if<QString>(&parsed)) {
        print(stderr,
              QStringLiteral("brannox-vpn: %1\n%2").arg(*error, brannox::ui::programUsage()));
        return 2;
    }
    const auto options = std::get<brannox::ui::ProgramOptions>(parsed);

    if (!brannox::ui::loadBundledFonts().complete()) {
        print(stderr, QStringLiteral("brannox-vpn: the bundled fonts are missing\n"));
    }
    QApplication::setFont(brannox::ui::textFont(14, QFont::Normal));

    const auto services = [options]() -> std::variant<brannox::HomeServices, QString> {
        auto built = brannox::programServices(options.world);
        if (auto* ready = std::get_if<brannox::HomeServices>(&built)) {
            ready->desktop = std::make_shared<brannox::ui::QtDesktop>();
        }
        return built;
    };

    brannox::ui::HomeProgram program(options, services);
    QObject::connect(&program, &brannox::ui::HomeProgram::finished, &app,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });
    program.start();
    return QApplication::exec();
}
