/*
 * Builds a small GLSL program with two static buffers and fixed render states, then uses them to
 * draw a texture over the viewport. InitBlitter has to succeed first, because the drawing
 * functions do nothing while the program is 0. The blits form a chain: BlitTextureRect turns
 * pixels into an offset and scale, BlitTextureUV finds the GL name behind an engine texture id,
 * and BlitTextureName binds everything and draws. All handles live in the caller's
 * TextureBlitterGLES, which ReleaseBlitter empties so that it can be initialized again.
 */
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdio>

namespace
{
// One triangle covering the viewport: x, y, u, v; u and v run 0 to 1 across the viewport.
const float kBlitterVerticesGLES[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
const uint16_t kBlitterIndicesGLES[3] = {0, 1, 2};

// ES2 text carries no version line, which GLSL ES reads as version 100. The range test relies on
// the ES3 levels being numbered without a break; every level outside it gets the desktop version.
const char* BlitterHeaderGLES(int level)
{
    if (level == kGLLevelES2)
        return "";
    return level >= kGLLevelES3 && level <= kGLLevelES31AEP ? "#version 300 es" : "#version 150";
}

// DECLARE_FRAG_COLOR is left undefined for ES2, where gl_FragColor is built in. The fragment text
// tests for it with #ifdef before it declares an output.
const char* BlitterDefinesGLES(int level)
{
    if (level == kGLLevelES2)
        return "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR gl_FragColor\n"
               "#define SAMPLE_TEXTURE_2D texture2D\n";
    return "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define DECLARE_FRAG_COLOR out vec4 fragColor\n"
           "#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n";
}

std::string FormatGLES(const char* format, const char* a, const char* b, const char* c = nullptr, const char* d = nullptr)
{
    // The first call only measures. The buffer gets one extra character for the terminator, which
    // the final resize removes. A format with fewer than four %s leaves the remaining arguments
    // unread, so their null defaults matter only if a format refers to them.
    const int n = std::snprintf(nullptr, 0, format, a, b, c, d);
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, a, b, c, d);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Texture ids address the graphics resource table, which holds ids below this bound.
const uint32_t kMaxResourceIDGLES = 0x100000;
}

std::string GetBlitterVertexShaderText(int level)
{
    // The header comes first because #version must precede everything else. Each vertex packs its
    // position in xy and its texture coordinate in zw: an offset of 0.25 with a scale of 0.5 shows
    // the range 0.25 to 0.75 across the viewport.
    return FormatGLES("%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\n"
                      "void main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                      "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
                      BlitterHeaderGLES(level), BlitterDefinesGLES(level));
}

std::string GetBlitterFragmentShaderText(int level, int alphaMode, bool srgbConvert)
{
    // step yields 0 or 1 per component, so mix selects the linear segment below 0.00313 and the
    // power curve from there on, without a branch. A linear 0.5 becomes about 0.735.
    const char* conversion = srgbConvert ? "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), "
                                           "step(vec3(0.003130), c));\n}\n"
                                         : "";
    // Alpha is never encoded, only the colour is. Any mode other than 0 passes the texture's alpha
    // through.
    const char* output = srgbConvert ? (alphaMode == 0 ? "vec4(LinearToSRGB(c.rgb), 1.0)" : "vec4(LinearToSRGB(c.rgb), c.a)")
                                     : (alphaMode == 0 ? "vec4(c.rgb, 1.0)" : "c");
    const std::string head = FormatGLES("%s\n%s\n", BlitterHeaderGLES(level), BlitterDefinesGLES(level));
    return head + FormatGLES("precision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n#endif\n"
                             "uniform sampler2D tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n",
                             conversion, output);
}

bool InitBlitter(TextureBlitterGLES& blitter, int alphaMode, bool srgbConvert)
{
    return InitBlitter(blitter, GetGLInterfaceGLES(), GetDeviceStateGLES(), alphaMode, srgbConvert);
}

bool InitBlitter(TextureBlitterGLES& blitter, GLInterfaceGLES* api, DeviceStateGLES* state, int alphaMode, bool srgbConvert)
{
    // An existing program ends the call at once, so a different alphaMode or srgbConvert takes
    // effect only after ReleaseBlitter.
    if (blitter.program != 0)
        return true;
    if (api == nullptr || state == nullptr)
        return false;
    const int level = api->GetLevel();
    const GLESEntryPoints& gl = api->gl;
    // Stage 0 vertex, 4 fragment; compile and link status are checked so that a failure leaves
    // the program 0 (and reported) instead of a program that draws nothing.
    const std::string vertexText = GetBlitterVertexShaderText(level), fragmentText = GetBlitterFragmentShaderText(level, alphaMode, srgbConvert);
    uint32_t vs = api->CompileShader(0, vertexText.c_str());
    uint32_t fs = api->CompileShader(4, fragmentText.c_str());
    // The single & evaluates both checks, so the fragment shader's status is examined even when
    // the vertex shader has failed.
    if (api->CheckCompileStatus(vs, 0) & api->CheckCompileStatus(fs, 0))
    {
        blitter.program = api->CreateProgramWithShaders(vs, 0, 0, 0, fs);
        // An attribute location takes effect only at the next link, so it is set before
        // LinkProgram. BlitTextureName relies on location 0.
        gl.glBindAttribLocation(blitter.program, 0, "vertex");
        api->LinkProgram(blitter.program);
        if (!api->CheckLinkStatus(blitter.program))
            blitter.program = 0;
    }
    // Both shaders are deleted on success and on failure alike; a linked program no longer needs
    // them.
    api->DeleteShader(vs);
    api->DeleteShader(fs);
    // Both values count as no program. Storing 0 makes IsValid false and lets a later InitBlitter
    // call try again.
    if (blitter.program == 0 || blitter.program == 0xFFFFFFFFu)
    {
        blitter.program = 0;
        return false;
    }
    blitter.texLocation = gl.glGetUniformLocation(blitter.program, "tex");
    blitter.uvOffsetAndScaleLocation = gl.glGetUniformLocation(blitter.program, "uvOffsetAndScale");
    // Buffer target indices: 1 the array buffer, 0 the element-array buffer.
    blitter.vertexBuffer = api->GenAndFillBuffer(1, sizeof(kBlitterVerticesGLES), kBlitterVerticesGLES, GL_STATIC_DRAW);
    blitter.indexBuffer = api->GenAndFillBuffer(0, sizeof(kBlitterIndicesGLES), kBlitterIndicesGLES, GL_STATIC_DRAW);
    api->BindIndexBuffer(0);

    // The state objects come from the state cache. ReleaseBlitter only forgets these pointers and
    // does not destroy what they point to.
    blitter.depthState = state->CreateDepthState({0, 0});
    blitter.stencilState = state->CreateStencilState({0, 0xFF, 0xFF, 0, 8, 0, 0, 0, 8, 0, 0, 0});
    GfxBlendState blend{};
    for (GfxRenderTargetBlendState& rt : blend.renderTargets)
        rt = {1, 0, 1, 0, 0, 0, 0xF, 0};
    blitter.blendState = state->CreateBlendState(blend);
    GfxRasterState raster{};
    raster.cullMode = 0;
    raster.depthClip = 1;
    blitter.rasterState = state->CreateRasterState(raster);
    return true;
}

void ReleaseBlitter(TextureBlitterGLES& blitter)
{
    ReleaseBlitter(blitter, GetGLInterfaceGLES());
}

void ReleaseBlitter(TextureBlitterGLES& blitter, GLInterfaceGLES* api)
{
    // With a null interface no GL object is deleted, but the record is emptied all the same.
    if (api != nullptr)
    {
        if (blitter.program != 0)
            api->DeleteProgram(blitter.program);
        if (blitter.vertexBuffer != 0)
            api->DeleteBufferName(blitter.vertexBuffer);
        if (blitter.indexBuffer != 0)
            api->DeleteBufferName(blitter.indexBuffer);
    }
    blitter = TextureBlitterGLES();
}

void BlitTexture(TextureBlitterGLES& blitter, GfxDeviceGLES& device, TextureID texture)
{
    const float uv[4] = {0, 0, 1, 1};
    BlitTextureUV(blitter, device, texture, uv);
}

void BlitTextureUV(TextureBlitterGLES& blitter, GfxDeviceGLES& device, TextureID texture, const float uvOffsetAndScale[4])
{
    // An id out of range is reported and nothing is drawn. An id in range without a record still
    // draws, with texture name 0 bound as a 2D texture.
    if (texture >= kMaxResourceIDGLES)
    {
        ErrorStringFormat("Resource ID out of range in %s: %u (max is %u)", "GetResource", texture, kMaxResourceIDGLES - 1);
        return;
    }
    const TextureRecordGLES* record = device.GetTextureRecord(texture);
    BlitTextureName(blitter, device, record != nullptr ? record->name : 0, record != nullptr ? record->target : GL_TEXTURE_2D, uvOffsetAndScale);
}

void BlitTextureName(TextureBlitterGLES& blitter, GfxDeviceGLES& device, uint32_t name, uint32_t target, const float uvOffsetAndScale[4])
{
    if (blitter.program == 0)
        return;
    GLInterfaceGLES& api = device.GetApi();
    const GLESEntryPoints& gl = api.gl;
    // glUniform calls act on the current program, so it must be in use before the two uniforms are
    // set below.
    api.UseProgram(blitter.program);
    api.VertexAttribPointer(0, blitter.vertexBuffer, 4, GL_FLOAT, false, 16, 0);
    api.EnableVertexAttribs(1);
    api.BindIndexBuffer(blitter.indexBuffer);
    api.BindTexture(0, name, target);
    // A sampler object left on unit 0 would override the texture's own filtering and wrapping, so
    // it is unbound where sampler objects exist.
    if (device.GetCaps().hasSamplerObjects)
        api.BindSampler(0, 0);
    gl.glUniform1i(blitter.texLocation, 0);
    gl.glUniform4fv(blitter.uvOffsetAndScaleLocation, 1, uvOffsetAndScale);
    // These four states remain set on the device after the draw; only the index buffer is unbound
    // again.
    device.SetBlendState(blitter.blendState);
    device.SetDepthState(blitter.depthState);
    device.SetStencilState(blitter.stencilState, 0);
    device.SetRasterState(blitter.rasterState);
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1, 2);
    api.BindIndexBuffer(0);
}

