#pragma once

#include "world/world_paths.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace brannox::world {

// A scripted failure of a tool: it prints the text and exits with the code instead of answering.
struct ToolFailure {
    int exitCode = 1;
    QString output;
    bool toStandardError = false;
    bool once = false; // false: every run fails until the knob is cleared
};

// The knobs of one tool, kept in knobs/tools/<tool>.json of the world folder.
struct ToolKnobs {
    int delayMs = 0;    // every run waits this long before answering
    bool hang = false;  // runs never answer (until the process is ended)
    int hangTimes = -1; // with hang: how many runs hang before the knob clears; -1 = every run
    std::optional<ToolFailure> failure;
};

// "tasklist.exe" and "TaskKill" name the tools "tasklist" and "taskkill": one knob per tool,
// whatever name it was started by.
QString canonicalToolName(const QString& invokedName);

ToolKnobs readToolKnobs(const WorldPaths& paths, const QString& tool);
void writeToolKnobs(const WorldPaths& paths, const QString& tool, const ToolKnobs& knobs);

// Appends one line {"tool", "arguments"} to tool-runs.jsonl, so tests can see the exact command
// lines the client used.
void recordToolRun(const WorldPaths& paths, const QString& tool, const QStringList& arguments);

// What one run of the tool must do; consumes one-shot knobs.
ToolKnobs takeToolKnobsForRun(const WorldPaths& paths, const QString& tool);

} // namespace brannox::world
