#pragma once

// The lights one camera sees, as its culling leaves them for the render loops: one record per
// light (a counted reference to its render-side data plus what the loops ask per object), the
// directional lights first with the main light at their head, then spot and point lights in
// view, then the fading ones.

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

struct ActiveLight
{
    SharedLightData* lightData; // one counted reference, released with the record
    LightBakingOutput bakingOutput;
    int shadowIndex;
    bool castsShadowsInView;
    bool onScreen;
    int lightmapBakeState;
    uint32_t cullingMask;
    bool crossesNearPlane;
    bool crossesFarPlane;
    Vector3f boundsCenter;
    Vector3f boundsExtents;
    Vector4f screenRects[2]; // normalized viewport x, y, width, height, one per eye
    bool stereo;
    bool hasCookie;
    TextureBindingInfo cookieBinding;
    int renderMode;
    int lightType;
    Vector4f boundingSphere;
    Vector3f position;
    float range;
    float luminance;
    bool offScreen;
    // 1 for lights in view; the fade factor of lights just outside it. The loops scale the
    // light's colour by it.
    float fade;
    // Set by the culling: dropped lights leave the per-object lists of a pass that asks for it;
    // an excluded light never becomes the main light.
    bool isDropped;
    bool isExcluded;

    // A record for data (retained) with the light's own values and fade 1.
    void Setup(SharedLightData& data);
    void ReleaseData();
};

struct ActiveLights
{
    dynamic_array<ActiveLight> lights;
    bool hasMainLight = false;
    uint64_t numDirLights = 0;
    uint64_t numSpotLights = 0;
    uint64_t numPointLights = 0;
    uint64_t numOffScreenSpotLights = 0;
    uint64_t numOffScreenPointLights = 0;
    bool hasDirectionalShadows = false;
    bool hasDirectionalMixedMode2 = false;
    bool hasLocalMixedMode2 = false;

    ActiveLights() : lights(kMemCulling) {}
    ~ActiveLights() { Clear(); }
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;

    // The main light when there is one (always record 0).
    const ActiveLight* GetMainLight() const { return hasMainLight && !lights.empty() ? &lights[0] : nullptr; }
    // Releases every record's reference.
    void Clear();
};
