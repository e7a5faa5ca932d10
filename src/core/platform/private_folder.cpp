/*
 * Turns secureFolder's empty result into an exception for folders meant for administrators only,
 * and offers a separate link check.
 */
#include "platform/private_folder.h"

#include "common/errors.h"
#include "common/user_texts.h"
#include "platform/protected_folder.h"

#include <QDir>
#include <QFileInfo>

namespace brannox {

bool isFileSystemLink(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

QString ensurePrivateFolder(const QString& path) {
    // Drops a trailing slash: for "/a/b/" absolutePath() would otherwise give "/a/b" instead of
    // the parent "/a".
    const QString clean = QDir::cleanPath(path);
    const QString parent = QFileInfo(clean).absolutePath();
    if ((!QFileInfo(parent).isDir() && !QDir().mkpath(parent)) ||
        !secureFolder(systemFolderSecurity(), clean, FolderAudience::administratorsOnly)) {
        throw TamselApiException(texts::privateFolderNotSecured());
    }
    return QDir::toNativeSeparators(clean);
}

} // namespace brannox
