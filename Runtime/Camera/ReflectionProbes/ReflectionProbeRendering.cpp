// Real-time probe renders: the queues and their per-frame run, the hidden probe camera, the
// pooled render targets and the three kinds of step (faces, first mip, the rest and the hand-over).

#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    bool (*gProbeRenderGIReadyQuery)() = nullptr;
    // Above zero while RenderToCubemap runs for a cube probe; card probes do not change it.
    int gProbeRenderFaceCount = 0;

    // Global illumination that does not exist has nothing to wait for.
    bool ProbeRenderGIReady() { return gProbeRenderGIReadyQuery == nullptr || gProbeRenderGIReadyQuery(); }

    int ProbeRenderFrame()
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFrameCount() : 0;
    }

    // At least 1, so a setting of 0 still gives a full render one pass.
    int ProbeRenderBounces()
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        return settings != nullptr ? std::max(1, (int)settings->m_ReflectionBounces) : 1;
    }

    // The size a probe renders at: its target's width when it has one, else its resolution.
    int ProbeRenderSize(const ReflectionProbe& probe)
    {
        const RenderTexture* target = probe.GetTargetTexture();
        return target != nullptr ? target->GetDescriptor().width : probe.m_Resolution;
    }

    // The render configuration's 128-bit key over its bytes in a fixed order.
    void ProbeRenderContextKey(const ReflectionProbe& probe, uint64_t key[2])
    {
        // Key layout: bytes 0-7 deviceValue, 8-11 type, 12-15 size, 16 HDR, 17-20 color space, 21
        // sRGB, 22 in total. Packing by memcpy leaves out struct padding, whose contents could
        // make equal configurations hash differently.
        const bool hdr = UseHDRForProbe(probe);
        const int32_t colorSpace = GetActiveColorSpace();
        const uint8_t srgb = colorSpace == 1 && !hdr ? 1 : 0;
        const uint64_t deviceValue = 0;
        const int32_t type = probe.m_Type;
        // This is the size before CreateReflectionProbeTexture clamps it, so resolutions 8 and 16
        // get separate keys although both textures end up 16 wide.
        const int32_t size = ProbeRenderSize(probe);
        const uint8_t hdrByte = hdr ? 1 : 0;
        uint8_t bytes[22];
        std::memcpy(bytes + 0, &deviceValue, 8);
        std::memcpy(bytes + 8, &type, 4);
        std::memcpy(bytes + 12, &size, 4);
        bytes[16] = hdrByte;
        std::memcpy(bytes + 17, &colorSpace, 4);
        bytes[21] = srgb;
        // The hash reads these two words as seeds and writes its result over them, so they must
        // start out the same on each call.
        key[0] = 0;
        key[1] = 0;
        SpookyHashV2Hash128(bytes, sizeof(bytes), &key[0], &key[1]);
    }

    // Sets up the probe camera for one probe render; restored by the caller's scope of shadows.
    void ProbeRenderSetupCamera(Camera& camera, const ReflectionProbe& probe, bool hdr)
    {
        camera.SetOcclusionCulling(probe.m_UseOcclusionCulling);
        camera.SetHDR(hdr);
        camera.SetNear(probe.m_NearClip);
        camera.SetFar(probe.m_FarClip);
        camera.SetClearFlags((int)probe.m_ClearFlags);
        // Through 8 bits a channel, alpha opaque.
        const ColorRGBAf& c = probe.m_BackGroundColor;
        // Clamps to 0..1 and rounds to the nearest of 256 steps: 0.5 becomes floor(127.5 + 0.5) =
        // 128, then 128 / 255, about 0.502.
        auto to8 = [](float v) { return std::floor(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f) / 255.0f; };
        camera.SetBackgroundColor(ColorRGBAf(to8(c.r), to8(c.g), to8(c.b), 1.0f));
        camera.SetCullingMask(probe.m_CullingMask.m_Bits);
    }

    // Swaps the quality level's shadow distance for the probe's for the lifetime of the scope.
    struct ProbeRenderShadowDistanceScope
    {
        // Remembers the old distance and relies on the destructor to put it back, so the scope
        // must outlive the render call. Without quality settings both ends do nothing.
        explicit ProbeRenderShadowDistanceScope(float distance)
        {
            settings = GetQualitySettingsPtr();
            if (settings == nullptr)
                return;
            saved = settings->GetShadowDistance();
            settings->SetShadowDistance(distance);
        }
        ~ProbeRenderShadowDistanceScope()
        {
            if (settings != nullptr)
                settings->SetShadowDistance(saved);
        }
        QualitySettings* settings = nullptr;
        float saved = 0.0f;
    };
}

