/*
 * Holds a probe's settings and turns requests for a real-time render into work queued at the probe
 * manager. Settings arrive through defaults or deserialization, are clamped to usable ranges, and
 * waking or activation then queues a render where mode and refresh mode call for one. Rendering
 * itself happens later, when the manager works off its queues and writes the result and the
 * progress flags back into the probe. The in-progress flag holds back unforced requests, and the
 * render context must go back to the manager before a render with a new target starts.
 */
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/SerializedVectorRecords.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

ZOLVA_IMPLEMENT_CLASS(ReflectionProbe, 215, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)

template<class TransferFunction>
void ReflectionProbeCullingMask::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Bits, "m_Bits", 0x400001);
}

namespace
{
    int ReflectionProbeFrame()
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFrameCount() : 0;
    }
}

ReflectionProbe::ReflectionProbe(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_RenderInProgress(false),
      m_LastFinishedFrame(-9999),
      m_RenderId(0),
      m_ManagerIndex(-1),
      m_RegisteredIndex(-1),
      m_Dirty(true),
      m_RealtimeTexture(nullptr),
      m_RealtimeTextureValid(false),
      m_RenderContext(nullptr)
{
    SetDefaults();
}

ReflectionProbe::~ReflectionProbe()
{
    // Normally gone already (deactivation removes it); the manager must never keep a dead probe.
    if (IsRegistered())
        if (ReflectionProbes* manager = GetReflectionProbesPtr())
            manager->RemoveProbe(*this);
    DestroyRealtimeTexture();
}

// Shared by the constructor and Reset. It writes serialized fields and no run-time state, so a
// reset probe keeps its registration, queued work and textures until something else changes them.
void ReflectionProbe::SetDefaults()
{
    m_Type = kProbeTypeCube;
    m_Mode = kModeBaked;
    m_RefreshMode = kRefreshOnAwake;
    m_TimeSlicingMode = kAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_Importance = 1;
    m_CustomBakedTexture = PPtr<Texture>();
    m_BakedTexture = PPtr<Texture>();
}

void ReflectionProbe::Reset()
{
    Super::Reset();
    SetDefaults();
}

// Forces loaded or edited values into ranges the renderer can use. The NaN tests are needed
// because std::max(NaN, limit) returns its first argument, so a plain clamp would let NaN through.
void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    m_Resolution = std::max<int32_t>(m_Resolution, 2);
    m_UpdateFrequency = std::max<int32_t>(0, m_UpdateFrequency);
    // NaN clip distances become the smallest allowed ones.
    m_NearClip = std::isnan(m_NearClip) ? 0.01f : std::max(m_NearClip, 0.01f);
    m_ShadowDistance = std::isnan(m_ShadowDistance) ? 0.0f : std::max(m_ShadowDistance, 0.0f);
    // Must follow the near clip line, since it measures from the corrected value: near 0 becomes
    // 0.01, and a far clip of 0.005 then becomes 0.01001.
    m_FarClip = std::isnan(m_FarClip) ? m_NearClip + 1e-5f : std::max(m_FarClip, m_NearClip + 1e-5f);
    m_IntensityMultiplier = std::isnan(m_IntensityMultiplier) ? 0.0f : std::max(m_IntensityMultiplier, 0.0f);
    m_BlendDistance = std::isnan(m_BlendDistance) ? 0.0f : std::max(m_BlendDistance, 0.0f);
    m_Importance = std::max<int16_t>(m_Importance, 0);
}

// Queues the first render of a real-time probe. Outside play mode the refresh mode is ignored and
// a fresh render is requested; in play mode just on-awake probes ask here, since every-frame
// probes are queued by AddToManager and the manager's Update, and scripted ones wait for
// RenderProbe.
void ReflectionProbe::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Dirty = true;
    if (m_Mode != kModeRealtime)
        return;
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (!IsWorldPlaying())
    {
        ReleaseRealtimeTexture();
        // 63 is 1 + 2 + 4 + 8 + 16 + 32, one bit for each of the six cube faces. ScheduleUpdate
        // ignores the request while the probe is not registered.
        if (manager != nullptr)
            manager->ScheduleUpdate(kReflectionProbeFullRender, *this, 63);
    }
    else if (m_RefreshMode == kRefreshOnAwake && manager != nullptr)
        manager->ScheduleUpdate(kReflectionProbeFullRender, *this, 63);

    // The request queued above still sees this change: the queue holds a pointer to the probe, and
    // m_HDR is read when the render runs.
    if (m_HDR && !GetGraphicsCaps().IsFormatSupported(GetGfxDevice().GetDefaultHDRRTFormat(), kFormatUsageRender))
    {
        WarningStringInstance("HDR Render Texture not supported, disabling HDR on reflection probe.", GetInstanceID());
        m_HDR = false;
    }
}

