/*
 * Keeps a light component in step with its settings record and with the managers that draw it, its
 * halo and its flare. The settings live in a reference-counted record that other holders may
 * share, so code that changes it unshares it first. A change flows from the record's fields
 * through Precalc into the shader values, and SetupHalo and SetupFlare read their colour from
 * there, so they must run after it. AddToManager and RemoveFromManager bring the light in and out
 * of the light manager's list, along with its halo and flare handles. Serialization fills the same
 * record and upgrades older versions, and AwakeFromLoad then rebuilds what is derived from it.
 */
#include "Runtime/Camera/Light.h"

#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Transform/Transform.h"

ZOLVA_IMPLEMENT_CLASS(Light, 108, kClassSealed)
IMPLEMENT_OBJECT_SERIALIZE(Light)

namespace
{
    // These pointers are set from outside and may be null. The halo and flare code checks them on
    // each use, so a light works without either manager.
    LightHaloManager* gHaloManager = nullptr;
    LightFlareManager* gFlareManager = nullptr;
    // While this is null no object can pass as a flare, so SetupFlare treats every light as having
    // none.
    const RTTI* gFlareType = nullptr;
    GenericPropertyBinding* gLightBinding = nullptr;

    bool LightIsLinearColorSpace() { return GetActiveColorSpace() == 1; }

    // The culling mask as stored: a bit field of version 2.
    struct LightCullingMaskBits
    {
        DECLARE_SERIALIZE_NO_PPTR(BitField)
        uint32_t m_Bits;
    };
    template<class TransferFunction>
    void LightCullingMaskBits::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", 0x400001);
    }

    struct LightAreaSize
    {
        DECLARE_SERIALIZE_NO_PPTR(Vector2f)
        float x, y;
    };
    template<class TransferFunction>
    void LightAreaSize::Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }

    const uint32_t kFlowStyleNode = 0x200000;
    const uint32_t kFlareIgnoreMask = 6;
}

namespace
{
    // The graphics settings' switch changed: every light recomputes its colour.
    void RefreshAllLightsFinalColor(bool linearIntensity)
    {
        // Searches for light objects instead of walking the manager's list, so lights outside that
        // list are not tied to it and no light manager is needed.
        dynamic_array<Object*> lights(kMemTempAlloc);
        FindObjectsOfType(TypeOf<Light>(), lights);
        for (Object* light : lights)
            static_cast<Light*>(light)->UpdateFinalColor(linearIntensity);
    }

    // Selector 0: halo then flare; 1: halos; 2: flares.
    void UpdateListedLightHalosAndFlares(int selector)
    {
        LightManager* manager = GetLightManagerPtr();
        if (manager == nullptr)
            return;
        // SetupHalo and SetupFlare change only handles, never list membership, so the list can be
        // walked while they run.
        for (Light& light : manager->GetAllLights())
        {
            if (selector == 0 || selector == 1)
                light.SetupHalo();
            if (selector == 0 || selector == 2)
                light.SetupFlare();
        }
    }

    // The sun when the render settings name none: the listed lights' main directional light.
    Light* ListedMainDirectionalLight()
    {
        LightManager* manager = GetLightManagerPtr();
        return manager != nullptr ? manager->FindMainDirectionalLight(false) : nullptr;
    }

    // Returns the computed shader colour, not the m_Color setting, so it is only as fresh as the
    // last calculation of the shader values.
    ColorRGBAf LightShaderColor(Light* light)
    {
        const Vector4f& c = light->GetLightData().shaderInput.color;
        return ColorRGBAf(c.x, c.y, c.z, c.w);
    }
}

// These setters only store the pointer: nothing here takes ownership, and lights already set up
// are not visited. A listed light picks up a new manager at its next SetupHalo or SetupFlare, for
// instance through UpdateListedLightHalosAndFlares.
void SetLightHaloManager(LightHaloManager* manager) { gHaloManager = manager; }
void SetLightFlareManager(LightFlareManager* manager) { gFlareManager = manager; }
LightHaloManager* GetLightHaloManager() { return gHaloManager; }
LightFlareManager* GetLightFlareManager() { return gFlareManager; }
void SetLightFlareType(const RTTI* type) { gFlareType = type; }

