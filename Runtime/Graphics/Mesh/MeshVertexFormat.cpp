/*
 * Chooses the vertex declaration for drawing a mesh whose channels may not cover what a shader
 * asks for. A format turns the request into a cache slot and builds the declaration from that slot
 * instead of the exact request, so similar requests share one. Channels the mesh lacks reuse an
 * earlier texture coordinate or point to one extra stream behind the others, which
 * AddDefaultStream puts into the buffers; the two sides must agree on when that stream is needed.
 * Static records chain themselves up during construction and hold a format only between the
 * manager's device-created and device-destroyed calls.
 */
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/ChannelTables.h"
#include "Runtime/Graphics/Mesh/SharedMeshRenderingData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

#include <cstring>

namespace
{
    // Constant-initialised, so records built by any static initialiser find the list ready.
    StaticMeshVertexFormat* gStaticFormatHead = nullptr;
    // Lets a new record be appended without walking the list, which keeps it in order of
    // construction.
    StaticMeshVertexFormat* gStaticFormatTail = nullptr;

    const uint32_t kNormalTangentColor = ChannelBit(ShaderChannel::Normal) | ChannelBit(ShaderChannel::Tangent) | ChannelBit(ShaderChannel::Color);
    // Bits 4 to 11, one for each of TexCoord0 to TexCoord7.
    const uint32_t kTexCoordsMask = 0xFF0;
    const uint32_t kSkinMask = ChannelBit(ShaderChannel::BlendWeight) | ChannelBit(ShaderChannel::BlendIndices);

    bool IsTexCoord(int channel) { return channel >= ChannelIndex(ShaderChannel::TexCoord0) && channel <= ChannelIndex(ShaderChannel::TexCoord7); }

    // __builtin_ctz is undefined for 0, hence the separate result for an empty mask.
    int LowestBit(uint32_t mask) { return mask == 0 ? -1 : __builtin_ctz(mask); }
}

MeshVertexFormat::MeshVertexFormat(const VertexChannelsInfo& channels) : m_Channels(channels), m_ChannelMask(0), m_StreamCount(0)
{
    memset(m_Declarations, 0, sizeof(m_Declarations));
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& c = m_Channels.channels[i];
        if (c.GetDimension() == 0)
            continue;
        m_ChannelMask |= 1u << i;
        // Counts up to the highest stream in use, gaps included: channels in streams 0 and 2 give
        // 3.
        if (c.stream + 1 > m_StreamCount)
            m_StreamCount = static_cast<uint8_t>(c.stream + 1);
    }
}

void MeshVertexFormat::ClearDeclarations()
{
    memset(m_Declarations, 0, sizeof(m_Declarations));
}

uint32_t MeshVertexFormat::GetStreamCountForChannels(uint32_t channelMask) const
{
    uint32_t count = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channelMask & m_ChannelMask & (1u << i)) != 0 && m_Channels.channels[i].stream + 1u > count)
            count = m_Channels.channels[i].stream + 1u;
    }
    return count;
}

// Example: a mesh lacks the normal, TexCoord0 and TexCoord2, and all are requested. Bit 0 is set
// for the normal; missingUVs is 0x50, which passes 0x30 but fits in 0xF0, so level is 2 and the
// slot is 1 + 4 = 5. Asking for skin channels as well makes it 13, whether or not the mesh has
// them.
uint32_t MeshVertexFormat::GetDeclarationSlot(uint32_t requiredChannels) const
{
    const uint32_t missing = requiredChannels & ~m_ChannelMask;
    uint32_t slot = (missing & kNormalTangentColor) ? 1 : 0;
    const uint32_t missingUVs = missing & kTexCoordsMask;
    uint32_t level = 0;
    if (missingUVs != 0)
        level = (missingUVs & ~0x30u) == 0 ? 1 : (missingUVs & ~0xF0u) == 0 ? 2 : 3;
    slot |= level << 1;
    if (requiredChannels & kSkinMask)
        slot |= 8;
    return slot;
}

