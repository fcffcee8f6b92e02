/*
 * Groups cameras that share a destination into stacks and decides whether each stack draws
 * straight to its target, to the stereo device's eye texture or to a pooled intermediate.
 * BuildCameraStacks merges neighbouring cameras and their needs; BeginStack or BeginSingleCamera
 * then loads one stack's key and flags and derives the target type from them. The target getters
 * switch on that type, so a Begin call must come first. Intermediates and builtin textures are
 * borrowed from the render buffer manager on first request, cached, and handed back by
 * FinishStereoTarget and ReleaseBuiltinTextures.
 */
#include "Runtime/Camera/CameraStackRenderingState.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/StereoRenderDevice.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <cmath>
#include <cstring>

#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"

// The first successful request for a type fixes its size and formats: later calls get the cached
// texture whatever arguments they pass, until ReleaseBuiltinTextures empties the slot. A failed
// allocation leaves the slot null, so the next call tries again.
RenderTexture* CameraStackRenderingState::GetBuiltinTexture(int type, int width, int height, int depthFormat, int colorFormat, int readWrite,
                                                            uint32_t flags, int antiAliasing, uint32_t memoryless)
{
    // The active texture changes as rendering proceeds, so it is looked up on each call and never
    // takes a slot.
    if (type == kBuiltinTextureCurrentActive)
        return RenderTexture::GetActive();
    if (type < 0 || type >= kBuiltinTextureCount)
        return nullptr;
    if (m_BuiltinTextures[type] != nullptr)
        return m_BuiltinTextures[type];
    if (m_DynamicResolution)
        flags |= TempBufferFlags::kDynamicScale;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* texture = pool != nullptr ? pool->GetTempBuffer(width, height, 1, depthFormat, colorFormat, readWrite, flags, antiAliasing, memoryless)
                                             : nullptr;
    if (texture == nullptr)
        WarningStringFormat("Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)", type, width, height,
                            colorFormat, depthFormat);
    m_BuiltinTextures[type] = texture;
    return texture;
}

// Lookup without allocation: null means the type is out of range or has not been created since the
// last release.
RenderTexture* CameraStackRenderingState::GetExistingBuiltinTexture(int type) const
{
    if (type == kBuiltinTextureCurrentActive)
        return RenderTexture::GetActive();
    return type >= 0 && type < kBuiltinTextureCount ? m_BuiltinTextures[type] : nullptr;
}

void CameraStackRenderingState::ReleaseBuiltinTextures()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    for (RenderTexture*& texture : m_BuiltinTextures)
    {
        if (texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(texture);
        // The slot is cleared even when the pool is already gone, so no stale pointer can be
        // returned later.
        texture = nullptr;
    }
}

// Types 2, 3 and 4 are answered with the textures the caller passes in, even when those are null;
// only the other types fall through to the stack's slots.
RenderTexture* CameraStackRenderingState::ResolveCameraBuiltinTexture(int type, RenderTexture* depthNormals, RenderTexture* depth,
                                                                      RenderTexture* currentTarget, const CameraStackRenderingState* stack)
{
    switch (type)
    {
        case 4:
            return depthNormals;
        case 3:
            return depth;
        case 2:
            return currentTarget;
        default:
            return stack != nullptr ? stack->GetExistingBuiltinTexture(type) : nullptr;
    }
}

// ---- stacks ----

namespace
{
    // Formats an HDR stack can draw into directly. ComputeTargetType puts an intermediate in front
    // of a target outside this list, apart from three formats it exempts itself.
    bool CameraStackRenderTextureIsFloat(int format)
    {
        switch (format)
        {
            case 2: case 11: case 12: case 13: case 14: case 15: case 22:
                return true;
            default:
                return false;
        }
    }

    bool CameraStackFormatRenderable(int renderTextureFormat)
    {
        const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat((RenderTextureFormat)renderTextureFormat, false);
        return GetGraphicsCaps().IsFormatSupported((int)format, kFormatUsageRender);
    }

