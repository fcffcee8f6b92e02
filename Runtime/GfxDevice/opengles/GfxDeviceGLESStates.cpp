// Render state objects of the OpenGL ES device: made once per description in the state cache,
// applied with GL calls for the fields that differ from the state applied before; front-face
// winding, forced cull mode, global depth bias and the sRGB-write request beside them.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <cmath>

namespace
{
// A colour or depth surface without storage of its own (made with no textures, single-sampled):
// nothing is written to it, whatever the state says.
bool IsPlaceholderSurfaceGLES(const RenderSurfaceBase* surface)
{
    // A null surface and the back buffer do not count as placeholders, so the caller's states
    // reach them unchanged.
    if (surface == nullptr || surface->backBuffer || (surface->flags & kSurfaceCreateNoTextures) == 0)
        return false;
    // Surfaces made with no textures never get texture storage: without a renderbuffer they hold nothing.
    const RenderSurfaceGLES* s = static_cast<const RenderSurfaceGLES*>(surface);
    return s->renderbuffer == 0;
}
}

// The four Create calls hand the description to the state cache. The Apply and Set methods below
// compare the resulting pointers, so equal descriptions sharing one object is what makes their
// early returns work.
const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state) { return m_State.CreateBlendState(state); }
const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state) { return m_State.CreateDepthState(state); }
const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state) { return m_State.CreateStencilState(state); }
const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state) { return m_State.CreateRasterState(state); }

// Clearing the pointers makes the next state of each kind count as having no predecessor, so all
// its fields are sent to GL again. m_AppliedRasterSource is kept, so SetRasterState(nullptr) can
// still rebuild the raster state afterwards.
void GfxDeviceGLES::ForgetAppliedStateObjects()
{
    m_State.blendState = nullptr;
    m_State.depthState = nullptr;
    m_State.stencilState = nullptr;
    m_State.rasterState = nullptr;
    m_State.stencilRef = -1;
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const BlendStateGLES* s = static_cast<const BlendStateGLES*>(state);
    if (s == nullptr)
        return;
    // Placeholder targets get the variant of the same state with write mask 0, so blending is set
    // up as asked but no colour is written.
    if (IsPlaceholderSurfaceGLES(GetActiveRenderColorSurface(0)))
        s = m_State.GetBlendStateWithWriteMask(s, 0);
    else if (s->sourceState.renderTargets[0].writeMask == 0)
        s = m_State.defaultBlendState;
    // With no active colour target the count is still 1, so target 0 is always processed.
    ApplyBlendState(s, std::max(1, GetActiveRenderTargetCount()));
}

// Chooses how the equation is sent: kind 0 uses one equation for colour and alpha, kind 1 uses
// separate ones, and kind 2 sends nothing, which leaves GL's current equation in force.
void GfxDeviceGLES::ApplyBlendEquation(int target, const BlendTargetGLES& t, bool indexed)
{
    const GraphicsCapsGLES& caps = GetCaps();
    int kind = 1;
    // Bit 2 of kindFlags marks equations that need advanced blending, bit 1 those that need
    // min/max. The min/max test comes second and overrides the first: flags 2 give kind 0 with
    // advanced blending and kind 2 without it.
    if (t.kindFlags & 2)
        kind = caps.hasAdvancedBlend ? 0 : 2;
    if ((t.kindFlags & 1) && !GetGraphicsCaps().hasBlendMinMax)
        kind = 2;
    const GLESEntryPoints& gl = m_Api.gl;
    if (kind == 0)
    {
        if (indexed)
            gl.glBlendEquationi(static_cast<GLuint>(target), t.equationColor);
        else
            gl.glBlendEquation(t.equationColor);
        // The calls above go straight to GL, past the shadow that m_Api keeps, so the shadow has
        // to be dropped or a later BlendEquationSeparate could rely on outdated values.
        m_Api.ForgetBlendShadow();
    }
    else if (kind == 1)
    {
        if (indexed)
            gl.glBlendEquationSeparatei(static_cast<GLuint>(target), t.equationColor, t.equationAlpha);
        else
            m_Api.BlendEquationSeparate(t.equationColor, t.equationAlpha);
    }
}

