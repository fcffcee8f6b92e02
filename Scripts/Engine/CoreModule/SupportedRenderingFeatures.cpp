// ZolvaEngine.Experimental.Rendering.SupportedRenderingFeatures: which lighting features the
// active render pipeline supports. The native light baking and the lighting settings ask through
// the ByRef members, which write their answer at the address they are given (checked first).

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"

// Keeps one current set of rendering features and answers questions about it. The set lives in the
// class statics and is created with defaults on first use, or replaced through set_current and
// ResetCurrent. The ByRef members compute an answer from its bit masks and pass it to WriteAnswer,
// which checks the address and stores the value. Bake types arrive as flag bits but mixed modes as
// plain numbers, so the two take different tests. Mixed modes also depend on the bake types:
// without mixed baking, IsMixedModeSupported refuses them all.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Experimental_Rendering_SupportedRenderingFeatures);

namespace ZolvaEngine
{
// The runtime's object header must stay the first member, because memory from kavrin_object_new is
// cast straight to this struct.
struct SupportedRenderingFeatures
{
    kavrin::Object header;
    int32_t featureFlags;            // not read by the script side
    int32_t defaultMixedMode;        // a single flag bit (1, 2 or 4), 0 for none
    int32_t supportedMixedModes;     // mode n is bit 1 << n
    int32_t supportedBakeTypes;      // 1 mixed, 2 baked, 4 realtime
    // A mask tested with AllBits, so a request for several modes at once needs each of their bits.
    int32_t supportedLightmapModes;
    bool rendererSupportsLightProbeProxyVolumes;
    bool rendererSupportsMotionVectors;
    bool rendererSupportsReceiveShadows;
    bool rendererSupportsReflectionProbes;
};

// Replaces the current features with the defaults (the render pipeline manager's clean-up).
void SupportedRenderingFeatures_ResetCurrent();

namespace
{
constexpr int32_t kBakeMixed = 1;
constexpr int32_t kBakeBaked = 2;

// The single static slot behind get_current, set_current and ResetCurrent; null means that no set
// has been chosen yet.
struct SupportedRenderingFeaturesStatics { SupportedRenderingFeatures* s_Current; };
SupportedRenderingFeaturesStatics* RenderingFeaturesStatics()
{
    return kavrin::ClassStatics<SupportedRenderingFeaturesStatics>(ZolvaEngine_Experimental_Rendering_SupportedRenderingFeatures);
}

void SupportedRenderingFeatures_ctor(SupportedRenderingFeatures* self)
{
    self->featureFlags = 0;
    self->defaultMixedMode = 0;
    // 7 is 1 + 2 + 4, so mixed modes 0, 1 and 2 are on, and in the next line all three bake types.
    self->supportedMixedModes = 7;
    self->supportedBakeTypes = 7;
    // With the mask at 1, lightmap modes 0 and 1 pass AllBits while 2 and 3 fail: 3 & 1 is 1, not
    // 3.
    self->supportedLightmapModes = 1;
    self->rendererSupportsLightProbeProxyVolumes = true;
    self->rendererSupportsMotionVectors = true;
    self->rendererSupportsReceiveShadows = true;
    self->rendererSupportsReflectionProbes = true;
}

SupportedRenderingFeatures* NewDefault()
{
    auto* features = reinterpret_cast<SupportedRenderingFeatures*>(kavrin_object_new(ZolvaEngine_Experimental_Rendering_SupportedRenderingFeatures));
    SupportedRenderingFeatures_ctor(features);
    return features;
}

// Does not return null: an empty slot is filled with a default set, which is kept, so later calls
// see the same object.
SupportedRenderingFeatures* SupportedRenderingFeatures_get_current()
{
    if (RenderingFeaturesStatics()->s_Current == nullptr)
        RenderingFeaturesStatics()->s_Current = NewDefault();
    return RenderingFeaturesStatics()->s_Current;
}
// Null is accepted and empties the slot; the next get_current then builds the defaults.
void SupportedRenderingFeatures_set_current(SupportedRenderingFeatures* value) { RenderingFeaturesStatics()->s_Current = value; }

// T decides how many bytes are written, so the caller's storage must match: a bool for the support
// questions, an int32_t for the fallback mode.
template <class T>
void WriteAnswer(intptr_t address, T value, const char* parameter)
{
    if (address == 0)
        kavrin_raise_argument_null(parameter);
    *reinterpret_cast<T*>(address) = value;
}

// True when no requested bit is missing from the mask. Asking for 0 is therefore true for any
// mask.
bool AllBits(int32_t bits, int32_t mask) { return (bits & mask) == bits; }

// Calls itself once at most, for the baked type, which does not enter the mixed branch. With
// supportedBakeTypes at 5 (mixed and realtime), a question about mixed gives false, because the
// baked bit 2 is missing.
bool IsBakeTypeSupported(int32_t bakeType)
{
    const SupportedRenderingFeatures* features = SupportedRenderingFeatures_get_current();
    // Mixed lighting needs baking and at least one mixed mode.
    if (bakeType == kBakeMixed && (!IsBakeTypeSupported(kBakeBaked) || features->supportedMixedModes == 0))
        return false;
    return AllBits(bakeType, features->supportedBakeTypes);
}

bool IsMixedModeSupported(int32_t mode)
{
    // Asked first, so a mode bit that is set counts for nothing while mixed baking itself is
    // unavailable.
    if (!IsBakeTypeSupported(kBakeMixed))
        return false;
    // Keeps the shift below within range; a negative count would be undefined. Mode 2 gives 1 << 2
    // = 4, the highest of the three bits.
    if (mode < 0 || mode > 2)
        return false;
    return (SupportedRenderingFeatures_get_current()->supportedMixedModes & (1 << mode)) != 0;
}

void SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(int32_t bakeType, intptr_t isSupportedPtr)
{
    WriteAnswer(isSupportedPtr, IsBakeTypeSupported(bakeType), "isSupportedPtr");
}
void SupportedRenderingFeatures_IsLightmapsModeSupportedByRef(int32_t mode, intptr_t isSupportedPtr)
{
    // The mode is compared as a bit mask here, unlike the mixed mode below, which is a number to
    // shift by.
    WriteAnswer(isSupportedPtr, AllBits(mode, SupportedRenderingFeatures_get_current()->supportedLightmapModes), "isSupportedPtr");
}
void SupportedRenderingFeatures_IsMixedLightingModeSupportedByRef(int32_t mode, intptr_t isSupportedPtr)
{
    WriteAnswer(isSupportedPtr, IsMixedModeSupported(mode), "isSupportedPtr");
}

// The pipeline's preferred mixed mode when it supports it, else the richest supported one.
void SupportedRenderingFeatures_FallbackMixedLightingModeByRef(intptr_t fallbackModePtr)
{
    // Raised before the features are read, so a null address does not cause a default set to be
    // created.
    if (fallbackModePtr == 0)
        kavrin_raise_argument_null("fallbackModePtr");
    const SupportedRenderingFeatures* features = SupportedRenderingFeatures_get_current();
    int32_t mode = 0;
    // The default is a flag and the answer a number: 4 becomes 2, 2 becomes 1, anything else 0.
    // With default 4 and supported modes 3 the flag is missing, so the later branches run: mode 2
    // fails, and mode 1 is the answer.
    if (features->defaultMixedMode != 0 && AllBits(features->defaultMixedMode, features->supportedMixedModes))
        mode = features->defaultMixedMode == 4 ? 2 : features->defaultMixedMode == 2 ? 1 : 0;
    else if (IsMixedModeSupported(2))
        mode = 2;
    else if (IsMixedModeSupported(1))
        mode = 1;
    WriteAnswer(fallbackModePtr, mode, "fallbackModePtr");
}
}

// Builds the new set at once instead of clearing the slot, so changes made to the previous object
// no longer show through get_current.
void SupportedRenderingFeatures_ResetCurrent() { RenderingFeaturesStatics()->s_Current = NewDefault(); }
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Experimental_Rendering_SupportedRenderingFeatures, SupportedRenderingFeatures, kCoreModuleAssembly,
                   "public class ZolvaEngine.Experimental.Rendering.SupportedRenderingFeatures")
    KAVRIN_FIELD(featureFlags, "private")
    KAVRIN_FIELD(defaultMixedMode, "public")
    KAVRIN_FIELD(supportedMixedModes, "public")
    KAVRIN_FIELD(supportedBakeTypes, "public")
    KAVRIN_FIELD(supportedLightmapModes, "public")
    KAVRIN_FIELD(rendererSupportsLightProbeProxyVolumes, "public")
    KAVRIN_FIELD(rendererSupportsMotionVectors, "public")
    KAVRIN_FIELD(rendererSupportsReceiveShadows, "public")
    KAVRIN_FIELD(rendererSupportsReflectionProbes, "public")
    KAVRIN_STATICS(SupportedRenderingFeaturesStatics)
    KAVRIN_STATIC_FIELD(s_Current, "private static")
    KAVRIN_METHOD(SupportedRenderingFeatures_ctor, "public .ctor()")
    KAVRIN_METHOD(SupportedRenderingFeatures_get_current, "public static get_current()")
    KAVRIN_METHOD(SupportedRenderingFeatures_set_current, "public static set_current(value)")
    KAVRIN_METHOD(SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef, "internal static IsLightmapBakeTypeSupportedByRef(bakeType, isSupportedPtr)")
    KAVRIN_METHOD(SupportedRenderingFeatures_IsLightmapsModeSupportedByRef, "internal static IsLightmapsModeSupportedByRef(mode, isSupportedPtr)")
    KAVRIN_METHOD(SupportedRenderingFeatures_IsMixedLightingModeSupportedByRef, "internal static IsMixedLightingModeSupportedByRef(mode, isSupportedPtr)")
    KAVRIN_METHOD(SupportedRenderingFeatures_FallbackMixedLightingModeByRef, "internal static FallbackMixedLightingModeByRef(fallbackModePtr)")
KAVRIN_END_CLASS()
