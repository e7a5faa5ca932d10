// powershell.exe: runs the client's scripts against the world state.
#include "common/json.h"
#include "tools/powershell_scripts.h"
#include "tools/tool_context.h"
#include "world/process_table.h"
#include "world/world_files.h"
#include "world/world_state.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace brannox::world {

namespace {

QByteArray routeListing(const std::optional<EmulatedInterface>& tun) {
    if (!tun || tun->routes.isEmpty()) {
        return {};
    }
    Json routes = Json::array();
    for (const EmulatedRoute& route : tun->routes) {
        routes.push_back(Json{{"DestinationPrefix", route.destinationPrefix.toStdString()},
                              {"NextHop", route.nextHop.toStdString()},
                              {"RouteMetric", route.metric},
                              {"InterfaceAlias", tun->alias.toStdString()}});
    }
    // ConvertTo-Json prints a single object for one route, a list for several, nothing for none.
    const Json& shown = routes.size() == 1 ? routes.front() : routes;
    return QByteArray::fromStdString(compactJson(shown)) + "\n";
}

// The shortcut migration against the world's desktop and Start-menu folders: older shortcuts that
// point at the client are removed, the current one is written. Shortcuts are small text files
// ("Target=...").
int migrateShortcuts(const ToolContext& context, const QString& target) {
    const qsizetype separator =
        std::max(target.lastIndexOf(QLatin1Char('\\')), target.lastIndexOf(QLatin1Char('/')));
    const QString targetDir = separator < 0 ? QString() : target.left(separator);
    for (const QString& location :
         {QStringLiteral("Desktop"), QStringLiteral("StartMenu/Programs")}) {
        const QString folder = context.paths.shellDir() + QLatin1Char('/') + location;
        QDir().mkpath(folder);
        for (const QString& oldName :
             {QStringLiteral("Tamsel VPN.lnk"), QStringLiteral("TamselVPN.lnk")}) {
            const QString path = folder + QLatin1Char('/') + oldName;
            const QString content = QString::fromUtf8(readWholeFile(path).value_or(QByteArray()));
            const QString oldTarget = content.section(QStringLiteral("Target="), 1)
                                          .section(QLatin1Char('\n'), 0, 0)
                                          .trimmed();
            const QString oldTargetName =
                oldTarget.section(QLatin1Char('\\'), -1).section(QLatin1Char('/'), -1);
            if (oldTargetName.compare(QLatin1String("TamselVPN.exe"), Qt::CaseInsensitive) == 0 ||
                oldTargetName.compare(QLatin1String("Brannox VPN.exe"), Qt::CaseInsensitive) == 0) {
                removeFile(path);
            }
        }
        writeFileAtomically(
            folder + QStringLiteral("/Brannox VPN.lnk"),
            QStringLiteral(
                "Target=%1\nWorkingDirectory=%2\nIconLocation=%1,0\nDescription=Brannox VPN\n")
                .arg(target, targetDir)
                .toUtf8());
    }
    // A stale sibling of the technical build name goes when its version information names the
    // product; the world keeps that information as a "ProductName=" line in the file itself.
    const QString targetName = target.mid(separator + 1);
    const QString stale = targetDir + QStringLiteral("/TamselVPN.exe");
    if (targetName.compare(QLatin1String("TamselVPN.exe"), Qt::CaseInsensitive) != 0) {
        const QString content = QString::fromUtf8(readWholeFile(stale).value_or(QByteArray()));
        const QString product = content.section(QStringLiteral("ProductName="), 1)
                                    .section(QLatin1Char('\n'), 0, 0)
                                    .trimmed();
        if (product.compare(QLatin1String("Brannox VPN"), Qt::CaseInsensitive) == 0 ||
            product.compare(QLatin1String("Tamsel VPN"), Qt::CaseInsensitive) == 0) {
            removeFile(stale);
        }
    }
    return 0;
}

} // namespace

int powershellTool(const ToolContext& context) {
    // Without -NonInteractive a cmdlet that asks something waits for an answer no one gives,
    // until the caller's time limit: the world refuses such a run outright, so it shows.
    if (!context.arguments.contains(QStringLiteral("-NonInteractive"), Qt::CaseInsensitive)) {
        writeStderr(crlf("test world: powershell.exe run without -NonInteractive\n"));
        return 1;
    }
    const qsizetype command = context.arguments.indexOf(QStringLiteral("-Command"));
    if (command < 0 || command + 1 >= context.arguments.size()) {
        writeStderr(crlf("test world: powershell.exe expects -Command and a script\n"));
        return 1;
    }
    const QString script = context.arguments.mid(command + 1).join(QLatin1Char(' '));
    const RecognisedScript recognised = recogniseScript(script);
    if (!recognised.error.isEmpty()) {
        writeStderr(crlf(recognised.error.toUtf8() + "\n"));
        return 1;
    }
    WorldState state(context.worldDir);
    switch (recognised.kind) {
    case ScriptKind::TunReadyProbe: {
        const auto tun = state.findInterface(recognised.alias);
        writeStdout(crlf(tun && !tun->routes.isEmpty() ? "READY\n" : "WAIT\n"));
        return 0;
    }
    case ScriptKind::RouteListing:
        writeStdout(crlf(routeListing(state.findInterface(recognised.alias))));
        return 0;
    case ScriptKind::ProcessList: {
        // The same records WMIC prints, one property a line, for the client's WMIC reader.
        QByteArray records;
        for (const ProcessEntry& process : worldProcesses(context.worldDir)) {
            if (process.imageName.compare(recognised.imageName, Qt::CaseInsensitive) == 0) {
                records += "CommandLine=" + process.commandLine.toUtf8() +
                           "\nProcessId=" + QByteArray::number(process.pid) + "\n\n";
            }
        }
        writeStdout(crlf(records));
        return 0;
    }
    case ScriptKind::RouteRemoval:
        state.removeRoutes(recognised.alias);
        return 0;
    case ScriptKind::ReleaseWait: {
        QElapsedTimer clock;
        clock.start();
        do {
            if (!state.findInterface(recognised.alias)) {
                writeStdout(crlf("RELEASED\n"));
                return 0;
            }
            QThread::msleep(150);
        } while (clock.elapsed() < 4000);
        writeStdout(crlf("PRESENT\n"));
        return 0;
    }
    case ScriptKind::ShortcutMigration:
        return migrateShortcuts(context, recognised.targetPath);
    case ScriptKind::Unknown:
        break;
    }
    writeStderr(crlf("test world: powershell.exe does not know this script: " +
                     script.left(200).toUtf8() + "\n"));
    return 1;
}

} // namespace brannox::world
