#pragma once

#include <ctime>

namespace brannox::bench {

// CPU time of the calling thread (the event loop's, for the client's own time), in milliseconds.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace brannox::bench