void SetReflectionProbeGIReadyQuery(bool (*query)())
{
    gProbeRenderGIReadyQuery = query;
}

int GetReflectionProbeFaceRenderCount()
{
    return gProbeRenderFaceCount;
}

// ---- queues ----

void ReflectionProbes::ScheduleUpdate(int step, ReflectionProbe& probe, int faceMask)
{
    if (!probe.IsRegistered())
        return;
    // RunScheduledUpdates clears this flag while it renders, so a render that triggers another
    // request cannot feed the queues being worked off.
    if (!m_SchedulingAllowed)
    {
        WarningStringFormat("Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.", probe.GetName());
        return;
    }
    const ReflectionProbeScheduledUpdate update = {&probe, faceMask, step};
    if (step == kReflectionProbeFullRender)
    {
        // A probe waits at most once for a full render, since activation, waking and per-frame
        // requests can all ask before the queue runs. The in-progress flag is set even for a
        // duplicate, because a render is still outstanding.
        const bool queued = std::any_of(m_FullUpdates.begin(), m_FullUpdates.end(), [&](const ReflectionProbeScheduledUpdate& u) {
            return u.probe == &probe && u.step == kReflectionProbeFullRender;
        });
        if (!queued)
            m_FullUpdates.push_back(update);
        probe.m_RenderInProgress = true;
        return;
    }
    // No duplicate check: one probe's render is several entries, and the queue keeps them in the
    // order they need: faces, first mip, remaining mips.
    m_TimeSliced.push_back(update);
}

// Runs the full renders that are ready, then at most one time-sliced step. Returns true just when
// that step was a final one; finished full renders do not count.
bool ReflectionProbes::RunScheduledUpdates()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int realtimeProbes = quality != nullptr && quality->GetCurrent().realtimeReflectionProbes ? 1 : 0;
    m_LastRealtimeProbesSetting = realtimeProbes;
    // Nothing is dropped when real-time probes are switched off; queued work stays until the
    // setting is on again.
    if (realtimeProbes == 0)
        return false;

    m_SchedulingAllowed = false;
    // Full renders: on-awake ones wait for global illumination; the rest run now.
    dynamic_array<ReflectionProbeScheduledUpdate> run(kMemTempAlloc);
    size_t kept = 0;
    const bool giReady = ProbeRenderGIReady();
    // Splits the queue in place: waiting entries slide to the front, ready ones are copied out.
    // With on-awake A, every-frame B and on-awake C while global illumination is not ready, A and
    // C stay, kept is 2 and B runs.
    for (size_t i = 0; i < m_FullUpdates.size(); ++i)
    {
        const ReflectionProbeScheduledUpdate& u = m_FullUpdates[i];
        if (u.probe->m_RefreshMode == ReflectionProbe::kRefreshOnAwake && !giReady)
            m_FullUpdates[kept++] = u;
        else
            run.push_back(u);
    }
    m_FullUpdates.resize_uninitialized(kept);
    // Executed from the copy, with registration tested again, because an earlier render in the
    // list can lead to a probe being deactivated.
    for (const ReflectionProbeScheduledUpdate& u : run)
        if (u.probe->IsRegistered())
            ExecuteUpdate(u);

    bool finalRan = false;
    if (!m_TimeSliced.empty())
    {
        const ReflectionProbeScheduledUpdate front = m_TimeSliced.front();
        m_TimeSliced.pop_front();
        ExecuteUpdate(front);
        finalRan = front.step == kReflectionProbeFinalStep;
    }
    m_SchedulingAllowed = true;
    return finalRan;
}

