#pragma once

// The kit's structure files: magic, format version, the structure's fixed header, then its data
// blocks (8-byte header, payload). Readers bound every length by the bytes the stream has left;
// writers produce the same layout (the content builder's baker and the tests share them).

#include "Platform/Enlighten/GeoStructures.h"

namespace Enlighten
{
    // Request bits of the optional blocks the engine asks for.
    constexpr uint32_t kRequestAll = 0xFFFFFFFFu;
    constexpr uint32_t kSystemCoreRequest = 4;

    // Null on failure; a wrong magic reports "<name> failed : invalid data format", a short or
    // failed read "<name> failed : corrupt data" through the kit's error channel, a different
    // version nothing. streamSize is the stream's total size.
    InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, uint32_t requestMask, uint64_t streamSize);
    RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, uint32_t requestMask, uint64_t streamSize);
    RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, uint32_t requestMask, uint64_t streamSize);
    ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream, uint64_t streamSize);

    // The endian conversion the loaders call after a read; files are in native order, so it
    // converts nothing (kept as the hook for other orders).
    template<typename T> void ConvertEndian(int /*mode*/, T* /*structure*/) {}

    // Payload of one block to write: bytes and length (null/0 for an empty block).
    struct BlockSource
    {
        const void* bytes = nullptr;
        uint32_t length = 0;
        uint16_t dataType = 0;
        uint16_t platform = 5;
    };

    // header: the fixed header bytes (16, 48 or 192 by kind); blocks in file order.
    bool WriteStructureFile(Geo::IGeoStream& stream, uint32_t version, const void* header, uint32_t headerSize, const BlockSource* blocks, int blockCount);
    uint32_t StructureHeaderSize(uint32_t version);
}
