#pragma once

// Byte-order reversal for data stored in the other byte order than this machine's.

#include <cstddef>
#include <cstdint>

inline std::uint16_t SwapBytes16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
inline std::uint32_t SwapBytes32(std::uint32_t v) { return __builtin_bswap32(v); }
inline std::uint64_t SwapBytes64(std::uint64_t v) { return __builtin_bswap64(v); }

// Reverses size bytes in place (any width).
inline void SwapBytesInPlace(void* value, std::size_t size)
{
    std::uint8_t* bytes = static_cast<std::uint8_t*>(value);
    for (std::size_t i = 0; i < size / 2; ++i)
    {
        const std::uint8_t t = bytes[i];
        bytes[i] = bytes[size - 1 - i];
        bytes[size - 1 - i] = t;
    }
}
