/*
 * Finds this machine's device id and keeps it in the registry and in a file. Resolution tries the
 * machine GUID, then the stored ids, then the id from the preferences, and makes a new one last;
 * whichever wins is written to both stores before it is returned. Registry access runs the "reg"
 * program under a time limit. Failures while reading become an empty string, which the next step
 * takes as a reason to try another source, and failures while writing are passed over.
 */
#include "identity/windows_device_store.h"

#include "identity/device_id.h"
#include "platform/app_paths.h"
#include "platform/child_process.h"
#include "platform/program_resolver.h"
#include "platform/protected_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace brannox {

namespace {
// Reading and writing share this key and value name; changing either loses sight of ids already
// stored there.
const QString userKey = QStringLiteral("HKCU\\Software\\TamselVPN");
const QString userValue = QStringLiteral("DeviceId");
} // namespace

QString parseRegQueryValue(const QString& output, const QString& valueName) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    for (QString line : output.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        const QString trimmed = line.trimmed();
        // The line "DeviceId REG_SZ windows_x" splits into name, type and data. The key's own
        // heading line does not start with the value name and is skipped.
        if (!trimmed.startsWith(valueName)) {
            continue;
        }
        const QStringList parts = trimmed.split(whiteSpace, Qt::SkipEmptyParts);
        // The data is taken from the third part on, so a value name containing white space would
        // shift it.
        if (parts.size() >= 3) {
            return parts.mid(2).join(QLatin1Char(' ')).trimmed();
        }
    }
    return {};
}

WindowsDeviceStore::WindowsDeviceStore(QProcessEnvironment environment,
                                       std::chrono::milliseconds regLimit)
    : m_environment(std::move(environment)), m_regLimit(regLimit) {}

QString WindowsDeviceStore::storePath() const {
    // On Windows the known folder, never the user's PROGRAMDATA: the elevated client writes here.
    if (const auto programData = knownProgramDataFolder()) {
        return nativeJoin(*programData, QStringLiteral("TamselVPN/device.id"));
    }
    return _windowsDeviceStorePath(m_environment);
}

QCoro::Task<QString> WindowsDeviceStore::_readWindowsRegistryValue(QString keyPath,
                                                                   QString valueName) const {
    CommandSpec spec(resolveSystemProgram(QStringLiteral("reg")),
                     {QStringLiteral("query"), keyPath, QStringLiteral("/v"), valueName});
    spec.decoding = OutputDecoding::consoleCodePage;
    try {
        const auto result = co_await runCommand(std::move(spec), m_regLimit);
        // "reg" also exits with an error when the key or value does not exist, so a missing value
        // and a failed query look the same to callers.
        if (result.exitCode != 0) {
            co_return QString();
        }
        co_return parseRegQueryValue(result.standardOutput, valueName);
    } catch (const std::exception&) {
        co_return QString();
    }
}

QCoro::Task<QString> WindowsDeviceStore::_readPersistedWindowsDeviceId() const {
    const QString fromRegistry =
        _cleanWindowsDeviceId(co_await _readWindowsRegistryValue(userKey, userValue));
    // An id in the registry that is present but malformed does not end the search; the file is
    // still tried.
    if (_isUsableWindowsDeviceId(fromRegistry)) {
        co_return fromRegistry;
    }
    const QString path = storePath();
    if (path.isEmpty()) {
        co_return QString();
    }
    QFile file(path);
    // An id is short; a large file is not one of ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4096) {
        co_return QString();
    }
    // Cleaning strips the line feed that _persistWindowsDeviceId writes after the id.
    const QString fromFile = _cleanWindowsDeviceId(QString::fromUtf8(file.readAll()));
    co_return _isUsableWindowsDeviceId(fromFile) ? fromFile : QString();
}

QCoro::Task<void> WindowsDeviceStore::_persistWindowsDeviceId(QString id) const {
    const QString clean = _cleanWindowsDeviceId(id);
    // Checked before either store is touched, so a bad id cannot replace a good one.
    if (!_isUsableWindowsDeviceId(clean)) {
        co_return;
    }
    // "/f" overwrites an existing value without asking; otherwise "reg" would prompt for
    // confirmation.
    CommandSpec spec(resolveSystemProgram(QStringLiteral("reg")),
                     {QStringLiteral("add"), userKey, QStringLiteral("/v"), userValue,
                      QStringLiteral("/t"), QStringLiteral("REG_SZ"), QStringLiteral("/d"), clean,
                      QStringLiteral("/f")});
    try {
        // The exit code is not looked at: as with an exception, the file is written next.
        co_await runCommand(std::move(spec), m_regLimit);
    } catch (const std::exception&) {
        // A refused registry write leaves the file store to carry the id.
    }
    const QString path = storePath();
    if (path.isEmpty()) {
        co_return;
    }
    // The folder is made (or checked and re-permissioned) so that every user may read the id but
    // only administrators may put anything there: the elevated client never writes into a
    // folder, or through a junction, that another program prepared.
    const QString folder = QFileInfo(path).absolutePath();
    // Two steps up from ProgramData\TamselVPN\device.id. Only this parent is made with mkpath; the
    // application folder is left to secureFolder, which sets who may change it.
    const QString programData = QFileInfo(folder).absolutePath();
    if ((!QFileInfo(programData).isDir() && !QDir().mkpath(programData)) ||
        !secureFolder(systemFolderSecurity(), folder, FolderAudience::readableByUsers)) {
        co_return;
    }
    // QSaveFile writes to a temporary file and renames it on commit, so a reader finds the old id
    // or the new one, not half of one. Without the commit nothing is replaced.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write((clean + QLatin1Char('\n')).toUtf8());
        file.commit();
    }
}

QCoro::Task<QString> WindowsDeviceStore::_resolveWindowsDeviceId(QString preferencesId) const {
    const QString guid = co_await _readWindowsRegistryValue(
        QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Cryptography"), QStringLiteral("MachineGuid"));
    // A blank GUID and a failed read both give nothing here. When there is a machine id, the
    // stores are not consulted but overwritten, which replaces an earlier local id.
    if (const auto machineId = _deviceIdFromMachineGuid(guid)) {
        co_await _persistWindowsDeviceId(*machineId);
        co_return *machineId;
    }
    const QString persisted = co_await _readPersistedWindowsDeviceId();
    if (!persisted.isEmpty()) {
        // Written back although it was just read: an id found in only one store is copied to the
        // other.
        co_await _persistWindowsDeviceId(persisted);
        co_return persisted;
    }
    QString id = _cleanWindowsDeviceId(preferencesId);
    if (!_isUsableWindowsDeviceId(id)) {
        id = _newWindowsDeviceId();
    }
    // A local id cannot be derived again, so it is stored before anyone gets to use it.
    co_await _persistWindowsDeviceId(id);
    co_return id;
}

} // namespace brannox
