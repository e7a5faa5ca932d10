#pragma once

#include "earth/sphere_pixels.h"
#include "earth/texture_sampling.h"

#include <cstddef>
#include <cstdint>

namespace brannox::earth {

// Whether this processor runs the sphere's single pass eight pixels at a time.
bool fastPixelsAvx2Available();

// The single pass's pixels eight at a time (AVX2; call only where fastPixelsAvx2Available()):
// `count` records into `out`, bit for bit what the pass writes one pixel at a time.
// `available` records from `records` on may be read (it reads ahead); where fewer than eight
// are left to read, the last few pixels are left to the caller. Returns how many it wrote.
std::uint32_t writeFastPixelsAvx2(const SpherePixels::FastPixel* records, std::uint32_t count,
                                  std::size_t available, const TextureView& surface,
                                  const TextureView& clouds, std::uint32_t surfaceShift,
                                  std::uint32_t cloudShift, std::uint32_t* out);

} // namespace brannox::earth
