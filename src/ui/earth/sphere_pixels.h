#pragma once

#include "earth/triangle_rasterizer.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace brannox::earth {

// The sphere's layers joined pixel by pixel: for every pixel of the layer, the base disc under
// it, the surface and cloud fragments that land on it (for a texture shift of 0) and the
// lighting over it. Drawing it for a rotation gives exactly what compositing the base, replaying
// the surface mesh, replaying the cloud mesh and compositing the lighting gives, but it reads
// and writes each pixel once and samples both textures in the same pass — the globe is redrawn
// about twelve times a second, and at a device pixel ratio of 2 its disc holds 350,000 pixels.
class SpherePixels {
public:
    SpherePixels() = default;
    // The meshes were made for a target of `targetSize` (an empty mesh adds nothing); `base` and
    // `lighting` are premultiplied ARGB32 of that size (a null image adds nothing). The textures
    // give only their size and format: drawing later needs textures of the same.
    SpherePixels(QSize targetSize, const RasterizedMesh& surface, const QImage& surfaceTexture,
                 const RasterizedMesh& clouds, const QImage& cloudTexture, const QImage& base,
                 const QImage& lighting);

    QSize targetSize() const { return m_targetSize; }
    // Pixels drawn by the common single pass, and the rest (edges, overlapping fragments,
    // textures of other formats), drawn one fragment after another.
    std::size_t fastPixelCount() const { return m_fast.size(); }
    std::size_t otherPixelCount() const { return m_other.size(); }

    // Draws into `target` (premultiplied ARGB32 of targetSize()): pixels with no part of the
    // sphere are left as they are, the others get the base over what is there, then the
    // surface (every u shifted by `surfaceShift` texels), the clouds (by `cloudShift`) and the
    // lighting. Textures of another size or format than those it was made with draw nothing.
    //
    // With `overLastFrame`, the target holds the last frame this drew onto a transparent image
    // (and nothing else has drawn there since): the sphere's pixels are drawn anew as onto
    // transparent, and the rest are transparent already — no clearing before each frame.
    void draw(QImage& target, const QImage& surfaceTexture, double surfaceShift,
              const QImage& cloudTexture, double cloudShift, bool overLastFrame = false) const;

    // A packed record's u takes the low bits (1/256 texels: widths up to 8192), the row the rest
    // (heights up to 2048).
    static constexpr int packedUBits = 21;

    // One pixel where exactly one opaque surface fragment covers it fully and one cloud fragment
    // covers it fully too: the base cannot show, so the pixel is the surface sample, the clouds
    // screened over it, and the lighting. Its texture coordinates are ready to sample and packed
    // (the pass is bound by memory: the caches have forgotten the records between two rotation
    // steps): the upper of the two rows it reads (both inside the texture) above u, in 1/256
    // texels within the texture's width, with the fraction between the rows apart.
    // Which pixel it is comes from the run it belongs to.
    struct FastPixel {
        std::uint32_t surfaceRowAndU;
        std::uint32_t cloudRowAndU;
        std::uint32_t light;
        std::uint8_t surfaceFy;
        std::uint8_t cloudFy;
        std::uint8_t surfaceColor;
        std::uint8_t cloudColor;
    };
    // Fast pixels side by side on a row, their records one after another. The other pixels
    // of the same square up to `othersEnd` (in the list of the others) are drawn right after
    // it: a square's edge pixels read the texels its fast pixels have just brought in.
    struct FastRun {
        std::uint32_t firstPixel;
        std::uint32_t length;
        std::uint32_t othersEnd;
    };
    struct OtherPixel {
        std::uint32_t pixel;
        std::uint32_t base;
        std::uint32_t light;
        std::uint32_t firstSurface; // in m_surfaceFragments
        std::uint32_t firstCloud;   // in m_cloudFragments
        std::uint16_t surfaceCount;
        std::uint16_t cloudCount;
    };

private:
    QSize m_targetSize;
    QSize m_surfaceSize;
    QImage::Format m_surfaceFormat = QImage::Format_Invalid;
    Compositing m_surfaceCompositing = Compositing::SourceOver;
    QSize m_cloudSize;
    QImage::Format m_cloudFormat = QImage::Format_Invalid;
    Compositing m_cloudCompositing = Compositing::Screen;
    std::vector<FastPixel> m_fast;
    std::vector<FastRun> m_fastRuns;
    std::vector<OtherPixel> m_other;
    std::vector<RasterizedMesh::Fragment> m_surfaceFragments;
    std::vector<RasterizedMesh::Fragment> m_cloudFragments;
};

} // namespace brannox::earth
