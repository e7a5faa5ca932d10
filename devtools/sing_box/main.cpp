// sing-box.exe stand-in: "version", "check -c FILE" and "run -c FILE" as sing-box 1.13 behaves on
// Windows, driven by the world folder named in BRANNOX_WORLD_DIR.
#include "sing_box/sing_box_commands.h"
#include "sing_box/sing_box_log.h"
#include "world/tool_knobs.h"
#include "world/world_paths.h"

#include <QDir>
#include <QStringList>
#include <QtGlobal>

#include <unistd.h>

using namespace brannox::world;

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    SingBoxInvocation invocation;
    invocation.worldDir = worldDirFromEnvironment();
    // Presence alone counts: setting the variable to "0" also turns the queue off.
    invocation.useQueue = !qEnvironmentVariableIsSet("BRANNOX_SINGBOX_NO_QUEUE");
    invocation.configPath = QStringLiteral("config.json");
    // Recorded before parsing, so runs with an unknown command or none are logged too, and before
    // `-D` can change the directory a relative world path depends on.
    if (!invocation.worldDir.isEmpty()) {
        recordToolRun(WorldPaths(invocation.worldDir), QStringLiteral("sing-box"), arguments);
    }
    QString command;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // `++i` consumes the value, so it cannot be mistaken for the command. A trailing `-c`
        // without a value falls through and is ignored, leaving config.json; a repeated one
        // overrides the earlier.
        if ((argument == QLatin1String("-c") || argument == QLatin1String("--config")) &&
            i + 1 < arguments.size()) {
            invocation.configPath = arguments[++i];
        } else if ((argument == QLatin1String("-D") || argument == QLatin1String("--directory")) &&
                   i + 1 < arguments.size()) {
            // Commands start after the loop, so a relative config path resolves against this
            // directory even when `-c` came first.
            QDir::setCurrent(arguments[++i]);
        } else if (argument == QLatin1String("--disable-color")) {
            continue;
        } else if (command.isEmpty() && !argument.startsWith(QLatin1Char('-'))) {
            // The first bare word wins: `run check` runs `run`.
            command = argument;
        }
    }
    if (command == QLatin1String("version")) {
        return versionCommand(invocation);
    }
    if (command == QLatin1String("check")) {
        return checkCommand(invocation);
    }
    if (command == QLatin1String("run")) {
        return runCommand(invocation);
    }
    const QByteArray usage =
        command.isEmpty()
            ? QByteArray("Usage:\n  sing-box [command]\n\nAvailable Commands:\n  check       "
                         "Check configuration\n  run         Run service\n  version     "
                         "Print current version of sing-box\n")
            : "Error: unknown command \"" + command.toUtf8() +
                  "\" for \"sing-box\"\nRun 'sing-box --help' for usage.\n";
    // No command prints the usage to stdout and exits 0; an unknown one such as `foo` prints an
    // error to stderr and exits 1.
    writeAll(command.isEmpty() ? STDOUT_FILENO : STDERR_FILENO, usage);
    return command.isEmpty() ? 0 : 1;
}
