#pragma once

// Vertex storage of meshes and other engine-built geometry: up to fourteen channels (vertex
// attributes), each with its own component format and dimension, placed in one of four
// interleaved streams that live back to back in one buffer. The buffer is allocated under the
// vertex-data label, 32-byte aligned, with 16 zero bytes behind the last stream because the
// vector transform kernels load whole registers past the last vertex they use.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstddef>
#include <cstdint>

// Channel numbers; bit i of a channel mask stands for channel i.
enum class ShaderChannel : int
{
    None = -1,
    Position = 0,
    Normal = 1,
    Tangent = 2,
    Color = 3,
    TexCoord0 = 4,
    TexCoord1 = 5,
    TexCoord2 = 6,
    TexCoord3 = 7,
    TexCoord4 = 8,
    TexCoord5 = 9,
    TexCoord6 = 10,
    TexCoord7 = 11,
    BlendWeight = 12,
    BlendIndices = 13
};

constexpr int ChannelIndex(ShaderChannel channel) { return static_cast<int>(channel); }
constexpr uint32_t ChannelBit(ShaderChannel channel) { return 1u << static_cast<int>(channel); }

enum : uint32_t
{
    kAllShaderChannelsMask = 0x3FFF,
    kVertexDataBufferAlignment = 32,
    kVertexDataPaddingBytes = 16   // zero bytes behind the layout, read by the vector kernels
};

// Component formats of a channel; the numbers are stored in files and passed to devices.
enum class VertexFormat : uint8_t
{
    Float = 0,
    Float16 = 1,
    Color = 2,      // unsigned normalised byte used for colours
    UNorm8 = 3,
    SNorm8 = 4,
    UNorm16 = 5,
    SNorm16 = 6,
    UInt8 = 7,
    SInt8 = 8,
    UInt16 = 9,
    SInt16 = 10,
    UInt32 = 11,
    SInt32 = 12
};

enum { kVertexFormatMax = 12 };

constexpr uint8_t FormatByte(VertexFormat format) { return static_cast<uint8_t>(format); }

// Byte size of one component; 0 for a number outside the table.
int GetVertexFormatSize(VertexFormat format);
inline int GetVertexFormatSize(uint8_t format) { return GetVertexFormatSize(static_cast<VertexFormat>(format)); }

// A layout request for one channel: low byte the format, high byte the dimension.
struct ChannelFormat
{
    uint16_t value;

    constexpr ChannelFormat() : value(0) {}
    constexpr ChannelFormat(VertexFormat format, int dimension)
        : value(static_cast<uint16_t>(static_cast<uint8_t>(format) | ((dimension & 0xFF) << 8))) {}
    uint8_t GetFormat() const { return static_cast<uint8_t>(value & 0xFF); }
    uint8_t GetDimension() const { return static_cast<uint8_t>(value >> 8); }
    bool operator==(const ChannelFormat& o) const { return value == o.value; }
};

typedef ChannelFormat ChannelFormats[kShaderChannelCount];

// The format the engine picks for a channel whose caller names none.
extern const ChannelFormat kDefaultChannelFormats[kShaderChannelCount];

// Where each channel goes: one channel mask per stream.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
    bool operator==(const VertexStreamsLayout& o) const
    {
        return channelMasks[0] == o.channelMasks[0] && channelMasks[1] == o.channelMasks[1]
            && channelMasks[2] == o.channelMasks[2] && channelMasks[3] == o.channelMasks[3];
    }
};

extern const VertexStreamsLayout kDefaultVertexStreamsLayout;   // every channel in stream 0

struct StreamInfo
{
    uint32_t channelMask;   // present channels held by this stream
    uint32_t offset;        // first byte of the stream in the buffer (a multiple of 16)
    uint8_t stride;         // bytes per vertex of the stream; 0: the stream holds nothing
};

// The channel table followed by the stream table, as the channel iterators read it.
struct VertexDataLayout
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
};

// Byte size of one vertex of a channel (component size times dimension, kept in 8 bits).
inline uint8_t GetChannelByteSize(const ChannelInfo& channel)
{
    return static_cast<uint8_t>(GetVertexFormatSize(channel.format) * channel.GetDimension());
}

