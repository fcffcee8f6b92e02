// What decoding a hostile PNG costs in memory, measured as the growth of the process's peak
// virtual size (a block asked of the system counts there even when none of it is touched). Own
// process: the peak of earlier work would hide the growth.

#include "Runtime/Graphics/ImageConversion.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A chunk whose length field says `declaredLength` whatever the data holds.
void AppendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data, uint32_t declaredLength)
{
    AppendBigEndian32(out, declaredLength);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data.data(), uInt(data.size()));
    AppendBigEndian32(out, uint32_t(crc));
}

// VmPeak of /proc/self/status in bytes; 0 when it cannot be read.
uint64_t PeakVirtualBytes()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return 0;
    char line[256];
    uint64_t kib = 0;
    while (std::fgets(line, sizeof(line), f) != nullptr)
        if (std::strncmp(line, "VmPeak:", 7) == 0)
        {
            kib = std::strtoull(line + 7, nullptr, 10);
            break;
        }
    std::fclose(f);
    return kib * 1024;
}
}

TEST(PngDecodeMemory, ATextChunkDeclaringTwoGigabytesInASmallFileAllocatesNoBufferForIt)
{
    // 1 x 1 RGB header, then a text chunk whose length says 2^31 - 16 bytes but which holds 1,600:
    // the file is about 1.7 KB.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    AppendBigEndian32(ihdr, 1);
    AppendBigEndian32(ihdr, 1);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    AppendChunk(png, "IHDR", ihdr, uint32_t(ihdr.size()));
    std::vector<uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    text.insert(text.end(), 1600, 'x');
    AppendChunk(png, "tEXt", text, 0x7FFFFFF0u);
    ASSERT_LT(png.size(), 1800u);

    const uint64_t before = PeakVirtualBytes();
    ASSERT_GT(before, 0u);
    LogCapture log;
    PngDecoder decoder;
    decoder.SetMemorySource(png.data(), png.size());
    EXPECT_FALSE(decoder.ReadHeader()) << "the chunk runs past the end of the data";
    const uint64_t after = PeakVirtualBytes();
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Could not decode PNG data: Read Error")));
    EXPECT_EQ(1u, log.Count(kLogTypeError));
    // The decode itself needs some tens of kilobytes; the declared chunk would be 2 GiB.
    EXPECT_LT(after - before, uint64_t(64) << 20) << "peak virtual size grew from " << before << " to " << after;
}
