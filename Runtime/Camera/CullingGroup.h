#pragma once

// A culling group: script code hands the engine bounding spheres and learns, per sphere, whether a
// camera sees it and in which distance band from a reference point it lies. This holds the group's
// record, the registry of enabled groups and the group's destruction; the per-camera evaluation
// joins when camera culling runs groups.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

class Camera;
class Transform;

// State byte of a sphere: bit 7 visible, bits 0-6 the distance band.
enum : uint8_t
{
    kCullingGroupVisibleBit = 0x80,
    kCullingGroupBandMask = 0x7F,
};

struct CullingGroupBandThreshold
{
    float lanes[4];
};

class CullingGroup
{
public:
    CullingGroup();
    // Unregisters the group and releases everything it holds.
    ~CullingGroup();

    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // true appends the group to the registry; false moves the registry's last group into the freed
    // slot. A call matching the current state does nothing.
    void SetRegistered(bool registered);
    int GetRegistryIndex() const { return m_RegistryIndex; }

    void SetScriptObject(ScriptingObjectPtr object) { m_ScriptHandle.ReleaseAndClear(); m_ScriptHandle.AcquireStrong(object); }
    void SetStateChangedHandler(ScriptingObjectPtr handler) { m_EventHandle.ReleaseAndClear(); m_EventHandle.AcquireStrong(handler); }
    bool HoldsScriptHandles() const { return m_ScriptHandle.HasHandle() || m_EventHandle.HasHandle(); }

    // The caller's spheres (centre x, y, z, radius each), read while a camera culls.
    void SetSpheres(const float* spheres, int count);
    int GetSphereCount() const { return m_SphereCount; }
    void SetBandThresholds(const float* thresholds, int count);
    int GetBandCount() const { return (int)m_BandThresholds.size(); }

private:
    ScriptingGCHandle m_ScriptHandle;
    int m_RegistryIndex;
    Camera* m_TargetCamera;
    const float* m_Spheres;
    int m_SphereCount;
    dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_PreviousStates;
    float m_ReferencePoint[4];
    PPtr<Transform> m_ReferenceTransform;
    dynamic_array<CullingGroupBandThreshold> m_BandThresholds;
    bool m_KeepVisibilityBeyondLastBand;
    ScriptingGCHandle m_EventHandle;
};

// The enabled groups, in registration order (emptied slots are refilled from the end).
const dynamic_array<CullingGroup*>& GetCullingGroupRegistry();

// A group on the culling label (what script code's construction makes).
CullingGroup* CreateCullingGroup();
// Destroys the group and frees it; null does nothing.
void DestroyCullingGroup(CullingGroup* group);
