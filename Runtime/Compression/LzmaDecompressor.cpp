/*
 * Decodes LZMA data that starts with its five property bytes, either in one call or piece by
 * piece. For streams, BeginStream creates or rewinds a state, the first DecompressStream call
 * reads the properties and allocates the decoder's buffers, later calls continue from there, and
 * EndStream frees everything. Both routes allocate through the same callbacks, and a shared atomic
 * counter adds up the dictionaries that streams reserve.
 */
#include "Runtime/Compression/LzmaDecompressor.h"

#include <lzma/LzmaDec.h>

#include <atomic>
#include <cstring>
#include <new>

namespace
{
    void* LzmaAlloc(void* allocator, size_t size)
    {
        if (size == 0)
            return nullptr;
        // Null on exhaustion lets the SDK return an error code, which the callers turn into false.
        return MallocWithLabel(size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    }

    void LzmaFree(void* allocator, void* address)
    {
        if (address != nullptr)
            FreeWithLabel(address, kMemFile);
    }

    ISzAlloc gLzmaAllocator = { LzmaAlloc, LzmaFree };

    // Atomic because streams on different threads may add to it at once. It grows with each new
    // dictionary and is not lowered when one is freed.
    std::atomic<std::uint64_t> gReservedDictionaryBytes{0};

    struct LzmaStreamState
    {
        CLzmaDec decoder;
        // Cleared by BeginStream and set once the decoder is initialised; while false, the next
        // input must begin with the property bytes.
        bool propertiesRead;
        // The decoder holds buffers (probabilities, dictionary) from an earlier stream: a restart
        // keeps them, and the next stream reuses them when its properties need the same sizes.
        bool allocated;
    };

    // SDK sizes are size_t; ours are 64-bit. Larger requests are clamped, which only makes a call
    // do less.
    SizeT ClampToSizeT(std::uint64_t value)
    {
        return value > static_cast<std::uint64_t>(static_cast<SizeT>(-1)) ? static_cast<SizeT>(-1) : static_cast<SizeT>(value);
    }
}

bool LzmaDecompressor::Decompress(const void* source, std::uint64_t* sourceSize, void* destination, std::uint64_t* destinationSize)
{
    if (source == nullptr || sourceSize == nullptr || destinationSize == nullptr || *sourceSize < LZMA_PROPS_SIZE)
        return false;
    const Byte* bytes = static_cast<const Byte*>(source);
    SizeT inSize = ClampToSizeT(*sourceSize - LZMA_PROPS_SIZE);
    SizeT outSize = ClampToSizeT(*destinationSize);
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    // LZMA_FINISH_ANY accepts output that stops at the limit before the stream ends. On failure
    // both caller sizes keep the values passed in.
    const SRes result = LzmaDecode(static_cast<Byte*>(destination), &outSize, bytes + LZMA_PROPS_SIZE, &inSize,
        bytes, LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &gLzmaAllocator);
    if (result != SZ_OK)
        return false;
    *sourceSize = static_cast<std::uint64_t>(inSize) + LZMA_PROPS_SIZE;
    *destinationSize = outSize;
    return true;
}

std::uint64_t LzmaDecompressor::GetReservedDictionaryBytes()
{
    return gReservedDictionaryBytes.load(std::memory_order_relaxed);
}

bool LzmaDecompressor::BeginStream(void** state)
{
    if (state == nullptr)
        return false;
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(*state);
    if (stream == nullptr)
    {
        stream = static_cast<LzmaStreamState*>(MallocWithLabel(sizeof(LzmaStreamState), 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__));
        if (stream == nullptr)
            return false;
        // Zeroing leaves allocated false, so ending a stream that never received data frees only
        // the state itself.
        std::memset(stream, 0, sizeof(LzmaStreamState));
        LzmaDec_Construct(&stream->decoder);
        *state = stream;
    }
    // A restart resets just this flag; the buffers stay for the next stream to reuse.
    stream->propertiesRead = false;
    return true;
}

void LzmaDecompressor::EndStream(void* state)
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (stream == nullptr)
        return;
    if (stream->allocated)
        LzmaDec_Free(&stream->decoder, &gLzmaAllocator);
    FreeWithLabel(stream, kMemFile);
}

