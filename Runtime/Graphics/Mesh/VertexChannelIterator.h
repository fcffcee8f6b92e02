#pragma once

// A typed pointer to one channel's value in a vertex and the byte step to the next vertex, so
// one attribute of every vertex can be read or written in place whatever the interleaving.
// Pure: no allocation, no lock, no check of the channel's format.

#include "Runtime/Graphics/Mesh/VertexData.h"

template<typename T>
struct VertexChannelIterator
{
    T* pointer;         // null when the channel has no data
    uint64_t stride;    // bytes from one vertex's value to the next

    T& operator*() const { return *pointer; }
    T* operator->() const { return pointer; }
    T& operator[](size_t index) const { return *(T*)((uint8_t*)pointer + index * stride); }
    VertexChannelIterator& operator++()
    {
        pointer = (T*)((uint8_t*)pointer + stride);
        return *this;
    }
    VertexChannelIterator operator++(int)
    {
        VertexChannelIterator previous = *this;
        ++*this;
        return previous;
    }
    bool IsValid() const { return pointer != nullptr; }
};

// channel is -1 (no channel) or 0 .. 13. Null data, channel -1 or an absent channel give
// {null, stride 1} (so does a channel number or stream number out of range); else the value of vertex firstVertex of the channel and its stream's stride.
template<typename T>
VertexChannelIterator<T> GetVertexChannelIterator(const ChannelInfo* channels, const StreamInfo* streams, uint8_t* data, int channel,
                                                  uint64_t firstVertex)
{
    VertexChannelIterator<T> it;
    if (data == nullptr || channel < 0 || channel >= kShaderChannelCount || !channels[channel].IsValid()
        || channels[channel].stream >= kMaxVertexStreams)
    {
        it.pointer = nullptr;
        it.stride = 1;
        return it;
    }
    const ChannelInfo& info = channels[channel];
    const StreamInfo& stream = streams[info.stream];
    it.stride = stream.stride;
    it.pointer = (T*)(data + stream.offset + info.offset + firstVertex * it.stride);
    return it;
}

template<typename T>
VertexChannelIterator<T> GetVertexChannelIterator(const VertexDataLayout& layout, uint8_t* data, int channel, uint64_t firstVertex)
{
    return GetVertexChannelIterator<T>(layout.channels, layout.streams, data, channel, firstVertex);
}

// The mesh accessors' form: {null, stride 0} unless the channel has the expected format and at
// least minDimension components.
template<typename T>
VertexChannelIterator<T> GetCheckedVertexChannelIterator(const ChannelInfo* channels, const StreamInfo* streams, uint8_t* data, int channel,
                                                         uint64_t firstVertex, int expectedFormat, int minDimension)
{
    if (channel < 0 || channel >= kShaderChannelCount || channels[channel].format != expectedFormat
        || channels[channel].GetDimension() < minDimension)
    {
        VertexChannelIterator<T> it;
        it.pointer = nullptr;
        it.stride = 0;
        return it;
    }
    return GetVertexChannelIterator<T>(channels, streams, data, channel, firstVertex);
}

template<typename T>
VertexChannelIterator<T> GetCheckedVertexChannelIterator(const VertexDataLayout& layout, uint8_t* data, int channel, uint64_t firstVertex,
                                                         int expectedFormat, int minDimension)
{
    return GetCheckedVertexChannelIterator<T>(layout.channels, layout.streams, data, channel, firstVertex, expectedFormat, minDimension);
}
