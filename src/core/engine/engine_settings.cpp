#include "engine/engine_settings.h"

#include <QCoreApplication>
#include <QDir>

namespace brannox {

EngineSettings EngineSettings::forThisProcess() {
    EngineSettings settings;
    settings.applicationDir = QCoreApplication::applicationDirPath();
    settings.workingDirectory = QDir::currentPath();
    return settings;
}

} // namespace brannox
