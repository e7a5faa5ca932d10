#pragma once

#include <QString>

namespace brannox {

// Makes `path` a folder that only administrators can change (missing parents are created first)
// and gives it back; throws TamselApiException when that cannot be made so. On Windows it is
// owned by Administrators with an access list of Administrators and SYSTEM only; elsewhere it
// is owner-only (mode 0700). A folder created now gets those rights in the same call; one that
// existed is checked through a handle that does not follow links and re-permissioned through
// it, and one that fails the checks (a link or junction, a file, another owner) is moved aside
// and made anew (secureFolder).
QString ensurePrivateFolder(const QString& path);

// The path is a symbolic link or a junction (what an unprivileged program could plant).
bool isFileSystemLink(const QString& path);

} // namespace brannox
