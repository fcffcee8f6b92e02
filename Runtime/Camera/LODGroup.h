#pragma once

// The data the LOD group manager reads of one level-of-detail group: where it is, how big it is,
// its levels (a screen-relative height, a fade transition width and the renderers of each) and
// how it fades. No serialized component carries it in this engine; code that builds groups fills
// one of these, adds it to the manager (which hands out its record index) and links its
// renderers, whose scene nodes then carry the group index and level mask that culling tests.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Renderer;
class Transform;

enum LODFadeMode
{
    kLODFadeModeNone = 0,
    kLODFadeModeCrossFade = 1,
    kLODFadeModePercentage = 2, // percentage fade: the position inside the level's band
};

enum { kMaximumLODLevels = 8 };

struct LODLevel
{
    float screenRelativeHeight = 1.0f;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<PPtr<Renderer> > renderers{kMemRenderer};
};

class LODGroup
{
public:
    LODGroup();
    // Leaves the manager and unlinks every renderer.
    ~LODGroup();
    LODGroup(const LODGroup&) = delete;
    LODGroup& operator=(const LODGroup&) = delete;

    // index = the group's record index (0 while not in the manager); mask bit i set when level
    // i's renderer list holds the renderer's instance ID.
    static void GetLODIndexAndMask(const LODGroup* group, const Renderer& renderer, uint32_t& index, uint32_t& mask);
    // Drops the renderer from the group's renderer pointers (the last entry takes its place).
    static void RemoveRenderer(LODGroup& group, Renderer& renderer);

    // Links every listed renderer that is alive to this group and rewrites its scene node; call
    // after changing the levels.
    void SyncRenderers();
    // The manager record of this group rebuilt from the current transform, size and levels.
    void UpdateManagerRecord();
    // Forces one level (-1: none) for every camera.
    void ForceLOD(int level);

    // The reference point carried through the transform and its parents (the local point when
    // there is no transform).
    Vector3f GetWorldReferencePoint() const;
    // size x the largest absolute component of the transform's lossy world scale.
    float GetWorldSize() const;

    InstanceID m_InstanceID;
    Transform* m_Transform;
    Vector3f m_LocalReferencePoint;
    float m_Size;
    int m_FadeMode;
    bool m_AnimateCrossFading;
    dynamic_array<LODLevel> m_LODs;
    uint32_t m_LODGroupIndex;
    // The renderers whose m_LODGroup is this group.
    dynamic_array<Renderer*> m_CachedRenderers;
};
