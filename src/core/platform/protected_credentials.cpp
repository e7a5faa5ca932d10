#include "platform/protected_credentials.h"

namespace brannox {

std::optional<QString> readCredential(const PreferencesStore& store,
                                      const SecretProtector& protector, const QString& key,
                                      const std::function<void(const QString&)>& log) {
    const auto stored = store.value(key);
    if (!stored || !SecretProtector::isProtectedForm(*stored)) {
        return stored;
    }
    auto plain = protector.unprotect(*stored, key);
    if (!plain && log) {
        log(QStringLiteral("protected preference unreadable, ignored: ") + key);
    }
    return plain;
}

bool writeCredential(PreferencesStore& store, const SecretProtector& protector, const QString& key,
                     const QString& value) {
    const auto sealed = protector.protect(value, key);
    if (!sealed) {
        // What an earlier version left in the clear goes now, and so does an earlier protected
        // value that is not this one: the store never keeps a credential the client no longer
        // holds. One that opens to this very value stays (protection may work again later).
        if (const auto stored = store.value(key)) {
            const bool sameProtected = SecretProtector::isProtectedForm(*stored) &&
                                       protector.unprotect(*stored, key) == value;
            if (!sameProtected) {
                store.remove(key);
            }
        }
        return false;
    }
    store.setValue(key, *sealed);
    return true;
}

} // namespace brannox
