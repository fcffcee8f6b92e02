/*
 * Keeps the vertex buffer and the two tables that describe it in step. UpdateStreams places
 * channels into streams, and RecalculateStreams derives strides, stream offsets and the total size
 * from the channel table. Allocation is a separate step that relies on those results, so a layout
 * can exist without a buffer, or with one of another size; HasCompleteData tells whether the bytes
 * cover the layout. Resize does both steps and carries old data over, either by reallocating in
 * place or by converting into a new buffer. The copying constructors and CopyChannels go through
 * ConvertVertexChannels when plain byte copies will not do.
 */
#include "Runtime/Graphics/Mesh/VertexData.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
    // Indexed by the VertexFormat number, so the order of entries must follow that enum: Float 4,
    // Float16 2, Color 1, and so on up to SInt32 4.
    const uint8_t kVertexFormatSizes[kVertexFormatMax + 1] = { 4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4 };

    // Rounds up to a multiple of 16 and leaves exact multiples alone: 20 gives 32, 32 stays 32.
    uint64_t AlignTo16(uint64_t value) { return (value + 15) & ~uint64_t(15); }

    uint8_t* AllocateVertexBuffer(uint64_t dataSize)
    {
        // The padding is added here only; sizes held by VertexData leave it out. A dataSize of 0
        // still asks for 16 bytes, so a null result means failure and not an empty layout.
        size_t bytes = static_cast<size_t>(dataSize) + kVertexDataPaddingBytes;
        uint8_t* data = static_cast<uint8_t*>(MallocWithLabel(bytes, kVertexDataBufferAlignment, kMemVertexData,
                                                              kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (data != nullptr)
            memset(data, 0, bytes);
        return data;
    }
}

// One entry per channel in ShaderChannel order. With all channels in stream 0 these formats give a
// stride of 140 bytes: 40 for position, normal and tangent, 4 for colour, 64 for the eight texture
// coordinates and 32 for the blend pair.
const ChannelFormat kDefaultChannelFormats[kShaderChannelCount] = {
    ChannelFormat(VertexFormat::Float, 3),  // Position
    ChannelFormat(VertexFormat::Float, 3),  // Normal
    ChannelFormat(VertexFormat::Float, 4),  // Tangent
    ChannelFormat(VertexFormat::Color, 4),  // Color
    ChannelFormat(VertexFormat::Float, 2), ChannelFormat(VertexFormat::Float, 2),
    ChannelFormat(VertexFormat::Float, 2), ChannelFormat(VertexFormat::Float, 2),
    ChannelFormat(VertexFormat::Float, 2), ChannelFormat(VertexFormat::Float, 2),
    ChannelFormat(VertexFormat::Float, 2), ChannelFormat(VertexFormat::Float, 2),
    ChannelFormat(VertexFormat::Float, 4),  // BlendWeight
    ChannelFormat(VertexFormat::UInt32, 4)  // BlendIndices
};

const VertexStreamsLayout kDefaultVertexStreamsLayout = { { kAllShaderChannelsMask, 0, 0, 0 } };

int GetVertexFormatSize(VertexFormat format)
{
    uint8_t index = static_cast<uint8_t>(format);
    // The range test guards the table, so an unknown number counts as zero bytes in every size
    // computed from it.
    return index <= kVertexFormatMax ? kVertexFormatSizes[index] : 0;
}

// Looks at present channels only, so a layout without channels passes. Blend weights and indices
// are not examined.
bool IsVertexLayoutBatchable(const ChannelInfo* channels, const StreamInfo* streams)
{
    (void)streams;
    static const uint8_t kGeometryDimensions[3] = { 3, 3, 4 };
    uint32_t expectedOffset = 0;
    for (int i = 0; i < 3; ++i)
    {
        const ChannelInfo& c = channels[i];
        if (!c.IsValid())
            continue;
        if (c.format != FormatByte(VertexFormat::Float) || c.GetDimension() != kGeometryDimensions[i] || c.stream != 0
            || c.offset != expectedOffset)
            return false;
        // The expected offset grows only for channels that are present: with position and tangent
        // but no normal, the tangent has to sit at 12, not 24.
        expectedOffset += 4 * kGeometryDimensions[i];
    }
    bool first = true;
    uint32_t end = 0;
    uint32_t total = 0;
    for (int i = ChannelIndex(ShaderChannel::Color); i <= ChannelIndex(ShaderChannel::TexCoord7); ++i)
    {
        const ChannelInfo& c = channels[i];
        if (!c.IsValid())
            continue;
        if (c.stream != 0)
            return false;
        // The first attribute found sets the starting point; each later one has to begin where the
        // previous one ended.
        if (!first && c.offset != end)
            return false;
        first = false;
        uint32_t size = GetChannelByteSize(c);
        end = c.offset + size;
        total += size;
    }
    // Four colour bytes plus a two-component Float16 coordinate make 8 and pass; a lone
    // three-component Float16 coordinate makes 6 and fails.
    return (total % 4) == 0;
}

VertexData::VertexData()
    : m_VertexSize(0), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0), m_IsBatchableLayout(true),
      m_MemLabel(kMemVertexData), m_Data(nullptr), m_AllocatedSize(0)
{
    memset(m_Channels, 0, sizeof(m_Channels));
    memset(m_Streams, 0, sizeof(m_Streams));
}