bool LzmaDecompressor::DecompressStream(void* state, const void* source, std::uint64_t* sourceSize, void* destination, std::uint64_t* destinationSize, int finishMode)
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (stream == nullptr || sourceSize == nullptr || destinationSize == nullptr)
        return false;

    const Byte* input = static_cast<const Byte*>(source);
    std::uint64_t inputLeft = *sourceSize;
    std::uint64_t consumed = 0;
    if (!stream->propertiesRead)
    {
        // The properties must arrive whole in the first piece, as a shorter one is refused and not
        // stored.
        if (input == nullptr || inputLeft < LZMA_PROPS_SIZE)
            return false;
        // Keep the dictionary within bounds: the distance checks of the decoder follow the
        // dictionary size it is given, so data needing more is refused rather than misread.
        Byte properties[LZMA_PROPS_SIZE];
        std::memcpy(properties, input, LZMA_PROPS_SIZE);
        // Little-endian: bytes 0, 0, 1, 0 after the first property byte give 1 << 16 = 65536. The
        // cast keeps the top byte from shifting into the sign bit of an int.
        const std::uint32_t dictionary = properties[1] | (properties[2] << 8) | (properties[3] << 16) | (static_cast<std::uint32_t>(properties[4]) << 24);
        if (dictionary > kMaxStreamDictionarySize)
        {
            // Only the local copy is changed; the caller's input stays as it is.
            properties[1] = static_cast<Byte>(kMaxStreamDictionarySize);
            properties[2] = static_cast<Byte>(kMaxStreamDictionarySize >> 8);
            properties[3] = static_cast<Byte>(kMaxStreamDictionarySize >> 16);
            properties[4] = static_cast<Byte>(kMaxStreamDictionarySize >> 24);
        }
        // Allocating over the buffers of an earlier stream keeps those of the right size.
        const Byte* previousDictionary = stream->decoder.dic;
        const SizeT previousSize = stream->decoder.dicBufSize;
        const SRes allocation = LzmaDec_Allocate(&stream->decoder, properties, LZMA_PROPS_SIZE, &gLzmaAllocator);
        // The same pointer and size mean that the earlier dictionary was reused, so it is not
        // counted again.
        if (stream->decoder.dic != nullptr && (stream->decoder.dic != previousDictionary || stream->decoder.dicBufSize != previousSize))
            gReservedDictionaryBytes.fetch_add(stream->decoder.dicBufSize, std::memory_order_relaxed);
        // Recorded before the result is checked, so that EndStream frees whatever buffers exist
        // even after a failed allocation.
        stream->allocated = stream->decoder.probs != nullptr || stream->decoder.dic != nullptr;
        if (allocation != SZ_OK)
            return false;
        LzmaDec_Init(&stream->decoder);
        stream->propertiesRead = true;
        // With 100 bytes offered, 5 are consumed here and decoding starts at offset 5 with 95
        // left.
        consumed = LZMA_PROPS_SIZE;
        inputLeft -= LZMA_PROPS_SIZE;
    }

    // The decoder is always given a valid input pointer, also when there is no input left.
    static const Byte kNoInput[1] = { 0 };
    Byte* output = static_cast<Byte*>(destination);
    const std::uint64_t outputSize = *destinationSize;
    std::uint64_t produced = 0;
    const ELzmaFinishMode mode = finishMode == kDecompressFinishEnd ? LZMA_FINISH_END : LZMA_FINISH_ANY;
    // With no output room the loop is skipped, yet a first call still reports the property bytes
    // as consumed.
    while (produced < outputSize)
    {
        SizeT outChunk = ClampToSizeT(outputSize - produced);
        SizeT inChunk = ClampToSizeT(inputLeft);
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        // Both chunk sizes go in as limits and come back as the amounts used, which advance the
        // positions below.
        const SRes result = LzmaDec_DecodeToBuf(&stream->decoder, output + produced, &outChunk,
            input != nullptr ? input + consumed : kNoInput, &inChunk, mode, &status);
        if (result != SZ_OK)
            return false;
        consumed += inChunk;
        inputLeft -= inChunk;
        produced += outChunk;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
            break;
        // No progress in either direction would otherwise repeat forever.
        if (inChunk == 0 && outChunk == 0)
            break;
    }
    *sourceSize = consumed;
    *destinationSize = produced;
    // True does not mean that the output is full: the caller reads the two sizes to see how far
    // decoding got.
    return true;
}
