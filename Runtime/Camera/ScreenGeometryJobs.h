#pragma once

// The records of a set of dynamic-VBO geometry jobs: the device hands each job the instruction
// array and an index, so the caller's per-job data travels in a header placed right before the
// array in one block.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

template<class T>
class ScreenGeometryJobBlock
{
public:
    ScreenGeometryJobBlock(const T* records, int count)
        : m_Storage((sizeof(Header) + size_t(count > 0 ? count : 0) * sizeof(DynamicVBOGeometryJobInstruction) + 15) / 16)
    {
        Header* header = reinterpret_cast<Header*>(m_Storage.data());
        header->records = records;
        header->count = count;
    }

    DynamicVBOGeometryJobInstruction* Instructions()
    {
        return reinterpret_cast<DynamicVBOGeometryJobInstruction*>(reinterpret_cast<char*>(m_Storage.data()) + sizeof(Header));
    }

    // From inside a job: the record of job index (null past the end).
    static const T* RecordOf(void* instructions, unsigned index)
    {
        const Header* header = reinterpret_cast<const Header*>(static_cast<char*>(instructions) - sizeof(Header));
        return index < unsigned(header->count) ? header->records + index : nullptr;
    }

private:
    struct alignas(16) Header
    {
        const T* records;
        int count;
    };
    static_assert(sizeof(Header) % alignof(DynamicVBOGeometryJobInstruction) == 0, "instructions follow the header aligned");
    struct alignas(16) Chunk16
    {
        unsigned char bytes[16];
    };
    std::vector<Chunk16> m_Storage;
};
