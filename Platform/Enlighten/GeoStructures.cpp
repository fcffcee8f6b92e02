/*
 * Moves length-prefixed data blocks between streams and aligned memory, and manages the structures
 * that own them. It also loads textures from a chunked form, and sizes and clears the work buffers
 * derived from a loaded workspace. Ownership is explicit: a structure's Release frees its block
 * payloads, and the matching free function then destroys the structure itself. For work buffers
 * the caller asks for the size, provides the memory and passes it to the create function.
 */
#include "Platform/Enlighten/GeoStructures.h"

#include <cstring>

namespace Geo
{
    void DataBlock::Release()
    {
        // Clearing the pointer makes a second Release harmless, since AlignedFree ignores null.
        AlignedFree(payload, "DataBlock payload");
        payload = nullptr;
        length = 0;
    }

    // After a failure the block may already own a payload, so the caller must still release it. An
    // unwanted block is stepped over and its fields are left untouched.
    bool ReadDataBlock(IGeoInputStream& stream, DataBlock& block, bool wanted, uint64_t streamSize)
    {
        uint16_t kinds[2];
        uint32_t length = 0;
        if (stream.Read(kinds, sizeof(uint16_t), 2) != 2 || stream.Read(&length, sizeof(length), 1) != 1)
            return false;
        // Taken after the eight header bytes, so it marks the payload's start: at position 40 of a
        // 100-byte stream, lengths up to 60 pass. Checking the position first keeps the unsigned
        // subtraction from wrapping.
        const uint64_t position = stream.GetPosition();
        // A length past the end of the stream is corrupt data, never an allocation.
        if (position > streamSize || length > streamSize - position)
            return false;
        if (!wanted)
            return length == 0 || stream.Skip(length);
        block.dataType = kinds[0];
        block.platform = kinds[1];
        block.length = length;
        // An empty block must succeed here, because AlignedMalloc returns null for size 0 and that
        // would look like a failure.
        if (length < 1)
            return true;
        block.payload = AlignedMalloc(length, 16, "DataBlock payload");
        if (block.payload == nullptr)
            return false;
        return stream.Read(block.payload, 1, length) == length;
    }

    bool WriteDataBlock(IGeoStream& stream, uint16_t dataType, uint16_t platform, const void* bytes, uint32_t length)
    {
        const uint16_t kinds[2] = {dataType, platform};
        if (stream.Write(kinds, sizeof(uint16_t), 2) != 2 || stream.Write(&length, sizeof(length), 1) != 1)
            return false;
        // With length 0 the source is never touched, so bytes may be null.
        return length == 0 || stream.Write(bytes, 1, length) == length;
    }
}

namespace Enlighten
{
    void InputWorkspace::Release()
    {
        main.Release();
        for (Geo::DataBlock& block : optional)
            block.Release();
    }

    void ClusterAlbedoWorkspaceMaterialData::Release()
    {
        main.Release();
        second.Release();
    }

    RadSystemCore::RadSystemCore()
    {
        std::memset(metadata, 0, sizeof(metadata));
        // The identifier fills the first 16 bytes of the metadata; until a file header is read
        // over it, the core carries the invalid GUID rather than zeros.
        const Geo::GeoGuid invalid = Geo::GeoGuid::Invalid();
        std::memcpy(metadata, &invalid, sizeof(invalid));
    }

    Geo::GeoGuid RadSystemCore::GetSystemId() const
    {
        Geo::GeoGuid id;
        std::memcpy(&id, metadata, sizeof(id));
        return id;
    }

    void RadSystemCore::GetOutputSize(uint32_t& width, uint32_t& height) const
    {
        // Both values sit right behind the 16-byte identifier; memcpy reads them without assuming
        // that the byte array is aligned for uint32_t.
        std::memcpy(&width, metadata + 16, 4);
        std::memcpy(&height, metadata + 20, 4);
    }

