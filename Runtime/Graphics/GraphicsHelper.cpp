/*
 * Clears render targets, looks up shaders with a fallback, draws textured blit quads and answers
 * two lighting settings questions. A clear goes straight to the device when it can, is limited by
 * the scissor when the viewport covers part of the target, and is otherwise drawn as a quad with
 * the clear shader. A blit takes two steps: FillBlitQuad writes the vertices into a dynamic chunk,
 * then DrawBlitQuad draws that chunk.
 */
#include "Runtime/Graphics/GraphicsHelper.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImmediateModeRecorder.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Threading/Thread.h"

#include <algorithm>
#include <utility>

// A missing mapper is handled like a missing shader: the error is logged with the user's name and
// the default shader is returned.
Shader* GraphicsHelper::FindShaderOrErrorShader(const char* name, const char* user)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (Shader* shader = mapper != nullptr ? mapper->FindShader(name) : nullptr)
        return shader;
    ErrorStringFormat("%s: shader %s is missing; using the error shader", user, name);
    return Shader::GetDefault();
}

// Compares against the active mip level, not the full target: at level 3 a 1024 pixel wide target
// needs a viewport 128 wide.
bool GraphicsHelper::ClearCoversWholeTarget(GfxDevice& device)
{
    const RectInt vp = device.GetViewport();
    const int mip = device.GetActiveMipLevel();
    const int w = std::max(device.GetActiveRenderTargetWidth() >> mip, 1);
    const int h = std::max(device.GetActiveRenderTargetHeight() >> mip, 1);
    return vp.x == 0 && vp.y == 0 && vp.width == w && vp.height == h;
}

void GraphicsHelper::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil, ShaderRenderState& state)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool covers = ClearCoversWholeTarget(device);
    // With single-pass stereo on, the device clear is used only while the active eye is 3;
    // otherwise the quad is drawn.
    const bool stereoAllowsClear = device.GetSinglePassStereo() == 0 || device.GetStereoActiveEye() == 3;
    if ((covers || caps.hasScissoredClear) && stereoAllowsClear && !caps.forceDrawnClears)
    {
        if (covers)
        {
            device.Clear(clearFlags, color, depth, stencil);
            return;
        }
        // The device's clear is confined by the scissor here, so the viewport becomes the scissor
        // for this one call. Both the enabled state and the rectangle are saved, since later draws
        // rely on them.
        const bool scissorWasOn = device.IsScissorEnabled();
        const RectInt oldScissor = device.GetScissorRect();
        device.SetScissorRect(device.GetViewport());
        device.Clear(clearFlags, color, depth, stencil);
        if (scissorWasOn)
            device.SetScissorRect(oldScissor);
        else
            device.DisableScissor();
        return;
    }
    DrawClearQuad(clearFlags, color, state);
}

void GraphicsHelper::DrawClearQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderRenderState& state)
{
    Shader* shader = Shader::GetClearShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr || !IsGfxDevice())
        return;
    Glimra::SubShader& subShader = shader->GetRuntimeShader()->GetActiveSubShader();
    // The low three clear flags pick the pass, so indices 0 to 7 must exist: flags 5 use pass 5. A
    // shader with another pass count draws nothing.
    if (subShader.m_Passes.size() != 8)
        return;
    GfxDevice& device = GetGfxDevice();
    // Copies, because the device's matrices are replaced below and must be put back at the end.
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(ortho);
    // Raised for the pass setup only; the old value returns after the draw.
    const uint32_t oldFlag = std::exchange(state.setStencilState, 1u);
    const int channels = subShader.m_Passes[clearFlags & 7]->ApplyToDevice(0, nullptr, &state, shader, int(clearFlags & 7), nullptr, nullptr, nullptr);
    const bool wireframe = device.GetWireframe();
    // In wireframe the quad would leave only its edges instead of filling the viewport.
    device.SetWireframe(false);
    // With -1 there is nothing to draw with, but the restoring steps below still have to run.
    if (channels != -1)
    {
        device.ImmediateBegin(kPrimitiveQuads, channels);
        device.ImmediateColor(color.r, color.g, color.b, color.a);
        device.ImmediateVertex(0.0f, 0.0f, -100.0f);
        device.ImmediateVertex(0.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 0.0f, -100.0f);
        device.ImmediateEnd();
    }
    device.SetWireframe(wireframe);
    state.setStencilState = oldFlag;
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
}

