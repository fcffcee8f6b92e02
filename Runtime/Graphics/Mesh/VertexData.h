#pragma once

// The layout of a mesh's vertex data as the channel iterators read it: up to fourteen channels
// (vertex attributes), each held at a byte offset inside the vertex of one of four interleaved
// streams, and the byte block holding the streams.

#include <cstddef>
#include <cstdint>

enum
{
    kShaderChannelCount = 14,
    kMaxVertexStreams = 4
};

// Channel formats the channel accessors check.
enum VertexChannelFormat
{
    kChannelFormatFloat = 0,
    kChannelFormatColor = 2     // four bytes
};

struct ChannelInfo
{
    uint8_t stream;         // the stream that holds the channel
    uint8_t offset;         // byte offset inside that stream's vertex
    uint8_t format;
    uint8_t dimension;      // components in the low three bits; 0 = channel absent

    uint8_t GetDimension() const { return dimension & 7; }
    bool IsValid() const { return GetDimension() != 0; }
};
static_assert(sizeof(ChannelInfo) == 4, "ChannelInfo is four bytes");

struct StreamInfo
{
    uint32_t channelMask;   // one bit per channel the stream holds
    uint32_t offset;        // first byte of the stream inside the data block (a multiple of 16)
    uint8_t stride;         // bytes per vertex of the stream
};

// The channel table followed by the stream table.
struct VertexDataLayout
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
};

// A layout with its vertex count and data block (null when there is no storage).
struct VertexData
{
    VertexDataLayout layout;
    uint32_t vertexCount;
    uint8_t* data;
};