bool ReflectionProbes::Update()
{
    // Anchor positions are current before any camera culls this frame.
    if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManagerPtr())
        anchors->Update();
    // Copied: a request may not change the registered array, but a probe's script might.
    dynamic_array<ReflectionProbe*> probes(kMemTempAlloc);
    probes.assign(m_Probes.begin(), m_Probes.end());
    // Unforced, so a probe with a sliced render still running starts no new one; the next can
    // start once the final step has cleared the flag.
    for (ReflectionProbe* probe : probes)
        if (probe->IsRegistered() && probe->m_Mode == ReflectionProbe::kModeRealtime && probe->m_RefreshMode == ReflectionProbe::kRefreshEveryFrame)
            probe->RenderProbe(probe->m_TimeSlicingMode, kInstanceIDNone, false);
    RebuildCullingData();
    return RunScheduledUpdates();
}

void ReflectionProbes::ExecuteUpdate(const ReflectionProbeScheduledUpdate& update)
{
    ReflectionProbe& probe = *update.probe;
    // Draws faces with the probes' textures swapped for black when there is one bounce. The lock
    // covers just the swap and is released before the render starts; RebuildCullingData brings the
    // textures back afterwards, even if no context could be had.
    auto renderFaces = [&](int mask) {
        const bool oneBounce = ProbeRenderBounces() == 1;
        if (oneBounce)
        {
            // Probes do not reflect one another in a single-bounce render.
            std::lock_guard<std::mutex> lock(m_Mutex);
            const uint32_t black = ReflectionProbeBlackCubeID();
            for (ReflectionProbeData& data : m_CullingData.probes)
                data.texture = black;
        }
        ReflectionProbeRenderContext* context = AcquireRenderContext(probe);
        if (context != nullptr)
            RenderProbeFaces(*context, probe, mask, probe.m_UseOcclusionCulling);
        if (oneBounce)
            RebuildCullingData();
    };
    auto filter = [&](int firstMip, int lastMip, bool finalStep) {
        // A sliced render gets the same context in each step, because the probe keeps it until
        // FinishProbeRender; the faces drawn in earlier calls are therefore still there.
        if (ReflectionProbeRenderContext* context = AcquireRenderContext(probe))
            FilterProbeMips(*context, 1, 63, firstMip, lastMip, finalStep);
    };
    auto finish = [&]() {
        if (ReflectionProbeRenderContext* context = AcquireRenderContext(probe))
            FinishProbeRender(probe, *context);
    };
    switch (update.step)
    {
        case kReflectionProbeRenderFaces:
            renderFaces(update.faceMask);
            break;
        case kReflectionProbeFirstFilterStep:
            filter(1, 1, false);
            break;
        case kReflectionProbeFinalStep:
            filter(2, -1, true);
            finish();
            break;
        case kReflectionProbeFullRender:
            // With 2 bounces the whole sequence runs twice. The first finish publishes its texture
            // to the manager, so surfaces drawn in the second pass can already reflect the first
            // result. Sliced renders go through the sequence once, whatever the bounce count.
            for (int bounce = ProbeRenderBounces(); bounce > 0; --bounce)
            {
                renderFaces(63);
                filter(1, 1, false);
                filter(2, -1, true);
                finish();
            }
            break;
        default:
            break;
    }
}

// ---- the probe camera and the target pool ----