// ---- serialized parts of the shared data ----

template<class TransferFunction>
void LightmapBakeMode::Transfer(TransferFunction& transfer)
{
    TRANSFER(lightmapBakeType);
    TRANSFER(mixedLightingMode);
}

template<class TransferFunction>
void LightBakingOutput::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(probeOcclusionLightIndex);
    TRANSFER(occlusionMaskChannel);
    TRANSFER(lightmapBakeMode);
    TRANSFER(isBaked);
    // The bool before this takes less than an aligned unit, so the padding must be passed over
    // before whatever is stored next.
    transfer.Align();
    // Old data is converted after the current fields were transferred, so the defaults set here
    // replace whatever those transfers left behind.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 kept one mask of bake flags.
        probeOcclusionLightIndex = -1;
        occlusionMaskChannel = -1;
        lightmapBakeMode.lightmapBakeType = kLightmapBakeRealtime;
        isBaked = false;
        int32_t mask = 0;
        transfer.Transfer(mask, "lightmapBakeMask");
        // The lowest set bit among the first four decides, and later ones are ignored: a mask of 3
        // takes this branch, not the next. Bit 17 matters only here: 0x20001 gives mixed with mode
        // 0, while plain 1 gives realtime, and both count as baked. A mask with none of the four
        // bits keeps the unbaked defaults above.
        if ((mask & 1) != 0)
        {
            lightmapBakeMode.lightmapBakeType = (mask & (1 << 17)) != 0 ? kLightmapBakeMixed : kLightmapBakeRealtime;
            if ((mask & (1 << 17)) != 0)
                lightmapBakeMode.mixedLightingMode = 0;
            isBaked = true;
        }
        else if ((mask & 2) != 0)
        {
            lightmapBakeMode.lightmapBakeType = kLightmapBakeBaked;
            isBaked = true;
        }
        else if ((mask & 4) != 0)
        {
            lightmapBakeMode = LightmapBakeMode{kLightmapBakeMixed, 1};
            isBaked = true;
        }
        else if ((mask & 8) != 0)
        {
            lightmapBakeMode = LightmapBakeMode{kLightmapBakeMixed, 2};
            isBaked = true;
        }
    }
}

// The names passed here also appear in the animation paths, such as "m_Shadows.m_Bias", so
// renaming a field affects stored data and the binding table alike.
template<class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Type);
    TRANSFER(m_Resolution);
    TRANSFER(m_CustomResolution);
    TRANSFER(m_Strength);
    TRANSFER(m_Bias);
    TRANSFER(m_NormalBias);
    TRANSFER(m_NearPlane);
}

// ---- light ----

