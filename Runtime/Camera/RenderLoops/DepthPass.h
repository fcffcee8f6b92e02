#pragma once

// Drawing opaque objects into a depth target with their shadow-caster passes: every node of a
// camera's scene (the camera depth texture), or a list of objects a deferred path drew in forward
// (added to that path's depth texture). Each material slot of queue 2500 or below whose chosen
// subshader has a shadow-caster pass (its own, or the one its shader took from a fallback) becomes
// one DepthPassObject; the objects are sorted by the packed key the replacement pass uses, so one
// material's run of compatible meshes is batched without re-applying the pass, and are drawn in
// DepthOrReplacementPassScratch ranges through the device.

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/ReplacementPass.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class RenderNodeQueue;
class RenderTexture;
class Shader;
class SharedRendererScene;

// One drawn material slot.
struct DepthPassObject
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader; // the replacement shader when one is given, else the material's
    uint32_t materialSlot;
    uint32_t padding;
};
static_assert(sizeof(DepthPassObject) == 32, "depth objects are sorted as padding-free records");

// Key ascending (as an unsigned 64-bit integer), then material slot ascending.
bool DepthPassObjectLess(const DepthPassObject& a, const DepthPassObject& b);

class DepthPass : public GfxDeviceAsyncCommand::Arg
{
public:
    // The view is the current camera's world-to-camera matrix; the caller's no-dynamic-batching
    // flag turns the build settings' dynamic batching off.
    DepthPass(const RenderNodeQueue& nodes, const Matrix4x4f& viewMatrix, bool noDynamicBatching);
    ~DepthPass() override;

    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    void Release();

    // Adds the slot when its queue is opaque and the drawn subshader has a shadow-caster pass.
    void AddObject(uint32_t nodeIndex, int materialSlot, float depth, const ReplacementShaderRecord& replacement);
    // Every node's slots, shadows-only nodes and nodes without materials skipped; the depth is
    // the view-space z of the bounds centre.
    void CollectFromScene(const ReplacementShaderRecord& replacement);
    // The listed slots at their sort distance.
    void CollectFromObjects(const dynamic_array<RenderObjectData>& objects, const ReplacementShaderRecord& replacement);
    // Sorts in a job and draws through the device; the caller releases afterwards.
    void Run(ShaderPassContext& state);

    static void DrawScratch(GfxDeviceAsyncCommand::ArgScratch* scratch, const GfxDeviceAsyncCommand::Arg* pass);

    SharedRendererScene* m_Scene;
    const RenderNodeQueue* m_Nodes;
    dynamic_array<DepthPassObject> m_Objects;
    JobFence m_SortFence;
    Matrix4x4f m_ViewMatrix;
    uint32_t m_ShadowProjection;
    bool m_DynamicBatching;
    bool m_AllowInstancing;

private:
    int32_t m_RefCount;
};

// Every node of a scene's render node queue (nothing when it holds none). The camera depth
// texture passes the culling results' replacement record and false.
void RenderDepthPassForScene(const RenderNodeQueue& nodes, const Matrix4x4f& viewMatrix, const ReplacementShaderRecord& replacement, bool noDynamicBatching,
                             ShaderPassContext& state);
// The listed objects (nothing for an empty list).
void RenderDepthPassForObjects(const dynamic_array<RenderObjectData>& objects, const RenderNodeQueue& nodes, const Matrix4x4f& viewMatrix,
                               const ReplacementShaderRecord& replacement, bool noDynamicBatching, ShaderPassContext& state);

// The objects a deferred path (2 or 3) drew in forward, added to the depth textures that path
// made: into the depth texture (alone when it is its own target, else its colour with the camera
// target's depth) with a depth pass when the camera asks for depth; into the depth-normals
// texture with the built-in depth-normals shader by "RenderType" when the camera asks for it.
// The camera target comes back after each (target flags 4 with keepTarget, else 36). Nothing in
// forward, without a depth texture or for an empty list.
void AddForwardObjectsToDepthTextures(RenderLoopContext& context, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                      const dynamic_array<RenderObjectData>& objects, bool depthIsOwnTarget, bool skipDepth, bool keepTarget,
                                      ShaderPassContext& state);
