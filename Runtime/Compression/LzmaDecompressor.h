#pragma once

// LZMA decoding (code 1) with the LZMA SDK decoder: one call for a whole block, or an incremental
// stream fed piece by piece. Data starts with the 5 property bytes of the encoder.

#include "Runtime/Compression/Compression.h"

class LzmaDecompressor : public IDecompressor
{
public:
    // The largest dictionary a stream gets. A stream whose properties ask for more decodes with
    // this much; data that refers further back is refused as corrupt instead of reserving up to
    // 4 GiB on the word of a file.
    static const std::uint32_t kMaxStreamDictionarySize = 1u << 28;

    int GetCompressionType() const override { return kCompressionLzma; }
    // Bytes of dictionaries the stream decoders of this process reserved so far (a stream that
    // keeps the buffer of an earlier one of the same size reserves nothing).
    static std::uint64_t GetReservedDictionaryBytes();
    // One call: properties, then data; an unterminated stream is accepted. On success the
    // source size becomes the bytes consumed (properties included) and the destination size the
    // bytes produced.
    bool Decompress(const void* source, std::uint64_t* sourceSize, void* destination, std::uint64_t* destinationSize) override;
    // States are allocated under label 55.
    bool BeginStream(void** state) override;
    void EndStream(void* state) override;
    // The first call of a stream takes the 5 property bytes from the start of the source. Decodes
    // until the destination is full, the stream ends or more input is needed.
    bool DecompressStream(void* state, const void* source, std::uint64_t* sourceSize, void* destination, std::uint64_t* destinationSize, int finishMode) override;
};
