#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace brannox {

// Protects stored credentials with the user's own key: DPAPI on Windows, AES-256-GCM with a key
// file only the user can read elsewhere. A protected value is bound to its purpose (the
// preference key), so a value copied under another key does not open.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;

    // The stored form of a value, or nothing when protection is unavailable (the value must then
    // not be stored at all).
    virtual std::optional<QString> protect(const QString& plain, const QString& purpose) const = 0;

    // The value, or nothing when the text is not a valid protected form for this user and purpose
    // (changed, truncated, or made with another key).
    virtual std::optional<QString> unprotect(const QString& stored,
                                             const QString& purpose) const = 0;

    // The text is in the protected form (as opposed to a plain value an earlier version stored).
    static bool isProtectedForm(const QString& stored);
};

// The protector for the current user. `keyFilePath` is where the non-Windows key lives (created
// on first use, readable by the user only); Windows ignores it.
std::unique_ptr<SecretProtector> createUserSecretProtector(const QString& keyFilePath);

// The default key file beside the preferences.
QString defaultSecretKeyPath();

} // namespace brannox
