/*
 * Supplies the installation id and the request headers that carry it. A stored id is reused in
 * normalised form when it passes the UUID check, otherwise a new one is generated in a form that
 * passes the same check. The header builder repeats that check, so an invalid id costs only its
 * own header, and the other values go through a cleaner that keeps each on one line.
 */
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
    // The upper half of byte 6 is overwritten: 0xAB becomes 0x4B, so the third group starts with
    // 4.
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40); // version 4
    // 0xFF becomes 0xBF; the fourth group thus starts with 8, 9, a or b, as the validity pattern
    // demands.
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80); // variant 10xx
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) +
           QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

// A fresh id is not stored here: the caller must keep it, or the next call gives another.
QString resolveInstallationHwid(const std::optional<QString>& stored) {
    if (stored && isValidInstallationHwid(*stored)) {
        return stored->trimmed().toLower();
    }
    return generateInstallationHwid();
}

QString _safeHeaderValue(const QString& value) {
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QString clean = value;
    // Line breaks go before trimming, so that one at either end becomes a space and is trimmed
    // too; "a\r\n\r\nb" becomes "a b". A break left inside would end the header early.
    clean.replace(lineBreaks, QStringLiteral(" "));
    clean = clean.trimmed();
    if (clean.size() > 160) {
        clean.truncate(160);
    }
    return clean;
}

QList<QPair<QByteArray, QByteArray>> buildSubscriptionDeviceHeaders(const QString& hwid,
                                                                    const QString& osVersion) {
    QList<QPair<QByteArray, QByteArray>> headers;
    const auto add = [&headers](const char* name, const QString& value) {
        headers.append({QByteArray(name), value.toUtf8()});
    };
    add("Accept", _safeHeaderValue(QStringLiteral("application/json,*/*")));
    add("User-Agent", _safeHeaderValue(QStringLiteral("sfa")));
    if (isValidInstallationHwid(hwid)) {
        // Needs no cleaning: a valid id, once trimmed, holds only hex digits and dashes.
        add("x-hwid", hwid.trimmed().toLower());
    }
    for (const auto& [name, value] : {std::pair{"x-device-os", QStringLiteral("windows")},
                                      std::pair{"x-device-model", QStringLiteral("Windows PC")},
                                      std::pair{"x-ver-os", osVersion}}) {
        const QString clean = _safeHeaderValue(value);
        if (!clean.isEmpty()) {
            add(name, clean);
        }
    }
    return headers;
}

} // namespace brannox
