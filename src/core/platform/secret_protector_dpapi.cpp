// DPAPI protection: encryption bound to the current Windows user account.

#include "platform/secret_protector.h"

#include <windows.h>

#include <dpapi.h>

namespace brannox {

namespace {

// Differs from the AES-GCM scheme after the shared prefix, so a value sealed by that scheme is
// refused before any decoding.
const QString scheme = QStringLiteral("brannox-protected:dpapi1:");

// DPAPI needs the same extra entropy to open a value as was used to seal it, which is what ties
// the value to its purpose.
QByteArray entropyFor(const QString& purpose) {
    return QByteArrayLiteral("brannox-preferences:") + purpose.toUtf8();
}

// The blob only points into the array, so the array must outlive it and must not be resized while
// the blob is in use.
DATA_BLOB blobOf(QByteArray& bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
}

class DpapiProtector final : public SecretProtector {
public:
    std::optional<QString> protect(const QString& plain, const QString& purpose) const override {
        QByteArray input = plain.toUtf8();
        QByteArray entropy = entropyFor(purpose);
        DATA_BLOB in = blobOf(input);
        DATA_BLOB extra = blobOf(entropy);
        DATA_BLOB out{};
        // With UI forbidden, a call that would need a prompt fails instead, and the caller gets
        // nothing.
        if (!CryptProtectData(&in, L"Brannox VPN", &extra, nullptr, nullptr,
                              CRYPTPROTECT_UI_FORBIDDEN, &out)) {
            return std::nullopt;
        }
        // Copies the result, since the buffer DPAPI allocated is released with LocalFree right
        // after.
        const QByteArray sealed(reinterpret_cast<const char*>(out.pbData),
                                static_cast<qsizetype>(out.cbData));
        LocalFree(out.pbData);
        return scheme + QString::fromLatin1(sealed.toBase64());
    }

    std::optional<QString> unprotect(const QString& stored, const QString& purpose) const override {
        if (!stored.startsWith(scheme)) {
            return std::nullopt;
        }
        auto decoded = QByteArray::fromBase64Encoding(stored.mid(scheme.size()).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            return std::nullopt;
        }
        QByteArray sealed = decoded.decoded;
        QByteArray entropy = entropyFor(purpose);
        DATA_BLOB in = blobOf(sealed);
        DATA_BLOB extra = blobOf(entropy);
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                                &out)) {
            return std::nullopt;
        }
        const QString plain = QString::fromUtf8(reinterpret_cast<const char*>(out.pbData),
                                                static_cast<qsizetype>(out.cbData));
        // This buffer holds the plain value, so it is wiped before it goes back to the heap; the
        // text has already been copied out above.
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return plain;
    }
};

} // namespace

std::unique_ptr<SecretProtector> createUserSecretProtector(const QString&) {
    return std::make_unique<DpapiProtector>();
}

} // namespace brannox