// Counterpart of GetDeclarationSlot: the UV levels here must match the limits tested there, so the
// declaration covers the largest set of missing channels that leads to the slot. Without bit 3 the
// skin channels are removed even if the mesh has them.
uint32_t MeshVertexFormat::GetSlotChannels(uint32_t slot) const
{
    uint32_t mask = m_ChannelMask;
    if (slot & 1)
        mask |= kNormalTangentColor;
    static const uint32_t kLevelUVs[4] = { 0, 0x30, 0xF0, 0xFF0 };
    mask |= kLevelUVs[(slot >> 1) & 3];
    if ((slot & 8) == 0)
        mask &= ~kSkinMask;
    return mask;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t requiredChannels, const MeshVertexFormat* additional)
{
    // The slot number says nothing about the additional format, so such a declaration cannot be
    // cached and uses the exact mask.
    if (additional != nullptr)
        return CreateVertexDeclaration(device, requiredChannels, additional);
    const uint32_t slot = GetDeclarationSlot(requiredChannels);
    if (m_Declarations[slot] == nullptr)
        m_Declarations[slot] = CreateVertexDeclaration(device, GetSlotChannels(slot), nullptr);
    return m_Declarations[slot];
}

VertexChannelsInfo MeshVertexFormat::BuildDeclarationChannels(uint32_t channelMask, const MeshVertexFormat* additional) const
{
    VertexChannelsInfo moved = {};
    uint32_t firstFree = m_StreamCount;
    if (additional != nullptr)
    {
        // The additional streams go directly behind those the requested channels use. If these
        // reach stream 1, base is 2, additional stream 0 becomes 2, and with one additional stream
        // the first free one is 3.
        const uint32_t base = GetStreamCountForChannels(channelMask);
        moved = additional->m_Channels;
        for (ChannelInfo& c : moved.channels)
        {
            if (c.GetDimension() == 0)
                continue;
            // A channel moved past the stream limit is treated as absent, so the loop below falls
            // back to the mesh's own entry or a substitute.
            if (c.stream + base >= kMaxVertexStreams)
                c = ChannelInfo {};
            else
                c.stream = static_cast<uint8_t>(c.stream + base);
        }
        firstFree = additional->m_StreamCount + base;
    }
    VertexChannelsInfo result = {};
    const ChannelInfo* lastTexCoord = nullptr;
    ChannelInfo lastTexCoordCopy {};
    for (int c = 0; c < kShaderChannelCount && (channelMask >> c) != 0; ++c)
    {
        const bool fromAdditional = additional != nullptr && moved.channels[c].GetDimension() != 0;
        const ChannelInfo& entry = fromAdditional ? moved.channels[c] : m_Channels.channels[c];
        // Must stand before the mask test, so that a coordinate nobody requested can still stand
        // in for a later missing one. With TexCoord0 alone present, a request for TexCoord1 gets
        // the entry of TexCoord0.
        if (IsTexCoord(c) && entry.GetDimension() != 0)
        {
            lastTexCoordCopy = entry;
            lastTexCoord = &lastTexCoordCopy;
        }
        if ((channelMask & (1u << c)) == 0)
            continue;
        if (entry.GetDimension() != 0)
            result.channels[c] = entry;
        else if (IsTexCoord(c) && lastTexCoord != nullptr)
            result.channels[c] = *lastTexCoord;
        else
        {
            // The entry points into the default stream, whose elements must have four 4-byte
            // values at these offsets. A missing coordinate gets here only if no lower one exists.
            ChannelInfo def {};
            def.stream = static_cast<uint8_t>(firstFree);
            def.format = FormatByte(VertexFormat::Color);
            def.dimension = 4;
            def.offset = c == ChannelIndex(ShaderChannel::Normal) ? 0 : c == ChannelIndex(ShaderChannel::Tangent) ? 4 : c == ChannelIndex(ShaderChannel::Color) ? 8 : 12;
            result.channels[c] = def;
        }
    }
    return result;
}

VertexDeclaration* MeshVertexFormat::CreateVertexDeclaration(GfxDevice& device, uint32_t channelMask, const MeshVertexFormat* additional) const
{
    return device.GetVertexDeclaration(BuildDeclarationChannels(channelMask, additional));
}

// ---------------------------------------------------------------- manager

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    // Clears the static records first, so none is left pointing to a format deleted below.
    OnGfxDeviceDestroyed();
    for (auto& entry : m_Formats)
        delete entry.second;
}

MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(const VertexChannelsInfo& channels)
{
    auto it = m_Formats.find(channels);
    if (it != m_Formats.end())
        return it->second;
    MeshVertexFormat* format = new MeshVertexFormat(channels);
    m_Formats.emplace(channels, format);
    return format;
}

