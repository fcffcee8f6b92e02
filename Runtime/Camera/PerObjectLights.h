#pragma once

// For every visible render node of a camera: the lights that reach it, heaviest first, and the
// reflection probes that overlap it. Each is built by a batch job over contiguous nodes and a
// completion step that joins the batches into one offsets-plus-entries table.
//
// Table layout: node i owns entries [offsets[i] & ~kObjectListFadingLightsFlag,
// offsets[i + 1] & ~kObjectListFadingLightsFlag); offsets has one sentinel entry holding the
// total. In the light table bit 31 of a node's offset says that a fading light (the last two
// runs of ActiveLights) was added for it.

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"

#include <cstdint>

enum
{
    kObjectLightPairsPerBatch = 500,
    kObjectProbePairsPerBatch = 2000,
    kObjectLightEntriesReserved = 5,
    kObjectProbeEntriesReserved = 2,
};
constexpr uint32_t kObjectListFadingLightsFlag = 0x80000000u;
// Light-probe usage bits of a node's flags word: such nodes always get their lights.
constexpr uint32_t kObjectLightProbeUsageBits = 0x38000u;
// Reflection-probe usage bits of a node's flags word (the renderer's setting).
constexpr uint32_t kObjectReflectionProbeUsageBits = 0x6000u;
constexpr uint16_t kObjectNoProbeAnchor = 0xFFFF;

// A reflection probe as the lists see it: its id and world box.
struct ReflectionProbeRecord
{
    int32_t id;
    AABB bounds;
};

// Written by the completion step only; readers sync `fence` first. The node and light inputs
// must stay alive and unchanged until then.
struct PerObjectLightTable
{
    dynamic_array<LightListEntry> entries{kMemCulling};
    dynamic_array<int32_t> offsets{kMemCulling};
    JobFence fence;
};

struct PerObjectProbeTable
{
    dynamic_array<int32_t> entries{kMemCulling};
    dynamic_array<int32_t> offsets{kMemCulling};
    JobFence fence;
};

// The additive weight of a light's render mode (the ranking bias of the forward lights).
inline float LightRenderModeBias(int renderMode) { return GetLightRenderModeBias(renderMode); }
// The ranking attenuation at a squared distance for a squared range.
inline float LightAttenuation(float sqrDistance, float sqrRange)
{
    return sqrRange > 0.0f ? LightAttenuationNormalized(sqrDistance / sqrRange) : 0.0f;
}

// Light lists of the nodes for a rendering path (Camera::RenderingPath values). Nothing happens
// (the table is left as it was) without nodes or without active lights.
void ScheduleObjectLightLists(int renderingPath, const RenderNode* nodes, int nodeCount, const ActiveLights& lights, PerObjectLightTable& out);
// The same into arrays the caller keeps elsewhere (the shared renderer scene's): the completion
// writes entries and offsets, fence gets the job's fence.
void ScheduleObjectLightLists(int renderingPath, const RenderNode* nodes, int nodeCount, const ActiveLights& lights,
                              dynamic_array<LightListEntry>& entries, dynamic_array<int32_t>& offsets, JobFence& fence);
// Probe lists of the nodes; nothing happens without nodes or without probes. The probe records
// are copied for the job.
void ScheduleObjectProbeLists(const RenderNode* nodes, int nodeCount, const ReflectionProbeRecord* probes, int probeCount,
                              PerObjectProbeTable& out);
void ScheduleObjectProbeLists(const RenderNode* nodes, int nodeCount, const ReflectionProbeRecord* probes, int probeCount,
                              dynamic_array<int32_t>& entries, dynamic_array<int32_t>& offsets, JobFence& fence);

// Whether the node needs a light list at all for the path (deferred paths light most opaque
// nodes themselves).
bool ObjectNeedsLights(int renderingPath, const RenderNode& node, const ActiveLights& lights, int graphicsCapsLevel);

// Appends {lightIndex, weight}: luminance, x16 for a shadowed directional light, else x the
// attenuation at the renderer centre; plus the render-mode bias.
void AddLightWithWeight(const ActiveLights& lights, const Vector3f& rendererCenter, int lightIndex, dynamic_array<LightListEntry>& list);
// True when the spot light cannot reach the renderer: baked for a lightmapped renderer, outside
// the light's layers, boxes apart, or the renderer's local box outside the spot volume.
bool SpotLightMissesRenderer(const ActiveLight& light, uint32_t layerBit, bool rendererLightmapped, const AABB& worldBox,
                             const AABB& localBox, const RenderNode& renderer);
// True when the sphere (centre, radius) reaches the node's oriented box (its local box through
// its local-to-world matrix).
bool IntersectSphereNodeBounds(const RenderNode& node, const Vector4f& sphere);
// The overlapping part of the boxes as a fraction of the renderer box per axis, multiplied (an
// axis where the renderer box is flat counts 1 when it lies inside the probe); 0 when apart or
// only touching.
float ReflectionProbeBlendWeight(const AABB& rendererBox, const ReflectionProbeRecord& probe);
