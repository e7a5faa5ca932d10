#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace brannox {

// The device id the service knows this machine by: "windows_" and 16 to 96 characters of
// letters, digits, "_" and "-". Derived from the Windows machine GUID when it can be read, so it
// survives reinstallation; otherwise a local id made up once.

// The trimmed text has the usable form.
bool _isUsableWindowsDeviceId(const QString& text);

// The text trimmed (the text form of whatever value a store held).
QString _cleanWindowsDeviceId(const QString& value);

// "windows_" + the first 32 hex digits of SHA-256 over the machine-id prefix and the lower-cased
// GUID; nothing when the GUID is blank.
std::optional<QString> _deviceIdFromMachineGuid(const QString& machineGuid);

// "windows_local_" + 32 hex digits derived from the time and 12 secure random bytes.
QString _newWindowsDeviceId();

// PROGRAMDATA\TamselVPN\device.id, or "" when PROGRAMDATA is not set or blank.
QString _windowsDeviceStorePath(const QProcessEnvironment& environment);

} // namespace brannox