    // Without graphics settings HDR counts as off.
    bool CameraStackTierUsesHDR()
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        return settings != nullptr && settings->GetActiveTierSettings().useHDR;
    }

    // The flags one camera adds to its stack.
    void CameraStackCameraFlags(const Camera& camera, bool& needsIntermediate, bool& hdr, bool& deferred, bool& msaa, bool& dynamicResolution,
                                bool& commandBuffers)
    {
        needsIntermediate = camera.HasImageFilters() || camera.GetForceIntoRT();
        hdr = camera.GetHDR();
        deferred = camera.GetRenderingPath() == Camera::kRenderPathDeferred;
        msaa = camera.GetAllowMSAA();
        // The device capability is applied here, so the merged stack flag needs no second check
        // when it is read later.
        dynamicResolution = camera.GetAllowDynamicResolution() && GetGraphicsCaps().hasDynamicResolution;
        commandBuffers = camera.HasCommandBuffers();
    }
}

CameraStackKey CameraStackKey::FromCamera(const Camera& camera)
{
    CameraStackKey key;
    // Equality compares the zero field, which nothing below sets, and eight colour slots, so
    // everything must start from a known value.
    std::memset(&key, 0, sizeof(key));
    const Rectf r = camera.GetNormalizedViewportRect();
    key.viewport[0] = r.x;
    key.viewport[1] = r.y;
    key.viewport[2] = r.width;
    key.viewport[3] = r.height;
    key.targetTexture = camera.GetTargetTexture();
    const Camera::TargetBuffers& buffers = camera.GetTargetBuffers();
    for (int i = 0; i < Camera::kMaxTargetColorBuffers; ++i)
    {
        key.colorSurfaces[i] = buffers.color[i];
        // Counts only colour buffers that are real off-screen surfaces. A count of 0 is what lets
        // ComputeTargetType consider drawing to the screen.
        if (buffers.color[i] != nullptr && !buffers.color[i]->backBuffer)
            ++key.nonBackBufferColorCount;
    }
    key.depthSurface = buffers.depth;
    key.stereo = camera.GetStereoEnabled() ? 1 : 0;
    key.stereoMode = camera.GetSinglePassStereoTextureLayoutFactor();
    return key;
}

// Viewports are compared exactly, without tolerance, so cameras whose rectangles differ by a
// rounding step end up in separate stacks.
bool CameraStackKey::operator==(const CameraStackKey& other) const
{
    for (int i = 0; i < 4; ++i)
        if (viewport[i] != other.viewport[i])
            return false;
    if (targetTexture != other.targetTexture || nonBackBufferColorCount != other.nonBackBufferColorCount || depthSurface != other.depthSurface ||
        zero != other.zero || stereo != other.stereo || stereoMode != other.stereoMode)
        return false;
    for (int i = 0; i < 8; ++i)
        if (colorSurfaces[i] != other.colorSurfaces[i])
            return false;
    return true;
}

// The result is always from 1 to 8, where 1 means no multisampling: a setting of 0 gives 1 and a
// setting of 16 gives 8.
int GetQualityAntiAliasing()
{
    if (!GetGraphicsCaps().hasMultisample)
        return 1;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int samples = quality != nullptr ? quality->GetCurrent().antiAliasing : 1;
    return samples < 1 ? 1 : samples > 8 ? 8 : samples;
}