// The formats array is read for every channel in the mask, so it must have an entry for each. If
// allocation fails, the object keeps its layout but has no buffer.
VertexData::VertexData(MemLabelId label, const VertexData& source, uint32_t channelMask, const VertexStreamsLayout& streams,
                       const ChannelFormat* formats)
    : VertexData()
{
    // The label is only stored. Buffers are allocated and freed under kMemVertexData whatever its
    // value, so changing it does not upset a later free.
    m_MemLabel = label;
    UpdateStreams(source.m_VertexCount, channelMask, 0, streams, formats);
    if (!AllocateBuffer())
        return;
    // With identical tables each byte means the same in both buffers, so a plain copy is enough.
    // The length is capped at what the source holds; a shorter source leaves the tail zero from
    // the allocation.
    if (m_DataSize == source.m_DataSize && channelMask == source.m_CurrentChannels
        && memcmp(m_Channels, source.m_Channels, sizeof(m_Channels)) == 0
        && memcmp(m_Streams, source.m_Streams, sizeof(m_Streams)) == 0)
    {
        if (source.m_Data != nullptr)
            memcpy(m_Data, source.m_Data, static_cast<size_t>(std::min(m_DataSize, source.GetAllocatedSize())));
        return;
    }
    // Conversion walks the source by its layout, so a source with too few bytes is not read and
    // the new vertices stay zero.
    if (source.HasCompleteData())
        CopyChannels(source.m_VertexCount, channelMask, source, *this);
}

// Placement and formats come from the source, but offsets are packed afresh. Taking mask 0x11 from
// position, normal and first texture coordinate, all default formats in stream 0, moves the
// coordinate from offset 24 to 12 and cuts the stride from 32 to 20.
VertexData::VertexData(MemLabelId label, const VertexData& source, uint32_t channelMask)
    : VertexData()
{
    m_MemLabel = label;
    ChannelFormat formats[kShaderChannelCount];
    source.GetChannelFormats(formats);
    UpdateStreams(source.m_VertexCount, channelMask, 0, source.GetStreamsLayout(), formats);
    if (!AllocateBuffer())
        return;
    if (m_DataSize == source.m_DataSize)
    {
        if (source.m_Data != nullptr)
            memcpy(m_Data, source.m_Data, static_cast<size_t>(std::min(m_DataSize, source.GetAllocatedSize())));
        return;
    }
    if (source.HasCompleteData())
        CopyChannels(source.m_VertexCount, channelMask & source.m_CurrentChannels, source, *this);
}

VertexData::~VertexData()
{
    Deallocate();
}

// Rewrites the tables without touching the buffer, so existing bytes may no longer match them;
// Resize is the call that moves data along. The vertex of one stream has to fit in 255 bytes
// because offsets and strides are held in 8 bits.
void VertexData::UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                               const ChannelFormat* formats)
{
    // Removal comes first, so a channel named in both masks ends up present, with its format taken
    // anew.
    m_CurrentChannels = ((m_CurrentChannels & ~removeChannels) | addChannels) & kAllShaderChannelsMask;
    m_VertexCount = vertexCount;
    uint8_t counters[kMaxVertexStreams] = { 0, 0, 0, 0 };
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        ChannelInfo& channel = m_Channels[i];
        uint32_t bit = 1u << i;
        if ((m_CurrentChannels & bit) == 0)
        {
            memset(&channel, 0, sizeof(channel));
            continue;
        }
        int stream = -1;
        // The lowest stream whose mask has the bit wins, so a channel listed in two streams is
        // placed once.
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            if (streams.channelMasks[s] & bit)
            {
                stream = s;
                break;
            }
        }
        if (stream < 0)
        {
            ErrorString("Channel missing from vertex stream layout");
            // Clearing the descriptor gives it dimension 0, which makes RecalculateStreams drop
            // the channel from m_CurrentChannels as well.
            memset(&channel, 0, sizeof(channel));
            continue;
        }
        // Only added channels read the formats array. Channels kept from before retain their
        // format and dimension but still get a new stream and offset below.
        if (addChannels & bit)
        {
            channel.format = formats[i].GetFormat();
            channel.dimension = formats[i].GetDimension() & 0xF;
        }
        channel.stream = static_cast<uint8_t>(stream);
        // Each stream has its own running offset. Position and normal as three floats and colour
        // as four bytes, all in one stream, land at 0, 12 and 24 and leave the counter at 28.
        channel.offset = counters[stream];
        counters[stream] = static_cast<uint8_t>(counters[stream] + GetChannelByteSize(channel));
    }
    RecalculateStreams();
}

