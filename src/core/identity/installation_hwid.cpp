#include "identity/installation_hwid.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>

namespace brannox {

bool isValidInstallationHwid(const QString& text) {
    static const QRegularExpression uuidV4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return uuidV4.match(text.trimmed().toLower()).hasMatch();
}

QString generateInstallationHwid() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), 16);
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80); // variant 10xx
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) +
           QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

QString resolveInstallationHwid(const std::optional<QString>& stored) {
    if (stored && isValidInstallationHwid(*stored)) {
        return stored->trimmed().toLower();
    }
    return generateInstallationHwid();
}

} // namespace brannox
