#pragma once

// Block compression shared by every format of the engine: the numeric codes stored in archive
// headers and block flags, the compressor and decompressor interfaces and the factories that
// turn a code into an object. Codec objects hold no state of their own; the state of a stream
// lives outside the object and is handed to every stream call, so one object serves any number
// of streams and threads (one thread at a time per stream).

#include "Runtime/Memory/MemoryManager.h"

#include <cstdint>

enum CompressionType
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3      // LZ4 data made by the high-compression encoder; same decoder
};

// Finish modes of DecompressStream.
enum DecompressionFinishMode
{
    kDecompressFinishAny = 0,   // the stream may go on after the output limit
    kDecompressFinishEnd = 1    // the stream must end at the output limit
};

// The largest size the LZ4 block calls accept (2^31 - 2).
const std::uint64_t kMaxLz4BlockSize = 2147483646ull;

class ICompressor
{
public:
    virtual ~ICompressor() {}
    virtual int GetCompressionType() const = 0;
    virtual std::uint64_t GetMaxCompressedSize(std::uint64_t sourceSize) const = 0;
    // destinationSize: in the capacity, out the compressed size. False when the output does not
    // fit. level is the encoder's level (ignored by encoders without levels).
    virtual bool Compress(const void* source, std::uint64_t sourceSize, void* destination, std::uint64_t* destinationSize, int level) = 0;
    // Streaming compression; state is created (or restarted) by BeginStream.
    virtual bool BeginStream(void** state, int level) = 0;
    virtual void EndStream(void* state) = 0;
    // sourceSize and destinationSize: in what is offered / the room, out what was taken /
    // produced. last: no input follows.
    virtual bool CompressStream(void* state, const void* source, std::uint64_t* sourceSize, void* destination, std::uint64_t* destinationSize, bool last) = 0;
};

class IDecompressor
{
public:
    virtual ~IDecompressor() {}
    virtual int GetCompressionType() const = 0;
    // sourceSize: in the bytes offered, out (where the codec says so) the bytes consumed.
    // destinationSize: in the room, out the bytes produced.
    virtual bool Decompress(const void* source, std::uint64_t* sourceSize, void* destination, std::uint64_t* destinationSize) = 0;
    // *state null: a new state is created; otherwise it is restarted.
    virtual bool BeginStream(void** state) = 0;
    virtual void EndStream(void* state) = 0;
    // Decodes the next part of a stream (DecompressionFinishMode). The state keeps everything
    // between calls, so the caller feeds the stream piece by piece.
    virtual bool DecompressStream(void* state, const void* source, std::uint64_t* sourceSize, void* destination, std::uint64_t* destinationSize, int finishMode) = 0;
};

// Null for code 0 (silently) and for codes that cannot be compressed here (logged as an error).
// The caller deletes the object with ZOLVA_DELETE and the same label.
ICompressor* CreateCompressor(int compressionType, MemLabelId label);
// Null for code 0 (silently) and for unknown codes (logged as an error).
IDecompressor* CreateDecompressor(int compressionType, MemLabelId label);

// The most bytes a block of storedSize bytes of this code can decode to, from the densest
// encoding the format allows: equal for stored data, 255 per byte (plus the fixed tail) for
// LZ4 and about 7,600 per byte for LZMA. Sizes read from files are checked against it before
// memory is reserved for them. 0 for a code without a decoder.
std::uint64_t GetMaxDecompressedSize(int compressionType, std::uint64_t storedSize);