// Takes the channel table and m_VertexCount as given and rebuilds everything else from them.
// Channel offsets are left as they are, so they must already be right. Call it after writing
// descriptors directly, as the loader does.
void VertexData::RecalculateStreams()
{
    // Clears the whole table, including bytes between its fields, because layouts are later
    // compared with memcmp.
    memset(m_Streams, 0, sizeof(m_Streams));
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const ChannelInfo& channel = m_Channels[i];
        if (channel.GetDimension() == 0)
            continue;
        uint8_t size = GetChannelByteSize(channel);
        m_VertexSize += size;
        m_CurrentChannels |= 1u << i;
        // A descriptor read from a file may name a stream past the table; it is kept out of
        // every stream (and so out of every read) rather than trusted.
        if (channel.stream >= kMaxVertexStreams)
            continue;
        StreamInfo& stream = m_Streams[channel.stream];
        stream.channelMask |= 1u << i;
        stream.stride = static_cast<uint8_t>(stream.stride + size);
    }
    uint64_t offset = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        if (m_Streams[s].stride == 0)
            continue;
        // The start of a stream is aligned, the end of the last is not. Ten vertices with strides
        // 28 and 8 put stream 1 at 288 (280 rounded up) and give a data size of 368.
        offset = AlignTo16(offset);
        m_Streams[s].offset = static_cast<uint32_t>(offset);
        offset += uint64_t(m_Streams[s].stride) * m_VertexCount;
    }
    m_DataSize = offset;
    m_IsBatchableLayout = IsVertexLayoutBatchable(m_Channels, m_Streams);
}

bool VertexData::AllocateBuffer()
{
    return AllocateBufferOfSize(m_DataSize);
}

bool VertexData::AllocateBufferOfSize(uint64_t dataSize)
{
    // The old buffer goes before the new one is requested, so its contents are lost and pointers
    // obtained earlier are dead, even if the allocation fails.
    Deallocate();
    m_Data = AllocateVertexBuffer(dataSize);
    m_AllocatedSize = m_Data ? dataSize : 0;
    return m_Data != nullptr;
}

// The two sizes part when a loaded byte count is short, or when the layout is changed without a
// new allocation. Code that walks vertices by the layout needs this test first.
bool VertexData::HasCompleteData() const
{
    return m_Data != nullptr && m_AllocatedSize >= m_DataSize;
}