void BlitTextureRect(TextureBlitterGLES& blitter, GfxDeviceGLES& device, int textureWidth, int textureHeight, TextureID texture, int sourceX,
                     int sourceY, int sourceWidth, int sourceHeight, const RectInt& destination)
{
    // This guards the divisions below and returns before the viewport is touched.
    if (textureWidth <= 0 || textureHeight <= 0)
        return;
    const float invW = 1.0f / static_cast<float>(textureWidth), invH = 1.0f / static_cast<float>(textureHeight);
    // For a texture 256 wide, sourceX 64 and sourceWidth 128 give offset 0.25 and scale 0.5. A
    // negative size mirrors the image: sourceY at the full height with the height negated runs v
    // from 1 down to 0.
    const float uv[4] = {invW * static_cast<float>(sourceX), invH * static_cast<float>(sourceY), invW * static_cast<float>(sourceWidth),
                         invH * static_cast<float>(sourceHeight)};
    // The caller's viewport and scissor come back whatever happens in between.
    struct Restore
    {
        GfxDeviceGLES& device;
        const bool scissor;
        // The braces below fill the members in declaration order. Both rectangles have the same
        // type, so swapping them would still compile.
        const RectInt scissorRect, viewport;
        ~Restore()
        {
            device.SetViewport(viewport);
            // The rectangle is set again only if the scissor was on; otherwise it stays disabled,
            // as the caller had it.
            if (scissor)
                device.SetScissorRect(scissorRect);
        }
    } restore{device, device.IsScissorEnabled(), device.GetScissorRect(), device.GetViewport()};
    device.SetViewport(destination);
    device.DisableScissor();
    BlitTextureUV(blitter, device, texture, uv);
}