// On false nothing was written and the chunk must not be drawn. Flipping swaps the two vertical
// texture coordinates, not the positions: a rect from 0 to 1 then runs from 1 to 0.
bool FillBlitQuad(GfxDevice& device, bool flipVertically, const RectFloat& rect, DynamicVBOChunkHandle& chunk)
{
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr || !vbo->GetChunk(sizeof(BlitQuadVertex), 4, 0, 0, kPrimitiveQuads, &chunk) || chunk.vertices == nullptr)
        return false;
    float y0 = rect.y, y1 = rect.y + rect.height;
    if (flipVertically)
        std::swap(y0, y1);
    BlitQuadVertex* v = static_cast<BlitQuadVertex*>(chunk.vertices);
    v[0] = {0.0f, 0.0f, 0.1f, rect.x, y0};
    v[1] = {0.0f, 1.0f, 0.1f, rect.x, y1};
    v[2] = {1.0f, 1.0f, 0.1f, rect.x + rect.width, y1};
    v[3] = {1.0f, 0.0f, 0.1f, rect.x + rect.width, y0};
    // Four vertices and no indices were written; the chunk is released before DrawBlitQuad uses
    // it.
    vbo->ReleaseChunk(chunk, 4, 0);
    return true;
}

void DrawBlitQuad(GfxDevice& device, uint32_t channelMask, const DynamicVBOChunkHandle& chunk)
{
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    // Starts empty, so channels not named in the mask stay unset. Bit 0 selects the position at
    // offset 0 and bit 4 the texture coordinate at offset 12, behind three floats, matching what
    // FillBlitQuad writes.
    VertexChannelsInfo channels{};
    if (channelMask & 1)
        channels.channels[0] = {0, 0, 0, 3};
    if (channelMask & 16)
        channels.channels[4] = {0, 12, 0, 2};
    vbo->DrawChunk(chunk, device.GetVertexDeclaration(channels), nullptr, 0);
}

namespace
{
// Whether the script render pipeline supports realtime lightmaps (bake type 4). Without a script
// runtime, or off the main thread (scene loading asks from its own thread), every bake type
// counts as supported, as with the default pipeline.
bool GraphicsHelperRealtimeBakeSupported()
{
    // The thread is tested first, so the script classes are not even looked up off the main
    // thread.
    CoreScriptingClasses* classes = Thread::CurrentThreadIsMainThread() ? PeekCoreScriptingClasses() : nullptr;
    if (classes == nullptr || classes->Method(kCoreSupportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef) == nullptr)
        return true;
    // The script method writes its answer through this address; false stands if it writes nothing.
    bool supported = false;
    Scripting::ZolvaEngine::Experimental::Rendering::SupportedRenderingFeaturesProxy::IsLightmapBakeTypeSupportedByRef(
        4, reinterpret_cast<intptr_t>(&supported), nullptr);
    return supported;
}
}

bool GISettings::IsRealtimeLightmapsEnabled() const
{
    // The stored flag is tested first, so a disabled setting never calls into script.
    return m_EnableRealtimeLightmaps && GraphicsHelperRealtimeBakeSupported();
}

bool GISettings::IsRealtimeEnvironmentLightingUsed() const
{
    // Mode 0 asks for realtime lighting; any other mode gets it only when baked lightmaps are off.
    return IsRealtimeLightmapsEnabled() && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
}