Light::Light(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_SharedLightData(NewSharedObject<SharedLightData>(label)), m_Flare(), m_HaloHandle(0), m_FlareHandle(-1)
{
}

// Releases the record only if MainThreadCleanup has not run; that method leaves the pointer null,
// so the reference is never given back twice.
Light::~Light()
{
    if (m_SharedLightData != nullptr)
        m_SharedLightData->Release();
}

void Light::InitializeClass()
{
    RegisterFieldRename("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterFieldRename("Light", "m_Color", "m_ColorFilter");
    // The hooks are installed before the animation check below, so they are in place even in a
    // process without animation.
    SetLightsFinalColorRefresh(&RefreshAllLightsFinalColor);
    GetRenderSettingsServices().updateLightHalosAndFlares = &UpdateListedLightHalosAndFlares;
    GetRenderSettingsServices().getLightShaderColor = &LightShaderColor;
    GetRenderSettingsServices().getMainDirectionalLight = &ListedMainDirectionalLight;

    IAnimation* animation = GetAnimationInterface();
    // An existing table means an earlier call registered it already; a second one would overwrite
    // the only pointer CleanupClass can delete.
    if (animation == nullptr || gLightBinding != nullptr)
        return;
    gLightBinding = CreateAnimationBinding();
    animation->RegisterCustomBinding(*TypeOf<Light>(), kAnimationBindingType, gLightBinding);
}

// Builds the table that lets animation curves read and write light properties by path. Writes go
// through the setters, so an animated value gets the same clamping and refresh as one set by code.
// The caller owns the returned table.
GenericPropertyBinding* Light::CreateAnimationBinding()
{
    GenericPropertyBinding* table = ZOLVA_NEW(GenericPropertyBinding, kMemAnimation)();
    const RTTI* floatType = &ValueTypeRecord::Float;
    const RTTI* boolType = &ValueTypeRecord::Bool;
// A curve drives one channel, but the light takes only whole colours, so the setter reads the
// colour, replaces the channel and writes it back: 0.5 on "m_Color.g" turns (1, 1, 1, 1) into (1,
// 0.5, 1, 1). The channel is a macro argument so that the lambdas need no capture.
#define ZOLVA_LIGHT_COLOR_CHANNEL(path, channel) \
    table->AddProperty(path, floatType, [](Object& o) { return static_cast<Light&>(o).GetColor()[channel]; }, \
                       [](Object& o, float v) { \
                           Light& light = static_cast<Light&>(o); \
                           ColorRGBAf c = light.GetColor(); \
                           c[channel] = v; \
                           light.SetColor(c); \
                       });
    ZOLVA_LIGHT_COLOR_CHANNEL("m_Color.r", 0)
    ZOLVA_LIGHT_COLOR_CHANNEL("m_Color.g", 1)
    ZOLVA_LIGHT_COLOR_CHANNEL("m_Color.b", 2)
    ZOLVA_LIGHT_COLOR_CHANNEL("m_Color.a", 3)
#undef ZOLVA_LIGHT_COLOR_CHANNEL
#define ZOLVA_LIGHT_FLOAT(path, field, setter) \
    table->AddProperty(path, floatType, [](Object& o) { return static_cast<Light&>(o).GetLightData().field; }, \
                       [](Object& o, float v) { static_cast<Light&>(o).setter(v); });
    ZOLVA_LIGHT_FLOAT("m_CookieSize", m_CookieSize, SetCookieSize)
    table->AddProperty("m_DrawHalo", boolType, [](Object& o) { return BoolToAnimatedFloat(static_cast<Light&>(o).GetLightData().m_DrawHalo); },
                       [](Object& o, float v) { static_cast<Light&>(o).SetDrawHalo(AnimatedFloatToBool(v)); });
    ZOLVA_LIGHT_FLOAT("m_Intensity", m_Intensity, SetIntensity)
    table->AddProperty("m_Range", floatType, [](Object& o) { return static_cast<Light&>(o).GetRange(); },
                       [](Object& o, float v) { static_cast<Light&>(o).SetRange(v); });
    ZOLVA_LIGHT_FLOAT("m_Shadows.m_Strength", m_Shadows.m_Strength, SetShadowStrength)
    ZOLVA_LIGHT_FLOAT("m_Shadows.m_Bias", m_Shadows.m_Bias, SetShadowBias)
    ZOLVA_LIGHT_FLOAT("m_Shadows.m_NormalBias", m_Shadows.m_NormalBias, SetShadowNormalBias)
    ZOLVA_LIGHT_FLOAT("m_Shadows.m_NearPlane", m_Shadows.m_NearPlane, SetShadowNearPlane)
    ZOLVA_LIGHT_FLOAT("m_SpotAngle", m_SpotAngle, SetSpotAngle)
    ZOLVA_LIGHT_FLOAT("m_ColorTemperature", m_ColorTemperature, SetColorTemperature)
#undef ZOLVA_LIGHT_FLOAT
    return table;
}

// Undoes InitializeClass. Clearing the table pointer lets a later InitializeClass build a new one.
void Light::CleanupClass()
{
    SetLightsFinalColorRefresh(nullptr);
    GetRenderSettingsServices().updateLightHalosAndFlares = nullptr;
    GetRenderSettingsServices().getLightShaderColor = nullptr;
    GetRenderSettingsServices().getMainDirectionalLight = nullptr;
    if (gLightBinding != nullptr)
        ZOLVA_DELETE(gLightBinding, kMemAnimation);
    gLightBinding = nullptr;
}

// Gives up the record before the destructor runs. Afterwards m_SharedLightData is null, and
// methods such as UnshareLightData use it unchecked, so they must not be called any more.
void Light::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    if (m_SharedLightData == nullptr)
        return;
    // Command buffers of a record another holder still reads go with its last release.
    if (m_SharedLightData->GetRefCount() == 1)
        m_SharedLightData->ReleaseCommandBuffers();
    m_SharedLightData->Release();
    m_SharedLightData = nullptr;
}

// Copy on write: makes this light the only holder of its record. With a count of 1 nothing is
// copied; with 3, this light gets its own copy and the old record stays with the other two.
// References to the record taken before this call may point to the old one, so take them
// afterwards.
void Light::UnshareLightData()
{
    if (m_SharedLightData->GetRefCount() == 1)
        return;
    SharedLightData* copy = NewSharedObject<SharedLightData>(GetMemoryLabel(), *m_SharedLightData);
    // Released only after the copy is made, because this light's reference keeps the source alive
    // until then.
    m_SharedLightData->Release();
    m_SharedLightData = copy;
}

// Null when the light has no game object; callers check the result before using it.
Transform* Light::GetTransformPtr() const
{
    return m_GameObject != nullptr ? m_GameObject->QueryComponent<Transform>() : nullptr;
}

bool Light::IsActiveAndEnabled() const
{
    return m_Enabled != 0 && m_GameObject != nullptr && m_GameObject->IsActive();
}

void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Must come before the ID is written, or a record shared with another light would name this
    // light as its owner.
    UnshareLightData();
    m_SharedLightData->lightInstanceID = GetInstanceID();
    // Skipped when bit 0 of the mode is set or the light is inactive; AddToManager sets the
    // matrices again when the light joins the list.
    if ((mode & 1) == 0 && IsActiveAndEnabled())
        if (Transform* transform = GetTransformPtr())
            m_SharedLightData->SetTransformMatrices(*transform);
    RefreshDerivedState();
    m_SharedLightData->UpdateCookieBinding();
}