// Tries formats from most to least demanding and takes the first the device can render to. HDR
// needs the tier setting as well as the caller's flag, and is skipped for deferred rendering on
// OpenGL ES 2.0.
int GetCameraTargetColorFormat(bool hdr, bool deferred, bool no10Bit)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    GfxDevice* device = GetGfxDevicePtr();
    const bool es2 = device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20;
    if (settings != nullptr && settings->GetActiveTierSettings().useHDR && hdr && !(es2 && deferred))
    {
        const int mode = settings->GetActiveTierSettings().hdrMode;
        if (mode == 1 && CameraStackFormatRenderable(2))
            return 2;
        if (mode == 2 && CameraStackFormatRenderable(22))
            return 22;
        // Fallback for both modes and for unknown ones: with mode 2, if 22 is not renderable but 2
        // is, the result is 2. If this fails too, the HDR request drops to the ordinary formats
        // below.
        if (CameraStackFormatRenderable(2))
            return 2;
    }
    if (!no10Bit && CameraStackFormatRenderable(8))
        return 8;
    // When a stereo device can describe its eye texture, that format is used even if the stack
    // asking is not a stereo one.
    StereoRenderDevice* stereo = GetStereoRenderDevice();
    if (stereo == nullptr)
        return 7;
    RenderTextureDescriptor desc;
    return stereo->GetEyeTextureDesc(desc) ? desc.colorFormat : 7;
}

// Only neighbours are compared, which keeps the cameras' drawing order: keys A, A, B, A give three
// stacks, not two.
void BuildCameraStacks(const std::list<PPtr<Camera>>& cameras, dynamic_array<CameraStack>& outStacks)
{
    outStacks.clear();
    bool havePrevious = false;
    CameraStackKey previous{};
    for (const PPtr<Camera>& p : cameras)
    {
        Camera* camera = p;
        // A skipped camera does not touch the previous key, so two matching cameras with a
        // disabled one between them still share a stack.
        if (camera == nullptr || !camera->IsEnabledAndActive())
            continue;
        const CameraStackKey key = CameraStackKey::FromCamera(*camera);
        if (!havePrevious || key != previous)
        {
            outStacks.emplace_back();
            // A stack's camera list lives as long as the stacks: under their label (temporary
            // for a frame's stacks).
            outStacks.back().m_Cameras.set_memory_label(outStacks.get_memory_label());
            outStacks.back().m_Key = key;
        }
        havePrevious = true;
        previous = key;
        // Fetched again for each camera, because adding a stack may move the array's elements.
        CameraStack& stack = outStacks.back();
        // IDs are kept instead of pointers, so a camera destroyed before its stack is drawn
        // resolves to null instead of dangling.
        stack.m_Cameras.push_back(camera->GetInstanceID());
        bool needs, hdr, deferred, msaa, dynamic, buffers;
        CameraStackCameraFlags(*camera, needs, hdr, deferred, msaa, dynamic, buffers);
        // The cameras of a stack share one target, so a need of any one of them becomes a need of
        // the whole stack.
        stack.m_NeedsIntermediate |= needs;
        stack.m_HDR |= hdr;
        stack.m_Deferred |= deferred;
        stack.m_MSAA |= msaa;
        stack.m_DynamicResolution |= dynamic;
        stack.m_HasCommandBuffers |= buffers;
    }
    const bool tierHDR = CameraStackTierUsesHDR();
    // Runs after all merging because a later camera can change the answer: a forward camera with
    // MSAA followed by a deferred one yields a stack without MSAA.
    for (CameraStack& stack : outStacks)
    {
        if (stack.m_Deferred || GetQualityAntiAliasing() <= 1)
            stack.m_MSAA = false;
        stack.m_HDR = stack.m_HDR && tierHDR;
    }
}

// An explicit target decides for itself: first the target texture, then the first colour surface
// or, lacking that, the depth surface. The cameras' merged flag counts only when there is none of
// these.
bool CameraStackRenderingState::AllowsDynamicResolution() const
{
    const bool caps = GetGraphicsCaps().hasDynamicResolution;
    if (m_Key.targetTexture != nullptr)
        return caps && (m_Key.targetTexture->GetDescriptor().flags & RenderTextureCreationFlags::DynamicallyScalable) != 0;
    const RenderSurfaceBase* surface = m_Key.colorSurfaces[0] != nullptr ? m_Key.colorSurfaces[0] : m_Key.depthSurface;
    if (surface != nullptr)
        return (surface->flags & kSurfaceCreateDynamicScale) != 0;
    return m_DynamicResolution;
}

