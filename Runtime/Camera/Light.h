#pragma once

// Light: the scene component of a light source. Almost all of its state lives in a counted
// SharedLightData so that culling jobs and the render thread keep reading a consistent copy
// while the main thread edits the light: every write goes through UnshareLightData first. While
// active and enabled the light is listed in the LightManager; it also owns its halo and
// lens-flare registrations.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Containers/ListElement.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Serialization/TransferForward.h"

class GenericPropertyBinding;
class Light;
class Transform;

// The halo and lens-flare managers as a light sees them; each subsystem installs its own (none
// installed: a light registers nothing).
class LightHaloManager
{
public:
    virtual ~LightHaloManager() {}
    // A new halo handle, 0 when none could be made.
    virtual int AddHalo() = 0;
    virtual void UpdateHalo(int handle, Transform& transform, const ColorRGBA& color, uint32_t layerMask, Light& light, float size) = 0;
    virtual void DeleteHalo(int handle) = 0;
    // The render settings' halo strength.
    virtual float GetHaloStrength() const = 0;
};

class LightFlareManager
{
public:
    virtual ~LightFlareManager() {}
    // A new flare handle, -1 when none could be made.
    virtual int AddFlare() = 0;
    virtual void UpdateFlare(int handle, Object& flare, Transform& transform, bool directional, const ColorRGBAf& color, uint32_t layerMask,
                             uint32_t ignoreMask, float strength, float fadeSpeed) = 0;
    virtual void DeleteFlare(int handle) = 0;
    // The render settings' flare strength and fade speed.
    virtual float GetFlareStrength() const = 0;
    virtual float GetFlareFadeSpeed() const = 0;
};

void SetLightHaloManager(LightHaloManager* manager);
void SetLightFlareManager(LightFlareManager* manager);
// The class the flare reference must resolve to (the flare subsystem registers it); null: none.
void SetLightFlareType(const RTTI* type);

class Light : public Behaviour, public ListElement
{
    ZOLVA_DECLARE_CLASS(Light, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum { kCurrentVersion = 8, kAnimationBindingType = 25 };

    Light(MemLabelId label, ObjectCreationMode mode);
    ~Light() override;

    // The two old field names and the animated properties.
    static void InitializeClass();
    static void CleanupClass();
    // A new table of the fourteen animated properties (label Animation); the class registers one.
    static GenericPropertyBinding* CreateAnimationBinding();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Copy-on-write: a private copy of the data when another holder shares it.
    void UnshareLightData();
    // Derived values (cookie flag, colours, spot terms, shader values, area range), then the halo
    // and the flare.
    void RefreshDerivedState();
    void SetupHalo();
    void SetupFlare();
    // What a setter refreshes after its write.
    enum class LightRefresh { kNothing, kHalo, kDerived };
    // Every setter: a record of our own first (jobs may hold the shared one), the write, then the
    // refresh the field needs.
    template<class Edit>
    void EditLightData(Edit&& edit, LightRefresh refresh)
    {
        UnshareLightData();
        edit(*m_SharedLightData);
        if (refresh == LightRefresh::kDerived)
            RefreshDerivedState();
        else if (refresh == LightRefresh::kHalo)
            SetupHalo();
    }
    // Recomputes only the effective colour (the graphics settings call it on every light when
    // their intensity or colour temperature switches change).
    void UpdateFinalColor(bool linearIntensity);
    // Copies the transform's matrices into the data and recomputes what depends on them.
    void UpdateTransformData();
    // Listed, and its transform has no pending change for the light manager's system.
    bool IsTransformUpToDate() const;
    // Every reader of light data outside the frame preparation calls this first: when this
    // light is stale, all changed lights take their new matrices.
    void EnsureTransformUpToDate();
    Transform* GetTransform() const { return GetTransformPtr(); }

    // Readers take their own reference on this (Retain/Release).
    SharedLightData& GetLightData() const { return *m_SharedLightData; }

    void SetColor(const ColorRGBAf& color);
    void SetIntensity(float intensity);
    void SetRange(float range);
    void SetSpotAngle(float angle);
    void SetCookieSize(float size);
    void SetShadowStrength(float value);
    void SetShadowBias(float value);
    void SetShadowNormalBias(float value);
    void SetShadowNearPlane(float value);
    // 0 none, 1 hard, 2 soft.
    void SetShadows(int type);
    int GetShadows() const { return m_SharedLightData->m_Shadows.m_Type; }
    void SetColorTemperature(float value);
    void SetDrawHalo(bool drawHalo);
    void SetCullingMask(uint32_t mask);
    void SetLightType(int type);
    void SetCookie(InstanceID texture);
    void SetFlare(PPtr<Object> flare) { m_Flare = flare; }
    PPtr<Object> GetFlare() const { return m_Flare; }

    const ColorRGBAf& GetColor() const { return m_SharedLightData->m_Color; }
    float GetIntensity() const { return m_SharedLightData->m_Intensity; }
    int GetLightType() const { return m_SharedLightData->m_Type; }
    // The range (the derived area range for area lights).
    float GetRange() const { return m_SharedLightData->GetRange(); }

    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

private:
    Transform* GetTransformPtr() const;
    bool IsActiveAndEnabled() const;

    SharedLightData* m_SharedLightData;
    PPtr<Object> m_Flare;
    int m_HaloHandle;
    int m_FlareHandle;
};