void MeshVertexFormatManager::OnGfxDeviceCreated()
{
    // Reaches the records constructed so far; one constructed later has no format until the next
    // call.
    for (StaticMeshVertexFormat* record = StaticMeshVertexFormat::GetStaticFormatList(); record != nullptr; record = record->m_Next)
        record->m_Format = GetMeshVertexFormat(record->GetLayout());
}

void MeshVertexFormatManager::OnGfxDeviceDestroyed()
{
    for (StaticMeshVertexFormat* record = StaticMeshVertexFormat::GetStaticFormatList(); record != nullptr; record = record->m_Next)
        record->m_Format = nullptr;
    // The formats themselves survive, so pointers to them stay valid and their declarations are
    // rebuilt on demand for the next device.
    for (auto& entry : m_Formats)
        entry.second->ClearDeclarations();
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    static MeshVertexFormatManager manager;
    return manager;
}

// ---------------------------------------------------------------- static records

StaticMeshVertexFormat::StaticMeshVertexFormat(uint32_t channelMask)
    : m_HasExplicitLayout(0), m_ChannelMask(channelMask), m_Format(nullptr), m_ExplicitLayout {}, m_Next(nullptr)
{
    // Nothing takes a record off this list again, so a record has to outlive any walk over it.
    if (gStaticFormatTail != nullptr)
        gStaticFormatTail->m_Next = this;
    else
        gStaticFormatHead = this;
    gStaticFormatTail = this;
}

StaticMeshVertexFormat::StaticMeshVertexFormat(const VertexChannelsInfo& explicitLayout) : StaticMeshVertexFormat(0u)
{
    m_HasExplicitLayout = 1;
    m_ExplicitLayout = explicitLayout;
    // The delegated constructor started with an empty mask; it is derived here so that it matches
    // the explicit layout.
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (explicitLayout.channels[i].GetDimension() != 0)
            m_ChannelMask |= 1u << i;
}

VertexChannelsInfo StaticMeshVertexFormat::GetLayout() const
{
    if (m_HasExplicitLayout)
        return m_ExplicitLayout;
    VertexChannelsInfo layout = {};
    BuildSingleStreamChannels(layout.channels, static_cast<int>(m_ChannelMask), 0);
    return layout;
}

StaticMeshVertexFormat* StaticMeshVertexFormat::GetStaticFormatList()
{
    return gStaticFormatHead;
}

// ---------------------------------------------------------------- default stream

uint32_t GetDefaultStreamChannels(uint32_t required, uint32_t available)
{
    const uint32_t missing = required & ~available;
    uint32_t channels = missing & kNormalTangentColor;
    if ((missing & kTexCoordsMask) != 0 && (available & ChannelBit(ShaderChannel::TexCoord0)) == 0)
        channels |= ChannelBit(ShaderChannel::TexCoord0);
    return channels;
}

// Follows the substitution rule of BuildDeclarationChannels: a missing coordinate needs the
// default stream only if the mesh has no lower one. With only TexCoord1 available, TexCoord0 needs
// it (bit 4 is below 5), while TexCoord2 reuses TexCoord1.
bool NeedsDefaultStream(uint32_t required, uint32_t available)
{
    const uint32_t missing = required & ~available;
    if (missing == 0)
        return false;
    if (missing & kNormalTangentColor)
        return true;
    if ((missing & kTexCoordsMask) == 0 || (available & ChannelBit(ShaderChannel::TexCoord0)) != 0)
        return false;
    if ((available & kTexCoordsMask) == 0)
        return true;
    return LowestBit(missing & kTexCoordsMask) < LowestBit(available & kTexCoordsMask);
}

void AddDefaultStream(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount, uint32_t required, uint32_t available)
{
    if (!NeedsDefaultStream(required, available) || buffers.streamCount >= kMaxVertexStreams)
        return;
    uint32_t stride = 0;
    GfxBuffer* buffer = device.GetFallbackVertexStream(0, static_cast<int>(vertexCount), &stride);
    // The stream's position must equal the firstFree stream of the declaration, so it has to be
    // appended after the mesh's and any additional streams.
    buffers.streams[buffers.streamCount].buffer = buffer;
    buffers.streams[buffers.streamCount].stride = stride;
    ++buffers.streamCount;
}
