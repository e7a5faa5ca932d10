#include "engine/engine_owner_lock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace brannox {

#ifdef Q_OS_WIN

std::unique_ptr<EngineOwnerLock> EngineOwnerLock::tryAcquire(const QString& path,
                                                             Outcome* outcome) {
    // Opened without sharing: a second open fails with a sharing violation for as long as this
    // handle lives, and the handle dies with the process. Never inherited by a child, so a
    // sing-box that outlives the client does not keep the lock. A link there is not followed.
    const std::wstring name = path.toStdWString();
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        *outcome = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
                       ? Outcome::heldElsewhere
                       : Outcome::failed;
        return nullptr;
    }
    std::unique_ptr<EngineOwnerLock> lock(new EngineOwnerLock());
    lock->m_handle = handle;
    *outcome = Outcome::acquired;
    return lock;
}

EngineOwnerLock::~EngineOwnerLock() {
    CloseHandle(static_cast<HANDLE>(m_handle));
}

#else

std::unique_ptr<EngineOwnerLock> EngineOwnerLock::tryAcquire(const QString& path,
                                                             Outcome* outcome) {
    // Close-on-exec: a child (sing-box) must not inherit the descriptor and with it the lock.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *outcome = Outcome::failed;
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *outcome = errno == EWOULDBLOCK ? Outcome::heldElsewhere : Outcome::failed;
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<EngineOwnerLock> lock(new EngineOwnerLock());
    lock->m_fd = fd;
    *outcome = Outcome::acquired;
    return lock;
}

EngineOwnerLock::~EngineOwnerLock() {
    ::close(m_fd);
}

#endif

} // namespace brannox