    void RadSystemCore::Release()
    {
        precompute.Release();
        for (Geo::DataBlock& block : optional)
            block.Release();
    }

    RadProbeSetCore::RadProbeSetCore()
    {
        std::memset(metadata, 0, sizeof(metadata));
        const Geo::GeoGuid invalid = Geo::GeoGuid::Invalid();
        std::memcpy(metadata, &invalid, sizeof(invalid));
    }

    Geo::GeoGuid RadProbeSetCore::GetProbeSetId() const
    {
        Geo::GeoGuid id;
        std::memcpy(&id, metadata, sizeof(id));
        return id;
    }

    void RadProbeSetCore::Release()
    {
        for (Geo::DataBlock& block : blocks)
            block.Release();
    }

    void ReleaseInputWorkspace(InputWorkspace* workspace)
    {
        if (workspace == nullptr)
            return;
        // The payloads must go first, while the structure that points to them still exists.
        workspace->Release();
        GeoDelete(workspace, "InputWorkspace");
    }

    void ReleaseMaterialData(ClusterAlbedoWorkspaceMaterialData* data)
    {
        if (data == nullptr)
            return;
        data->Release();
        GeoDelete(data, "ClusterAlbedoWorkspaceMaterialData");
    }

    void ReleaseSystemCore(RadSystemCore* core)
    {
        if (core == nullptr)
            return;
        core->Release();
        GeoDelete(core, "RadSystemCore");
    }

    void ReleaseProbeSetCore(RadProbeSetCore* core)
    {
        if (core == nullptr)
            return;
        core->Release();
        GeoDelete(core, "RadProbeSetCore");
    }
}

namespace Geo
{
    namespace
    {
        bool ReadGeoChunkHeader(IGeoInputStream& stream, uint32_t& id, uint32_t& size)
        {
            return stream.Read(&id, 4, 1) == 1 && stream.Read(&size, 4, 1) == 1;
        }
    }

    // Expects the stream to start at position 0, because the form's end is computed as an absolute
    // offset. On success the caller owns the texture and gives it back through its Release.
    GeoRGBXTexture* GeoRGBXTexture::Load(IGeoInputStream& stream, uint64_t streamSize)
    {
        uint32_t id = 0, size = 0, formType = 0;
        if (!ReadGeoChunkHeader(stream, id, size) || id != kFormId || stream.Read(&formType, 4, 1) != 1)
            return nullptr;
        if (formType != kFormType)
        {
            GeoPrintError("Stream is not a GeoRGBXTexture object");
            return nullptr;
        }
        // The form's content starts after its 8-byte header; its end may not pass the stream's.
        const uint64_t formEnd = 8ull + size;
        // The size includes the 4-byte form type already read, so anything smaller cannot be a
        // valid form.
        if (size < 4 || formEnd > streamSize)
            return nullptr;

        GeoRGBXTexture* texture = GeoNew<GeoRGBXTexture>(8, "GeoRGBXTexture");
        if (texture == nullptr)
            return nullptr;
        bool haveTexels = false;
        while (stream.GetPosition() < formEnd)
        {
            if (!ReadGeoChunkHeader(stream, id, size) || size > formEnd - stream.GetPosition())
                break;
            // Remembered so that the loop can move to the next chunk however much of this one was
            // read.
            const uint64_t chunkEnd = stream.GetPosition() + size;
            if (id == kTexelsId)
            {
                uint32_t header[4];
                if (size < sizeof(header) || stream.Read(header, 4, 4) != 4)
                    break;
                // The 64-bit product of two 32-bit sizes cannot overflow. The limit is counted in
                // texels: a 32-byte chunk has room for (32 - 16) / 4 = 4, enough for 2 x 2.
                const uint64_t texels = (uint64_t)header[0] * header[1];
                if (texels > (size - sizeof(header)) / 4)
                    break;
                // A repeated texel chunk replaces the earlier one, whose buffer would otherwise
                // leak.
                AlignedFree(texture->m_Texels, "GeoRGBXTexture texels");
                texture->m_Texels = nullptr;
                texture->m_Width = header[0];
                texture->m_Height = header[1];
                if (texels > 0)
                {
                    texture->m_Texels = static_cast<uint32_t*>(AlignedMalloc((size_t)texels * 4, 16, "GeoRGBXTexture texels"));
                    if (texture->m_Texels == nullptr || stream.Read(texture->m_Texels, 4, (size_t)texels) != texels)
                        break;
                }
                // Reached only once the texels are fully read. A zero width or height counts as
                // well and leaves the texel pointer null.
                haveTexels = true;
            }
            else if (id != kVersionId)
            {
                // The id's lowest byte is printed first, which on a little-endian machine is its
                // order in the stream.
                GeoPrintf("Unknown block : %c%c%c%c\n", (char)(id & 0xff), (char)((id >> 8) & 0xff), (char)((id >> 16) & 0xff), (char)(id >> 24));
            }
            if (!stream.SetPosition(chunkEnd))
                break;
        }
        // Every break above ends up here, so cleanup happens in one place. The exact position
        // match refuses a form whose chunks stop short of its end or run past it.
        if (!haveTexels || !stream.IsOk() || stream.GetPosition() != formEnd)
        {
            texture->Release();
            return nullptr;
        }
        return texture;
    }

