#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace brannox {

// Who may use a protected folder. Nobody but administrators (and SYSTEM) may change either.
enum class FolderAudience {
    administratorsOnly, // nobody else may even read it
    readableByUsers,    // every user may read what is inside, none may add or change anything
};

// What securing a folder needs from the file system. Windows works through handles opened
// without following reparse points; elsewhere through descriptors opened with O_NOFOLLOW. Tests
// give a fake, so the decisions below run without either.
class FolderSecurityApi {
public:
    // An entry that already existed, opened without following a link or junction and kept open,
    // so that the rights are changed on exactly the entry that was checked.
    class OpenedEntry {
    public:
        virtual ~OpenedEntry() = default;
        // A folder itself: not a link, junction or other reparse point, not a file.
        virtual bool isPlainFolder() const = 0;
        // Owned by Administrators or SYSTEM on Windows; by this process's user elsewhere.
        virtual bool ownerIsTrusted() const = 0;
        // Sets owner and access list through the open handle; false when refused.
        virtual bool restrict(FolderAudience audience) = 0;
    };

    enum class Created { created, alreadyExists, failed };

    virtual ~FolderSecurityApi() = default;
    // Creates the folder with its owner and access list in the same call (never a moment with
    // the inherited rights).
    virtual Created createRestricted(const QString& path, FolderAudience audience) = 0;
    // Nothing when there is no entry or it cannot be opened.
    virtual std::unique_ptr<OpenedEntry> openWithoutFollowing(const QString& path) = 0;
    // Renames the entry itself (a link is renamed, never what it points to).
    virtual bool moveAside(const QString& path, const QString& newPath) = 0;
};

enum class SecuredFolder {
    created,     // it did not exist
    reprotected, // it existed, passed the checks and got its rights set again
    replaced,    // it failed the checks (a link, a file, another owner): moved aside, made anew
};

// Makes `path` a folder for `audience`: created with its rights, or, when something is there
// already, checked through an open handle and given its rights through that same handle. An
// entry that fails the checks is what a program of the user could have planted there first:
// it is renamed to `path` + ".untrusted-<UTC time>" (kept for support) and the folder made anew.
// Nothing when any step is refused; the folder must then not be used.
std::optional<SecuredFolder> secureFolder(FolderSecurityApi& api, const QString& path,
                                          FolderAudience audience);

// The real file system of this platform.
FolderSecurityApi& systemFolderSecurity();

} // namespace brannox
