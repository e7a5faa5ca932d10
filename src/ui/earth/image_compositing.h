#pragma once

#include <QImage>
#include <QRect>

namespace brannox::earth {

// Composites `source` over `destination` (both premultiplied ARGB32 and of the same size) within
// `area`: transparent source pixels are skipped and opaque ones copied.
void compositeOver(QImage& destination, const QImage& source, QRect area);

// The smallest rectangle holding every pixel of `image` that is not fully transparent.
QRect opaqueBounds(const QImage& image);

} // namespace brannox::earth
