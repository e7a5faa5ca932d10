/*
 * Makes, cleans and checks device ids, and names the file that may hold one. Both kinds of id are
 * a fixed prefix plus a shortened hash from the same helper, so whatever is made here also passes
 * the usable check. The machine id is repeatable from its GUID, while a local id differs from call
 * to call and has to be stored by the caller to last.
 */
#include "identity/device_id.h"

#include "platform/app_paths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>

namespace brannox {

namespace {

// Fixed derivation prefixes: they keep ids made by this client distinct from hashes of the same
// inputs made elsewhere. They are not secrets; changing them changes every device id.
const QString machineIdPrefix = QStringLiteral("purlex:dompane-stabler:k8:");
const QString localIdPrefix = QStringLiteral("purlex:dompane-fresh:k8:");

// The digest has 64 lower-case hex digits; the first 32 keep 128 bits of it.
QString sha256HexPrefix(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

} // namespace

bool _isUsableWindowsDeviceId(const QString& text) {
    // After "windows_" a machine id has 32 characters and a local id 6 + 32 = 38, both inside 16
    // to 96.
    static const QRegularExpression usable(QStringLiteral("^windows_[A-Za-z0-9_-]{16,96}$"));
    return usable.match(text.trimmed()).hasMatch();
}

QString _cleanWindowsDeviceId(const QString& value) {
    return value.trimmed();
}

std::optional<QString> _deviceIdFromMachineGuid(const QString& machineGuid) {
    // Lower-cased before hashing, so that the same GUID in another letter case gives the same id.
    const QString guid = machineGuid.trimmed().toLower();
    if (guid.isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("windows_") + sha256HexPrefix(machineIdPrefix + guid);
}

QString _newWindowsDeviceId() {
    std::array<quint32, 3> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    // Three 32-bit words are 12 bytes, which Base64 turns into exactly 16 characters.
    const QByteArray random(reinterpret_cast<const char*>(words.data()), 12);
    const QString encoded = QString::fromLatin1(
        random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString seed = localIdPrefix + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                         QLatin1Char(':') + encoded;
    return QStringLiteral("windows_local_") + sha256HexPrefix(seed);
}

QString _windowsDeviceStorePath(const QProcessEnvironment& environment) {
    const QString programData = environment.value(QStringLiteral("PROGRAMDATA")).trimmed();
    if (programData.isEmpty()) {
        return {};
    }
    return nativeJoin(programData, QStringLiteral("TamselVPN/device.id"));
}

} // namespace brannox