// Reads the key, the merged flags and m_IsFirstStack, so all must be set beforehand. Stereo is
// tested before the target texture and therefore wins when a key has both.
int CameraStackRenderingState::ComputeTargetType() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (m_Key.stereo != 0)
    {
        StereoRenderDevice* stereo = GetStereoRenderDevice();
        const bool fullViewport = std::fabs(m_Key.viewport[0]) <= 1e-6f && std::fabs(m_Key.viewport[1]) <= 1e-6f &&
                                  std::fabs(m_Key.viewport[2] - 1.0f) <= 1e-6f && std::fabs(m_Key.viewport[3] - 1.0f) <= 1e-6f;
        RenderTextureDescriptor eye;
        const bool hasEyeTexture = stereo != nullptr && stereo->GetEyeTextureDesc(eye);
        // Drawing directly into the eye texture is left to a plain, full-viewport first stack. Any
        // extra need, or an earlier stack already drawn, sends the stack through its own texture.
        if (!fullViewport || !hasEyeTexture || m_NeedsIntermediate || m_HDR || m_Deferred || m_HasCommandBuffers || !m_IsFirstStack)
            return kTargetStereoStack;
        if (!m_MSAA)
            return kTargetStereoDevice;
        // With MSAA, direct drawing depends on the eye texture's dimension: 5 needs multisampled
        // arrays and 2 needs automatic resolve. Lacking that, the stack renders to its own
        // multisampled texture.
        if (eye.dimension == 5)
            return caps.hasMultisampleArrays ? kTargetStereoDevice : kTargetStereoMSAA;
        if (eye.dimension == 2)
            return caps.hasMultisampleAutoResolve ? kTargetStereoDevice : kTargetStereoMSAA;
        return kTargetStereoDevice;
    }
    if (RenderTexture* target = m_Key.targetTexture)
    {
        const int format = target->GetColorFormat();
        if (!CameraStackRenderTextureIsFloat(format) && m_HDR && format != 9 && format != 1 && format != 3)
            return kTargetIntermediate;
        // Deferred stacks have MSAA turned off, so their single-sample rendering cannot go
        // straight into a multisampled target.
        if (m_Deferred && target->GetDescriptor().antiAliasing > 1)
            return kTargetIntermediate;
        return kTargetTexture;
    }
    // The conditional applies to the whole chain of ORs. A non-deferred stack with two off-screen
    // colour buffers skips this branch and gets kTargetTexture although its target texture is
    // null; the same stack in deferred gets an intermediate.
    if (m_Deferred || m_Key.nonBackBufferColorCount == 0)
        return m_NeedsIntermediate || m_HDR || m_Deferred || m_DynamicResolution ? kTargetIntermediate : kTargetScreen;
    return kTargetTexture;
}

