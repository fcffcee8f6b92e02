#pragma once

// A culling group: script code hands the engine bounding spheres and learns, per sphere, whether a
// camera sees it and in which distance band from a reference point it lies. Every enabled group is
// in the registry; after each camera's culling one job evaluates the spheres of all of them, and
// the changes of the groups that camera drives are sent to script as 8-byte event records.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Camera;
class Transform;
struct CullingParameters;
struct CullResults;

// State byte of a sphere: bit 7 visible, bits 0-6 the distance band.
enum : uint8_t
{
    kCullingGroupVisibleBit = 0x80,
    kCullingGroupBandMask = 0x7F,
};

// What the job does with a group's spheres for the culling camera.
enum CullingGroupMode
{
    kCullingGroupModeNone = 0,               // clear the visible bit
    kCullingGroupModeVisibility = 1,
    kCullingGroupModeDistance = 2,
    kCullingGroupModeVisibilityAndDistance = 3,
};

// A band threshold in all four lanes, compared with |centre - reference|^2 - radius^2.
struct CullingGroupBandThreshold
{
    float lanes[4];
};

// One change of a sphere's state, as script code receives it (zero-filled, no padding left
// undefined).
struct CullingGroupEvent
{
    int32_t index;
    uint8_t prevState;
    uint8_t thisState;
    uint8_t reserved[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "script code reads 8-byte event records");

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
    int GetRegistryIndex() const { return registryIndex; }

    void SetScriptObject(ScriptingObjectPtr object) { scriptHandle.ReleaseAndClear(); scriptHandle.AcquireStrong(object); }
    void SetStateChangedHandler(ScriptingObjectPtr handler) { eventHandle.ReleaseAndClear(); eventHandle.AcquireStrong(handler); }
    bool HoldsScriptHandles() const { return scriptHandle.HasHandle() || eventHandle.HasHandle(); }

    // The caller's spheres (centre x, y, z, radius each; arrayLength of them), read while a
    // camera culls; all of them are in use until SetBoundingSphereCount says otherwise. The state
    // bytes restart at 0 (not visible, band 0).
    void SetBoundingSpheres(const float* array, int arrayLength);
    // How many of the array's spheres are in use; false (with an error, nothing changed) for a
    // negative count or one above the array's length.
    bool SetBoundingSphereCount(int count);
    // The two above in one.
    void SetSpheres(const float* array, int count) { SetBoundingSpheres(array, count); }
    int GetSphereCount() const { return sphereCount; }

    // Band distances from the reference point in increasing order (kept squared, as the job
    // compares squared distances); at most 127 bands.
    void SetBandThresholds(const float* thresholds, int count);
    int GetBandCount() const { return (int)bandThresholds.size(); }

    void SetTargetCamera(Camera* camera);
    void SetReferencePoint(const Vector3f& point);
    void SetReferenceTransform(Transform* transform);
    // The reference transform's position while it is alive, else the reference point.
    Vector3f GetReferencePosition() const;

    uint8_t GetState(int index) const { return index >= 0 && index < sphereCount ? states[index] : 0; }
    bool IsVisible(int index) const { return (GetState(index) & kCullingGroupVisibleBit) != 0; }
    int GetDistance(int index) const { return GetState(index) & kCullingGroupBandMask; }
    // The indices of spheres (among the first count) whose state matches: visible (or not) and,
    // when distance is not -1, in that band; written up to resultCapacity; the number written.
    int QueryIndices(bool visible, int distance, int* result, int resultCapacity) const;

    // The events of a camera's culling: first the spheres now visible whose state changed, then
    // every other change. Each builds its records and calls SendEvents once, also with none.
    void SendChangesOfShownSpheres(CullingGroupEvent* scratch);
    void SendAllChanges(CullingGroupEvent* scratch);

    ScriptingGCHandle scriptHandle;
    int registryIndex;
    PPtr<Camera> targetCamera;
    const float* spheres;
    int sphereCount;
    int sphereArrayLength;
    dynamic_array<uint8_t> states;
    dynamic_array<uint8_t> previousStates;
    float referencePoint[4];
    PPtr<Transform> referenceTransform;
    dynamic_array<CullingGroupBandThreshold> bandThresholds;
    bool keepVisibilityBeyondLastBand;
    ScriptingGCHandle eventHandle;
};

// The enabled groups, in registration order (emptied slots are refilled from the end).
const dynamic_array<CullingGroup*>& GetCullingGroupRegistry();

// A group on the culling label (what script code's construction makes).
CullingGroup* CreateCullingGroup();
// Destroys the group and frees it; null does nothing.
void DestroyCullingGroup(CullingGroup* group);

// The per-camera step, after the camera's scene culling was scheduled: evaluates every registered
// group's spheres in one job (visibility for the groups the camera drives, distance bands for
// every group with bands), waits for it, then sends the events of the camera's groups.
void CullGroupsForCamera(const dynamic_array<CullingGroup*>& registry, const Camera& camera, const CullingParameters& parameters, CullResults& results);

// Where a group's events go: by default the script class's static SendEvents (group's script
// object, record pointer, count). Null restores the default.
typedef void (*CullingGroupSendEventsFunction)(CullingGroup& group, const CullingGroupEvent* events, int count);
void SetCullingGroupSendEventsFunction(CullingGroupSendEventsFunction function);

// Spheres per job at least: J = min(2 x workers + 2, ceil(S / 256), 16).
enum { kCullingGroupMinimumSpheresPerJob = 256 };
