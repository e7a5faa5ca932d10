#pragma once

// What every fuzz target shares: the input as Qt types, and a check that stops the run (so that
// libFuzzer saves the input) when something that must hold for every input does not.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace brannox::fuzz {

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The input split at its first line feed (the second part empty when there is none).
inline std::pair<QByteArray, QByteArray> splitAtLineFeed(const QByteArray& input) {
    const qsizetype at = input.indexOf('\n');
    return at < 0 ? std::pair{input, QByteArray()} : std::pair{input.left(at), input.mid(at + 1)};
}

[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

} // namespace brannox::fuzz

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            ::brannox::fuzz::fail(#condition, __FILE__, __LINE__);                                 \
        }                                                                                          \
    } while (false)
