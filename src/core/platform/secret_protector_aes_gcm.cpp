// AES-256-GCM protection with a per-user key file: the stand-in for DPAPI off Windows.

#include "platform/secret_protector.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace brannox {

namespace {

// Begins with the prefix that isProtectedForm looks for; the rest names this scheme, so unprotect
// refuses values sealed by another one. Values already stored carry this text, and changing it
// would leave them unopenable.
const QString scheme = QStringLiteral("brannox-protected:aesgcm1:");
constexpr int keyBytes = 32;
constexpr int nonceBytes = 12;
constexpr int tagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    // Rounds up to whole 32-bit words, as the generator fills words rather than bytes: 12 bytes
    // take 3 words, 13 would take 4, with the surplus not copied.
    std::vector<quint32> words(static_cast<size_t>((count + 3) / 4));
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    memcpy(bytes.data(), words.data(), static_cast<size_t>(count));
    return bytes;
}

// This text is authenticated but not stored with the value. Both directions must build it from the
// same purpose, or the tag check in unprotect fails.
QByteArray associatedData(const QString& purpose) {
    return QByteArrayLiteral("brannox-preferences:") + purpose.toUtf8();
}

class AesGcmProtector final : public SecretProtector {
public:
    explicit AesGcmProtector(QString keyFilePath) : m_keyFilePath(std::move(keyFilePath)) {}

    std::optional<QString> protect(const QString& plain, const QString& purpose) const override {
        const auto key = loadKey(true);
        if (!key) {
            return std::nullopt;
        }
        // GCM loses its protection if a nonce repeats under one key, so each call draws a new one.
        // Protecting the same value twice therefore gives different texts.
        const QByteArray nonce = randomBytes(nonceBytes);
        const QByteArray aad = associatedData(purpose);
        const QByteArray input = plain.toUtf8();
        QByteArray output(input.size(), Qt::Uninitialized);
        std::array<unsigned char, tagBytes> tag{};
        CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        int length = 0;
        // The order is fixed: cipher, nonce length, then key and nonce. The update with a null
        // output feeds in the associated data and must come before the text itself. The tag exists
        // only after the final step.
        if (!context ||
            EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceBytes, nullptr) != 1 ||
            EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(*key), bytes(nonce)) != 1 ||
            EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(aad), int(aad.size())) != 1 ||
            EVP_EncryptUpdate(context.get(), bytes(output), &length, bytes(input),
                              int(input.size())) != 1 ||
            EVP_EncryptFinal_ex(context.get(), bytes(output) + length, &length) != 1 ||
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, tag.data()) != 1) {
            return std::nullopt;
        }
        // The layout is nonce, cipher text, tag, and unprotect cuts it by these fixed sizes. A
        // 5-byte text gives 12 + 5 + 16 = 33 bytes, or 44 Base64 characters after the scheme.
        const QByteArray sealed =
            nonce + output + QByteArray(reinterpret_cast<const char*>(tag.data()), tagBytes);
        return scheme + QString::fromLatin1(sealed.toBase64());
    }

    std::optional<QString> unprotect(const QString& stored, const QString& purpose) const override {
        if (!stored.startsWith(scheme)) {
            return std::nullopt;
        }
        const auto decoded = QByteArray::fromBase64Encoding(
            stored.mid(scheme.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // At least 28 bytes are needed, which keeps the cipher length below from going negative.
        // Exactly 28 is a sealed empty text.
        if (!decoded || decoded.decoded.size() < nonceBytes + tagBytes) {
            return std::nullopt;
        }
        // Opening never creates a key: a new one could not open a value sealed earlier.
        const auto key = loadKey(false);
        if (!key) {
            return std::nullopt;
        }
        const QByteArray& sealed = decoded.decoded;
        const QByteArray nonce = sealed.left(nonceBytes);
        const QByteArray cipher = sealed.mid(nonceBytes, sealed.size() - nonceBytes - tagBytes);
        QByteArray tag = sealed.right(tagBytes);
        const QByteArray aad = associatedData(purpose);
        QByteArray output(cipher.size(), Qt::Uninitialized);
        CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        int length = 0;
        // The update already writes plain text to output, but it is unverified until the final
        // step has compared the tag. The tag must be set before that step, and output is returned
        // only once it succeeds.
        if (!context ||
            EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceBytes, nullptr) != 1 ||
            EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(*key), bytes(nonce)) != 1 ||
            EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(aad), int(aad.size())) != 1 ||
            EVP_DecryptUpdate(context.get(), bytes(output), &length, bytes(cipher),
                              int(cipher.size())) != 1 ||
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, tag.data()) != 1 ||
            EVP_DecryptFinal_ex(context.get(), bytes(output) + length, &length) != 1) {
            return std::nullopt; // changed, truncated or sealed with another key
        }
        return QString::fromUtf8(output);
    }

private:
    static unsigned char* bytes(QByteArray& array) {
        return reinterpret_cast<unsigned char*>(array.data());
    }
    static const unsigned char* bytes(const QByteArray& array) {
        return reinterpret_cast<const unsigned char*>(array.constData());
    }

    // The key, created on first use with owner-only permissions. A key file of the wrong size is
    // moved aside and replaced when `create` is set: what it sealed is lost either way.
    std::optional<QByteArray> loadKey(bool create) const {
        QFile file(m_keyFilePath);
        if (file.open(QIODevice::ReadOnly)) {
            // Asks for one byte more than a key holds, so a longer file shows up as 33 bytes
            // instead of passing as a valid key.
            const QByteArray key = file.read(keyBytes + 1);
            file.close();
            if (key.size() == keyBytes) {
                return key;
            }
            if (!create) {
                return std::nullopt;
            }
            // If the rename fails, the old file stays in place and the NewOnly open below fails,
            // so it is not overwritten. The time in the name keeps earlier set-aside files apart.
            QFile::rename(m_keyFilePath, m_keyFilePath + QStringLiteral(".invalid-") +
                                             QString::number(QDateTime::currentMSecsSinceEpoch()));
        } else if (!create || file.exists()) {
            // With `create` set, this is a file that exists but cannot be opened. It is left
            // alone, as it may hold the key to values already stored.
            return std::nullopt;
        }
        QDir().mkpath(QFileInfo(m_keyFilePath).absolutePath());
        QFile created(m_keyFilePath);
        // NewOnly never follows or replaces an existing file; the permissions apply at creation.
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            return std::nullopt;
        }
        const QByteArray key = randomBytes(keyBytes);
        // A partly written key must not stay behind, because the next load would find a file of
        // the wrong size. The key is returned only after the write and flush succeed, so nothing
        // is sealed with a key that was not written out.
        if (created.write(key) != keyBytes || !created.flush()) {
            created.close();
            QFile::remove(m_keyFilePath);
            return std::nullopt;
        }
        return key;
    }

    QString m_keyFilePath;
};

} // namespace

std::unique_ptr<SecretProtector> createUserSecretProtector(const QString& keyFilePath) {
    return std::make_unique<AesGcmProtector>(keyFilePath);
}

} // namespace brannox
