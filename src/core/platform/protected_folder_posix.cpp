// The folder checks off Windows: the owner is this process's user, the rights are mode bits set
// through a descriptor opened without following a symbolic link.
#include "platform/protected_folder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brannox {

namespace {

mode_t modeFor(FolderAudience audience) {
    return audience == FolderAudience::administratorsOnly
               ? S_IRWXU
               : S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;
}

class PosixEntry final : public FolderSecurityApi::OpenedEntry {
public:
    // -1: the entry is a symbolic link (O_NOFOLLOW refused it).
    explicit PosixEntry(int descriptor) : m_descriptor(descriptor) {
        if (m_descriptor >= 0 && ::fstat(m_descriptor, &m_status) != 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }
    ~PosixEntry() override {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    PosixEntry(const PosixEntry&) = delete;
    PosixEntry& operator=(const PosixEntry&) = delete;

    bool isPlainFolder() const override { return m_descriptor >= 0 && S_ISDIR(m_status.st_mode); }
    bool ownerIsTrusted() const override {
        return m_descriptor >= 0 && m_status.st_uid == ::geteuid();
    }
    bool restrict(FolderAudience audience) override {
        return m_descriptor >= 0 && ::fchmod(m_descriptor, modeFor(audience)) == 0;
    }

private:
    int m_descriptor;
    struct stat m_status {};
};

class PosixFolderSecurity final : public FolderSecurityApi {
public:
    Created createRestricted(const QString& path, FolderAudience audience) override {
        if (::mkdir(QFile::encodeName(path).constData(), modeFor(audience)) == 0) {
            return Created::created;
        }
        return errno == EEXIST ? Created::alreadyExists : Created::failed;
    }

    std::unique_ptr<OpenedEntry> openWithoutFollowing(const QString& path) override {
        // O_NONBLOCK: a planted FIFO must not hold the client up.
        const int descriptor = ::open(QFile::encodeName(path).constData(),
                                      O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0 && errno != ELOOP) {
            return nullptr;
        }
        return std::make_unique<PosixEntry>(descriptor);
    }

    bool moveAside(const QString& path, const QString& newPath) override {
        return ::rename(QFile::encodeName(path).constData(),
                        QFile::encodeName(newPath).constData()) == 0;
    }
};

} // namespace

FolderSecurityApi& systemFolderSecurity() {
    static PosixFolderSecurity security;
    return security;
}

} // namespace brannox
