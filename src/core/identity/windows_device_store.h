#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

namespace brannox {

// The device id's Windows stores: the current user's registry (HKCU\Software\TamselVPN, value
// DeviceId) through the "reg" tool, and ProgramData\TamselVPN\device.id (the known folder on
// Windows; PROGRAMDATA elsewhere). The file's folder is readable by every user and changeable by
// administrators only. No operation fails: every registry, process and file error is absorbed.
class WindowsDeviceStore {
public:
    explicit WindowsDeviceStore(QProcessEnvironment environment,
                                std::chrono::milliseconds regLimit = std::chrono::seconds(2));

    // The data of a registry value as text, or "" on any failure.
    QCoro::Task<QString> _readWindowsRegistryValue(QString keyPath, QString valueName) const;

    // The usable id of the registry store, else of the file store, else "".
    QCoro::Task<QString> _readPersistedWindowsDeviceId() const;

    // Writes a usable id to both stores; an unusable one is never written.
    QCoro::Task<void> _persistWindowsDeviceId(QString id) const;

    // The machine id when the machine GUID is readable (it always wins), else the persisted id,
    // else the preferences' id when usable, else a fresh local id; persisted before it is given.
    QCoro::Task<QString> _resolveWindowsDeviceId(QString preferencesId) const;

    QString storePath() const;

private:
    QProcessEnvironment m_environment;
    std::chrono::milliseconds m_regLimit;
};

// Reads "reg query" output: the first line starting with the value name that splits into at
// least three parts gives the parts from the third on, joined by single spaces.
QString parseRegQueryValue(const QString& output, const QString& valueName);

} // namespace brannox
