// One program for every Windows tool stand-in; it answers as the tool whose name it was started by
// (links or copies named tasklist.exe, wmic.exe, taskkill.exe, taskkill, ipconfig.exe, netsh.exe,
// powershell.exe, reg, net). Each tool first applies its delay, hang and failure knobs.
#include "tools/tool_context.h"
#include "world/pause.h"
#include "world/tool_knobs.h"
#include "world/write_all.h"

#include <QString>

#include <unistd.h>

using namespace brannox::world;

namespace {

using ToolFunction = int (*)(const ToolContext&);

// Compares the name exactly, case included, so it has to arrive in the bare lower-case form used
// in the table, such as "tasklist". A name outside the table gives null, which main has to check
// before it calls the result.
ToolFunction toolNamed(const QString& tool) {
    static const std::pair<const char*, ToolFunction> tools[] = {
        {"tasklist", tasklistTool}, {"wmic", wmicTool},   {"taskkill", taskkillTool},
        {"ipconfig", ipconfigTool}, {"netsh", netshTool}, {"powershell", powershellTool},
        {"reg", regTool},           {"net", netTool},
    };
    for (const auto& [name, function] : tools) {
        if (tool == QLatin1String(name)) {
            return function;
        }
    }
    return nullptr;
}

} // namespace

namespace brannox::world {

void writeStdout(const QByteArray& text) {
    writeAll(STDOUT_FILENO, text);
}

void writeStderr(const QByteArray& text) {
    writeAll(STDERR_FILENO, text);
}

// Existing CRLF pairs are folded to LF first, so text that already has them isn't given a second
// CR: "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n".
QByteArray crlf(const QByteArray& text) {
    QByteArray result = text;
    result.replace("\r\n", "\n");
    result.replace("\n", "\r\n");
    return result;
}

} // namespace brannox::world

int main(int argc, char** argv) {
    const QString tool = canonicalToolName(QString::fromLocal8Bit(argv[0]));
    const ToolFunction function = toolNamed(tool);
    if (!function) {
        writeStderr("test world: no Windows tool is called \"" + tool.toUtf8() + "\"\n");
        return 9009;
    }
    ToolContext context{worldDirFromEnvironment(), WorldPaths(worldDirFromEnvironment()), {}};
    for (int i = 1; i < argc; ++i) {
        context.arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    if (context.worldDir.isEmpty()) {
        writeStderr("test world: BRANNOX_WORLD_DIR is not set\n");
        return 1;
    }
    // Recorded before any knob takes effect, so a run that hangs or is told to fail is on record
    // too.
    recordToolRun(context.paths, tool, context.arguments);
    const ToolKnobs knobs = takeToolKnobsForRun(context.paths, tool);
    if (knobs.delayMs > 0) {
        pauseInWorld(context.worldDir, knobs.delayMs);
    }
    // The delay comes first and adds to what follows. A hanging run never reaches its failure knob
    // or the tool itself, and exits with 1 if the pause ever returns.
    if (knobs.hang) {
        pauseInWorld(context.worldDir, -1);
        return 1;
    }
    if (knobs.failure) {
        const QByteArray output = knobs.failure->output.toUtf8();
        // The text goes out exactly as the knob holds it, on one stream only and without the crlf
        // conversion.
        knobs.failure->toStandardError ? writeStderr(output) : writeStdout(output);
        return knobs.failure->exitCode;
    }
    return function(context);
}