void ReflectionProbe::AddToManager()
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (manager == nullptr)
        return;
    manager->AddProbe(*this);
    if (m_Mode == kModeRealtime && m_RefreshMode == kRefreshEveryFrame && IsRegistered())
        manager->ScheduleUpdate(kReflectionProbeFullRender, *this, 63);
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->RemoveProbe(*this);
    // Comes after the removal and gives back the render context as well, so a deactivated probe
    // does not hold a pooled target.
    ReleaseRealtimeTexture();
}

RenderTexture* ReflectionProbe::GetTargetTexture() const
{
    return m_TargetTexture.IsNull() ? nullptr : m_TargetTexture.Get();
}

// Picks the texture by mode. A real-time probe tries its target, then its own texture if a render
// has finished, then the baked texture, so a probe that was also baked has something to show
// before its first render completes.
InstanceID ReflectionProbe::GetTextureInstanceID() const
{
    switch (m_Mode)
    {
        case kModeBaked:
            return m_BakedTexture.GetInstanceID();
        case kModeCustom:
            return m_CustomBakedTexture.GetInstanceID();
        case kModeRealtime:
            if (!m_TargetTexture.IsNull() && m_TargetTexture.DereferenceObject() != nullptr)
                return m_TargetTexture.GetInstanceID();
            // Both tests count: FinishProbeRender sets the flag even when it rendered into a
            // target and destroyed the probe's own texture.
            if (m_RealtimeTexture != nullptr && m_RealtimeTextureValid)
                return m_RealtimeTexture->GetInstanceID();
            return m_BakedTexture.GetInstanceID();
        default:
            ErrorStringFormat("Unknown probe mode: %d", m_Mode);
            return 0;
    }
}

Texture* ReflectionProbe::GetTexture() const
{
    return PPtr<Texture>(GetTextureInstanceID()).Get();
}

Vector4f ReflectionProbe::GetTextureHDRDecodeValues() const
{
    return GetHDRDecodeValuesForTexture(GetTexture(), m_IntensityMultiplier);
}