void GfxDeviceGLES::ApplyBlendState(const BlendStateGLES* s, int activeTargets)
{
    const BlendStateGLES* old = m_State.blendState;
    if (s == old)
        return;
    m_State.blendState = s;
    const GfxBlendState& d = s->sourceState;
    const bool oldEnabled = old != nullptr && old->blendEnabled;
    const bool separateChanged = old == nullptr || old->sourceState.separateMRTBlend != d.separateMRTBlend;
    // The disabled branch sends no factors or equations, so after a state without blending the old
    // object's values say nothing about GL and everything is sent again. This is also true when
    // old is null, which keeps the comparisons through o below from dereferencing null.
    const bool full = !oldEnabled || separateChanged;
    auto maskOf = [](const BlendStateGLES* b, int i) { return b != nullptr ? b->sourceState.renderTargets[i].writeMask : 0xFF; };
    // Mask bits run from red at 8 through green at 4 and blue at 2 to alpha at 1. For example, 0xE
    // writes the three colours and leaves alpha untouched.
    auto setMask = [this](int i, uint8_t m, bool indexed) {
        if (indexed)
            m_Api.gl.glColorMaski(static_cast<GLuint>(i), (m & 8) != 0, (m & 4) != 0, (m & 2) != 0, (m & 1) != 0);
        else
            m_Api.ColorMask((m & 8) != 0, (m & 4) != 0, (m & 2) != 0, (m & 1) != 0);
    };
    if (s->blendEnabled)
    {
        if (!oldEnabled)
            m_Api.Enable(kGLCapBlend);
        // Per-target calls need the state's request and both entry points. Otherwise the loop runs
        // once, and target 0's settings go through the non-indexed calls, which cover all draw
        // buffers.
        const bool indexed = d.separateMRTBlend != 0 && m_Api.gl.glColorMaski != nullptr && m_Api.gl.glBlendFuncSeparatei != nullptr;
        const int count = indexed ? std::min(activeTargets, 8) : 1;
        for (int i = 0; i < count; ++i)
        {
            const BlendTargetGLES& t = s->targets[i];
            if (separateChanged || maskOf(old, i) != d.renderTargets[i].writeMask)
                setMask(i, d.renderTargets[i].writeMask, indexed);
            const BlendTargetGLES* o = old != nullptr ? &old->targets[i] : nullptr;
            if (full || o->srcColor != t.srcColor || o->dstColor != t.dstColor || o->srcAlpha != t.srcAlpha || o->dstAlpha != t.dstAlpha)
            {
                if (indexed)
                    m_Api.gl.glBlendFuncSeparatei(static_cast<GLuint>(i), t.srcColor, t.dstColor, t.srcAlpha, t.dstAlpha);
                else
                    m_Api.BlendFuncSeparate(t.srcColor, t.dstColor, t.srcAlpha, t.dstAlpha);
            }
            if (full || o->equationColor != t.equationColor || o->equationAlpha != t.equationAlpha)
                ApplyBlendEquation(i, t, indexed);
        }
        // Indexed calls leave the interface's non-indexed shadow behind.
        if (indexed)
            m_Api.ForgetBlendShadow();
    }
    else
    {
        if (old == nullptr || oldEnabled)
            m_Api.Disable(kGLCapBlend);
        // Without blending only the mask matters, and target 0's mask is applied to all draw
        // buffers by the non-indexed call.
        if (separateChanged || maskOf(old, 0) != d.renderTargets[0].writeMask)
            setMask(0, d.renderTargets[0].writeMask, false);
    }
    // Alpha to coverage does not depend on blending, so it is set after either branch.
    m_Api.SetEnabled(kGLCapSampleAlphaToCoverage, d.alphaToMask != 0);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const DepthStateGLES* s = static_cast<const DepthStateGLES*>(state);
    if (s == nullptr)
        return;
    if (IsPlaceholderSurfaceGLES(GetActiveRenderDepthSurface()))
        s = m_State.defaultDepthState;
    ApplyDepthState(s);
}

