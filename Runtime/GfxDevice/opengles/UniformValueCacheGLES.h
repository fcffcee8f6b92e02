#pragma once

// The CPU copy of a GLSL program's plain uniform values: one entry per global value parameter
// (in GpuProgramParameters order) with its offset into the value array and the apply stamp of
// its last change. Values start as the quiet NaN 0x7FC00000, so the first apply of every small
// value counts as a change.

#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class UniformValueCache
{
public:
    struct Entry
    {
        int32_t nameId;
        int32_t offset; // in 4-byte units into values
        uint32_t stamp; // apply stamp of the last change; 0 at start
    };
    static const uint32_t kUnsetValue = 0x7FC00000u;

    // Sizes the entries and the location list to the parameter count: entry i gets the running
    // offset, location i the parameter's location; new values are NaN.
    void Build(const std::vector<GpuValueParam>& params, std::vector<int>& locations);

    // Writes one value record (count elements of the prepared payload) of parameter p into entry
    // i; the entry is stamped only when the packed value differs (values over 16 components always
    // count as changed).
    void WriteRecord(int i, const GpuValueParam& p, const uint8_t* payload, int count, uint32_t stamp);

    // Packs one record as the cache holds it (ints truncated from the float payload, 3x3 taken
    // from the upper left of each 4x4); false for shapes the cache does not hold.
    static bool PackValue(const GpuValueParam& p, const uint8_t* payload, int count, std::vector<uint32_t>& out);
    // Writes one record into a constant buffer's bytes at the parameter's byte offset: returns
    // the bytes to store (empty for shapes that are not written).
    static bool PackConstantBufferValue(const GpuValueParam& p, const uint8_t* payload, int count, std::vector<uint8_t>& out);
    // Bytes one record's payload takes in a prepared value buffer.
    static size_t PayloadSize(const GpuValueParam& p, int count);

    std::vector<Entry> entries;
    std::vector<uint32_t> values;
};
