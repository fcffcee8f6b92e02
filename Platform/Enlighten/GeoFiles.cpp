/*
 * Reads and writes the kit's structure files, turning a stream into allocated structures and block
 * lists back into bytes. Each reader goes through the same stages: check magic and version,
 * allocate the structure, fill its fixed header, read the data blocks in file order, then confirm
 * the stream's state. A failure after the allocation releases the structure with whatever blocks
 * it already holds, so callers get either a complete structure, which they own, or null.
 */
#include "Platform/Enlighten/GeoFiles.h"

#include <cstring>

namespace Enlighten
{
    namespace
    {
        // Reads magic and version; false (reporting a wrong magic) when the file is not this kind.
        bool ReadGeoFileStart(Geo::IGeoInputStream& stream, uint32_t wantedVersion, const char* name)
        {
            uint32_t start[2] = {0, 0};
            // A stream shorter than eight bytes takes this path too, so it is reported as a wrong
            // format rather than as corrupt data.
            if (stream.Read(start, 4, 2) != 2 || start[0] != Geo::kStructureMagic)
            {
                Geo::GeoPrintError("%s failed : invalid data format", name);
                return false;
            }
            return start[1] == wantedVersion;
        }

        bool ReadGeoHeader(Geo::IGeoInputStream& stream, void* header, size_t size)
        {
            // An element size of 1 makes the result a byte count, so a partly read header shows up
            // as a mismatch.
            return stream.Read(header, 1, size) == size;
        }
    }

    // Counts the fixed header alone, without the eight bytes of magic and version: with 48, the
    // first block header starts at offset 56. An unknown version gives 0.
    uint32_t StructureHeaderSize(uint32_t version)
    {
        switch (version)
        {
            case InputWorkspace::kVersion:
            case ClusterAlbedoWorkspaceMaterialData::kVersion:
                return 16;
            case RadSystemCore::kVersion:
                return 48;
            case RadProbeSetCore::kVersion:
                return 192;
            default:
                return 0;
        }
    }

    InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, uint32_t requestMask, uint64_t streamSize)
    {
        if (!ReadGeoFileStart(stream, InputWorkspace::kVersion, "ReadInputWorkspace"))
            return nullptr;
        InputWorkspace* workspace = GeoNew<InputWorkspace>(8, "InputWorkspace");
        if (workspace == nullptr)
            return nullptr;
        // Each later step runs only while ok holds, since after a failed read the stream no longer
        // stands at a block header.
        bool ok = ReadGeoHeader(stream, &workspace->systemId, sizeof(workspace->systemId));
        ok = ok && Geo::ReadDataBlock(stream, workspace->main, true, streamSize);
        // Unrequested blocks still go through ReadDataBlock, which steps over their payload;
        // without that call the next block would be read from the wrong place. The file must
        // therefore hold a header for each optional block, even an empty one.
        for (int i = 0; ok && i < InputWorkspace::kOptionalBlocks; ++i)
            ok = Geo::ReadDataBlock(stream, workspace->optional[i], (requestMask & InputWorkspace::kOptionalBits[i]) != 0, streamSize);
        // The stream's own state is checked as well, to catch an error that the element counts did
        // not show.
        if (!ok || !stream.IsOk())
        {
            Geo::GeoPrintError("ReadInputWorkspace failed : corrupt data");
            ReleaseInputWorkspace(workspace);
            return nullptr;
        }
        ConvertEndian(0, workspace);
        return workspace;
    }

    RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, uint32_t requestMask, uint64_t streamSize)
    {
        if (!ReadGeoFileStart(stream, RadSystemCore::kVersion, "ReadRadSystemCore"))
            return nullptr;
        RadSystemCore* core = GeoNew<RadSystemCore>(8, "RadSystemCore");
        if (core == nullptr)
            return nullptr;
        bool ok = ReadGeoHeader(stream, core->metadata, sizeof(core->metadata));
        // The precompute block is loaded whatever requestMask says; the mask governs the optional
        // blocks only.
        ok = ok && Geo::ReadDataBlock(stream, core->precompute, true, streamSize);
        for (int i = 0; ok && i < RadSystemCore::kOptionalBlocks; ++i)
            ok = Geo::ReadDataBlock(stream, core->optional[i], (requestMask & RadSystemCore::kOptionalBits[i]) != 0, streamSize);
        if (!ok || !stream.IsOk())
        {
            Geo::GeoPrintError("ReadRadSystemCore failed : corrupt data");
            ReleaseSystemCore(core);
            return nullptr;
        }
        ConvertEndian(0, core);
        return core;
    }

    RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, uint32_t requestMask, uint64_t streamSize)
    {
        if (!ReadGeoFileStart(stream, RadProbeSetCore::kVersion, "ReadRadProbeSetCore"))
            return nullptr;
        RadProbeSetCore* core = GeoNew<RadProbeSetCore>(16, "RadProbeSetCore");
        if (core == nullptr)
            return nullptr;
        bool ok = ReadGeoHeader(stream, core->metadata, sizeof(core->metadata));
        // No block is mandatory here: a mask of 0 yields a core with its metadata and no payload
        // loaded.
        for (int i = 0; ok && i < RadProbeSetCore::kBlocks; ++i)
            ok = Geo::ReadDataBlock(stream, core->blocks[i], (requestMask & RadProbeSetCore::kBlockBits[i]) != 0, streamSize);
        if (!ok || !stream.IsOk())
        {
            Geo::GeoPrintError("ReadRadProbeSetCore failed : corrupt data");
            ReleaseProbeSetCore(core);
            return nullptr;
        }
        ConvertEndian(0, core);
        return core;
    }

    ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream, uint64_t streamSize)
    {
        if (!ReadGeoFileStart(stream, ClusterAlbedoWorkspaceMaterialData::kVersion, "ReadClusterAlbedoWorkspaceMaterialData"))
            return nullptr;
        ClusterAlbedoWorkspaceMaterialData* data = GeoNew<ClusterAlbedoWorkspaceMaterialData>(8, "ClusterAlbedoWorkspaceMaterialData");
        if (data == nullptr)
            return nullptr;
        bool ok = ReadGeoHeader(stream, &data->systemId, sizeof(data->systemId));
        ok = ok && Geo::ReadDataBlock(stream, data->main, true, streamSize);
        ok = ok && Geo::ReadDataBlock(stream, data->second, true, streamSize);
        // A truncated material file is refused like the other kinds (no half-read blocks go on).
        if (!ok || !stream.IsOk())
        {
            Geo::GeoPrintError("ReadClusterAlbedoWorkspaceMaterialData failed : corrupt data");
            ReleaseMaterialData(data);
            return nullptr;
        }
        ConvertEndian(0, data);
        return data;
    }

    // Stops at the first short write and leaves the earlier bytes in the stream, so after false
    // the output is incomplete. With a 16-byte header and blocks of 10 and 0 bytes, a file takes 8
    // + 16 + 18 + 8 = 50 bytes.
    bool WriteStructureFile(Geo::IGeoStream& stream, uint32_t version, const void* header, uint32_t headerSize, const BlockSource* blocks, int blockCount)
    {
        const uint32_t start[2] = {Geo::kStructureMagic, version};
        if (stream.Write(start, 4, 2) != 2)
            return false;
        if (headerSize > 0 && stream.Write(header, 1, headerSize) != headerSize)
            return false;
        // Empty blocks are written too, as a bare header, because the readers expect a fixed
        // number of blocks in a fixed order.
        for (int i = 0; i < blockCount; ++i)
            if (!Geo::WriteDataBlock(stream, blocks[i].dataType, blocks[i].platform, blocks[i].bytes, blocks[i].length))
                return false;
        return true;
    }
}