// Does not choose a current camera, so SetCurrentCamera must follow for each camera drawn. Target
// textures of the stack before are not released here either; FinishStereoTarget has to run between
// stacks, or GetOrCreateTargetTexture returns the old ones.
void CameraStackRenderingState::BeginStack(const CameraStack& stack, bool isFirst)
{
    m_NeedsIntermediate = stack.m_NeedsIntermediate;
    m_HDR = stack.m_HDR;
    m_Deferred = stack.m_Deferred;
    m_MSAA = stack.m_MSAA;
    m_DynamicResolution = stack.m_DynamicResolution;
    m_HasCommandBuffers = stack.m_HasCommandBuffers;
    m_Key = stack.m_Key;
    m_IsFirstStack = isFirst;
    m_LeftEyeCamera = m_RightEyeCamera = kInstanceIDNone;
    const size_t count = stack.m_Cameras.size();
    if (count != 0)
    {
        const InstanceID last = stack.m_Cameras[count - 1];
        Camera* lastCamera = PPtr<Camera>(last);
        const int targetEye = lastCamera != nullptr ? lastCamera->GetTargetEye() : 0;
        // A last camera bound to one eye claims that eye, and the camera before it, if stereo,
        // takes the other. With cameras 10 and 11, where 11 has target eye 1, left becomes 11 and
        // right becomes 10. Both then write to the device's eye texture.
        InstanceID* own = targetEye == 1 ? &m_LeftEyeCamera : targetEye == 2 ? &m_RightEyeCamera : nullptr;
        if (own != nullptr)
        {
            *own = last;
            Camera* before = count >= 2 ? PPtr<Camera>(stack.m_Cameras[count - 2]).Get() : nullptr;
            if (before != nullptr && before->GetStereoEnabled())
                (own == &m_LeftEyeCamera ? m_RightEyeCamera : m_LeftEyeCamera) = before->GetInstanceID();
        }
    }
    m_TargetType = ComputeTargetType();
    m_FirstCamera = count != 0 ? stack.m_Cameras[0] : kInstanceIDNone;
    m_LastCamera = count != 0 ? stack.m_Cameras[count - 1] : kInstanceIDNone;
    // Set for each stack, so that a deferred stack's refusal does not carry over to the next one.
    if (StereoRenderDevice* stereo = GetStereoRenderDevice())
        stereo->SetAllowsSharedEyeTexture(!m_Deferred);
}

void CameraStackRenderingState::BeginSingleCamera(Camera& camera)
{
    bool needs, hdr, deferred, msaa, dynamic, buffers;
    CameraStackCameraFlags(camera, needs, hdr, deferred, msaa, dynamic, buffers);
    m_NeedsIntermediate = camera.HasImageFilters() ? true : camera.GetForceIntoRT();
    // HDR and MSAA get the same masking that BuildCameraStacks applies after merging, since a
    // single camera never passes through it.
    m_HDR = hdr && CameraStackTierUsesHDR();
    m_Deferred = deferred;
    m_MSAA = msaa && !deferred && GetQualityAntiAliasing() > 1;
    m_DynamicResolution = dynamic;
    m_HasCommandBuffers = buffers;
    m_Key = CameraStackKey::FromCamera(camera);
    m_IsFirstStack = true;
    // The one camera is current, first and last at once, so GetTargetTexture sends its destination
    // output to the final target.
    m_CurrentCamera = m_FirstCamera = m_LastCamera = camera.GetInstanceID();
    m_TargetType = ComputeTargetType();
    // Must stay last: creating the texture reads the target type, key and flags set above.
    camera.SetCurrentTargetTexture(GetOrCreateTargetTexture());
}

void CameraStackRenderingState::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : kInstanceIDNone;
}

Camera* CameraStackRenderingState::GetCurrentCamera() const
{
    return PPtr<Camera>(m_CurrentCamera);
}

