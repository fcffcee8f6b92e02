/*
 * Gives each channel in the mask an attribute location, finds its vertex buffer among the streams
 * or the device's fallback, and disables the locations left unbound.
 */
#include "Runtime/GfxDevice/opengles/VertexAttributesGLES.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

uint32_t SetVertexAttributes(GLInterfaceGLES& api, GfxDevice* device, uint32_t channelMask, const VertexChannelsInfo& layout,
                             const VertexStreamGLES* streams, int streamCount, uint32_t firstVertex, int defaultStreamVertexCount)
{
    const int limit = std::min<int>(api.GetCaps().maxVertexAttribs, kGLMaxVertexAttribs);
    uint32_t bound = 0;
    // The signed test skips binding for an empty mask and for one with bit 31 set; the loop at the
    // end then disables every location from 1 up.
    if (static_cast<int32_t>(channelMask) > 0)
    {
        int location = 0;
        for (int k = 0; k < kShaderChannelCount && (1u << k) <= channelMask; ++k)
        {
            if (!(channelMask & (1u << k)))
                continue;
            // The location is used up before the checks that may skip the channel. With mask 1011
            // in binary, channels 0, 1 and 3 get locations 0, 1 and 2, even when channel 1 has no
            // data.
            const int l = location++;
            const ChannelInfo& ch = layout.channels[k];
            if (ch.GetDimension() == 0)
                continue;
            GfxBuffer* buffer = nullptr;
            uint32_t stride = 0;
            uint32_t streamOffset = 0;
            if (ch.stream < streamCount)
            {
                buffer = streams[ch.stream].buffer;
                stride = streams[ch.stream].stride;
                streamOffset = streams[ch.stream].offset;
            }
            else if (ch.stream == streamCount && defaultStreamVertexCount != 0 && device != nullptr)
                buffer = device->GetFallbackVertexStream(0, defaultStreamVertexCount, &stride);
            GfxBufferGLES* glBuffer = static_cast<GfxBufferGLES*>(buffer);
            if (glBuffer == nullptr)
                continue;
            if (l >= limit)
            {
                PrintfConsole("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", l, limit);
                continue;
            }
            glBuffer->RecordUse();
            // With stride 32, first vertex 10, channel offset 12 and stream offset 64 this gives
            // 320 + 12 + 64 = 396.
            const uint32_t offset = stride * firstVertex + ch.offset + streamOffset;
            api.SetVertexAttribute(l, glBuffer->Name(), ch.format, ch.GetDimension(), stride, offset);
            bound |= 1u << l;
        }
    }
    for (int l = 1; l < limit; ++l)
        if (!(bound & (1u << l)))
            api.DisableVertexAttribute(l);
    return bound;
}
