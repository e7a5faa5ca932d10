/*
 * Tells stored protected values from plain ones and places the default key file under the user's
 * APPDATA folder.
 */
#include "platform/secret_protector.h"

#include "platform/app_paths.h"

#include <QDir>
#include <QProcessEnvironment>

namespace brannox {

bool SecretProtector::isProtectedForm(const QString& stored) {
    // Only the prefix shared by both schemes is tested, so a damaged value still counts as
    // protected.
    return stored.startsWith(QLatin1String("brannox-protected:"));
}

QString defaultSecretKeyPath() {
    const QString base = userFolderFromEnvironment(
        QProcessEnvironment::systemEnvironment(), QStringLiteral("APPDATA"),
        QStringLiteral("AppData/Roaming"), QDir::currentPath());
    return nativeJoin(base, QStringLiteral("Tamsel VPN/preferences.key"));
}

} // namespace brannox
