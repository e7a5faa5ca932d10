#include "platform/app_paths.h"

#include <QDir>

namespace brannox {

QString nativeJoin(const QString& base, const QString& relative) {
    return QDir::toNativeSeparators(QDir(base).filePath(relative));
}

QString applicationAssetDir(const QString& applicationDir) {
    return nativeJoin(applicationDir, QStringLiteral("data/assets"));
}

QString userFolderFromEnvironment(const QProcessEnvironment& environment, const QString& variable,
                                  const QString& profileRelative, const QString& workingDirectory) {
    const QString direct = environment.value(variable);
    if (!direct.isEmpty()) {
        return QDir::toNativeSeparators(direct);
    }
    QString profile = environment.value(QStringLiteral("USERPROFILE"));
    if (profile.isEmpty()) {
        profile = workingDirectory;
    }
    return nativeJoin(profile, profileRelative);
}

} // namespace brannox
