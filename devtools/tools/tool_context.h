#pragma once

#include "world/world_paths.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brannox::world {

// What every tool stand-in gets: its world and its arguments (argv[0] not included).
struct ToolContext {
    QString worldDir;
    WorldPaths paths;
    QStringList arguments;
};

void writeStdout(const QByteArray& text);
void writeStderr(const QByteArray& text);

// Windows tools end their lines with CR LF; the stand-ins write "\n" in their texts and this turns
// each into "\r\n".
QByteArray crlf(const QByteArray& text);

int tasklistTool(const ToolContext& context);
int wmicTool(const ToolContext& context);
int taskkillTool(const ToolContext& context);
int ipconfigTool(const ToolContext& context);
int netshTool(const ToolContext& context);
int powershellTool(const ToolContext& context);
int regTool(const ToolContext& context);
int netTool(const ToolContext& context);

} // namespace brannox::world