Vector3f ReflectionProbe::GetPosition() const
{
    GameObject* go = GetGameObject();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f ReflectionProbe::GetBoxCenter() const
{
    return GetPosition() + m_BoxOffset;
}

// Half the size on each axis. The absolute value keeps the bounds valid for negative sizes: (-10,
// 4, 6) gives (5, 2, 3).
Vector3f ReflectionProbe::GetBoxExtents() const
{
    return Vector3f(std::fabs(m_BoxSize.x), std::fabs(m_BoxSize.y), std::fabs(m_BoxSize.z)) * 0.5f;
}

AABB ReflectionProbe::GetWorldBounds() const
{
    return AABB(GetBoxCenter(), GetBoxExtents());
}

// Replaces the probe's target and queues a render in the given slicing mode, which need not equal
// m_TimeSlicingMode. The returned id is the frame of the request; a request held back by a running
// render gets the earlier id, and two accepted in one frame share the same id.
int ReflectionProbe::RenderProbe(int timeSlicingMode, InstanceID targetTexture, bool force)
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (!IsRegistered() || manager == nullptr)
    {
        WarningStringInstance("Attempting to update a disabled Reflection Probe. Action will be ignored.", GetInstanceID());
        // Nothing can be scheduled for it: a render marked in progress would never finish and
        // would hold every later request.
        m_RenderInProgress = false;
        m_RenderContext = nullptr;
        return m_RenderId;
    }
    if (m_RenderInProgress && !force)
        return m_RenderId;

    // AcquireRenderContext returns a context the probe still holds without comparing keys, so
    // keeping it would render a new target at the old size or format.
    if (m_RenderContext != nullptr)
        manager->ReleaseRenderContext(*this);
    m_RenderInProgress = false;
    m_TargetTexture.SetInstanceID(targetTexture);
    m_Dirty = true;
    switch (timeSlicingMode)
    {
        case kNoTimeSlicing:
            manager->ScheduleUpdate(kReflectionProbeFullRender, *this, 63);
            break;
        case kIndividualFaces:
            // Masks 1, 2, 4, 8, 16 and 32, one queue entry a face. With the two filter entries
            // that makes eight, and RunScheduledUpdates takes one time-sliced entry a call, so the
            // render spans at least eight calls.
            for (int face = 0; face < 6; ++face)
                manager->ScheduleUpdate(kReflectionProbeRenderFaces, *this, 1 << face);
            manager->ScheduleUpdate(kReflectionProbeFirstFilterStep, *this, 63);
            manager->ScheduleUpdate(kReflectionProbeFinalStep, *this, 63);
            m_RenderInProgress = true;
            break;
        default:
            manager->ScheduleUpdate(kReflectionProbeRenderFaces, *this, 63);
            manager->ScheduleUpdate(kReflectionProbeFirstFilterStep, *this, 63);
            manager->ScheduleUpdate(kReflectionProbeFinalStep, *this, 63);
            m_RenderInProgress = true;
            break;
    }
    m_RenderId = ReflectionProbeFrame();
    return m_RenderId;
}

void ReflectionProbe::DestroyRealtimeTexture()
{
    if (m_RealtimeTexture == nullptr)
        return;
    RenderTexture* texture = m_RealtimeTexture;
    m_RealtimeTexture = nullptr;
    DestroySingleObject(texture);
}

void ReflectionProbe::ReleaseRealtimeTexture()
{
    DestroyRealtimeTexture();
    m_RealtimeTextureValid = false;
    ReflectionProbes* manager = GetReflectionProbesPtr();
    if (manager != nullptr && m_RenderContext != nullptr)
        manager->ReleaseRenderContext(*this);
    m_RenderContext = nullptr;
    // With the real-time texture gone, GetTexture falls back to the target or the baked texture,
    // and the manager's slot must stop naming the destroyed one.
    if (manager != nullptr && m_ManagerIndex >= 0)
        manager->UpdateProbeTexture(*this, GetTexture());
}

Vector4f GetHDRDecodeValuesForTexture(const Texture* texture, float intensity)
{
    const int colorSpace = GetActiveColorSpace();
    if (texture == nullptr)
        return GetTextureDecodeValuesScaled(0, false, colorSpace, intensity);
    const bool linear = colorSpace == 1 && texture->GetStoredColorSpace() == 0;
    return GetTextureDecodeValuesScaled(texture->GetUsageMode(), linear, colorSpace, intensity);
}

// ---- serialization ----

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kCurrentVersion);
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
        transfer.Transfer(m_BakedTexture, "m_BakedTexture");
        return;
    }
    // In binary data without field names the order of these calls is the layout, so moving one
    // breaks the reading of existing data.
    transfer.Transfer(m_Type, "m_Type", 0x800000);
    transfer.Transfer(m_Mode, "m_Mode", 0x800000);
    transfer.Transfer(m_RefreshMode, "m_RefreshMode", 0x800000);
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode", 0x800000);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency", 0x800000);
    SerializedVector3f boxSize(m_BoxSize), boxOffset(m_BoxOffset);
    transfer.Transfer(boxSize, "m_BoxSize");
    transfer.Transfer(boxOffset, "m_BoxOffset");
    if (transfer.IsReading())
    {
        m_BoxSize = boxSize.Get();
        m_BoxOffset = boxOffset.Get();
    }
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    // Four bools and a 16-bit value come just before; padding brings the stream back to alignment
    // for the references that follow.
    transfer.Align();
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
    // Older data stored the intensity in linear space.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        m_IntensityMultiplier = LinearToGammaSpace(m_IntensityMultiplier);
}
