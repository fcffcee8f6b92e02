#pragma once

// Channel tables for geometry that packs its vertices into one stream itself (canvas and sprite
// batches, dynamic batching, mesh vertex formats), and the adaptation of a mesh's channel
// formats to what the graphics device can fetch.

#include "Runtime/Graphics/Mesh/VertexData.h"

struct GraphicsCaps;

// One channel's requested format and dimension byte, as the single-stream builders take them.
struct ChannelFormatPair
{
    uint8_t format;
    uint8_t dimension;
};

// Vertex size of the packed channels of the mask; offsets (when given) receive each channel's
// place in the packed vertex. A mask of 0 or below gives 0 and writes nothing.
uint32_t CalculateChannelOffsets(int channelMask, const ChannelFormat* formats, uint32_t* offsets = nullptr);

// Lays out the channels of layoutMask in stream 0 in channel order; channels only in entryMask
// copy the descriptor laid out before them (all zero when none was). Channels in neither mask
// are not written: the caller clears the table first. Returns the vertex size.
uint32_t BuildSingleStreamChannels(ChannelInfo* channels, const ChannelFormatPair* formats, int layoutMask, int entryMask);
uint32_t BuildSingleStreamChannels(ChannelInfo* channels, int layoutMask, int entryMask);
uint32_t BuildSingleStreamChannelsWithDefaults(ChannelInfo* channels, const ChannelFormatPair* formats, int layoutMask, int defaultMask,
                                               int entryMask);

// Bit of the device capability word that lets skinned vertex data keep non-float positions,
// normals and tangents.
enum : uint32_t { kCapsCompressedSkinnedVertexData = 1u << 2 };

// Replaces formats and dimensions the device cannot fetch by ones it can. formats receives the
// vertex data's formats with the replacements; changed the channels that were replaced.
void AdaptChannelFormatsToDevice(const GraphicsCaps& caps, const VertexData& vertexData, ChannelFormat* formats, uint32_t& changed,
                                 uint32_t capabilityWord = 0);
