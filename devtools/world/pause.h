#pragma once

#include <QString>

namespace brannox::world {

// Sleeps for ms milliseconds (ms < 0: until the process is ended), but returns early once the world
// folder is gone: a stand-in left behind by a crashed test ends with its world instead of
// lingering. Returns false when it returned because the world is gone.
bool pauseInWorld(const QString& worldDir, qint64 ms);

bool worldExists(const QString& worldDir);

} // namespace brannox::world
