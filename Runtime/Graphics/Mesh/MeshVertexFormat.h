#pragma once

// Vertex formats of meshes: one MeshVertexFormat per distinct channel layout (made by the
// MeshVertexFormatManager), each caching one device vertex declaration per kind of request
// (16 kinds: which channels a shader needs that the mesh lacks). Geometry that needs a format
// before any mesh exists registers a StaticMeshVertexFormat at start-up; those records get their
// formats when the graphics device is created.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

#include <cstdint>
#include <map>

class GfxDevice;
class VertexDeclaration;
struct MeshBuffers;

class MeshVertexFormat
{
public:
    explicit MeshVertexFormat(const VertexChannelsInfo& channels);

    MeshVertexFormat(const MeshVertexFormat&) = delete;
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    // The cached declaration for the request's kind (built on first use); with an additional
    // stream format a declaration is built every time.
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t requiredChannels, const MeshVertexFormat* additional = nullptr);
    VertexDeclaration* CreateVertexDeclaration(GfxDevice& device, uint32_t channelMask, const MeshVertexFormat* additional) const;
    // The layout CreateVertexDeclaration hands to the device.
    VertexChannelsInfo BuildDeclarationChannels(uint32_t channelMask, const MeshVertexFormat* additional) const;
    // Highest stream used by the mask's channels that exist here, plus 1.
    uint32_t GetStreamCountForChannels(uint32_t channelMask) const;

    // Forgets the cached declarations (they belong to a device that is going away).
    void ClearDeclarations();

    const VertexChannelsInfo& GetChannels() const { return m_Channels; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    uint8_t GetStreamCount() const { return m_StreamCount; }
    // Cache slot of a request: bit 0 normal, tangent or colour missing; bits 1-2 how far the
    // missing texture coordinates reach; bit 3 skin channels wanted.
    uint32_t GetDeclarationSlot(uint32_t requiredChannels) const;
    // The channels the declaration of a slot covers.
    uint32_t GetSlotChannels(uint32_t slot) const;

private:
    VertexChannelsInfo m_Channels;
    VertexDeclaration* m_Declarations[16];
    uint32_t m_ChannelMask;
    uint8_t m_StreamCount;
};

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager() = default;
    ~MeshVertexFormatManager();

    // The format of a layout, made when new; formats live as long as the manager.
    MeshVertexFormat* GetMeshVertexFormat(const VertexChannelsInfo& channels);
    size_t GetFormatCount() const { return m_Formats.size(); }

    // Gives every static record its format, or takes them away (and drops every format's cached
    // declarations, which belong to the device).
    void OnGfxDeviceCreated();
    void OnGfxDeviceDestroyed();

private:
    // Ordered as the device's declaration cache orders layouts.
    std::map<VertexChannelsInfo, MeshVertexFormat*, VertexChannelsInfoLess> m_Formats;
};

MeshVertexFormatManager& GetMeshVertexFormatManager();

// A format that other parts need before any mesh exists: a channel mask (one packed stream of
// default formats) or an explicit layout. Each record appends itself to a global list.
class StaticMeshVertexFormat
{
public:
    explicit StaticMeshVertexFormat(uint32_t channelMask);
    explicit StaticMeshVertexFormat(const VertexChannelsInfo& explicitLayout);

    StaticMeshVertexFormat(const StaticMeshVertexFormat&) = delete;
    StaticMeshVertexFormat& operator=(const StaticMeshVertexFormat&) = delete;

    uint32_t GetChannelMask() const { return m_ChannelMask; }
    // Null until the graphics device exists.
    MeshVertexFormat* GetMeshVertexFormat() const { return m_Format; }
    StaticMeshVertexFormat* GetNext() const { return m_Next; }
    // The layout the record stands for.
    VertexChannelsInfo GetLayout() const;

    // The first record of the global list, in order of construction.
    static StaticMeshVertexFormat* GetStaticFormatList();

private:
    friend class MeshVertexFormatManager;
    uint8_t m_HasExplicitLayout;
    uint32_t m_ChannelMask;
    MeshVertexFormat* m_Format;
    VertexChannelsInfo m_ExplicitLayout;
    StaticMeshVertexFormat* m_Next;
};

// The channels a default stream supplies for a request: missing normal, tangent and colour, and
// texture coordinate 0 when coordinates are missing and the mesh has no TexCoord0.
uint32_t GetDefaultStreamChannels(uint32_t required, uint32_t available);
bool NeedsDefaultStream(uint32_t required, uint32_t available);
// Appends the device's default vertex stream when the request needs it.
void AddDefaultStream(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t required, uint32_t available);
