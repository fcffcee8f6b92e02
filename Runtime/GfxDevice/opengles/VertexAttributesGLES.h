#pragma once

// Points GL's vertex attributes at a mesh's vertex streams before a draw. Attribute locations are
// handed out in channel order, one per channel the program reads (the order in which programs bind
// their vertex input names), whether or not the channel can be bound.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDevice;
class GLInterfaceGLES;
struct VertexStreamGLES;

// channelMask: the channels the current program reads (bit k: channel k). A channel whose stream
// index equals streamCount reads the device's default vertex buffer, sized for
// defaultStreamVertexCount vertices (no source when that count is 0 or there is no device). firstVertex moves every
// stream's start (base vertex folded into the offsets). Returns the mask of bound locations;
// every other location from 1 up is disabled.
uint32_t SetVertexAttributes(GLInterfaceGLES& api, GfxDevice* device, uint32_t channelMask, const VertexChannelsInfo& layout,
                             const VertexStreamGLES* streams, int streamCount, uint32_t firstVertex, int defaultStreamVertexCount);