void Light::CheckConsistency()
{
    // The base check runs first, then the record is unshared so that anything Validate corrects
    // stays within this light.
    Super::CheckConsistency();
    UnshareLightData();
    m_SharedLightData->Validate();
}

void Light::Reset()
{
    Super::Reset();
    UnshareLightData();
    m_SharedLightData->ResetToDefaults();
}

// Writes to the record without unsharing it, so the caller must already hold it alone, as
// AwakeFromLoad does.
void Light::RefreshDerivedState()
{
    SharedLightData& data = *m_SharedLightData;
    // A non-zero ID is not enough: the texture must also resolve, so a reference to a missing
    // texture counts as no cookie.
    data.hasCookie = data.m_Cookie != 0 && PPtr<Texture>(data.m_Cookie).Get() != nullptr;
    data.Precalc();
    SetupHalo();
    SetupFlare();
}

// Takes the switch as a parameter, so that the colour follows the value handed over by the caller.
void Light::UpdateFinalColor(bool linearIntensity)
{
    UnshareLightData();
    m_SharedLightData->ComputeEffectiveColor(linearIntensity);
    // The shaders read the colour from the shader values: keep them in step.
    CalculateLightShaderValues(*m_SharedLightData);
}

void Light::UpdateTransformData()
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    // Done after the transform check, so a light without a transform does not copy a shared record
    // for nothing.
    UnshareLightData();
    m_SharedLightData->SetTransformMatrices(*transform);
    m_SharedLightData->Precalc();
}

