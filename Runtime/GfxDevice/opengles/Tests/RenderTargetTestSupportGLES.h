#pragma once

// Helpers of the render-target, surface and texture tests: texels read straight from GL, a solid
// and a texel-fetch program drawn as one fullscreen triangle, unorm rounding.

#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace glestest
{
// A fullscreen triangle at depth _Depth.x, filled with _Color.
inline const char* SolidFullscreenProgramText()
{
    return "#version 300 es\n"
           "#ifdef VERTEX\n"
           "uniform highp vec4 _Depth;\n"
           "void main()\n"
           "{\n"
           "    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));\n"
           "    gl_Position = vec4(p, _Depth.x, 1.0);\n"
           "}\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "uniform highp vec4 _Color;\n"
           "layout(location = 0) out highp vec4 SV_Target0;\n"
           "void main() { SV_Target0 = _Color; }\n"
           "#endif\n";
}

// A fullscreen triangle showing texel (x, y) of _Tex at pixel (x, y); depth textures give their
// depth in red.
inline const char* FetchFullscreenProgramText()
{
    return "#version 300 es\n"
           "#ifdef VERTEX\n"
           "void main()\n"
           "{\n"
           "    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));\n"
           "    gl_Position = vec4(p, 0.0, 1.0);\n"
           "}\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "uniform highp sampler2D _Tex;\n"
           "layout(location = 0) out highp vec4 SV_Target0;\n"
           "void main() { SV_Target0 = texelFetch(_Tex, ivec2(gl_FragCoord.xy), 0); }\n"
           "#endif\n";
}

// One texel of a texture's mip and layer, read straight from GL.
inline std::array<uint8_t, 4> ReadTexel(GfxDeviceGLES& d, TextureID texture, int mip, int layer, int x, int y)
{
    std::array<uint8_t, 4> px{};
    const TextureRecordGLES* r = d.GetTextureRecord(texture);
    EXPECT_NE(r, nullptr);
    if (r == nullptr)
        return px;
    GLInterfaceGLES& api = d.GetApi();
    const GLNameWithOwner old = api.GetFramebufferBinding(1);
    GLNameWithOwner fb = api.GenFramebuffer();
    api.BindFramebuffer(1, fb.name, fb.owner);
    if (r->target == GL_TEXTURE_2D)
        api.gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r->name, mip);
    else
        api.gl.glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, r->name, mip, layer);
    api.gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    api.BindFramebuffer(1, old.name, old.owner);
    api.DeleteFramebuffer(fb, old);
    return px;
}

inline RenderTargetSetup OneTarget(RenderSurfaceBase* colour, RenderSurfaceBase* depth = nullptr, int mip = 0, int slice = 0)
{
    RenderTargetSetup s{};
    s.color[0] = colour;
    s.colorCount = colour != nullptr ? 1 : 0;
    s.depth = depth;
    s.mipLevel = mip;
    s.depthSlice = slice;
    s.cubemapFace = -1;
    return s;
}
}
