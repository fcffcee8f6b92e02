#pragma once

// The reflection probe component: a cube map of its surroundings that nearby renderers reflect.
// Baked and custom probes show a texture; real-time probes are rendered by the probe manager
// (ReflectionProbes) into a texture of their own. While enabled a probe is registered with the
// manager, which culls, blends and schedules it.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>

class RenderTexture;
class Texture;
struct ReflectionProbeRenderContext;

// The serialized culling mask (a BitField of one word).
struct ReflectionProbeCullingMask
{
    DECLARE_SERIALIZE_NO_PPTR(BitField)
    uint32_t m_Bits;
};

class ReflectionProbe : public Behaviour
{
    ZOLVA_DECLARE_CLASS(ReflectionProbe, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum { kCurrentVersion = 2 };
    enum ProbeType { kProbeTypeCube = 0, kProbeTypeCard = 1 };
    enum Mode { kModeBaked = 0, kModeRealtime = 1, kModeCustom = 2 };
    enum RefreshMode { kRefreshOnAwake = 0, kRefreshEveryFrame = 1, kRefreshViaScripting = 2 };
    enum TimeSlicingMode { kAllFacesAtOnce = 0, kIndividualFaces = 1, kNoTimeSlicing = 2 };

    ReflectionProbe(MemLabelId label, ObjectCreationMode mode);
    ~ReflectionProbe() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Instance id of the texture the probe shows (0: none).
    InstanceID GetTextureInstanceID() const;
    Texture* GetTexture() const;
    Vector4f GetTextureHDRDecodeValues() const;
    Vector3f GetBoxCenter() const;
    Vector3f GetBoxExtents() const;
    AABB GetWorldBounds() const;
    Vector3f GetPosition() const;
    // Schedules a render (time-slicing mode, target texture id, force) and returns its render id.
    int RenderProbe(int timeSlicingMode, InstanceID targetTexture, bool force);
    void ReleaseRealtimeTexture();
    static int GetMinResolution() { return 16; }
    static int GetMaxResolution() { return 2048; }

    // ---- serialized fields ----
    int32_t m_Type;
    int32_t m_Mode;
    int32_t m_RefreshMode;
    int32_t m_TimeSlicingMode;
    int32_t m_Resolution;
    int32_t m_UpdateFrequency;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip;
    float m_FarClip;
    float m_ShadowDistance;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    ReflectionProbeCullingMask m_CullingMask;
    float m_IntensityMultiplier;
    float m_BlendDistance;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;
    int16_t m_Importance;
    PPtr<Texture> m_CustomBakedTexture;
    PPtr<Texture> m_BakedTexture;

    // ---- run-time state ----
    bool m_RenderInProgress;
    int m_LastFinishedFrame;
    int m_RenderId;
    // Slot in the manager's cube probe arrays (-1: none).
    int m_ManagerIndex;
    // Slot in the manager's registered array (-1: not registered).
    int m_RegisteredIndex;
    bool m_Dirty;
    RenderTexture* m_RealtimeTexture;
    bool m_RealtimeTextureValid;
    ReflectionProbeRenderContext* m_RenderContext;
    PPtr<RenderTexture> m_TargetTexture;

    bool IsRegistered() const { return m_RegisteredIndex >= 0; }
    // The target texture of the last request when it resolves to a render texture.
    RenderTexture* GetTargetTexture() const;
    // Destroys the real-time texture without touching the manager (the final copy's step).
    void DestroyRealtimeTexture();

private:
    void SetDefaults();
};

// Decode values of a texture (null: usage mode 0) with an intensity.
Vector4f GetHDRDecodeValuesForTexture(const Texture* texture, float intensity);
