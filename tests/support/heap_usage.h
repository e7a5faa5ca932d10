#pragma once

#include <cstddef>

namespace brannox::testing {

// Bytes of heap memory this process has allocated and not freed. Under AddressSanitizer the
// blocks it keeps in quarantine after they were freed do not count, so the figure is the same
// with and without it.
std::size_t heapInUse();

} // namespace brannox::testing