void CameraStackRenderingState::GetIntermediateDescription(RenderTextureDescriptor& desc) const
{
    desc = RenderTextureDescriptor();
    desc.antiAliasing = m_MSAA ? GetQualityAntiAliasing() : 1;
    desc.colorFormat = GetCameraTargetColorFormat(m_HDR, m_Deferred, true);
    desc.depthBufferFormat = 2;
    const bool stereo = m_TargetType == kTargetStereoStack || m_TargetType == kTargetStereoMSAA;
    RenderTextureDescriptor eye;
    StereoRenderDevice* device = GetStereoRenderDevice();
    // A stereo stack without an available eye description falls through to the non-stereo
    // description below.
    if (stereo && device != nullptr && device->GetEyeTextureDesc(eye))
    {
        // Scales the eye size by the viewport and rounds to nearest, halves upward: 1001 pixels at
        // 0.5 is 500.5, which gives 501.
        desc.width = int(std::floor(float(eye.width) * m_Key.viewport[2] + 0.5f));
        desc.height = int(std::floor(float(eye.height) * m_Key.viewport[3] + 0.5f));
        desc.volumeDepth = eye.volumeDepth;
        desc.dimension = eye.dimension;
        desc.vrUsage = eye.vrUsage;
        uint32_t flags = 134;
        // 390 is 262 with bit 7 added. The bit is left out only when the texture origin differs
        // from the screen's and the eye texture lacks it too.
        if (m_TargetType == kTargetStereoMSAA)
            flags = (!GetGraphicsCaps().textureOriginMatchesScreen && (eye.flags & (1u << 7)) == 0) ? 262u : 390u;
        if ((eye.flags & (1u << 12)) != 0)
            flags |= 1u << 12;
        // Bit 10 added to 134 gives 1158, the same value the non-stereo path uses for dynamic
        // resolution.
        if (m_DynamicResolution)
            flags |= 1u << 10;
        desc.flags = flags;
        return;
    }
    // No pixel size is worked out on this path; -1 goes to the pool in its place.
    desc.width = -1;
    desc.height = -1;
    desc.dimension = 2;
    desc.flags = m_DynamicResolution ? 1158u : 134u;
}

// The direct types return textures this state does not own, or null for the screen. The others
// borrow from the pool on first use and keep the result until FinishStereoTarget.
RenderTexture* CameraStackRenderingState::GetOrCreateTargetTexture()
{
    switch (m_TargetType)
    {
        case kTargetTexture:
            return m_Key.targetTexture;
        case kTargetScreen:
            return nullptr;
        case kTargetStereoDevice:
        {
            StereoRenderDevice* stereo = GetStereoRenderDevice();
            return stereo != nullptr ? stereo->GetEyeTexture(m_EyeIndex) : nullptr;
        }
        default:
            break;
    }
    if (m_StereoRenderTexture.count == 0)
    {
        RenderBufferManager* pool = GetRenderBufferManagerPtr();
        if (pool == nullptr)
            return nullptr;
        RenderTextureDescriptor desc;
        GetIntermediateDescription(desc);
        // Stereo with plain 2D eye textures needs one texture per eye; for other dimensions, and
        // for non-stereo intermediates, a single texture serves.
        const bool perEye = m_TargetType != kTargetIntermediate && desc.dimension == 2 && GetStereoRenderDevice() != nullptr;
        const int count = perEye ? 2 : 1;
        for (int i = 0; i < count; ++i)
        {
            RenderTextureDescriptor request = desc;
            m_StereoRenderTexture.textures[i] = pool->GetTempBufferDesc(request);
        }
        // The second eye's request may have succeeded although the first failed, so the cleanup
        // returns it. The count stays 0 and the next call tries again.
        if (m_StereoRenderTexture.textures[0] == nullptr)
        {
            FinishStereoTarget();
            return nullptr;
        }
        m_StereoRenderTexture.count = count;
    }
    return m_StereoRenderTexture.count == 1 ? m_StereoRenderTexture.textures[0] : m_StereoRenderTexture.textures[m_EyeIndex & 1];
}

// Here, destination selects where a camera's finished image goes, as opposed to where the stack
// accumulates. Nothing is allocated: the stack's own texture is null until
// GetOrCreateTargetTexture has run.
RenderTexture* CameraStackRenderingState::GetStereoTargetTexture(bool destination) const
{
    StereoRenderDevice* stereo = GetStereoRenderDevice();
    RenderTexture* deviceTexture = stereo != nullptr ? stereo->GetEyeTexture(m_EyeIndex) : nullptr;
    RenderTexture* own = m_StereoRenderTexture.count == 0 ? nullptr
                         : m_StereoRenderTexture.count == 1 ? m_StereoRenderTexture.textures[0]
                                                            : m_StereoRenderTexture.textures[m_EyeIndex & 1];
    switch (m_TargetType)
    {
        case kTargetStereoMSAA:
            return own;
        case kTargetStereoDevice:
            return deviceTexture;
        case kTargetStereoStack:
        {
            if (!destination)
                return own;
            // Eye cameras write to the device even when they are not last, because each completes
            // a different eye. Other cameras keep to the shared texture until the last one
            // delivers the result.
            const bool eyeCamera = m_CurrentCamera != kInstanceIDNone && (m_CurrentCamera == m_LeftEyeCamera || m_CurrentCamera == m_RightEyeCamera);
            return eyeCamera || IsLastCamera() ? deviceTexture : own;
        }
        default:
            ErrorStringFormat("Unknown camera stack stereo target type: %d.", m_TargetType);
            return nullptr;
    }
}

