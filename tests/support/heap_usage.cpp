#include "heap_usage.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRANNOX_HEAP_FROM_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BRANNOX_HEAP_FROM_ASAN 1
#endif

#ifdef BRANNOX_HEAP_FROM_ASAN
// From the sanitizer runtime (GCC does not install the header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace brannox::testing {

std::size_t heapInUse() {
#ifdef BRANNOX_HEAP_FROM_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    // Large blocks come from their own mappings, counted apart from the arena.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace brannox::testing