    // Destroys the object and frees its own memory, so the pointer is dead afterwards. The texture
    // must have come from the aligned allocator, never from the stack.
    void GeoRGBXTexture::Release()
    {
        AlignedFree(m_Texels, "GeoRGBXTexture texels");
        m_Texels = nullptr;
        this->~GeoRGBXTexture();
        AlignedFree(this, "GeoRGBXTexture");
    }
}

namespace Enlighten
{
    namespace
    {
        constexpr size_t kKitBufferHeader = 64;

        // Clears the full size, so the memory must hold at least what the matching size function
        // returned. Null passes through as null.
        void* InitKitBuffer(void* memory, size_t size)
        {
            if (memory != nullptr)
                std::memset(memory, 0, size);
            return memory;
        }
    }

    // A main block of 100 bytes needs 64 + 100 = 164 bytes.
    size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data)
    {
        return data == nullptr ? 0 : kKitBufferHeader + data->main.length;
    }

    size_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
    {
        return workspace == nullptr ? 0 : kKitBufferHeader + workspace->main.length;
    }

    // Takes the main length twice: 100 bytes give 64 + 200 = 264. The cast comes before the
    // doubling, so with a 64-bit size_t a large 32-bit length does not wrap.
    size_t CalcEmissiveBufferSize(const InputWorkspace* workspace)
    {
        return workspace == nullptr ? 0 : kKitBufferHeader + 2 * (size_t)workspace->main.length;
    }

    void* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* data, void* memory)
    {
        return data == nullptr ? nullptr : InitKitBuffer(memory, CalcDynamicMaterialWorkspaceSize(data));
    }

    void* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory)
    {
        return workspace == nullptr ? nullptr : InitKitBuffer(memory, CalcAlbedoBufferSize(workspace));
    }

    void* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory)
    {
        return workspace == nullptr ? nullptr : InitKitBuffer(memory, CalcEmissiveBufferSize(workspace));
    }

    // Width and height are written only when the result is true.
    bool GetTextureSize(const RadSystemCore* core, int scale, int& width, int& height)
    {
        if (core == nullptr || scale < 1)
            return false;
        uint32_t w = 0, h = 0;
        core->GetOutputSize(w, h);
        // Sizes past the kit's largest output are bad data: no texture.
        if (w > 8192 || h > 8192)
            return false;
        // Halving comes before scaling and drops an odd unit: a stored 65 at scale 2 gives 32 * 2
        // = 64. A stored 0 or 1 gives 0 and still succeeds.
        width = (int)(w >> 1) * scale;
        height = (int)(h >> 1) * scale;
        return true;
    }
}