// Creates, updates or deletes the halo to match the current state, so it can be called repeatedly.
// A handle of 0 means no halo. If a halo is wanted but there is no manager, nothing happens and
// the handle stays as it is.
void Light::SetupHalo()
{
    const SharedLightData& data = *m_SharedLightData;
    const bool wanted = data.m_DrawHalo && IsActiveAndEnabled();
    if (wanted && gHaloManager != nullptr)
    {
        if (m_HaloHandle == 0)
            m_HaloHandle = gHaloManager->AddHalo();
        // Still 0 means the manager gave no halo; the next call asks again.
        if (m_HaloHandle == 0)
            return;
        const Vector4f& c = data.shaderInput.color;
        ColorRGBAf color(c.x, c.y, c.z, c.w);
        // In linear colour space the shader colour is linear, so it is converted for the halo.
        // Alpha is not a colour channel and stays as it is.
        if (LightIsLinearColorSpace())
        {
            color.r = LinearToGammaSpace(color.r);
            color.g = LinearToGammaSpace(color.g);
            color.b = LinearToGammaSpace(color.b);
        }
        const float strength = gHaloManager->GetHaloStrength();
        color *= LinearToGammaSpace(strength);
        // Area lights use their longer side, others their range. With strength 0.5, a range of 10
        // gives size 5, and an area of 2 by 4 gives size 2.
        const float size = strength * (data.m_Type == kLightArea ? std::max(data.m_AreaSize.x, data.m_AreaSize.y) : data.m_Range);
        Transform* transform = GetTransformPtr();
        if (transform != nullptr)
            gHaloManager->UpdateHalo(m_HaloHandle, *transform, color.ToColorRGBA(), 1u << (m_GameObject->GetLayer() & 31), *this, size);
    }
    else if (!wanted && m_HaloHandle != 0)
    {
        if (gHaloManager != nullptr)
            gHaloManager->DeleteHalo(m_HaloHandle);
        // Cleared even when the manager is gone, so that a later manager is never handed an old
        // handle.
        m_HaloHandle = 0;
    }
}

