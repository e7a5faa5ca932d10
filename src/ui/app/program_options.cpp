/*
 * Reads the arguments once from left to right into ProgramOptions, or returns the text of the
 * first error, and builds the help text. Flags set a field; options with a value also consume the
 * next argument. Without BRANNOX_TEST_WORLD_OPTION only the version and help options are known,
 * and the others end as unexpected arguments.
 */
#include "ui/app/program_options.h"

namespace brannox::ui {

std::variant<ProgramOptions, QString> parseProgramOptions(const QStringList& arguments) {
    ProgramOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Guards the reads at i + 1: with two arguments it is true for i = 0 and false for i = 1.
        const bool hasValue = i + 1 < arguments.size();
        if (arg == QLatin1String("--version")) {
            options.showVersion = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.showHelp = true;
#ifdef BRANNOX_TEST_WORLD_OPTION
        } else if (arg == QLatin1String("--world")) {
            if (!hasValue || options.world) {
                return QStringLiteral("--world needs one DIR");
            }
            // Stepping i here keeps the value from being parsed as an option: in "--world d
            // --tour" i goes from 0 to 1 and the loop goes on at 2. The value is taken as it
            // stands, even if it starts with dashes.
            options.world = arguments[++i];
        } else if (arg == QLatin1String("--auto-connect")) {
            options.autoConnect = true;
        } else if (arg == QLatin1String("--screenshot")) {
            if (!hasValue || options.screenshotDir) {
                return QStringLiteral("--screenshot needs one DIR");
            }
            options.screenshotDir = arguments[++i];
        } else if (arg == QLatin1String("--tour")) {
            options.tour = true;
        } else if (arg == QLatin1String("--window-state")) {
            const QStringList states{QStringLiteral("shown"), QStringLiteral("hidden"),
                                     QStringLiteral("minimized")};
            // hasValue is tested first, so arguments[i + 1] is read only when it exists. The match
            // is case-sensitive: "Hidden" is refused.
            if (!hasValue || options.windowState || !states.contains(arguments[i + 1])) {
                return QStringLiteral("--window-state needs one of shown, hidden, minimized");
            }
            options.windowState = arguments[++i];
#endif
        } else {
            Q_UNUSED(hasValue);
            // An unknown argument discards what was read before it, so "--help x" gives this error
            // and not the help flag.
            return QStringLiteral("unexpected argument %1").arg(arg);
        }
    }
#ifdef BRANNOX_TEST_WORLD_OPTION
    // Inside "scripts/world --run" the world is the one around the program.
    if (!options.world && !qEnvironmentVariableIsEmpty("BRANNOX_WORLD_DIR")) {
        // The command line wins over the variable, and an empty variable counts as unset.
        options.world = qEnvironmentVariable("BRANNOX_WORLD_DIR");
    }
#endif
    return options;
}

QString programUsage() {
    QString usage = QStringLiteral("Usage: brannox-vpn [--version] [--help]\n");
#ifdef BRANNOX_TEST_WORLD_OPTION
    usage += QStringLiteral(
        "Development build:\n"
        "  --world DIR         run against the test world in DIR (default: $BRANNOX_WORLD_DIR)\n"
        "  --auto-connect      press the connect button once the start-up check is done\n"
        "  --screenshot DIR    save a picture of the window at each state and dialog\n"
        "  --tour              open every dialog once, then exit\n"
        "  --window-state S    once the start-up check is done, leave the window shown, hidden\n"
        "                      (as in the tray) or minimized; prints when the first frame was\n"
        "                      painted (ms since the epoch), for measuring the idle program\n");
#endif
    return usage;
}

} // namespace brannox::ui
