#pragma once

#include "platform/preferences_store.h"
#include "platform/secret_protector.h"

#include <functional>
#include <optional>

namespace brannox {

// The two credentials kept in the preferences ("authToken", "vpnSubscriptionUrl") are stored
// only in protected form. These read and write one of them.

// The stored value: opened when protected; a plain value from an earlier version as it is; a
// protected value that does not open (changed, truncated, another user's key) counts as absent
// and is reported through `log` once.
std::optional<QString> readCredential(const PreferencesStore& store,
                                      const SecretProtector& protector, const QString& key,
                                      const std::function<void(const QString&)>& log);

// Stores the value protected. When protection is unavailable nothing is written (the value is
// never stored in the clear), an older stored value is removed unless it is this value in
// protected form, and the answer is false.
bool writeCredential(PreferencesStore& store, const SecretProtector& protector, const QString& key,
                     const QString& value);

} // namespace brannox
