#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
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

// A header value on one line: runs of CR/LF become one space, trimmed, at most 160 characters.
QString _safeHeaderValue(const QString& value);

// The headers of a subscription download, in order: Accept, User-Agent "sfa", x-hwid (only for a
// valid HWID, lower-cased), x-device-os, x-device-model, x-ver-os (each only when not empty).
QList<QPair<QByteArray, QByteArray>> buildSubscriptionDeviceHeaders(const QString& hwid,
                                                                    const QString& osVersion);

} // namespace brannox
