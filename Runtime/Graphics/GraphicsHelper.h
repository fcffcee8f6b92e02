#pragma once

// Graphics utilities several renderers share: clearing the active target (through the device, or
// by drawing a quad with the built-in clear shader where the device cannot clear a part of the
// target), and the full-screen blit quad.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"

class GfxDevice;
class Shader;
struct ShaderRenderState;
struct DynamicVBOChunkHandle;

namespace GraphicsHelper
{
    // Clears the active render target within the viewport.
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil, ShaderRenderState& state);
    // Whether the device's viewport covers the whole active target (at its mip level).
    bool ClearCoversWholeTarget(GfxDevice& device);
    // Draws a viewport-filling quad with pass (clearFlags & 7) of the built-in clear shader.
    void DrawClearQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderRenderState& state);
    // The registered shader of that name; when it (or the registry) is missing, logs that the
    // user draws with the error shader and returns that one (null when it is not loaded either).
    Shader* FindShaderOrErrorShader(const char* name, const char* user);
}

struct RectFloat
{
    float x, y, width, height;
};

// The blit quad's vertex: position then texture coordinate (20 bytes).
struct BlitQuadVertex
{
    float x, y, z;
    float u, v;
};
// Writes the four vertices of a full-screen quad showing rect of the source into a dynamic
// vertex-buffer chunk; false when the device gives no chunk.
bool FillBlitQuad(GfxDevice& device, bool flipVertically, const RectFloat& rect, DynamicVBOChunkHandle& chunk);
// Draws a chunk filled by FillBlitQuad with the channels asked for (position, first coordinate).
void DrawBlitQuad(GfxDevice& device, uint32_t channelMask, const DynamicVBOChunkHandle& chunk);
