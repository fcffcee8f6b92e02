#pragma once

// LZ4 block compression (code 2) and decompression (codes 2 and 3). Blocks are always coded
// whole: there is no streaming form.

#include "Runtime/Compression/Compression.h"

class Lz4Compressor : public ICompressor
{
public:
    int GetCompressionType() const override { return kCompressionLz4; }
    // LZ4's compression bound: n + n / 255 + 16 up to 2,113,929,216 bytes, 0 above.
    std::uint64_t GetMaxCompressedSize(std::uint64_t sourceSize) const override;
    // Default acceleration; false for sizes above kMaxLz4BlockSize or when the output does not fit.
    bool Compress(const void* source, std::uint64_t sourceSize, void* destination, std::uint64_t* destinationSize, int level) override;
    bool BeginStream(void** state, int level) override { return false; }
    void EndStream(void* state) override {}
    bool CompressStream(void* state, const void* source, std::uint64_t* sourceSize, void* destination, std::uint64_t* destinationSize, bool last) override { return false; }
};

class Lz4Decompressor : public IDecompressor
{
public:
    int GetCompressionType() const override { return kCompressionLz4; }
    // Safe block decoding of exactly *sourceSize bytes into at most *destinationSize bytes; the
    // bytes produced are written back (the source size is left alone). False for malformed data,
    // an output that does not fit, or sizes above kMaxLz4BlockSize.
    bool Decompress(const void* source, std::uint64_t* sourceSize, void* destination, std::uint64_t* destinationSize) override;
    bool BeginStream(void** state) override { return false; }
    void EndStream(void* state) override {}
    bool DecompressStream(void* state, const void* source, std::uint64_t* sourceSize, void* destination, std::uint64_t* destinationSize, int finishMode) override { return false; }
};
