#pragma once

// Draws a texture, or a rectangle of it, into the current framebuffer with one triangle covering
// the viewport and a tiny built-in program, optionally encoding linear colour to sRGB on the way:
// the present path (the rendered frame onto the display surface) and texture-to-target copies.
// The program text is written once for every GL level through a header and a set of defines.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <string>

class GfxDeviceGLES;
class GLInterfaceGLES;
struct DeviceStateGLES;
struct DepthStateGLES;
struct StencilStateGLES;
struct BlendStateGLES;
struct RasterStateGLES;

struct TextureBlitterGLES
{
    uint32_t program = 0;
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    int texLocation = -1;
    int uvOffsetAndScaleLocation = -1;
    const DepthStateGLES* depthState = nullptr;
    const StencilStateGLES* stencilState = nullptr;
    const BlendStateGLES* blendState = nullptr;
    const RasterStateGLES* rasterState = nullptr;

    bool IsValid() const { return program != 0; }
};

// The blitter's shader texts at a GL level: alpha mode 0 writes alpha 1, mode 1 the texture's.
std::string GetBlitterVertexShaderText(int level);
std::string GetBlitterFragmentShaderText(int level, int alphaMode, bool srgbConvert);

// Builds the program, buffers and state objects on first use (on the current device's GL
// interface and state cache); true when the program exists.
bool InitBlitter(TextureBlitterGLES& blitter, int alphaMode, bool srgbConvert);
// The same on a given device's interface and state cache.
bool InitBlitter(TextureBlitterGLES& blitter, GLInterfaceGLES* api, DeviceStateGLES* state, int alphaMode, bool srgbConvert);
// Deletes the program and both buffers; the record becomes empty.
void ReleaseBlitter(TextureBlitterGLES& blitter);
void ReleaseBlitter(TextureBlitterGLES& blitter, GLInterfaceGLES* api);
// Draws texture (an engine texture id) over the device's viewport.
void BlitTexture(TextureBlitterGLES& blitter, GfxDeviceGLES& device, TextureID texture);
// The same, with texture coordinates offset by uv[0], uv[1] and scaled by uv[2], uv[3].
void BlitTextureUV(TextureBlitterGLES& blitter, GfxDeviceGLES& device, TextureID texture, const float uvOffsetAndScale[4]);
// The same with a GL texture name and target (textures the engine does not know, as the shell's
// colour buffers).
void BlitTextureName(TextureBlitterGLES& blitter, GfxDeviceGLES& device, uint32_t name, uint32_t target, const float uvOffsetAndScale[4]);
// Draws the source rectangle of a textureWidth x textureHeight texture into destination; the
// device's viewport and scissor are what they were afterwards.
void BlitTextureRect(TextureBlitterGLES& blitter, GfxDeviceGLES& device, int textureWidth, int textureHeight, TextureID texture, int sourceX,
                     int sourceY, int sourceWidth, int sourceHeight, const RectInt& destination);