// The flare counterpart of SetupHalo, with one difference to keep in mind: here -1 means no flare,
// and 0 is a usable handle.
void Light::SetupFlare()
{
    Object* flare = gFlareType != nullptr ? m_Flare.DereferenceObject() : nullptr;
    // The reference may resolve to an object of another type; it is then treated as no flare, and
    // an existing handle is deleted below.
    if (flare != nullptr && !flare->IsDerivedFrom(*gFlareType))
        flare = nullptr;
    const bool wanted = flare != nullptr && IsActiveAndEnabled();
    if (wanted && gFlareManager != nullptr)
    {
        if (m_FlareHandle == -1)
            m_FlareHandle = gFlareManager->AddFlare();
        if (m_FlareHandle == -1)
            return;
        const SharedLightData& data = *m_SharedLightData;
        const Vector4f& c = data.shaderInput.color;
        ColorRGBAf color(c.x, c.y, c.z, c.w);
        if (LightIsLinearColorSpace())
        {
            color.r = LinearToGammaSpace(color.r);
            color.g = LinearToGammaSpace(color.g);
            color.b = LinearToGammaSpace(color.b);
        }
        Transform* transform = GetTransformPtr();
        // The layer becomes a one-bit mask: layer 3 gives 8. The & 31 keeps the shift below 32,
        // where it would be undefined. The game object is not null here, because
        // IsActiveAndEnabled has checked it.
        if (transform != nullptr)
            gFlareManager->UpdateFlare(m_FlareHandle, *flare, *transform, data.m_Type == kLightDirectional, color,
                                       1u << (m_GameObject->GetLayer() & 31), kFlareIgnoreMask, gFlareManager->GetFlareStrength(),
                                       gFlareManager->GetFlareFadeSpeed());
    }
    else if (!wanted && m_FlareHandle != -1)
    {
        if (gFlareManager != nullptr)
            gFlareManager->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

// Brings the light into use. It can be called for a light already listed: the matrices, halo and
// flare are refreshed and the list is left alone.
void Light::AddToManager()
{
    UnshareLightData();
    if (Transform* transform = GetTransformPtr())
    {
        m_SharedLightData->SetTransformMatrices(*transform);
        // The shader values follow the matrices, or a light moved while inactive would shine
        // from where it was.
        m_SharedLightData->Precalc();
    }
    if (!IsInList())
        if (LightManager* manager = GetLightManagerPtr())
            manager->AddLight(*this);
    // These come after Precalc because they take their colour from the shader values.
    SetupHalo();
    SetupFlare();
}

// Takes the light out of use, and does nothing for parts that are already gone, so calling it
// twice does no harm.
void Light::RemoveFromManager()
{
    // Without a manager the light still unlinks itself, or the list would keep a node of a light
    // that may be destroyed.
    if (IsInList())
    {
        if (LightManager* manager = GetLightManagerPtr())
            manager->RemoveLight(*this);
        else
            RemoveFromList();
    }
    // The handles are deleted directly instead of through SetupHalo and SetupFlare, which would
    // keep them if the light still counts as active and enabled at this point.
    if (m_HaloHandle != 0)
    {
        if (gHaloManager != nullptr)
            gHaloManager->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        if (gFlareManager != nullptr)
            gFlareManager->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

// ---- setters ----

void Light::SetColor(const ColorRGBAf& color)
{
    EditLightData([&](SharedLightData& d) { d.m_Color = color; }, LightRefresh::kDerived);
}

void Light::SetIntensity(float intensity)
{
    // Negative values are stored as 0, so -1 turns the light dark instead of making it subtract
    // light.
    EditLightData([&](SharedLightData& d) { d.m_Intensity = intensity < 0.0f ? 0.0f : intensity; }, LightRefresh::kDerived);
}

void Light::SetRange(float range)
{
    EditLightData([&](SharedLightData& d) { d.m_Range = range < 0.0f ? 0.0f : range; }, LightRefresh::kDerived);
}

void Light::SetSpotAngle(float angle)
{
    EditLightData([&](SharedLightData& d) { d.m_SpotAngle = angle; }, LightRefresh::kDerived);
}

void Light::SetCookieSize(float size)
{
    EditLightData([&](SharedLightData& d) { d.m_CookieSize = size; }, LightRefresh::kDerived);
}

void Light::SetShadowStrength(float value)
{
    // Asks for no refresh, unlike SetShadows, whose change of type asks for the derived state to
    // be rebuilt.
    EditLightData([&](SharedLightData& d) { d.m_Shadows.m_Strength = value; }, LightRefresh::kNothing);
}

void Light::SetShadows(int type)
{
    EditLightData([&](SharedLightData& d) { d.m_Shadows.m_Type = type; }, LightRefresh::kDerived);
}

void Light::SetShadowBias(float value)
{
    EditLightData([&](SharedLightData& d) { d.m_Shadows.m_Bias = value; }, LightRefresh::kNothing);
}

void Light::SetShadowNormalBias(float value)
{
    EditLightData([&](SharedLightData& d) { d.m_Shadows.m_NormalBias = value; }, LightRefresh::kNothing);
}

void Light::SetShadowNearPlane(float value)
{
    EditLightData([&](SharedLightData& d) { d.m_Shadows.m_NearPlane = value; }, LightRefresh::kNothing);
}

void Light::SetColorTemperature(float value)
{
    EditLightData([&](SharedLightData& d) { d.m_ColorTemperature = value; }, LightRefresh::kNothing);
}

void Light::SetDrawHalo(bool drawHalo)
{
    // Only the halo depends on this flag, so the shader values and the flare are left alone.
    EditLightData([&](SharedLightData& d) { d.m_DrawHalo = drawHalo; }, LightRefresh::kHalo);
}

void Light::SetCullingMask(uint32_t mask)
{
    EditLightData([&](SharedLightData& d) { d.m_CullingMask = mask; }, LightRefresh::kNothing);
}

void Light::SetLightType(int type)
{
    EditLightData([&](SharedLightData& d) { d.m_Type = type; }, LightRefresh::kDerived);
}

void Light::SetCookie(InstanceID texture)
{
    EditLightData([&](SharedLightData& d) { d.m_Cookie = texture; }, LightRefresh::kDerived);
    // Comes after the edit so that the binding is made from the new texture ID.
    m_SharedLightData->UpdateCookieBinding();
}

// ---- serialization ----

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kCurrentVersion);

    // A remap pass visits only the object references, so the plain fields are skipped. The cookie
    // is held as an ID and needs a temporary PPtr for the visit.
    if (transfer.IsRemapPPtrTransfer())
    {
        PPtr<Texture> cookie(m_SharedLightData->m_Cookie);
        transfer.Transfer(cookie, "m_Cookie");
        // Unshares only when the ID really changed, so a pass that leaves the cookie alone does
        // not copy the record.
        if (cookie.GetInstanceID() != m_SharedLightData->m_Cookie)
        {
            UnshareLightData();
            m_SharedLightData->m_Cookie = cookie.GetInstanceID();
        }
        transfer.TransferWithTypeString(m_Flare, "m_Flare", "PPtr<Flare>");
        return;
    }

    const bool reading = transfer.IsReading();
    if (reading)
        UnshareLightData();
    // Writing passes only read the fields (another thread may be reading the same record).
    SharedLightData& d = *m_SharedLightData;

    transfer.Transfer(d.m_Type, "m_Type");
    transfer.Transfer(d.m_Color, "m_Color");
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range");
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle");
    // Versions up to 2 have no cookie size, so it is derived from the spot angle, which must
    // therefore be transferred first: an angle of 30 gives a size of 60.
    if (transfer.IsVersionSmallerOrEqual(2))
        d.m_CookieSize = 2.0f * d.m_SpotAngle;
    else
        transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    transfer.Transfer(d.m_Shadows, "m_Shadows");
    PPtr<Texture> cookie(d.m_Cookie);
    transfer.Transfer(cookie, "m_Cookie");
    if (reading)
        d.m_Cookie = cookie.GetInstanceID();
    transfer.Transfer(d.m_DrawHalo, "m_DrawHalo");
    transfer.Align();
    transfer.Transfer(d.m_BakingOutput, "m_BakingOutput");
    if (transfer.IsVersionSmallerOrEqual(6))
    {
        // Starts from the flag just transferred, so that value stands if the old field leaves the
        // variable untouched.
        bool actuallyLightmapped = d.m_BakingOutput.isBaked;
        transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
        // Both indices are reset whether or not the light was lightmapped, which discards what the
        // baking output delivered for them.
        d.m_BakingOutput.probeOcclusionLightIndex = -1;
        d.m_BakingOutput.occlusionMaskChannel = -1;
        if (actuallyLightmapped)
        {
            d.m_BakingOutput.lightmapBakeMode.lightmapBakeType = kLightmapBakeBaked;
            d.m_BakingOutput.isBaked = true;
        }
        else
        {
            d.m_BakingOutput.lightmapBakeMode = LightmapBakeMode{kLightmapBakeRealtime, 2};
            d.m_BakingOutput.isBaked = false;
        }
    }
    transfer.TransferWithTypeString(m_Flare, "m_Flare", "PPtr<Flare>");
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    // The mask goes through a temporary for its stored type and is copied back only when reading,
    // so writing passes leave the record unchanged.
    LightCullingMaskBits mask = {d.m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    if (reading)
        d.m_CullingMask = mask.m_Bits;
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(d.m_LightShadowCasterMode, "m_LightShadowCasterMode");
    LightAreaSize area = {d.m_AreaSize.x, d.m_AreaSize.y};
    transfer.Transfer(area, "m_AreaSize", kFlowStyleNode);
    if (reading)
        d.m_AreaSize = Vector2f(area.x, area.y);
    transfer.Transfer(d.m_BounceIntensity, "m_BounceIntensity");
    if (reading)
        d.RefreshFalloffTable();
    transfer.Transfer(d.m_ColorTemperature, "m_ColorTemperature");
    transfer.Transfer(d.m_UseColorTemperature, "m_UseColorTemperature");
    transfer.Align();

    // Version steps add up: data of version 2 passes through this one, the one before it and the
    // one after. Here a stored intensity of 0.25 becomes 0.5, and in linear colour space that
    // result is then converted to gamma. It must follow the transfer of m_Intensity.
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        d.m_Intensity *= 2.0f;
        if (LightIsLinearColorSpace())
            d.m_Intensity = LinearToGammaSpace(d.m_Intensity);
    }
    // Set after the transfers of both fields, so older lights end with colour temperature switched
    // off whatever was read for them.
    if (transfer.IsVersionSmallerOrEqual(7))
    {
        d.m_ColorTemperature = 6570.0f;
        d.m_UseColorTemperature = false;
    }
}

// ---- script binding ----

namespace
{
    void Light_Set_Custom_PropCullingMask(ScriptingObjectPtr self, int mask)
    {
        Light& light = static_cast<Light&>(*ScriptingEngineSelf(self, *TypeOf<Light>()));
        // Scripts pass a signed int, and the cast keeps its bits: -1 becomes 0xFFFFFFFF, a mask
        // with every bit set.
        light.SetCullingMask((uint32_t)mask);
    }
    // A static object, so the native is registered during static initialisation, before any code
    // here is called by name.
    ScriptingBindingNative s_LightSetCullingMask("ZolvaEngine.Light::set_cullingMask", &Light_Set_Custom_PropCullingMask);
}