Camera* ReflectionProbes::GetProbeCamera()
{
    // Held by instance id, so if the camera object has been destroyed the lookup fails and a new
    // one is made.
    if (Camera* camera = PPtr<Camera>(m_ProbeCamera).Get())
        return camera;
    GameObject* go = CreateGameObjectWithHideFlags("Reflection Probes Camera", true, 61, "Transform", "Camera", nullptr);
    Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return nullptr;
    // Disabled: the render manager never renders it by itself.
    camera->SetEnabled(false);
    camera->SetCameraType(Camera::kCameraTypeReflection);
    m_ProbeCamera = camera->GetInstanceID();
    return camera;
}

ReflectionProbeRenderContext* ReflectionProbes::AcquireRenderContext(ReflectionProbe& probe)
{
    if (probe.m_RenderContext != nullptr)
        return probe.m_RenderContext;
    uint64_t key[2];
    ProbeRenderContextKey(probe, key);
    // Pooling saves creating two render targets for each render: a free context with the same key
    // was made for the same type, size and HDR choice.
    for (ReflectionProbeRenderContext* context : m_RenderContexts)
        if (context->free && context->key[0] == key[0] && context->key[1] == key[1])
        {
            context->free = false;
            probe.m_RenderContext = context;
            return context;
        }
    const bool mips = ReflectionProbeMipmapsSupported();
    // Two textures with the same settings: faces are rendered into color, and FilterProbeMips
    // hands both to the convolution. If one cannot be made the other is destroyed and the caller
    // skips its step.
    RenderTexture* color = CreateReflectionProbeTexture(probe, mips);
    RenderTexture* filter = CreateReflectionProbeTexture(probe, mips);
    if (color == nullptr || filter == nullptr)
    {
        if (color != nullptr)
            DestroySingleObject(color);
        if (filter != nullptr)
            DestroySingleObject(filter);
        return nullptr;
    }
    ReflectionProbeRenderContext* context = ZOLVA_NEW(ReflectionProbeRenderContext, kMemRenderer)();
    context->key[0] = key[0];
    context->key[1] = key[1];
    context->free = false;
    context->colorTexture = color;
    context->filterTexture = filter;
    context->ownsTextures = 1;
    m_RenderContexts.push_back(context);
    probe.m_RenderContext = context;
    return context;
}

void ReflectionProbes::ReleaseRenderContext(ReflectionProbe& probe)
{
    if (probe.m_RenderContext != nullptr)
        probe.m_RenderContext->free = true;
    probe.m_RenderContext = nullptr;
}

// Deletes free contexts and closes the gaps in the list; contexts in use keep their address, so
// probes holding a pointer to them are unaffected.
void ReflectionProbes::ReleaseFreeRenderContexts(bool destroyTextures)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_RenderContexts.size(); ++i)
    {
        ReflectionProbeRenderContext* context = m_RenderContexts[i];
        if (!context->free)
        {
            m_RenderContexts[kept++] = context;
            continue;
        }
        if (destroyTextures && context->ownsTextures == 1)
        {
            DestroySingleObject(context->colorTexture);
            DestroySingleObject(context->filterTexture);
        }
        ZOLVA_DELETE(context, kMemRenderer);
    }
    m_RenderContexts.resize_uninitialized(kept);
}

// ---- steps ----

bool IsHDRRenderTextureFormat(int format)
{
    switch (format)
    {
        case 2: case 11: case 12: case 13: case 14: case 15: case 22:
            return true;
        default:
            return false;
    }
}

bool UseHDRForProbe(const ReflectionProbe& probe)
{
    // Three things must hold: the probe asks for HDR, a device exists to be queried, and its
    // default HDR format really counts as HDR.
    return probe.m_HDR && IsGfxDevice() && IsHDRRenderTextureFormat(GetGfxDevice().GetDefaultHDRRTFormat());
}

bool ReflectionProbeMipmapsSupported()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : 0;
    if (renderer == 8)
        return caps.hasMipMappedRenderTextures && caps.hasMipMaxLevel;
    return caps.hasMipMappedRenderTextures;
}

