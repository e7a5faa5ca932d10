/*
 * Loads the surface and cloud images and keeps them with smaller copies for drawing at reduced
 * size. EarthTextureStore starts decoding on a worker thread, then fills its slots and announces
 * them in its own thread. Only empty slots are requested, so after a partial failure another
 * loadTextures() call tries just what is absent. EarthTexture builds its halved levels on demand.
 */
#include "earth/earth_textures.h"

#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace brannox::earth {

namespace {

// A slot without a value was either not requested or failed; error tells the two apart.
struct DecodedTextures {
    std::optional<EarthTexture> surface;
    std::optional<EarthTexture> clouds;
    QString error;
};

// Runs on a worker thread: touches nothing but its arguments.
DecodedTextures decodeTextures(const QString& assetDir, bool surface, bool clouds) {
    DecodedTextures result;
    if (surface) {
        QImage image = loadEarthImage(
            assetDir, QString::fromLatin1(EarthTextureStore::surfaceAsset), &result.error);
        if (image.isNull()) {
            return result;
        }
        result.surface.emplace(std::move(image));
    }
    if (clouds) {
        QImage image = loadEarthImage(assetDir, QString::fromLatin1(EarthTextureStore::cloudAsset),
                                      &result.error);
        // A surface decoded above is still returned, along with the cloud error.
        if (image.isNull()) {
            return result;
        }
        result.clouds.emplace(std::move(image));
    }
    return result;
}

// Images saved with an alpha channel they do not use are sampled as opaque ones.
bool everyPixelOpaque(const QImage& image) {
    // One known 32-bit layout lets the rows be read as QRgb whatever the source format.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) != 255) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Picks the smallest suitable form: premultiplied only if some pixel is not opaque, one byte per
// pixel for opaque greys, and RGB32 otherwise.
QImage::Format textureFormat(const QImage& image) {
    if (image.hasAlphaChannel() && !everyPixelOpaque(image)) {
        return QImage::Format_ARGB32_Premultiplied;
    }
    return image.isGrayscale() ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
}

EarthTexture::EarthTexture(QImage image) {
    const QImage::Format format = image.isNull() ? QImage::Format_RGB32 : textureFormat(image);
    // Even a null image becomes a level, so m_levels has a first entry to fall back on; its width
    // of 0 stops the search for smaller ones.
    m_levels.push_back(image.convertToFormat(format));
}

const QImage& EarthTexture::forCircumference(double circumference) const {
    // For a width of 4096 and a circumference of 1000, 750 is needed: the search passes 2048,
    // stops at 1024 because 512 would be too narrow, and returns that level.
    const double needed = 0.75 * circumference;
    std::size_t chosen = 0;
    // Down the halves while the next one is still wide enough (and there is a next one).
    while (m_levels[chosen].width() >= 512 && m_levels[chosen].height() >= 2 &&
           m_levels[chosen].width() / 2 >= needed) {
        if (chosen + 1 == m_levels.size()) {
            const QImage& last = m_levels.back();
            // Smooth scaling may return another format, so the copy is converted back to that of
            // its source. Levels are added even though the method is const.
            m_levels.push_back(last.scaled(last.width() / 2, last.height() / 2,
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .convertToFormat(last.format()));
        }
        ++chosen;
    }
    return m_levels[chosen];
}

// Returns a null image on failure and writes the reason to error, which must therefore not be
// null. On success error is left alone.
QImage loadEarthImage(const QString& assetDir, const QString& asset, QString* error) {
    const QString path = nativeJoin(assetDir, asset);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    QImageReader reader(&file);
    QImage image = reader.read();
    if (image.isNull()) {
        *error = QStringLiteral("cannot decode %1: %2").arg(path, reader.errorString());
        return {};
    }
    // Converting here keeps this work on the calling thread, which is the worker when
    // decodeTextures() calls.
    return image.convertToFormat(textureFormat(image));
}

EarthTextureStore::EarthTextureStore(QString assetDir, QObject* parent)
    : QObject(parent), m_assetDir(std::move(assetDir)) {}

EarthTextureStore& EarthTextureStore::shared() {
    // Never destroyed: the slots live as long as the process.
    static auto* store =
        new EarthTextureStore(applicationAssetDir(QCoreApplication::applicationDirPath()));
    return *store;
}

// Null until the surface has loaded. Later loads do not replace a filled slot, so they leave this
// pointer usable.
const EarthTexture* EarthTextureStore::surfaceTexture() const {
    return m_surface ? &*m_surface : nullptr;
}

const EarthTexture* EarthTextureStore::cloudTexture() const {
    return m_clouds ? &*m_clouds : nullptr;
}

QFuture<TextureLoadOutcome> EarthTextureStore::loadTextures() {
    if (hasBoth()) {
        return QtFuture::makeReadyFuture(TextureLoadOutcome{});
    }
    // Callers during a load share its future, so the files are not decoded twice.
    if (m_loading) {
        return m_pending;
    }
    m_loading = true;
    m_pending =
        QtConcurrent::run(decodeTextures, m_assetDir, !m_surface.has_value(), !m_clouds.has_value())
            .then(this, [this](DecodedTextures decoded) {
                // The continuation runs in the store's thread because this is its context. The
                // flag is cleared before the signal, so a handler may start another load.
                m_loading = false;
                const bool filled = decoded.surface.has_value() || decoded.clouds.has_value();
                if (decoded.surface) {
                    m_surface = std::move(decoded.surface);
                }
                if (decoded.clouds) {
                    m_clouds = std::move(decoded.clouds);
                }
                // One loaded texture is enough for the signal; the outcome can carry an error for
                // the other at the same time.
                if (filled) {
                    Q_EMIT texturesChanged();
                }
                return TextureLoadOutcome{decoded.error};
            });
    return m_pending;
}

} // namespace brannox::earth
