/*
 * Checks the LZ4 and LZMA codecs with round trips, malformed input, streaming in pieces, restarted
 * streams and size bounds. Seeded generators make the data, the engine's LZ4 compressor or the SDK
 * test encoder packs it, and the decoders must give back the same bytes or report failure. Sizes
 * passed by pointer work both ways: they hold what is offered before a call and what was used or
 * produced after it, so the tests set them again before reusing them. Stream tests go through
 * BeginStream, one or more DecompressStream calls and EndStream. The memory tests compare readings
 * of the memory manager's total, so what is allocated between two readings matters.
 */
#include "Runtime/Compression/Compression.h"
#include "Runtime/Compression/Lz4Compressor.h"
#include "Runtime/Compression/LzmaDecompressor.h"
#include "Runtime/Compression/Tests/LzmaTestEncoder.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
    // Text-like data that compresses, with some noise so that it is not trivial.
    std::vector<std::uint8_t> MakeCompressible(size_t size, unsigned seed)
    {
        static const char* const kWords[] = { "archive ", "block ", "node ", "stream ", "window ", "cache ", "reader ", "zolva " };
        // The standard fixes the output sequence of mt19937 for a given seed, so a failing case
        // can be repeated exactly. Raw values are used because the standard distributions may
        // differ between libraries.
        std::mt19937 random(seed);
        std::vector<std::uint8_t> data;
        data.reserve(size);
        while (data.size() < size)
        {
            // The divisor has to match the number of entries in kWords; a larger one would read
            // past the array.
            const char* word = kWords[random() % 8];
            // The size test inside the loop cuts the last word short, so the result has exactly
            // the requested size: with 37 bytes the text may well end in the middle of a word.
            for (const char* c = word; *c != 0 && data.size() < size; ++c)
                data.push_back(static_cast<std::uint8_t>(*c));
            // About one word in 16 is followed by a random byte. The size is tested again because
            // the word just written may have filled the data.
            if (random() % 16 == 0 && data.size() < size)
                data.push_back(static_cast<std::uint8_t>(random()));
        }
        return data;
    }

    std::vector<std::uint8_t> MakeRandom(size_t size, unsigned seed)
    {
        std::mt19937 random(seed);
        std::vector<std::uint8_t> data(size);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random());
        return data;
    }

    struct CompressorDeleter
    {
        // The label has to be the one the tests hand to the factories, kMemFile. unique_ptr skips
        // the deleter for null, so a factory that returns nullptr needs no special case.
        void operator()(ICompressor* p) const { ZOLVA_DELETE(p, kMemFile); }
    };
    struct DecompressorDeleter
    {
        void operator()(IDecompressor* p) const { ZOLVA_DELETE(p, kMemFile); }
    };
    typedef std::unique_ptr<ICompressor, CompressorDeleter> CompressorPtr;
    typedef std::unique_ptr<IDecompressor, DecompressorDeleter> DecompressorPtr;

    std::vector<std::uint8_t> Lz4Compress(ICompressor& compressor, const std::vector<std::uint8_t>& data)
    {
        // The output starts at the worst-case size and is trimmed to what Compress reports through
        // size.
        std::vector<std::uint8_t> out(compressor.GetMaxCompressedSize(data.size()));
        std::uint64_t size = out.size();
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed
        // compression is recorded here and the caller still gets a vector.
        EXPECT_TRUE(compressor.Compress(data.data(), data.size(), out.data(), &size, 5));
        out.resize(size);
        return out;
    }

    // Feeds a stream to DecompressStream in pieces of pieceSize bytes, with an output window of
    // windowSize bytes per call; false when a call fails.
    bool DecodeInPieces(IDecompressor& decoder, const std::vector<std::uint8_t>& stream, size_t pieceSize, size_t windowSize,
        size_t expectedSize, std::vector<std::uint8_t>& out)
    {
        void* state = nullptr;
        if (!decoder.BeginStream(&state))
            return false;
        // The whole output is allocated up front, so the pointer passed for each window stays
        // valid while the stream is decoded.
        out.assign(expectedSize, 0);
        size_t consumed = 0, produced = 0;
        bool ok = true;
        int idleCalls = 0;
        // Truncated input could leave the decoder without progress for good, so four idle calls in
        // a row end the loop. The function then still returns true with a short output, which is
        // why callers also compare the decoded data or its size.
        while (produced < expectedSize && idleCalls < 4)
        {
            // The first call brings the 5 property bytes whole; pieces follow.
            const size_t offered = std::min(consumed == 0 ? std::max<size_t>(pieceSize, 5) : pieceSize, stream.size() - consumed);
            std::uint64_t sourceSize = offered;
            // The last window shrinks to what is left, so a call is never offered room past the
            // end of out. For 150000 bytes and windows of 4096, 36 full windows give 147456 bytes
            // and the last one offers 2544.
            std::uint64_t room = std::min(windowSize, expectedSize - produced);
            // The end is asserted only for the call whose output reaches the end of the data.
            const bool final = consumed + offered == stream.size() && produced + room == expectedSize;
            if (!decoder.DecompressStream(state, stream.data() + consumed, &sourceSize, out.data() + produced, &room,
                    final ? kDecompressFinishEnd : kDecompressFinishAny))
            {
                ok = false;
                break;
            }
            // Only the bytes the decoder took are skipped; the rest is offered again with the next
            // piece. Once the input is used up, calls go on with a source size of 0 so that
            // pending output can still be collected.
            consumed += sourceSize;
            produced += room;
            // Progress on either side resets the count: a call may take input without producing
            // output, or the reverse.
            idleCalls = sourceSize == 0 && room == 0 ? idleCalls + 1 : 0;
        }
        // Reached after a failed call too, so the state is released on both paths.
        decoder.EndStream(state);
        // Output of a failed call is not counted in produced and is cut off here.
        out.resize(produced);
        return ok;
    }
}

