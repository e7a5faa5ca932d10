#pragma once

#include "world/world_paths.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace brannox::world {

// The sing-box stand-in's behaviour queue: lines "<command> <behaviour> [arguments]", where the
// command is "version", "check" or "run". Each run of a command consumes the first line queued for
// that command; lines for other commands stay.
void appendBehaviour(const WorldPaths& paths, const QString& line);
std::optional<QString> takeBehaviour(const WorldPaths& paths, const QString& command);
QStringList pendingBehaviours(const WorldPaths& paths);

} // namespace brannox::world
