#include "Runtime/Compression/Compression.h"
#include "Runtime/Compression/Lz4Compressor.h"
#include "Runtime/Compression/LzmaDecompressor.h"
#include "Runtime/Logging/LogAssert.h"

ICompressor* CreateCompressor(int compressionType, MemLabelId label)
{
    switch (compressionType)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLz4:
            return ZOLVA_NEW(Lz4Compressor, label)();
        default:
            ErrorStringFormat("Compressing this format (%d) is not supported on this platform.", compressionType);
            return nullptr;
    }
}

IDecompressor* CreateDecompressor(int compressionType, MemLabelId label)
{
    switch (compressionType)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLzma:
            return ZOLVA_NEW(LzmaDecompressor, label)();
        case kCompressionLz4:
        case kCompressionLz4HC:
            return ZOLVA_NEW(Lz4Decompressor, label)();
        default:
            ErrorStringFormat("Decompressing this format (%d) is not supported on this platform.", compressionType);
            return nullptr;
    }
}

std::uint64_t GetMaxDecompressedSize(int compressionType, std::uint64_t storedSize)
{
    // Sizes come from 32-bit fields, so the products below cannot overflow for them; larger
    // inputs saturate.
    const std::uint64_t kSaturated = ~0ull;
    switch (compressionType)
    {
        case kCompressionNone:
            return storedSize;
        case kCompressionLz4:
        case kCompressionLz4HC:
            // One token byte can stand for a match of 255 more bytes.
            return storedSize > (kSaturated - 64) / 256 ? kSaturated : storedSize * 256 + 64;
        case kCompressionLzma:
            // A repeated match of 273 bytes costs at least 13 decisions of ~0.022 bits each.
            return storedSize > (kSaturated - 65536) / 8192 ? kSaturated : storedSize * 8192 + 65536;
        default:
            return 0;
    }
}