TEST(Compression, FactoriesMapCodesToCodecsAndReportUnsupportedOnes)
{
    LogCapture log;
    log.ForbidUnexpected();

    // Code "none" is a valid answer without a codec: both factories return nullptr and log
    // nothing, unlike the unsupported codes at the end of this test.
    EXPECT_EQ(nullptr, CreateCompressor(kCompressionNone, kMemFile));
    EXPECT_EQ(nullptr, CreateDecompressor(kCompressionNone, kMemFile));
    EXPECT_EQ(0u, log.Count());

    CompressorPtr lz4(CreateCompressor(kCompressionLz4, kMemFile));
    ASSERT_NE(nullptr, lz4);
    EXPECT_EQ(kCompressionLz4, lz4->GetCompressionType());

    DecompressorPtr lzma(CreateDecompressor(kCompressionLzma, kMemFile));
    ASSERT_NE(nullptr, lzma);
    EXPECT_EQ(kCompressionLzma, lzma->GetCompressionType());

    // High-compression LZ4 data is plain LZ4 to the decoder.
    DecompressorPtr lz4hc(CreateDecompressor(kCompressionLz4HC, kMemFile));
    // The codec is dereferenced next, so a null result has to end the test here.
    ASSERT_NE(nullptr, lz4hc);
    // The decoder reports plain LZ4, not the code it was requested with, so the reported type
    // cannot be used to recover the requested code.
    EXPECT_EQ(kCompressionLz4, lz4hc->GetCompressionType());
    const std::vector<std::uint8_t> data = MakeCompressible(5000, 1);
    const std::vector<std::uint8_t> packed = Lz4Compress(*lz4, data);
    std::vector<std::uint8_t> unpacked(data.size());
    std::uint64_t sourceSize = packed.size(), destinationSize = unpacked.size();
    EXPECT_TRUE(lz4hc->Decompress(packed.data(), &sourceSize, unpacked.data(), &destinationSize));
    EXPECT_EQ(data, unpacked);

    // Each expected message is announced before the call that logs it. The number in the text is
    // the requested code: LZMA (1) and LZ4HC (3) can be decoded but not compressed.
    log.Expect(kLogTypeError, "Compressing this format (1) is not supported on this platform.");
    EXPECT_EQ(nullptr, CreateCompressor(kCompressionLzma, kMemFile));
    log.Expect(kLogTypeError, "Compressing this format (3) is not supported on this platform.");
    EXPECT_EQ(nullptr, CreateCompressor(kCompressionLz4HC, kMemFile));
    log.Expect(kLogTypeError, "Decompressing this format (7) is not supported on this platform.");
    EXPECT_EQ(nullptr, CreateDecompressor(7, kMemFile));
    // A negative code must be refused like an unknown positive one, and is printed with its sign.
    log.Expect(kLogTypeError, "Decompressing this format (-1) is not supported on this platform.");
    EXPECT_EQ(nullptr, CreateDecompressor(-1, kMemFile));
}