// A layout is batchable when the CPU transform of dynamic batching can read it: position,
// normal and tangent as packed floats at the start of stream 0, the other attributes (up to
// the last texture coordinate) packed behind each other in stream 0, ending on 4 bytes.
bool IsVertexLayoutBatchable(const ChannelInfo* channels, const StreamInfo* streams);

class VertexData
{
    DECLARE_SERIALIZE_NO_PPTR(VertexData)
public:
    VertexData();
    // A new layout for the source's vertices; data copied or converted from the source.
    VertexData(MemLabelId label, const VertexData& source, uint32_t channelMask, const VertexStreamsLayout& streams,
               const ChannelFormat* formats);
    // The given channels of the source in the source's stream placement and formats.
    VertexData(MemLabelId label, const VertexData& source, uint32_t channelMask);
    ~VertexData();

    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    void UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                       const ChannelFormat* formats);
    void RecalculateStreams();
    // New layout; data of the channels and vertices both layouts share is kept. False when the
    // buffer could not be allocated (the layout is then the new one without storage).
    bool Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                const ChannelFormat* formats);
    // Describes a packed one-channel array of a caller's; allocates nothing.
    void SetSingleChannel(uint32_t vertexCount, ShaderChannel channel, ChannelFormat format);

    VertexStreamsLayout GetStreamsLayout() const;
    void GetChannelFormats(ChannelFormat* formats) const;

    // Colour bytes become 0xFF, every other channel's bytes 0, whatever the format.
    void FillChannels(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask);
    void SwapEndianess();
    void Swap(VertexData& other);
    void Deallocate();
    // Allocates a zero-filled buffer for m_DataSize (plus the padding) in place of any old one.
    bool AllocateBuffer();
    // Replaces the buffer by one of dataSize bytes (plus the padding), zero-filled; the layout
    // is not touched. Used by the loader, which takes the stored byte count as it stands.
    bool AllocateBufferOfSize(uint64_t dataSize);

    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    ChannelInfo* GetChannelsForWrite() { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    bool HasChannel(ShaderChannel channel) const { return (m_CurrentChannels & ChannelBit(channel)) != 0; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint64_t GetDataSize() const { return m_DataSize; }
    // The bytes the buffer really holds for its layout (a loaded byte count may be smaller than
    // the layout needs; readers stay within this).
    uint64_t GetAllocatedSize() const { return m_Data ? m_AllocatedSize : 0; }
    bool IsBatchableLayout() const { return m_IsBatchableLayout; }
    // True when the buffer holds every byte the layout describes.
    bool HasCompleteData() const;
    uint8_t* GetDataPtr() const { return m_Data; }
    // Address of the channel's value in the first vertex; null when absent or without buffer.
    uint8_t* GetChannelDataPtr(ShaderChannel channel) const;
    uint32_t GetChannelStride(ShaderChannel channel) const;
    MemLabelId GetMemLabel() const { return m_MemLabel; }
    void SetMemLabel(MemLabelId label) { m_MemLabel = label; }
    VertexDataLayout GetLayout() const;

    // The transfer of every backend: version 2 and the two older layouts (see the .cpp).
    template<class TransferFunction> friend void TransferVertexData(VertexData& data, TransferFunction& transfer);

private:
    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint64_t m_DataSize;
    bool m_IsBatchableLayout;
    MemLabelId m_MemLabel;
    uint8_t* m_Data;
    uint64_t m_AllocatedSize;   // bytes of m_Data in use for the layout (without the padding)
};

// Converts the channels of the mask from the source layout and buffer into the destination's.
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination);
void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, const uint8_t* sourceBuffer,
                  const VertexData& destination, uint8_t* destinationBuffer);

// Moves the channels of the mask from one layout and buffer into another, converting formats
// and dimensions where they differ (table of supported pairs in the .cpp). Unsupported pairs
// log an error and leave that destination channel untouched.
void ConvertVertexChannels(uint32_t vertexCount, uint32_t channelMask,
                           const StreamInfo* sourceStreams, const ChannelInfo* sourceChannels, const uint8_t* sourceBuffer,
                           const StreamInfo* destinationStreams, const ChannelInfo* destinationChannels, uint8_t* destinationBuffer);
