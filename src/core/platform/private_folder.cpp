#include "platform/private_folder.h"

#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <string>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace brannox {

namespace {

[[noreturn]] void refuse() {
    throw TamselApiException(QStringLiteral("Не удалось защитить служебную папку Brannox VPN"));
}

#ifdef Q_OS_WIN
// Administrators and SYSTEM, full control, inherited by everything inside; nothing inherited
// from above; owned by Administrators.
constexpr wchar_t adminOnly[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

void makeAdminOnly(const QString& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(adminOnly, SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        refuse();
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    bool ok = GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present &&
              GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    if (ok) {
        std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        ok = SetNamedSecurityInfoW(native.data(), SE_FILE_OBJECT,
                                   OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                       PROTECTED_DACL_SECURITY_INFORMATION,
                                   owner, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    }
    LocalFree(descriptor);
    if (!ok) {
        refuse();
    }
}
#else
void makeOwnerOnly(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid() || ::chmod(native.constData(), S_IRWXU) != 0) {
        refuse();
    }
}
#endif

} // namespace

bool isFileSystemLink(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

QString ensurePrivateFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (isFileSystemLink(clean)) {
        refuse();
    }
    if (!QFileInfo(clean).isDir() && !QDir().mkpath(clean)) {
        refuse();
    }
    if (isFileSystemLink(clean) || !QFileInfo(clean).isDir()) {
        refuse(); // replaced between the check and the creation
    }
#ifdef Q_OS_WIN
    makeAdminOnly(clean);
#else
    makeOwnerOnly(clean);
#endif
    return QDir::toNativeSeparators(clean);
}

} // namespace brannox