TEST(Compression, Lz4RoundTripsDataOfEveryShape)
{
    Lz4Compressor compressor;
    Lz4Decompressor decompressor;
    struct Case { const char* name; std::vector<std::uint8_t> data; };
    // The shapes reach different paths: one byte is too short for any match, 1 MiB is far longer
    // than the 64 KiB an LZ4 match can look back, random bytes make the output grow, and zeros
    // form one very long match.
    const Case cases[] = {
        { "one byte", { 0x42 } },
        { "short text", MakeCompressible(37, 2) },
        { "64 KiB text", MakeCompressible(65536, 3) },
        { "1 MiB text", MakeCompressible(1 << 20, 4) },
        { "random", MakeRandom(100000, 5) },
        { "zeros", std::vector<std::uint8_t>(300000, 0) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> packed = Lz4Compress(compressor, c.data);
        ASSERT_FALSE(packed.empty());
        EXPECT_LE(packed.size(), compressor.GetMaxCompressedSize(c.data.size()));
        // The destination has exactly the decoded size, so a decoder that needs spare room behind
        // the data would fail here.
        std::vector<std::uint8_t> unpacked(c.data.size());
        std::uint64_t sourceSize = packed.size(), destinationSize = unpacked.size();
        ASSERT_TRUE(decompressor.Decompress(packed.data(), &sourceSize, unpacked.data(), &destinationSize));
        EXPECT_EQ(c.data.size(), destinationSize);
        // The whole block must be consumed; a smaller count would mean that decoding stopped
        // early.
        EXPECT_EQ(packed.size(), sourceSize);
        EXPECT_EQ(c.data, unpacked);
        // The decoded size never exceeds what the size check of the archive reader allows.
        EXPECT_LE(c.data.size(), GetMaxDecompressedSize(kCompressionLz4, packed.size()));
    }
}

TEST(Compression, Lz4RefusesWhatDoesNotFit)
{
    Lz4Compressor compressor;
    Lz4Decompressor decompressor;
    // The bound is n + n / 255 + 16 in integer arithmetic: 16 for an empty input and 1000 + 3 + 16
    // = 1019 for 1000 bytes.
    EXPECT_EQ(16u, compressor.GetMaxCompressedSize(0));
    EXPECT_EQ(1000u + 1000u / 255 + 16, compressor.GetMaxCompressedSize(1000));
    EXPECT_EQ(2113929216ull + 2113929216ull / 255 + 16, compressor.GetMaxCompressedSize(2113929216ull));
    // One byte above the largest LZ4 input the bound becomes 0. An empty input gives 16, so 0 can
    // only mean that the size is not supported.
    EXPECT_EQ(0u, compressor.GetMaxCompressedSize(2113929217ull));

    const std::vector<std::uint8_t> data = MakeCompressible(10000, 6);
    std::uint8_t tiny[1];
    std::uint64_t tinySize = sizeof(tiny);
    EXPECT_FALSE(compressor.Compress(data.data(), data.size(), tiny, &tinySize, 5));
    // The buffer below is large enough for this data, but the capacity claimed for it is over the
    // block limit. The call must fail on that number alone.
    std::uint64_t hugeCapacity = kMaxLz4BlockSize + 1;
    std::vector<std::uint8_t> out(compressor.GetMaxCompressedSize(data.size()));
    EXPECT_FALSE(compressor.Compress(data.data(), data.size(), out.data(), &hugeCapacity, 5));

    const std::vector<std::uint8_t> packed = Lz4Compress(compressor, data);
    // One byte less than the data needs: the decoder has to fail, not return a shortened result.
    std::vector<std::uint8_t> small(data.size() - 1);
    std::uint64_t sourceSize = packed.size(), destinationSize = small.size();
    EXPECT_FALSE(decompressor.Decompress(packed.data(), &sourceSize, small.data(), &destinationSize));

    // Malformed data: a literal run that claims more bytes than there are.
    std::vector<std::uint8_t> broken = packed;
    // The high four bits of an LZ4 token give the literal count, and 15 means that more length
    // bytes follow. At least 15 literals are therefore announced while only three bytes remain
    // after the token.
    broken[0] = 0xF0;
    broken.resize(4);
    std::vector<std::uint8_t> unpacked(data.size());
    sourceSize = broken.size();
    destinationSize = unpacked.size();
    EXPECT_FALSE(decompressor.Decompress(broken.data(), &sourceSize, unpacked.data(), &destinationSize));
    // The source buffer is much smaller than this size, so the decoder must refuse the number
    // before it reads that far.
    std::uint64_t tooLarge = kMaxLz4BlockSize + 1;
    // Set again because the failed call before may have changed it.
    destinationSize = unpacked.size();
    EXPECT_FALSE(decompressor.Decompress(packed.data(), &tooLarge, unpacked.data(), &destinationSize));

    void* state = nullptr;
    // The LZ4 codecs handle whole blocks only, so starting a stream fails for both directions.
    EXPECT_FALSE(decompressor.BeginStream(&state));
    EXPECT_FALSE(compressor.BeginStream(&state, 5));
}

TEST(Compression, LzmaOneCallDecodesEncoderOutput)
{
    LzmaDecompressor decompressor;
    for (bool endMark : { false, true })
    {
        SCOPED_TRACE(endMark ? "with end mark" : "without end mark");
        const std::vector<std::uint8_t> data = MakeCompressible(200000, 7);
        LzmaTestEncoderOptions options;
        options.endMark = endMark;
        const std::vector<std::uint8_t> packed = LzmaEncodeForTests(data.data(), data.size(), options);
        // The test encoder returns an empty vector when it fails; this also makes sure that data
        // follows the 5 property bytes.
        ASSERT_GT(packed.size(), 5u);

        std::vector<std::uint8_t> unpacked(data.size());
        std::uint64_t sourceSize = packed.size(), destinationSize = unpacked.size();
        ASSERT_TRUE(decompressor.Decompress(packed.data(), &sourceSize, unpacked.data(), &destinationSize));
        // Decoding stops at the output's end: an end mark after it is left unread.
        if (endMark)
            EXPECT_GE(packed.size(), sourceSize);
        else
            EXPECT_EQ(packed.size(), sourceSize);
        EXPECT_EQ(data.size(), destinationSize);
        EXPECT_EQ(data, unpacked);
        EXPECT_LE(data.size(), GetMaxDecompressedSize(kCompressionLzma, packed.size()));
    }

    // 0x5D is a valid first property byte (lc 3, lp 0, pb 2: (2 * 5 + 0) * 9 + 3 = 93), so the
    // refusal comes from the length, two bytes short of a property block.
    const std::uint8_t three[3] = { 0x5D, 0, 0 };
    std::uint8_t out[16];
    std::uint64_t sourceSize = sizeof(three), destinationSize = sizeof(out);
    EXPECT_FALSE(decompressor.Decompress(three, &sourceSize, out, &destinationSize));
}

TEST(Compression, LzmaRefusesBrokenData)
{
    LzmaDecompressor decompressor;
    const std::vector<std::uint8_t> data = MakeCompressible(50000, 8);
    const std::vector<std::uint8_t> packed = LzmaEncodeForTests(data.data(), data.size());
    std::vector<std::uint8_t> unpacked(data.size());

    // Properties the decoder does not support (lc/lp/pb byte of 225 or more).
    std::vector<std::uint8_t> badProperties = packed;
    // The byte packs (pb * 5 + lp) * 9 + lc with lc up to 8 and lp and pb up to 4. The largest
    // valid value is (4 * 5 + 4) * 9 + 8 = 224, so 225 is the first invalid one.
    badProperties[0] = 225;
    std::uint64_t sourceSize = badProperties.size(), destinationSize = unpacked.size();
    EXPECT_FALSE(decompressor.Decompress(badProperties.data(), &sourceSize, unpacked.data(), &destinationSize));
    std::vector<std::uint8_t> streamed;
    // The stream form reads the properties in its first DecompressStream call, so the refusal
    // shows up there and not in BeginStream.
    EXPECT_FALSE(DecodeInPieces(decompressor, badProperties, 1000, 4096, data.size(), streamed));

    // Data cut short: the one call needs the whole stream.
    std::vector<std::uint8_t> cut(packed.begin(), packed.begin() + packed.size() / 2);
    sourceSize = cut.size();
    destinationSize = unpacked.size();
    EXPECT_FALSE(decompressor.Decompress(cut.data(), &sourceSize, unpacked.data(), &destinationSize));

    // A stream of garbage after valid properties must fail or stop, never run past its output.
    std::vector<std::uint8_t> garbage = MakeRandom(4000, 9);
    // Valid properties let the decoder get past its setup, so that the noise reaches the decoding
    // loop.
    std::memcpy(garbage.data(), packed.data(), 5);
    garbage[5] = 0;     // the range coder's first byte is 0 in valid data
    std::vector<std::uint8_t> decoded;
    // The stream decoder reports the corruption (a decoder that skipped its checks would turn
    // the noise into 100000 bytes of output); the one-call form refuses it too.
    EXPECT_FALSE(DecodeInPieces(decompressor, garbage, 100, 1000, 100000, decoded));
    // The failure must come before the requested output is full.
    EXPECT_LT(decoded.size(), 100000u);
    std::vector<std::uint8_t> oneCall(100000);
    sourceSize = garbage.size();
    destinationSize = oneCall.size();
    EXPECT_FALSE(decompressor.Decompress(garbage.data(), &sourceSize, oneCall.data(), &destinationSize));
}

TEST(Compression, LzmaStreamInPiecesMatchesOneCall)
{
    LzmaDecompressor decompressor;
    const std::vector<std::uint8_t> data = MakeCompressible(150000, 10);
    for (bool endMark : { false, true })
    {
        LzmaTestEncoderOptions options;
        options.endMark = endMark;
        const std::vector<std::uint8_t> packed = LzmaEncodeForTests(data.data(), data.size(), options);
        struct Case { size_t piece; size_t window; };
        // The first case feeds single bytes after the properties, the second uses sizes that line
        // up with nothing, and the last offers the whole stream and the whole output at once, so
        // its very first call already asserts the end.
        for (Case c : { Case { 1, 150000 }, Case { 7, 4096 }, Case { 65536, 65536 }, Case { 1 << 20, 1 << 20 } })
        {
            SCOPED_TRACE(testing::Message() << "end mark " << endMark << ", pieces of " << c.piece << ", windows of " << c.window);
            std::vector<std::uint8_t> decoded;
            ASSERT_TRUE(DecodeInPieces(decompressor, packed, c.piece, c.window, data.size(), decoded));
            EXPECT_EQ(data, decoded);
        }
    }

    // The first call must bring the whole property block.
    const std::vector<std::uint8_t> packed = LzmaEncodeForTests(data.data(), data.size());
    void* state = nullptr;
    ASSERT_TRUE(decompressor.BeginStream(&state));
    std::uint8_t out[64];
    // One byte less than the property block. The header is not collected over several calls, so
    // this fails instead of asking for more input.
    std::uint64_t sourceSize = 4, destinationSize = sizeof(out);
    EXPECT_FALSE(decompressor.DecompressStream(state, packed.data(), &sourceSize, out, &destinationSize, kDecompressFinishAny));
    EXPECT_FALSE(decompressor.DecompressStream(nullptr, packed.data(), &sourceSize, out, &destinationSize, kDecompressFinishAny));
    // A state still has to be ended after a failed call, while ending a null state is allowed and
    // does nothing.
    decompressor.EndStream(state);
    decompressor.EndStream(nullptr);
}

TEST(Compression, LzmaBeginStreamRestartsAStateInUse)
{
    LzmaDecompressor decompressor;
    const std::vector<std::uint8_t> first = MakeCompressible(30000, 11);
    const std::vector<std::uint8_t> second = MakeRandom(20000, 12);
    const std::vector<std::uint8_t> packedFirst = LzmaEncodeForTests(first.data(), first.size());
    LzmaTestEncoderOptions options;
    // The second stream differs from the first in level and dictionary size (1 MiB against the
    // default 64 KiB), so the restart has to take up new properties and cannot go on with the old
    // setup.
    options.level = 1;
    options.dictionarySize = 1 << 20;
    const std::vector<std::uint8_t> packedSecond = LzmaEncodeForTests(second.data(), second.size(), options);

    void* state = nullptr;
    ASSERT_TRUE(decompressor.BeginStream(&state));
    std::vector<std::uint8_t> out(first.size());
    // Room for 1000 of the 30000 bytes makes the output run out first and leaves the decoder in
    // the middle of the stream.
    std::uint64_t sourceSize = packedFirst.size() / 3, destinationSize = 1000;
    ASSERT_TRUE(decompressor.DecompressStream(state, packedFirst.data(), &sourceSize, out.data(), &destinationSize, kDecompressFinishAny));
    EXPECT_EQ(1000u, destinationSize);

    // Halfway through the first stream, the same state starts the second one from its properties.
    void* same = state;
    // A non-null state is restarted in place instead of being replaced. This is why a state
    // variable must be null before its first BeginStream.
    ASSERT_TRUE(decompressor.BeginStream(&state));
    EXPECT_EQ(same, state);
    out.assign(second.size(), 0);
    sourceSize = packedSecond.size();
    destinationSize = out.size();
    // All input and exactly enough room are given, so one call must reach the end. History left
    // over from the first stream would show up as wrong bytes or a failure.
    ASSERT_TRUE(decompressor.DecompressStream(state, packedSecond.data(), &sourceSize, out.data(), &destinationSize, kDecompressFinishEnd));
    EXPECT_EQ(second.size(), destinationSize);
    EXPECT_EQ(second, out);
    decompressor.EndStream(state);
}

TEST(Compression, LzmaStreamDictionaryIsBoundedWhateverThePropertiesSay)
{
    LzmaDecompressor decompressor;
    const std::vector<std::uint8_t> data = MakeCompressible(40000, 13);
    std::vector<std::uint8_t> packed = LzmaEncodeForTests(data.data(), data.size());
    // Claim a 4 GiB dictionary: the data itself only looks 64 KiB back.
    packed[1] = packed[2] = packed[3] = packed[4] = 0xFF;

    // Taken before BeginStream, so that the state and all the decoder's buffers fall into the
    // measured difference.
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    void* state = nullptr;
    ASSERT_TRUE(decompressor.BeginStream(&state));
    std::vector<std::uint8_t> out(data.size());
    std::uint64_t sourceSize = packed.size(), destinationSize = out.size();
    ASSERT_TRUE(decompressor.DecompressStream(state, packed.data(), &sourceSize, out.data(), &destinationSize, kDecompressFinishEnd));
    // Read before EndStream, which gives the buffers back.
    const size_t during = GetMemoryManager().GetTotalAllocatedMemory();
    decompressor.EndStream(state);
    EXPECT_EQ(data, out);
    // The limit is 256 MiB for the dictionary plus 16 MiB for everything else allocated in
    // between, 272 MiB in all. Taking the claimed size at its word would need about 4 GiB.
    EXPECT_LE(during - before, static_cast<size_t>(LzmaDecompressor::kMaxStreamDictionarySize) + (16u << 20));
}

TEST(Compression, DecodedSizeBoundCoversTheDensestRealData)
{
    // Long runs of one byte give each codec its best ratio; the bound used to vet sizes read
    // from archives must still cover them.
    const std::vector<std::uint8_t> zeros(16 << 20, 0);
    Lz4Compressor lz4;
    const std::vector<std::uint8_t> lz4Packed = Lz4Compress(lz4, zeros);
    EXPECT_LE(zeros.size(), GetMaxDecompressedSize(kCompressionLz4, lz4Packed.size()));

    LzmaTestEncoderOptions options;
    options.level = 9;
    // The dictionary is 16 MiB, as large as the data.
    options.dictionarySize = 1 << 24;
    const std::vector<std::uint8_t> lzmaPacked = LzmaEncodeForTests(zeros.data(), zeros.size(), options);
    // An encoder failure gives an empty vector, and the bound below would then be tested against a
    // size of 0.
    ASSERT_FALSE(lzmaPacked.empty());
    EXPECT_LE(zeros.size(), GetMaxDecompressedSize(kCompressionLzma, lzmaPacked.size()));

    // Stored data cannot grow, so its bound is its own size. An unknown code gives 0, so a check
    // against the bound rejects any size above zero.
    EXPECT_EQ(100u, GetMaxDecompressedSize(kCompressionNone, 100));
    EXPECT_EQ(0u, GetMaxDecompressedSize(9, 100));
    // Sizes from 32-bit fields never overflow the bound; larger ones saturate.
    EXPECT_EQ(~0ull, GetMaxDecompressedSize(kCompressionLzma, ~0ull / 2));
}

// A restarted stream keeps the decoder's buffers: windows and blocks decoded one after another
// with the same properties reserve them once.
TEST(Compression, LzmaRestartedStreamReusesTheDecoderBuffers)
{
    LzmaDecompressor decompressor;
    const std::vector<std::uint8_t> data = MakeCompressible(60000, 14);
    LzmaTestEncoderOptions options;
    // With a 4 MiB dictionary, a second reservation or an early release changes the memory total
    // by an amount that cannot be missed.
    options.dictionarySize = 1 << 22;
    const std::vector<std::uint8_t> packed = LzmaEncodeForTests(data.data(), data.size(), options);

    void* state = nullptr;
    ASSERT_TRUE(decompressor.BeginStream(&state));
    std::vector<std::uint8_t> out(data.size());
    std::uint64_t sourceSize = packed.size(), destinationSize = out.size();
    ASSERT_TRUE(decompressor.DecompressStream(state, packed.data(), &sourceSize, out.data(), &destinationSize, kDecompressFinishEnd));
    // The baseline is taken after the first decode, because the dictionary size is known only once
    // the properties have been read.
    const size_t held = GetMemoryManager().GetTotalAllocatedMemory();
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(decompressor.BeginStream(&state));
        // Two checks are needed: this one shows that the restart released nothing, and the one
        // after decoding shows that nothing was added.
        EXPECT_EQ(held, GetMemoryManager().GetTotalAllocatedMemory());
        // The size does not change, so the vector keeps its storage and cannot disturb the memory
        // reading.
        out.assign(data.size(), 0);
        sourceSize = packed.size();
        destinationSize = out.size();
        ASSERT_TRUE(decompressor.DecompressStream(state, packed.data(), &sourceSize, out.data(), &destinationSize, kDecompressFinishEnd));
        EXPECT_EQ(data, out);
        EXPECT_EQ(held, GetMemoryManager().GetTotalAllocatedMemory());
    }

    // Input that has run out may come as no buffer at all: the decoder answers with nothing.
    ASSERT_TRUE(decompressor.BeginStream(&state));
    // Only the first 100 bytes, properties included, are offered with room for everything, so the
    // input runs out before the output does.
    sourceSize = 100;
    destinationSize = out.size();
    ASSERT_TRUE(decompressor.DecompressStream(state, packed.data(), &sourceSize, out.data(), &destinationSize, kDecompressFinishAny));
    // The next call continues behind the bytes already decoded, with exactly the room that is
    // left.
    std::uint64_t none = 0, room = out.size() - destinationSize;
    EXPECT_TRUE(decompressor.DecompressStream(state, nullptr, &none, out.data() + destinationSize, &room, kDecompressFinishAny));
    EXPECT_EQ(0u, none);
    decompressor.EndStream(state);
}
