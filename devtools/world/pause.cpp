#include "world/pause.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace brannox::world {

bool worldExists(const QString& worldDir) {
    return worldDir.isEmpty() || QFileInfo(worldDir).isDir();
}

bool pauseInWorld(const QString& worldDir, qint64 ms) {
    // Even "forever" ends after ten minutes, longer than any test may take.
    const qint64 limit = ms < 0 ? 600000 : ms;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limit) {
        if (!worldExists(worldDir)) {
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(100, limit - clock.elapsed())));
    }
    return true;
}

} // namespace brannox::world