RenderTexture* CreateReflectionProbeTexture(ReflectionProbe& probe, bool mipMaps)
{
    const bool hdr = UseHDRForProbe(probe);
    const int format = IsGfxDevice() ? (hdr ? GetGfxDevice().GetDefaultHDRRTFormat() : GetGfxDevice().GetDefaultRTFormat()) : 0;
    int size = probe.m_Resolution;
    if (const RenderTexture* target = probe.GetTargetTexture())
    {
        // A target decides the size and can switch mips off but not on, so no mip chain is
        // rendered for a target that has none.
        size = target->GetDescriptor().width;
        mipMaps = mipMaps && (target->GetDescriptor().flags & RenderTextureCreationFlags::MipMap) != 0;
    }
    if (size <= 15)
    {
        WarningStringFormat("The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                            ReflectionProbe::GetMinResolution(), probe.GetName());
        size = ReflectionProbe::GetMinResolution();
    }
    else if (size > 2048)
    {
        WarningStringFormat("The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.",
                            ReflectionProbe::GetMaxResolution(), probe.GetName());
        size = ReflectionProbe::GetMaxResolution();
    }
    RenderTexture* texture = CreateObjectFromCode<RenderTexture>();
    texture->SetHideFlags(61);
    texture->SetName(probe.GetName());
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetColorFormat(format);
    texture->SetDepthFormat(0);
    texture->SetDimension(probe.m_Type == ReflectionProbe::kProbeTypeCube ? 4 : 2);
    texture->SetSRGBReadWrite(!hdr && GetActiveColorSpace() == 1);
    texture->SetMipMap(mipMaps);
    // The lower mips are written by FilterProbeMips; automatic generation would fill them with
    // plain reductions of the top level.
    texture->SetAutoGenerateMips(false);
    if (mipMaps)
        texture->SetFilterMode(2);
    texture->SetAnisoLevel(0);
    texture->Create();
    return texture;
}

void RenderProbeFaces(ReflectionProbeRenderContext& context, ReflectionProbe& probe, int faceMask, bool useOcclusionCulling)
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    Camera* camera = manager != nullptr ? manager->GetProbeCamera() : nullptr;
    if (camera == nullptr || context.colorTexture == nullptr)
        return;
    Transform* cameraTransform = camera->GetGameObject() != nullptr ? camera->GetGameObject()->QueryComponent<Transform>() : nullptr;
    GameObject* probeObject = probe.GetGameObject();
    Transform* probeTransform = probeObject != nullptr ? probeObject->QueryComponent<Transform>() : nullptr;
    if (cameraTransform == nullptr)
        return;
    // Read from the texture, not the probe, so the camera matches the target it draws into even if
    // m_HDR changed since the context was acquired.
    const bool hdr = IsHDRRenderTextureFormat(context.colorTexture->GetColorFormat());

    if (probe.m_Type == ReflectionProbe::kProbeTypeCube)
    {
        // Color may be thrown away just when the mask covers all six faces. In individual-face
        // mode, discarding at mask 2 would lose the face drawn with mask 1.
        context.colorTexture->DiscardContents(faceMask == 63, true);
        // World axes: the cube map does not turn with the probe's object.
        cameraTransform->SetRotation(Quaternionf::identity());
        cameraTransform->SetPosition(probe.GetPosition());
        camera->SetOrthographic(false);
        ProbeRenderSetupCamera(*camera, probe, hdr);
        camera->SetOcclusionCulling(useOcclusionCulling);
        camera->SetAspect(1.0f);
        ProbeRenderShadowDistanceScope shadows(probe.m_ShadowDistance);
        ++gProbeRenderFaceCount;
        camera->RenderToCubemap(context.colorTexture, faceMask, nullptr, nullptr, 1, Camera::kMonoEye);
        --gProbeRenderFaceCount;
        return;
    }
    if (probe.m_Type == ReflectionProbe::kProbeTypeCard && probeTransform != nullptr)
    {
        const Matrix4x4f m = probeTransform->GetLocalToWorldMatrixNoScale();
        const Vector3f forward = Normalize(m.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f)));
        const Vector3f up = Normalize(m.MultiplyVector3(Vector3f(0.0f, 1.0f, 0.0f)));
        Quaternionf look;
        if (LookRotationToQuaternion(-forward, -up, &look))
            cameraTransform->SetRotation(look);
        // The camera sits one near-clip distance in front and looks back along -forward, which
        // puts its near plane on the card itself: near 0.3 means 0.3 out and 0.3 back.
        cameraTransform->SetPosition(probe.GetPosition() + forward * probe.m_NearClip);
        const Vector3f scale = probeTransform->GetWorldScaleLossy();
        // Scale (4, 2) gives orthographic size 2 and aspect 2. The 0.01 floor also keeps the
        // aspect from dividing by zero.
        const float size = std::max(0.01f, scale.y);
        camera->SetOrthographic(true);
        camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetOrthographicSize(size);
        camera->SetAspect(std::max(0.01f, scale.x) / size);
        ProbeRenderSetupCamera(*camera, probe, hdr);
        camera->SetOcclusionCulling(useOcclusionCulling);
        camera->SetTargetTexture(context.colorTexture);
        ProbeRenderShadowDistanceScope shadows(probe.m_ShadowDistance);
        camera->StandaloneRender(0, nullptr, core::string(), nullptr);
        // Detached, since the camera is shared with later renders and the pooled texture may be
        // destroyed in between.
        camera->SetTargetTexture(nullptr);
    }
}

