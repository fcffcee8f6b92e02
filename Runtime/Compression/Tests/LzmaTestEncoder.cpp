// The LZMA SDK encoder, single-threaded, for test data only.
#define _7ZIP_ST
#include <lzma/LzFind.c>
#include <lzma/LzmaEnc.c>

#include "Runtime/Compression/Tests/LzmaTestEncoder.h"

#include <cstdlib>

namespace
{
    // malloc(0) may return null or a unique pointer depending on the platform; this always gives
    // null.
    void* TestAlloc(void*, size_t size) { return size != 0 ? std::malloc(size) : nullptr; }
    void TestFree(void*, void* address) { std::free(address); }
    ISzAlloc gTestAllocator = { TestAlloc, TestFree };
}

std::vector<std::uint8_t> LzmaEncodeForTests(const void* data, size_t size, const LzmaTestEncoderOptions& options)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = options.level;
    props.dictSize = options.dictionarySize;
    props.writeEndMark = options.endMark ? 1 : 0;
    props.numThreads = 1;

    // Room for the properties, one and a half times the input and 1 KiB more, since noise can
    // grow: 20000 bytes get 5 + 20000 + 10000 + 1024 = 31029.
    std::vector<std::uint8_t> out(LZMA_PROPS_SIZE + size + size / 2 + 1024);
    SizeT destLength = out.size() - LZMA_PROPS_SIZE;
    SizeT propsSize = LZMA_PROPS_SIZE;
    // The stream is written behind the space kept for the properties, so one buffer ends up with
    // both parts in order.
    const SRes result = LzmaEncode(out.data() + LZMA_PROPS_SIZE, &destLength, static_cast<const Byte*>(data), size, &props,
        out.data(), &propsSize, options.endMark ? 1 : 0, nullptr, &gTestAllocator, &gTestAllocator);
    // Failure is reported as an empty vector.
    if (result != SZ_OK || propsSize != LZMA_PROPS_SIZE)
        return std::vector<std::uint8_t>();
    out.resize(LZMA_PROPS_SIZE + destLength);
    return out;
}