RenderTexture* CameraStackRenderingState::GetTargetTexture(bool destination) const
{
    Camera* current = GetCurrentCamera();
    switch (m_TargetType)
    {
        case kTargetScreen:
            return nullptr;
        case kTargetTexture:
            if (m_Key.targetTexture != nullptr)
                return m_Key.targetTexture;
            if (IsLastCamera() || current == nullptr)
                return nullptr;
            return current->GetTargetBuffers().textures[0];
        case kTargetStereoStack:
        case kTargetStereoDevice:
        case kTargetStereoMSAA:
            return GetStereoTargetTexture(destination);
        default:
            // For an intermediate stack of cameras A and B, A's destination is still the shared
            // texture, so B can draw over it; B's destination is the camera's real target, with
            // null standing for the screen.
            if (destination && IsLastCamera())
                return current != nullptr ? current->GetTargetTexture() : nullptr;
            return m_StereoRenderTexture.count != 0 ? m_StereoRenderTexture.textures[0] : nullptr;
    }
}

// Gives the final target, bypassing any intermediate: the eye texture for stereo types, otherwise
// the current camera's own target.
RenderTexture* CameraStackRenderingState::GetDisplayTargetTexture() const
{
    switch (m_TargetType)
    {
        case kTargetScreen:
            return nullptr;
        case kTargetStereoStack:
        case kTargetStereoDevice:
        case kTargetStereoMSAA:
        {
            StereoRenderDevice* stereo = GetStereoRenderDevice();
            return stereo != nullptr ? stereo->GetEyeTexture(m_EyeIndex) : nullptr;
        }
        default:
        {
            Camera* current = GetCurrentCamera();
            return current != nullptr ? current->GetTargetTexture() : nullptr;
        }
    }
}

void CameraStackRenderingState::FinishStereoTarget()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // Visits each slot without relying on the count, which is still 0 when a failed creation calls
    // this. A repeated call finds only null slots and releases nothing.
    for (RenderTexture*& texture : m_StereoRenderTexture.textures)
    {
        if (texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
    m_StereoRenderTexture.count = 0;
}

// Scopes can nest, but must end in reverse order, since each restores what it found. The previous
// stack is held as a raw pointer and has to outlive the scope.
StandaloneCameraStackScope::StandaloneCameraStackScope(Camera& camera)
{
    RenderManager& manager = GetRenderManager();
    Camera* previous = manager.GetCurrentCamera();
    // Remembered by ID, so a camera destroyed during the scope is restored as null.
    m_PreviousCamera = previous != nullptr ? previous->GetInstanceID() : kInstanceIDNone;
    m_PreviousStack = manager.GetCurrentCameraStack();
    // The previous camera and stack must be read before this call replaces them. The state is
    // registered first and filled in afterwards by BeginSingleCamera.
    manager.SetCurrentCamera(&camera, &m_State);
    m_State.BeginSingleCamera(camera);
}

StandaloneCameraStackScope::~StandaloneCameraStackScope()
{
    // At shutdown the manager may already be gone, and then there is nothing to restore.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(PPtr<Camera>(m_PreviousCamera), m_PreviousStack);
}
