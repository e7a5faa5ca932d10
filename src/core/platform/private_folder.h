#pragma once

#include <QString>

namespace brannox {

// Makes `path` (and its missing parents) a folder that only administrators can change, and
// gives it back; throws TamselApiException when that cannot be made so. On Windows the folder
// gets an access list of Administrators and SYSTEM only (owner: Administrators), set again on
// every call, so a folder that already existed with other rights is usable only once they are
// replaced. Elsewhere it is owner-only (mode 0700). A folder on the way that is a symbolic link
// or a junction is refused.
QString ensurePrivateFolder(const QString& path);

// The path is a symbolic link or a junction (what an unprivileged program could plant).
bool isFileSystemLink(const QString& path);

} // namespace brannox
