#pragma once

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

#include <deque>
#include <optional>

namespace brannox::earth {

// The format a texture is kept in: the fastest one the rasteriser samples that holds it exactly
// (Grayscale8 for grey images, RGB32 for opaque ones, premultiplied ARGB32 otherwise).
QImage::Format textureFormat(const QImage& image);

// One decoded texture in textureFormat() and copies of half, a quarter, ... of its size (down to
// 256 pixels wide), so a small globe samples a texture near its own scale instead of skipping
// texels. A copy is made the first time a globe needs it: a large globe keeps none (3.4 MB for
// the two textures).
class EarthTexture {
public:
    explicit EarthTexture(QImage image);

    const QImage& full() const { return m_levels.front(); }
    // The smallest copy that still has at least 3/4 of a texel per device pixel along a circle
    // of `circumference` device pixels (the equator of the globe as drawn). Not for use from two
    // threads at once.
    const QImage& forCircumference(double circumference) const;
    // The full size and the copies made so far, each half the one before.
    const std::deque<QImage>& levels() const { return m_levels; }

private:
    // A deque: a copy made later leaves the ones handed out in place.
    mutable std::deque<QImage> m_levels;
};

// How one texture load ended; an empty error is success.
struct TextureLoadOutcome {
    QString error;
    bool succeeded() const { return error.isEmpty(); }
};

// The two texture slots shared by every globe of the process. A load decodes on a worker thread
// and fills the slots on the thread that owns the store; filled slots are never emptied, and
// loading them again costs nothing. A failed load leaves its slot empty and says nothing: the
// globe keeps its placeholder; the next load tries the empty slots again.
class EarthTextureStore : public QObject {
    Q_OBJECT

public:
    static constexpr const char* surfaceAsset = "assets/earth_surface_2048.png";
    static constexpr const char* cloudAsset = "assets/earth_clouds_2048.jpg";

    // `assetDir` is the application's asset folder; the assets are paths inside it.
    explicit EarthTextureStore(QString assetDir, QObject* parent = nullptr);

    // The process's store, on the asset folder of the installed application (the folder
    // data/assets beside the executable). Created on first use and never destroyed.
    static EarthTextureStore& shared();

    QString assetDir() const { return m_assetDir; }
    const EarthTexture* surfaceTexture() const;
    const EarthTexture* cloudTexture() const;
    bool hasBoth() const { return m_surface.has_value() && m_clouds.has_value(); }

    // Fills the empty slots: the surface first, then the clouds, one after the other. A load
    // already running is shared; with both slots filled the outcome is ready at once.
    QFuture<TextureLoadOutcome> loadTextures();

Q_SIGNALS:
    // A slot was filled.
    void texturesChanged();

private:
    QString m_assetDir;
    std::optional<EarthTexture> m_surface;
    std::optional<EarthTexture> m_clouds;
    QFuture<TextureLoadOutcome> m_pending;
    bool m_loading = false;
};

// Reads and decodes one asset (the first frame) in textureFormat(); returns a null image and sets
// `error` when the file cannot be read or decoded.
QImage loadEarthImage(const QString& assetDir, const QString& asset, QString* error);

} // namespace brannox::earth
