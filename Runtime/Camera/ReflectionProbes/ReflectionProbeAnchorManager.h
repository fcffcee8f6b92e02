#pragma once

// World positions of the transforms renderers use as probe anchors (the point a renderer looks
// up reflection probes from), kept current through the transform change dispatch: only anchors
// whose transforms changed are recomputed. Anchors whose transform is not loaded yet wait in a
// pending set until it is.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Transform;

class ReflectionProbeAnchorManager
{
public:
    struct Anchor
    {
        int refCount;
        Vector3f position;
    };

    ReflectionProbeAnchorManager();
    ~ReflectionProbeAnchorManager();

    void AddReference(InstanceID anchor);
    void RemoveReference(InstanceID anchor);
    void Update();
    // The tracked world position (the origin for an untracked anchor).
    Vector3f GetAnchorPosition(InstanceID anchor) const;
    // The box a renderer looks up probes with, and the probe its anchor forces (0xFFFF: none).
    void GetProbeLookup(InstanceID anchor, const AABB& rendererBounds, AABB& lookup, int& forcedIndex, int& forcedImportance) const;

    bool IsTracked(InstanceID anchor) const { return m_Anchors.contains(anchor); }
    bool IsPending(InstanceID anchor) const { return m_Pending.contains(anchor); }
    int GetReferenceCount(InstanceID anchor) const;

    // The hierarchy change callback's work: the transforms leave both systems and wait in the
    // pending set for the next update.
    void OnHierarchyChanged(Transform* const* transforms, uint32_t count);

private:
    void Track(Transform& transform, Anchor& anchor);
    void SetInterest(Transform& transform, bool interested);

    IntHashMap<Anchor> m_Anchors;
    IntHashSet m_Pending;
    uint32_t m_ChangeSystem;
    uint32_t m_HierarchySystem;
};

void InitializeReflectionProbeAnchorManager();
void CleanupReflectionProbeAnchorManager();
ReflectionProbeAnchorManager* GetReflectionProbeAnchorManagerPtr();
