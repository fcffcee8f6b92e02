#pragma once

// The kit's precomputed structures as the engine loads them: a fixed header and a few data
// blocks each. The blocks' bytes are the solver's; the engine only loads, hands over and
// releases them.

#include "Platform/Enlighten/GeoBase.h"
#include "Platform/Enlighten/GeoStream.h"

#include <cstdint>

namespace Geo
{
    // The container fields every structure file shares.
    constexpr uint32_t kStructureMagic = 0xad105174u;

    struct DataBlock
    {
        void* payload = nullptr;   // 16-byte aligned; null when the length is 0
        uint32_t length = 0;
        uint16_t dataType = 0;
        uint16_t platform = 0;
        void Release();
    };

    // Reads an 8-byte block header, then (when wanted) its payload; an unwanted block's payload is
    // skipped. Refuses a length past the bytes the stream has left (streamSize: its total size,
    // or UINT64_MAX when unknown).
    bool ReadDataBlock(IGeoInputStream& stream, DataBlock& block, bool wanted, uint64_t streamSize);
    // Writes a block (header and payload) with the given bytes.
    bool WriteDataBlock(IGeoStream& stream, uint16_t dataType, uint16_t platform, const void* bytes, uint32_t length);
}

namespace Enlighten
{
    struct InputWorkspace
    {
        static constexpr uint32_t kVersion = 17;
        static constexpr int kOptionalBlocks = 3;
        static constexpr uint32_t kOptionalBits[kOptionalBlocks] = {2, 8, 16};
        Geo::GeoGuid systemId = Geo::GeoGuid::Invalid();
        Geo::DataBlock main;
        Geo::DataBlock optional[kOptionalBlocks];
        void Release();
    };

    struct ClusterAlbedoWorkspaceMaterialData
    {
        static constexpr uint32_t kVersion = 12;
        Geo::GeoGuid systemId = Geo::GeoGuid::Invalid();
        Geo::DataBlock main;
        Geo::DataBlock second;
        void Release();
    };

    struct RadSystemCore
    {
        static constexpr uint32_t kVersion = 37;
        static constexpr int kOptionalBlocks = 3;
        static constexpr uint32_t kOptionalBits[kOptionalBlocks] = {8, 4, 1};
        // The core's metadata; its first 16 bytes are the system GUID, then the output size.
        uint8_t metadata[48];
        Geo::DataBlock precompute;
        Geo::DataBlock optional[kOptionalBlocks];
        RadSystemCore();
        Geo::GeoGuid GetSystemId() const;
        // Output size (metadata bytes 16..23, two u32); the texture size at scale 1 is half of it.
        void GetOutputSize(uint32_t& width, uint32_t& height) const;
        void Release();
    };

    struct alignas(16) RadProbeSetCore
    {
        static constexpr uint32_t kVersion = 40;
        static constexpr int kBlocks = 5;
        static constexpr uint32_t kBlockBits[kBlocks] = {1, 8, 2, 4, 16};
        uint8_t metadata[192];
        Geo::DataBlock blocks[kBlocks];
        RadProbeSetCore();
        Geo::GeoGuid GetProbeSetId() const;
        void Release();
    };

    // The kit's releases of a whole structure: its blocks, then the structure itself.
    void ReleaseInputWorkspace(InputWorkspace* workspace);
    void ReleaseMaterialData(ClusterAlbedoWorkspaceMaterialData* data);
    void ReleaseSystemCore(RadSystemCore* core);
    void ReleaseProbeSetCore(RadProbeSetCore* core);
}

namespace Geo
{
    // A 4-byte-per-texel picture the kit loads from its chunked "rgb" container.
    class GeoRGBXTexture
    {
    public:
        static constexpr uint32_t kFormId = 0x4d524f46u;     // "FORM"
        static constexpr uint32_t kFormType = 0x58455452u;   // "RTEX"
        static constexpr uint32_t kVersionId = 0x53524556u;  // "VERS"
        static constexpr uint32_t kTexelsId = 0x59444f42u;   // "BODY"

        uint32_t GetWidth() const { return m_Width; }
        uint32_t GetHeight() const { return m_Height; }
        const uint32_t* GetTexels() const { return m_Texels; }

        // Null (with the kit's message where it has one) for anything but a well-formed container;
        // streamSize bounds every size read from it.
        static GeoRGBXTexture* Load(IGeoInputStream& stream, uint64_t streamSize);
        void Release();

    private:
        uint32_t m_Width = 0;
        uint32_t m_Height = 0;
        uint32_t* m_Texels = nullptr;
    };
}

namespace Enlighten
{
    // Runtime buffers the solver fills from a system's albedo and emission. Our kit keeps a small
    // header in each block; the sizes follow the structures they are made for.
    size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data);
    size_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
    size_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
    void* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* data, void* memory);
    void* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory);
    void* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);
    // The system's texture size at resolution scale 1: its output size halved.
    bool GetTextureSize(const RadSystemCore* core, int scale, int& width, int& height);
}
