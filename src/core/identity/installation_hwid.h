#pragma once

#include <QString>

#include <optional>

namespace brannox {

// The installation hardware id sent to subscription servers: a random UUID version 4 in
// canonical lower-case form, kept in the preferences.

// The trimmed, lower-cased text is a UUID version 4.
bool isValidInstallationHwid(const QString& text);

// A fresh UUID version 4 from the system's secure random source.
QString generateInstallationHwid();

// The stored value trimmed and lower-cased when valid, otherwise a fresh one.
QString resolveInstallationHwid(const std::optional<QString>& stored);

} // namespace brannox