bool VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                        const ChannelFormat* formats)
{
    // UpdateStreams overwrites the tables, and the old bytes can only be interpreted with the old
    // ones, so they are saved first.
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    uint32_t oldMask = m_CurrentChannels;
    uint32_t oldVertexCount = m_VertexCount;
    uint8_t* oldData = m_Data;
    uint64_t oldDataSize = m_DataSize;
    uint64_t oldAllocated = m_AllocatedSize;

    UpdateStreams(vertexCount, addChannels, removeChannels, streams, formats);

    // The new layout stays; only the storage is given up.
    if (vertexCount == 0)
    {
        Deallocate();
        return true;
    }

    // Equal tables mean that every old vertex stays at its address within the buffer. A single
    // stream always starts at 0, so a mere change of count ends up here. A second stream usually
    // moves: with stride 12 in stream 0, going from 4 to 8 vertices shifts it from 48 to 96.
    if (oldData != nullptr && memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0
        && memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0)
    {
        if (m_DataSize != oldDataSize || oldAllocated != m_DataSize)
        {
            uint8_t* grown = static_cast<uint8_t*>(ReallocWithLabel(oldData, static_cast<size_t>(m_DataSize) + kVertexDataPaddingBytes,
                                                                    kVertexDataBufferAlignment, kMemVertexData,
                                                                    kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
            if (grown == nullptr)
            {
                ErrorString("Failed to allocate vertex data");
                return false;
            }
            m_Data = grown;
            // Everything past the old bytes (new vertices and the padding) reads as zero.
            uint64_t keep = std::min(oldAllocated, m_DataSize);
            // Growing 10 vertices of 12 bytes to 15 keeps 120 bytes and clears 76, the 60 new ones
            // and the padding. Shrinking back keeps 120 and clears the 16 behind them, which held
            // vertex data until then.
            memset(m_Data + keep, 0, static_cast<size_t>(m_DataSize + kVertexDataPaddingBytes - keep));
            m_AllocatedSize = m_DataSize;
        }
        return true;
    }

    // The new buffer replaces the old one only once the data has been moved over.
    m_Data = nullptr;
    m_AllocatedSize = 0;
    uint8_t* fresh = AllocateVertexBuffer(m_DataSize);
    if (fresh == nullptr)
    {
        // m_Data is already null here, so this is the last chance to release the old buffer.
        if (oldData != nullptr)
            FreeWithLabel(oldData, kMemVertexData);
        ErrorString("Failed to allocate vertex data");
        return false;
    }
    // An old buffer shorter than its old layout is not converted; the vertices then start out as
    // zero.
    if (oldData != nullptr && oldAllocated >= oldDataSize)
    {
        // Only vertices and channels found in both layouts are moved. Added channels and extra
        // vertices keep the zeros of the fresh buffer.
        ConvertVertexChannels(std::min(oldVertexCount, vertexCount), oldMask & m_CurrentChannels, oldStreams, oldChannels, oldData,
                              m_Streams, m_Channels, fresh);
    }
    if (oldData != nullptr)
        FreeWithLabel(oldData, kMemVertexData);
    m_Data = fresh;
    m_AllocatedSize = m_DataSize;
    return true;
}

// Leaves m_Data and m_AllocatedSize alone. A hundred vertices of three floats give stride 12 and a
// data size of 1200. A channel number out of range, such as None, changes nothing.
void VertexData::SetSingleChannel(uint32_t vertexCount, ShaderChannel channel, ChannelFormat format)
{
    int index = ChannelIndex(channel);
    if (index < 0 || index >= kShaderChannelCount)
        return;
    uint32_t size = static_cast<uint8_t>(GetVertexFormatSize(format.GetFormat()) * (format.GetDimension() & 7));
    memset(m_Channels, 0, sizeof(m_Channels));
    memset(m_Streams, 0, sizeof(m_Streams));
    m_VertexCount = vertexCount;
    m_VertexSize = size;
    m_DataSize = uint64_t(vertexCount) * size;
    m_CurrentChannels = 1u << index;
    m_Streams[0].channelMask = 1u << index;
    m_Streams[0].stride = static_cast<uint8_t>(size);
    m_Channels[index].stream = 0;
    m_Channels[index].offset = 0;
    m_Channels[index].format = format.GetFormat();
    m_Channels[index].dimension = format.GetDimension() & 0xF;
    m_IsBatchableLayout = IsVertexLayoutBatchable(m_Channels, m_Streams);
}

// The masks hold present channels only. Passing the result to UpdateStreams while adding an absent
// channel ends in its missing-channel error, as no stream lists that bit.
VertexStreamsLayout VertexData::GetStreamsLayout() const
{
    VertexStreamsLayout layout;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

// Writes kShaderChannelCount entries, so the array must have room for all. An absent channel
// yields dimension 0.
void VertexData::GetChannelFormats(ChannelFormat* formats) const
{
    for (int i = 0; i < kShaderChannelCount; ++i)
        formats[i] = ChannelFormat(static_cast<VertexFormat>(m_Channels[i].format), m_Channels[i].GetDimension());
}

// Checks that a buffer exists, not that it is long enough; test HasCompleteData before walking the
// vertices. With the stream at 288 and the channel at 8 the result is 296 bytes into the buffer,
// and the next vertex is one stream stride further.
uint8_t* VertexData::GetChannelDataPtr(ShaderChannel channel) const
{
    int index = ChannelIndex(channel);
    if (m_Data == nullptr || index < 0 || index >= kShaderChannelCount || !m_Channels[index].IsValid()
        || m_Channels[index].stream >= kMaxVertexStreams)
        return nullptr;
    const ChannelInfo& info = m_Channels[index];
    return m_Data + m_Streams[info.stream].offset + info.offset;
}

// Does not test for presence: a cleared descriptor names stream 0, so an absent channel reports
// that stream's stride. Ask HasChannel first.
uint32_t VertexData::GetChannelStride(ShaderChannel channel) const
{
    int index = ChannelIndex(channel);
    if (index < 0 || index >= kShaderChannelCount || m_Channels[index].stream >= kMaxVertexStreams)
        return 0;
    return m_Streams[m_Channels[index].stream].stride;
}

VertexDataLayout VertexData::GetLayout() const
{
    VertexDataLayout layout;
    memcpy(layout.channels, m_Channels, sizeof(m_Channels));
    memcpy(layout.streams, m_Streams, sizeof(m_Streams));
    return layout;
}

void VertexData::FillChannels(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask)
{
    // Returning when firstVertex is at or past the count also keeps the subtraction below from
    // wrapping around.
    if (!HasCompleteData() || firstVertex >= m_VertexCount)
        return;
    vertexCount = std::min(vertexCount, m_VertexCount - firstVertex);
    // Stops as soon as no higher bits are left in the mask.
    for (int i = 0; i < kShaderChannelCount && (channelMask >> i) != 0; ++i)
    {
        if ((channelMask & (1u << i)) == 0)
            continue;
        uint8_t* p = GetChannelDataPtr(static_cast<ShaderChannel>(i));
        if (p == nullptr)
            continue;
        uint32_t stride = m_Streams[m_Channels[i].stream].stride;
        uint8_t size = GetChannelByteSize(m_Channels[i]);
        int value = i == ChannelIndex(ShaderChannel::Color) ? 0xFF : 0;
        p += uint64_t(firstVertex) * stride;
        // Steps by the stream's stride but writes only the channel's own bytes, so interleaved
        // neighbours keep their values.
        for (uint32_t v = 0; v < vertexCount; ++v, p += stride)
            memset(p, value, size);
    }
}

// Works in place, so a second call restores the first state. A float 1.0 stored as 00 00 80 3F
// becomes 3F 80 00 00.
void VertexData::SwapEndianess()
{
    if (!HasCompleteData())
        return;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = m_Streams[s];
        if (stream.stride == 0 || m_VertexCount == 0)
            continue;
        uint8_t* vertex = m_Data + stream.offset;
        for (uint32_t v = 0; v < m_VertexCount; ++v, vertex += stream.stride)
        {
            // Channels packed in channel order, as UpdateStreams lays them out.
            uint32_t offset = 0;
            for (int i = 0; i < kShaderChannelCount; ++i)
            {
                if ((stream.channelMask & (1u << i)) == 0)
                    continue;
                const ChannelInfo& c = m_Channels[i];
                int componentSize = GetVertexFormatSize(c.format);
                uint8_t* p = vertex + offset;
                if (c.format == FormatByte(VertexFormat::Float) || c.format == FormatByte(VertexFormat::Float16))
                {
                    for (int k = 0; k < c.GetDimension(); ++k, p += componentSize)
                        std::reverse(p, p + componentSize);
                }
                // Advances past channels that were not reversed too, otherwise the next channel
                // would be looked for in the wrong place.
                offset += GetChannelByteSize(c);
            }
        }
    }
}

// Exchanges ownership of the buffers without copying bytes. Tables, sizes and pointer have to move
// together, since each buffer is readable only through its own tables; a newly added field belongs
// here too.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_IsBatchableLayout, other.m_IsBatchableLayout);
    std::swap(m_MemLabel, other.m_MemLabel);
    std::swap(m_Data, other.m_Data);
    std::swap(m_AllocatedSize, other.m_AllocatedSize);
}

// The layout survives, so AllocateBuffer can follow directly. Resetting the pointer lets the
// destructor run after an explicit call without freeing twice.
void VertexData::Deallocate()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemVertexData);
    m_Data = nullptr;
    m_AllocatedSize = 0;
}

void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination)
{
    CopyChannels(vertexCount, channelMask, source, source.GetDataPtr(), destination, destination.GetDataPtr());
}

// The tables come from the two objects, the bytes from the given pointers. Completeness is checked
// only for the source's own buffer; with another pointer the caller has to make sure that it holds
// the source's whole layout, and likewise for the destination.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, const uint8_t* sourceBuffer,
                  const VertexData& destination, uint8_t* destinationBuffer)
{
    if (sourceBuffer == nullptr || destinationBuffer == nullptr)
        return;
    // A loaded buffer shorter than its layout is never read past its end.
    if (sourceBuffer == source.GetDataPtr() && !source.HasCompleteData())
        return;
    // Clamped to both counts, so a larger request cannot run past either layout.
    vertexCount = std::min(vertexCount, std::min(source.GetVertexCount(), destination.GetVertexCount()));
    ConvertVertexChannels(vertexCount, channelMask, source.GetStreams(), source.GetChannels(), sourceBuffer, destination.GetStreams(),
                          destination.GetChannels(), destinationBuffer);
}
