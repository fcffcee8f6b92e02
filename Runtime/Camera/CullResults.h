#pragma once

// What a camera cull leaves for the render: per renderer list, the scene nodes that were culled
// and the indices of those found in view. Node preparation reads only these.

#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"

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
};

struct CullResults
{
    // Scene culling; node preparation waits for it.
    JobFence m_SceneCullingFence;
    SceneCullingOutput m_SceneOutput;
    RendererCullingList m_SceneLists[kRendererListCount];
    const void* m_LODData = nullptr;
    bool m_IsValid = false;
    // The replacement shader and tag of this render (no shader: none).
    ReplacementShaderRecord m_Replacement;

    int GetInViewCount() const
    {
        int n = 0;
        for (int i = 0; i < kRendererListCount; ++i)
            n += m_SceneOutput.lists[i].count;
        return n;
    }
};