void GfxDeviceGLES::ApplyDepthState(const DepthStateGLES* s)
{
    const DepthStateGLES* old = m_State.depthState;
    if (s == old)
        return;
    m_State.depthState = s;
    // The test stays on even for states that only write depth, because GL writes no depth while
    // the test is disabled.
    m_Api.Enable(kGLCapDepthTest);
    if (old == nullptr || old->sourceState.depthFunc != s->sourceState.depthFunc || old->glFunc != s->glFunc)
        m_Api.DepthFunc(s->glFunc);
    if (old == nullptr || old->sourceState.depthWrite != s->sourceState.depthWrite)
        m_Api.DepthMask(s->sourceState.depthWrite != 0);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The base class is told before the early return, so it also sees null and repeated states.
    GfxDevice::SetStencilState(state, stencilRef);
    const StencilStateGLES* s = static_cast<const StencilStateGLES*>(state);
    const StencilStateGLES* old = m_State.stencilState;
    // The same state with a new reference must still pass: going from reference 1 to 2 resends
    // just the two glStencilFuncSeparate calls, since function, reference and read mask travel
    // together.
    if (s == nullptr || (s == old && stencilRef == m_State.stencilRef))
        return;
    const bool refChanged = stencilRef != m_State.stencilRef;
    m_State.stencilState = s;
    m_State.stencilRef = stencilRef;
    const GfxStencilState& d = s->sourceState;
    const GLESEntryPoints& gl = m_Api.gl;
    if (old == nullptr || old->sourceState.stencilEnable != d.stencilEnable)
        m_Api.SetEnabled(kGLCapStencilTest, d.stencilEnable != 0);
    const bool readChanged = old == nullptr || old->sourceState.readMask != d.readMask;
    if (readChanged || refChanged || old->glFuncFront != s->glFuncFront)
        gl.glStencilFuncSeparate(GL_FRONT, s->glFuncFront, stencilRef, d.readMask);
    if (readChanged || refChanged || old->glFuncBack != s->glFuncBack)
        gl.glStencilFuncSeparate(GL_BACK, s->glFuncBack, stencilRef, d.readMask);
    if (old == nullptr || std::memcmp(old->glOpsFront, s->glOpsFront, sizeof(s->glOpsFront)) != 0)
        gl.glStencilOpSeparate(GL_FRONT, s->glOpsFront[0], s->glOpsFront[1], s->glOpsFront[2]);
    if (old == nullptr || std::memcmp(old->glOpsBack, s->glOpsBack, sizeof(s->glOpsBack)) != 0)
        gl.glStencilOpSeparate(GL_BACK, s->glOpsBack[0], s->glOpsBack[1], s->glOpsBack[2]);
    // glStencilMask sets the front and back write masks at once.
    if (old == nullptr || old->sourceState.writeMask != d.writeMask)
        gl.glStencilMask(d.writeMask);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    // The caller's state (before bias and forced cull mode) stays the source of later variants.
    if (state != nullptr)
        m_AppliedRasterSource = static_cast<const RasterStateGLES*>(state);
    // A null argument means "apply the last source again", which SetForcedCullMode uses. Before
    // any state has been set there is nothing to apply.
    const RasterStateGLES* s = m_AppliedRasterSource;
    if (s == nullptr)
        return;
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f)
    {
        GfxRasterState d = s->sourceState;
        // The sum is truncated toward zero: a global bias of 1.5 and a state bias of 2 give 3.
        d.depthBias = static_cast<int32_t>(m_GlobalDepthBias + static_cast<float>(d.depthBias));
        d.slopeScaledDepthBias = m_GlobalSlopeDepthBias + d.slopeScaledDepthBias;
        s = m_State.CreateRasterState(d);
    }
    if (m_ForceCullMode != -1)
    {
        // Copied from s, not from the caller's state, so a global bias added above survives in the
        // forced-cull variant.
        GfxRasterState d = s->sourceState;
        d.cullMode = m_ForceCullMode;
        s = m_State.CreateRasterState(d);
    }
    const RasterStateGLES* old = m_State.rasterState;
    if (s == old)
        return;
    m_State.rasterState = s;
    const GfxRasterState& d = s->sourceState;
    // Cull modes outside 0 to 2 fall back to 2, so both -1 and 3 are sent as 2.
    if (old == nullptr || old->sourceState.cullMode != d.cullMode)
        m_Api.CullMode(d.cullMode < 0 || d.cullMode > 2 ? 2 : d.cullMode);
    // Depth clamping is the inverse of depth clipping: depthClip 0 turns the clamp on. Devices
    // without the feature skip this.
    if (GetCaps().hasDepthClamp && (old == nullptr || old->sourceState.depthClip != d.depthClip))
        m_Api.SetEnabled(kGLCapDepthClamp, d.depthClip == 0);
    if (old == nullptr || old->sourceState.slopeScaledDepthBias != d.slopeScaledDepthBias || old->sourceState.depthBias != d.depthBias)
        m_Api.PolygonOffset(d.slopeScaledDepthBias, static_cast<float>(d.depthBias));
}

void GfxDeviceGLES::SetForcedCullMode(int mode)
{
    if (mode == m_ForceCullMode)
        return;
    // The qualified call reaches the base class directly. An unqualified one would enter the
    // override below, which forwards back here.
    GfxDevice::SetForceCullMode(mode);
    // The forced mode shapes the variant of the current raster state that reaches GL.
    SetRasterState(nullptr);
}

void GfxDeviceGLES::SetForceCullMode(int mode) { SetForcedCullMode(mode); }

uint32_t GfxDeviceGLES::GetFrontFaceGLES() const
{
    // The two flags cancel out: both false or both true give GL_CW, exactly one true gives GL_CCW.
    return m_State.invertWinding == m_UserBackfaceMode ? GL_CW : GL_CCW;
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    // This must come before FrontFace, because GetFrontFaceGLES reads m_UserBackfaceMode, which is
    // not written here.
    GfxDevice::SetUserBackfaceMode(enable);
    m_Api.FrontFace(GetFrontFaceGLES());
}

void GfxDeviceGLES::SetInvertWindingOrder(bool invert)
{
    GfxDevice::SetInvertWindingOrder(invert);
    if (invert == m_State.invertWinding)
        return;
    // Stored first, since GetFrontFaceGLES computes the winding from this field.
    m_State.invertWinding = invert;
    m_Api.FrontFace(GetFrontFaceGLES());
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    // OpenGL ES gives no control over GL_FRAMEBUFFER_SRGB: the request is kept, nothing else.
    m_SRGBWriteRequested = enable;
}

// Reports false even after SetSRGBWrite(true), because the request never changes GL state.
bool GfxDeviceGLES::GetSRGBWrite() const { return false; }
