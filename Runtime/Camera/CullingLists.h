#pragma once

// The renderer lists a cull walks and the in-view index lists it writes: plain records shared by
// the node tests, the culling jobs and the culling results.

#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Geometry/AABB.h"

// The renderer lists a cull walks: the renderer scene, the global intermediate renderers, the
// camera's own intermediate renderers, and two lists for callers that cull their own nodes.
enum RendererListIndex
{
    kRendererListScene = 0,
    kRendererListIntermediate = 1,
    kRendererListCameraIntermediate = 2,
    kRendererListCustom0 = 3,
    kRendererListCustom1 = 4,
    kRendererListCount = 5,
};

struct RendererCullingList
{
    const SceneNode* nodes = nullptr;
    const AABB* bounds = nullptr;
    int count = 0;
};

struct CullingIndexList
{
    int* indices = nullptr;
    int count = 0;
    int capacity = 0;
};

struct SceneCullingOutput
{
    CullingIndexList lists[kRendererListCount];
    bool useOcclusionCulling = false;
    // The occlusion module's query for this cull (null without one).
    void* occlusionQuery = nullptr;
};