void FilterProbeMips(ReflectionProbeRenderContext& context, int mode, int faceMask, int firstMip, int lastMip, bool finalStep)
{
    RenderTexture* color = context.colorTexture;
    if (color == nullptr || context.filterTexture == nullptr || color->GetMipmapCount() <= 1)
        return;
    // A negative value means through the last level: with 8 mips that is 7, so the final step
    // covers 2 to 7.
    if (lastMip < 0)
        lastMip = color->GetMipmapCount() - 1;
    ConvolveCubemap(color, context.filterTexture, (uint32_t)mode, (uint32_t)faceMask, firstMip, lastMip, finalStep);
}

void FinishProbeRender(ReflectionProbe& probe, ReflectionProbeRenderContext& context)
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (RenderTexture* target = probe.GetTargetTexture())
    {
        // The same cube is on both sides of the blend, so the result is a plain copy into the
        // target.
        BlendCubemap(context.colorTexture, context.colorTexture, target, 1.0f);
        probe.DestroyRealtimeTexture();
        target->IncrementUpdateCount();
    }
    else
    {
        if (probe.m_RealtimeTexture == nullptr)
            probe.m_RealtimeTexture = CreateReflectionProbeTexture(probe, ReflectionProbeMipmapsSupported());
        BlendCubemap(context.colorTexture, context.colorTexture, probe.m_RealtimeTexture, 1.0f);
        probe.m_RealtimeTexture->IncrementUpdateCount();
    }
    // Must be set before GetTexture is called below: with the flag clear and no target,
    // GetTextureInstanceID would return the baked texture and the manager would be given that one.
    probe.m_RealtimeTextureValid = true;
    probe.m_RenderInProgress = false;
    probe.m_LastFinishedFrame = ProbeRenderFrame();
    if (manager != nullptr)
        manager->UpdateProbeTexture(probe, probe.GetTexture());
    probe.m_Dirty = false;
    // Back to the pool. Clearing the probe's pointer matters as much, or its next render would use
    // a context that another probe may have taken.
    context.free = true;
    if (probe.m_RenderContext == &context)
        probe.m_RenderContext = nullptr;
}
