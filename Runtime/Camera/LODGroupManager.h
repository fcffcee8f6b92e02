#pragma once

// Level-of-detail selection: one compact record per LOD group (read by culling jobs), and per
// camera the level mask and fade value of every group. A mask has bit i set when level i shows;
// two adjacent bits are a cross-fade between those levels; bit (level count) alone is a group
// faded out completely (no renderer is in that level). Main thread only; culling jobs read the
// records and a camera's arrays after CalculateLODs returned.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class LODGroup;
struct CullingParameters;

// Level fade values: 0 no fade; a positive float (its bits) is the width of the band before the
// level's distance in which it cross-fades with the next level; or one of these markers.
enum : uint32_t
{
    kLODFadePercentage = 0x80000000u,
    kLODFadeAnimated = 0x80000001u,
    kLODFadeAnimatedFromPrevious = 0x80000003u,
};

// What a camera's LOD selection reads of the camera.
struct LODCameraParameters
{
    int32_t orthographic; // non-zero: orthographic
    Vector3f cameraPosition;
    float fieldOfView;    // degrees
    float orthoSize;
};

struct LODGroupRecord
{
    Vector3f worldReferencePoint;
    float worldSize;
    float maxDistance;
    uint32_t lodCount;
    float lodDistances[8];
    uint32_t lodFades[8];
    LODGroup* lodGroup;
    uint8_t forceLODMask;
};

// One camera's current LOD data: one mask and one fade per group record (entry 0 is 0).
struct LODDataArray
{
    const uint8_t* masks;
    const float* fades;
    uint32_t count;
};

class LODGroupManager
{
public:
    struct CameraLODData
    {
        InstanceID cameraID;
        double lastTime;
        dynamic_array<uint8_t> masks;
        dynamic_array<float> fades;
    };

    LODGroupManager();
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    // Brings the records of moved, rotated or scaled groups up to date.
    void UpdateAllLODGroups();
    // The manager list a cull reads: sized to the number of manager handles, this process's
    // manager in entry 0, the others null (no other module adds managers here).
    static void GetLODGroupManagers(const CullingParameters* parameters, dynamic_array<LODGroupManager*>& out, bool skipOthers);

    // The camera's current LOD data, recomputed at most once per millisecond of real time.
    LODDataArray CalculateLODs(InstanceID camera, const LODCameraParameters& parameters, float deltaTime);
    LODDataArray CalculateLODs(InstanceID camera, const LODCameraParameters& parameters, float deltaTime, double now);
    // Drops the records of cameras not computed for more than m_FadeDuration seconds.
    void ExpireCameraData();
    void ExpireCameraData(double now);
    void RemoveCameraData(InstanceID camera);

    // Rebuilds one record.
    void UpdateLODGroupData(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);

    // A group takes the next record (its index is stored in the group); removal moves the last
    // record into the freed slot and renumbers that group.
    void AddLODGroup(LODGroup& group);
    void RemoveLODGroup(LODGroup& group);
    void SetForceLODMask(uint32_t index, uint8_t mask);

    // What applying a quality level writes (a bias of 0 or less, or not finite, is kept at the
    // smallest bias, so the LOD scale never divides by zero).
    void SetLODBias(float bias);
    void SetMaximumLODLevel(int level);
    float GetLODBias() const { return m_LODBias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetFadeDuration(float seconds) { m_FadeDuration = seconds; }
    float GetFadeDuration() const { return m_FadeDuration; }

    uint32_t GetLODGroupCount() const { return (uint32_t)m_Groups.size(); }
    const LODGroupRecord& GetLODGroupRecord(uint32_t index) const { return m_Groups[index]; }
    const dynamic_array<CameraLODData*>& GetCameraData() const { return m_CameraData; }
    int GetManagerIndex() const { return m_ManagerIndex; }

    // Mask and fade of one group at relative distance d; startLevel is the first level looked at,
    // fadeStep the frame's share of an animated cross-fade. mask and fade hold the camera's
    // previous values on entry.
    static void CalculateLODMaskAndFade(const LODGroupRecord& record, float d, int startLevel, float fadeStep, uint8_t& mask, float& fade);

    int32_t m_ManagerIndex;
    dynamic_array<LODGroupRecord> m_Groups;
    float m_LODBias;
    int32_t m_MaximumLODLevel;
    float m_FadeDuration;
    dynamic_array<CameraLODData*> m_CameraData;

private:
    CameraLODData* FindOrCreateCameraData(InstanceID camera);
    void FreeCameraData(size_t i);
    uint32_t m_TransformSystemPositionRotation;
    uint32_t m_TransformSystemScale;
};

// The smallest bias (what the quality settings clamp to as well).
constexpr float kMinimumLODBias = 0.01f;

// The fade a renderer's node receives from its group's mask and fade.
float GetRendererLODFade(uint32_t rendererMask, uint32_t groupMask, float groupFade);

// The global manager (null before start-up and after shutdown).
LODGroupManager& GetLODGroupManager();
LODGroupManager* GetLODGroupManagerPtr();
// Created and destroyed by the static-init list; tests of a process without an engine call these.
void CreateLODGroupManager();
void DestroyLODGroupManager();
