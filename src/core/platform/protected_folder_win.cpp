// The folder checks on Windows: owner and access list through a handle opened without following
// reparse points, so a junction swapped in after the check cannot redirect the change.
#include "platform/protected_folder.h"

#include <QDir>

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <string>

namespace brannox {

namespace {

// Owned by Administrators; full control for SYSTEM and Administrators, inherited by everything
// inside; nothing inherited from above. The readable form adds read and list for Users.
const wchar_t* descriptorText(FolderAudience audience) {
    return audience == FolderAudience::administratorsOnly
               ? L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
               : L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";
}

// A security descriptor made from its text, freed with the object.
class Descriptor {
public:
    explicit Descriptor(FolderAudience audience) {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                descriptorText(audience), SDDL_REVISION_1, &m_descriptor, nullptr)) {
            m_descriptor = nullptr;
        }
    }
    ~Descriptor() {
        if (m_descriptor) {
            LocalFree(m_descriptor);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    PSECURITY_DESCRIPTOR get() const { return m_descriptor; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
};

std::wstring nativePath(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

class WindowsEntry final : public FolderSecurityApi::OpenedEntry {
public:
    explicit WindowsEntry(HANDLE handle) : m_handle(handle) {
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileInformationByHandle(m_handle, &information)) {
            const DWORD attributes = information.dwFileAttributes;
            m_plainFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        }
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetSecurityInfo(m_handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
            m_trustedOwner = owner && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                       IsWellKnownSid(owner, WinLocalSystemSid));
            LocalFree(descriptor);
        }
    }
    ~WindowsEntry() override { CloseHandle(m_handle); }
    WindowsEntry(const WindowsEntry&) = delete;
    WindowsEntry& operator=(const WindowsEntry&) = delete;

    bool isPlainFolder() const override { return m_plainFolder; }
    bool ownerIsTrusted() const override { return m_trustedOwner; }

    bool restrict(FolderAudience audience) override {
        const Descriptor descriptor(audience);
        if (!descriptor.get()) {
            return false;
        }
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        PSID owner = nullptr;
        if (!GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted) || !present ||
            !GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted)) {
            return false;
        }
        return SetSecurityInfo(m_handle, SE_FILE_OBJECT,
                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                   PROTECTED_DACL_SECURITY_INFORMATION,
                               owner, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    }

private:
    HANDLE m_handle;
    bool m_plainFolder = false;
    bool m_trustedOwner = false;
};

class WindowsFolderSecurity final : public FolderSecurityApi {
public:
    Created createRestricted(const QString& path, FolderAudience audience) override {
        const Descriptor descriptor(audience);
        if (!descriptor.get()) {
            return Created::failed;
        }
        SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
        if (CreateDirectoryW(nativePath(path).c_str(), &attributes)) {
            return Created::created;
        }
        return GetLastError() == ERROR_ALREADY_EXISTS ? Created::alreadyExists : Created::failed;
    }

    std::unique_ptr<OpenedEntry> openWithoutFollowing(const QString& path) override {
        // FILE_FLAG_OPEN_REPARSE_POINT opens a junction or link itself; BACKUP_SEMANTICS is
        // what opening a folder needs.
        const HANDLE handle = CreateFileW(
            nativePath(path).c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // A folder another user owns may not grant administrators these rights: it fails
            // the checks all the same.
            return nullptr;
        }
        return std::make_unique<WindowsEntry>(handle);
    }

    bool moveAside(const QString& path, const QString& newPath) override {
        // Renames a junction or link itself, never its target.
        return MoveFileExW(nativePath(path).c_str(), nativePath(newPath).c_str(), 0) != FALSE;
    }
};

} // namespace

FolderSecurityApi& systemFolderSecurity() {
    static WindowsFolderSecurity security;
    return security;
}

} // namespace brannox
