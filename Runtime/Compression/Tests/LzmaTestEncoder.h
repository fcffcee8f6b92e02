#pragma once

// LZMA encoding for tests (the engine itself only decodes LZMA): the LZMA SDK encoder compiled
// into the test program. The result is the 5 property bytes followed by the compressed stream,
// the layout the engine's decoder takes.

#include <cstddef>
#include <cstdint>
#include <vector>

struct LzmaTestEncoderOptions
{
    int level = 5;
    std::uint32_t dictionarySize = 1u << 16;
    bool endMark = false;
};

std::vector<std::uint8_t> LzmaEncodeForTests(const void* data, size_t size, const LzmaTestEncoderOptions& options = LzmaTestEncoderOptions());
