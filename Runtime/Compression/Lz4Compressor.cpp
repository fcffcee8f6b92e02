/*
 * Wraps the LZ4 block calls, which take int sizes and report failure through their return value,
 * behind 64-bit sizes and a bool. Both directions check sizes first and then write the result back
 * through destinationSize.
 */
#include "Runtime/Compression/Lz4Compressor.h"

#include <lz4.h>

std::uint64_t Lz4Compressor::GetMaxCompressedSize(std::uint64_t sourceSize) const
{
    if (sourceSize > static_cast<std::uint64_t>(LZ4_MAX_INPUT_SIZE))
        return 0;
    // For example, 1000 bytes give 1000 + 3 + 16 = 1019.
    return sourceSize + sourceSize / 255 + 16;
}

bool Lz4Compressor::Compress(const void* source, std::uint64_t sourceSize, void* destination, std::uint64_t* destinationSize, int level)
{
    // The limit lies below the largest int, so the casts below keep their values.
    if (destinationSize == nullptr || sourceSize > kMaxLz4BlockSize || *destinationSize > kMaxLz4BlockSize)
        return false;
    const int written = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
        static_cast<int>(sourceSize), static_cast<int>(*destinationSize));
    *destinationSize = written > 0 ? static_cast<std::uint64_t>(written) : 0;
    return written > 0;
}

bool Lz4Decompressor::Decompress(const void* source, std::uint64_t* sourceSize, void* destination, std::uint64_t* destinationSize)
{
    if (sourceSize == nullptr || destinationSize == nullptr || *sourceSize > kMaxLz4BlockSize || *destinationSize > kMaxLz4BlockSize)
        return false;
    const int produced = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
        static_cast<int>(*sourceSize), static_cast<int>(*destinationSize));
    *destinationSize = produced > 0 ? static_cast<std::uint64_t>(produced) : 0;
    // Zero bytes produced also counts as failure, with *destinationSize set to 0.
    return produced > 0;
}
