/*
 * Decides how a folder becomes restricted, leaving the file system work to the FolderSecurityApi:
 * create it, else check and restrict what is there, else move that away and create once more.
 */
#include "platform/protected_folder.h"

#include <QDateTime>

namespace brannox {

std::optional<SecuredFolder> secureFolder(FolderSecurityApi& api, const QString& path,
                                          FolderAudience audience) {
    using Created = FolderSecurityApi::Created;
    const Created first = api.createRestricted(path, audience);
    if (first == Created::created) {
        return SecuredFolder::created;
    }
    if (first == Created::failed) {
        return std::nullopt;
    }
    {
        const auto entry = api.openWithoutFollowing(path);
        if (entry && entry->isPlainFolder() && entry->ownerIsTrusted()) {
            // A refusal here ends the attempt without moving the folder aside, since it passed the
            // checks.
            if (!entry->restrict(audience)) {
                return std::nullopt;
            }
            return SecuredFolder::reprotected;
        }
    } // closed before it is moved
    const QString aside =
        path + QStringLiteral(".untrusted-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // Also reached when the entry could not be opened at all. A second creation that finds
    // something there counts as failure, so there is no endless retry.
    if (!api.moveAside(path, aside)) {
        return std::nullopt;
    }
    // Whatever is there now was put there after the move: not trusted either.
    if (api.createRestricted(path, audience) != Created::created) {
        return std::nullopt;
    }
    return SecuredFolder::replaced;
}

} // namespace brannox
