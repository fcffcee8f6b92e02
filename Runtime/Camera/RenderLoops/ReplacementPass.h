#pragma once

// Drawing a list of objects, or every node of a camera's scene, with one replacement shader: each
// material slot is drawn with the replacement subshader whose tag (by name) has the value of the
// object's own tag (material override first, then its shader's active subshader), or not at all.
// Objects are sorted by sorting key, then by one packed 64-bit key (subshader, static batch,
// coarse depth, material, mesh), then by tie-break; the device draws them in scratch ranges.

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class RenderNodeQueue;
class Shader;
struct RenderNode;

// One drawn material slot.
struct ReplacementPassObject
{
    uint64_t sortKey;
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    uint32_t materialSlot;
    float lodFade;
    uint32_t sortingKey;
    uint32_t sortingGroup;
    uint16_t tieBreak;
    uint16_t padding0;
    uint32_t padding1;
};
static_assert(sizeof(ReplacementPassObject) == 48, "replacement objects are sorted as padding-free records");

// The packed order key: mesh id (bits 0-15), static-batch first submesh (16-23), material id >> 1
// (24-31), the top 10 bits of the depth (32-41), the static-batch key or all ones (42-55), the
// subshader (56-63).
uint64_t MakeReplacementPassSortKey(const RenderNode& node, int32_t materialInstanceID, float depth, int subShaderIndex);
// The replacement order: sorting key, then sort key ascending, then tie-break descending.
bool ReplacementPassObjectLess(const ReplacementPassObject& a, const ReplacementPassObject& b);

class ReplacementPass : public GfxDeviceAsyncCommand::Arg
{
public:
    ReplacementPass(const RenderNodeQueue& nodes, const Matrix4x4f& viewMatrix);
    ~ReplacementPass() override;

    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    void Release();

    // Adds the slot when the replacement shader has a subshader for it.
    void AddObject(uint32_t nodeIndex, int materialSlot, float depth, const ReplacementShaderRecord& replacement);
    void CollectFromObjects(const dynamic_array<RenderObjectData>& objects, const ReplacementShaderRecord& replacement);
    void CollectFromScene(const ReplacementShaderRecord& replacement);
    // Sorts in a job and draws through the device; the caller releases afterwards.
    void Run(ShaderPassContext& state);

    static void DrawScratch(GfxDeviceAsyncCommand::ArgScratch* scratch, const GfxDeviceAsyncCommand::Arg* pass);

    SharedRendererScene* m_Scene;
    const RenderNodeQueue* m_Nodes;
    dynamic_array<ReplacementPassObject> m_Objects;
    JobFence m_SortFence;
    Matrix4x4f m_ViewMatrix;
    bool m_DynamicBatching;

private:
    int32_t m_RefCount;
};

class DepthOrReplacementPassScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    explicit DepthOrReplacementPassScratch(const ShaderPassContext& state);
    // Clears the device pointer.
    void Release() override { device = nullptr; }

    ShaderPassContext m_State;
    uint8_t m_Flag;
    uint32_t m_FirstObject;
    uint32_t m_ObjectCount;
};

// The run the replacement and depth passes share: the sort job (given sortData) on sortFence, then
// count objects drawn through the device in scratch ranges (a job takes at least 256 objects; the
// last takes the rest), each scratch with a copy of state.
void RunDepthOrReplacementPass(GfxDeviceAsyncCommand::Arg& pass, uint32_t count, JobFence& sortFence, void (*sortJob)(void*), void* sortData,
                               GfxDeviceAsyncCommand::Func draw, ShaderPassContext& state);

// The camera render's objects (depth-normals of forward objects) with a replacement shader.
void RenderReplacementPassForObjects(const dynamic_array<RenderObjectData>& objects, const RenderNodeQueue& nodes, const Matrix4x4f& viewMatrix,
                                     const ReplacementShaderRecord& replacement, ShaderPassContext& state);
// Every node of a scene with the shader and the tag given by name ("" draws subshader 0).
void RenderReplacementPassForScene(const RenderNodeQueue& nodes, const Matrix4x4f& viewMatrix, Shader* shader, const char* tag,
                                   ShaderPassContext& state);
