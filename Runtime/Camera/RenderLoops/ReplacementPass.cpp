/*
 * Draws material slots with the subshaders of a replacement shader while keeping each object's own
 * material. The two entry functions at the end create a ReplacementPass, collect its objects from
 * a given list or from the whole node queue, run it and release it. Both ways of collecting go
 * through AddObject, which drops slots without a matching subshader and builds the sort key. Run
 * schedules an in-place sort and hands its fence to the device together with DrawScratch, which
 * reads the sorted objects. The nodes must stay unchanged throughout, because objects refer to
 * them by index.
 */
#include "Runtime/Camera/RenderLoops/ReplacementPass.h"

#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/PerDrawState.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Sorts the pass's own array through a raw pointer, so the pass must stay alive and its list
    // unchanged until the sort fence is synced.
    void ReplacementSortJob(void* data)
    {
        ReplacementPass& pass = *static_cast<ReplacementPass*>(data);
        std::sort(pass.m_Objects.begin(), pass.m_Objects.end(), &ReplacementPassObjectLess);
    }

    const int kReplacementMinObjectsPerJob = 256;
}

uint64_t MakeReplacementPassSortKey(const RenderNode& node, int32_t materialInstanceID, float depth, int subShaderIndex)
{
    uint32_t depthBits;
    // Copying the bytes reads the float's bit pattern without breaking C++ aliasing rules.
    std::memcpy(&depthBits, &depth, sizeof(depthBits));
    // Nodes outside a static batch get the largest value, so within one subshader they sort behind
    // batched nodes with a smaller key.
    const uint64_t staticKey = node.m_StaticBatchSubMeshCount != 0 ? (uint64_t)(node.m_StaticBatchFirstSubMesh & 0x3FFF) : 0x3FFFull;
    // Higher fields decide first, so objects group by subshader before depth matters. The ten
    // depth bits are the sign, the exponent and one mantissa bit: 1.0 gives 254, 1.5 gives 255 and
    // 2.0 gives 256. For depths of equal sign the larger magnitude sorts later. The narrow fields
    // can collide: material IDs 10 and 522 both store 5, so equal keys don't prove equal
    // materials.
    return ((uint64_t)(uint32_t)node.m_MeshID & 0xFFFFull) | ((uint64_t)(node.m_StaticBatchFirstSubMesh & 0xFF) << 16) |
           ((uint64_t)(((uint32_t)materialInstanceID >> 1) & 0xFF) << 24) | ((uint64_t)(depthBits >> 22) << 32) | (staticKey << 42) |
           ((uint64_t)(subShaderIndex & 0xFF) << 56);
}

bool ReplacementPassObjectLess(const ReplacementPassObject& a, const ReplacementPassObject& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    // The operands are reversed for descending order. Objects equal in all three values have no
    // fixed order, since std::sort isn't stable.
    return a.tieBreak > b.tieBreak;
}

// Keeps a pointer to the nodes, which must outlive the pass, but copies the view matrix. Batching
// is on when there are no build settings. The creator owns the first reference.
ReplacementPass::ReplacementPass(const RenderNodeQueue& nodes, const Matrix4x4f& viewMatrix)
    : m_Scene(nullptr), m_Nodes(&nodes), m_Objects(kMemTempJobAlloc), m_ViewMatrix(viewMatrix), m_DynamicBatching(GetBuildSettingsPtr() == nullptr || GetBuildSettingsPtr()->enableDynamicBatching),
      m_RefCount(1)
{
}

ReplacementPass::~ReplacementPass()
{
}

void ReplacementPass::Release()
{
    // The acquire-release order makes writes from other holders visible before the last one
    // deletes the pass. The delete requires a pass allocated with the same memory label, as the
    // entry functions do.
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0)
        ZOLVA_DELETE(this, kMemTempJobAlloc);
}

void ReplacementPass::AddObject(uint32_t nodeIndex, int materialSlot, float depth, const ReplacementShaderRecord& replacement)
{
    const RenderNode& node = m_Nodes->GetNode(nodeIndex);
    if (materialSlot < 0 || materialSlot >= node.m_MaterialCount || node.m_Materials == nullptr)
        return;
    SharedMaterialData* material = node.m_Materials[materialSlot].sharedData;
    Shader* shader = material != nullptr ? material->m_Shader : nullptr;
    // A slot without material or shader has no tag to match.
    if (shader == nullptr)
        return;
    // The index refers to the replacement shader, not to the object's own shader; a negative one
    // means no match and the slot isn't drawn.
    const int subShader = GetReplacementSubShaderIndex(*shader, replacement, *material);
    if (subShader < 0)
        return;
    ReplacementPassObject object;
    // Clears the padding fields too, which are never set below.
    std::memset(&object, 0, sizeof(object));
    object.sortKey = MakeReplacementPassSortKey(node, material->m_OwnerMaterialID, depth, subShader);
    object.nodeIndex = nodeIndex;
    object.subShaderIndex = subShader;
    object.shader = replacement.shader;
    object.materialSlot = (uint32_t)materialSlot;
    object.lodFade = node.m_LODFade;
    object.sortingKey = node.m_SortingKey;
    object.sortingGroup = node.m_SortingGroup;
    object.tieBreak = node.m_SortTieBreak;
    m_Objects.push_back(object);
}

void ReplacementPass::CollectFromObjects(const dynamic_array<RenderObjectData>& objects, const ReplacementShaderRecord& replacement)
{
    m_Objects.reserve(objects.size());
    // The slot number sits above the lowest bit of the object's materialSlot, so 4 and 5 both mean
    // slot 2.
    for (const RenderObjectData& object : objects)
        AddObject(object.nodeIndex, object.materialSlot >> 1, object.sortDistance, replacement);
}

void ReplacementPass::CollectFromScene(const ReplacementShaderRecord& replacement)
{
    const uint32_t count = m_Nodes->GetNodeCount();
    // Only a starting size: a node with several materials can add several objects, and the array
    // then grows.
    m_Objects.reserve(count);
    const float* m = m_ViewMatrix.GetPtr();
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = m_Nodes->GetNode(i);
        if (node.m_NodeKind != RenderNode::kNodeKindRenderer || node.m_MaterialCount <= 0)
            continue;
        const Vector3f& c = node.m_WorldAABB.GetCenter();
        // The third row of the column-major view matrix gives the view-space z of the box centre.
        // With no rotation, m[14] = -5 and a centre z of 2 the depth is -3. All slots of a node
        // share it.
        const float depth = m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14];
        for (int slot = 0; slot < node.m_MaterialCount; ++slot)
            AddObject(i, slot, depth, replacement);
    }
}

DepthOrReplacementPassScratch::DepthOrReplacementPassScratch(const ShaderPassContext& state)
    : m_State(kMemTempJobAlloc), m_Flag(0), m_FirstObject(0), m_ObjectCount(0)
{
    // Each scratch has its own copy, so state changed while drawing doesn't reach the caller's
    // state.
    m_State = state;
}

// Doesn't wait for the sort itself; it relies on the fence given to ExecuteAsync. The casts
// require the scratch and pass types that ReplacementPass::Run supplies.
void ReplacementPass::DrawScratch(GfxDeviceAsyncCommand::ArgScratch* base, const GfxDeviceAsyncCommand::Arg* arg)
{
    DepthOrReplacementPassScratch& scratch = *static_cast<DepthOrReplacementPassScratch*>(base);
    const ReplacementPass& pass = *static_cast<const ReplacementPass*>(arg);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    ShaderPassContext& state = scratch.m_State;
    NodeBatcher batcher(state, *pass.m_Nodes, pass.m_DynamicBatching, true, false, device);
    device.SetViewMatrix(pass.m_ViewMatrix);
    LODFadeDrawState lodFade;
    lodFade.Init(batcher);

    const uint32_t end = scratch.m_FirstObject + scratch.m_ObjectCount;
    for (uint32_t i = scratch.m_FirstObject; i < end; ++i)
    {
        const ReplacementPassObject& object = pass.m_Objects[i];
        const RenderNode& node = pass.m_Nodes->GetNode(object.nodeIndex);
        lodFade.Set(object.lodFade);
        // Set for every object, flipped or not, so that one node's winding doesn't carry over to
        // the next.
        NodeBatcher::SetFlipWinding(batcher.GetBuiltins(), (node.m_TransformType & 4) != 0);
        Glimra::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr || object.subShaderIndex >= runtime->GetSubShaderCount())
            continue;
        // Not tested for null because AddObject only accepted slots that have a material.
        SharedMaterialData* material = node.m_Materials[object.materialSlot].sharedData;
        int slot = (int)object.materialSlot;
        // A static batch can have fewer submeshes than the node has materials; the extra slots
        // draw the last submesh again. With 2 submeshes starting at 10, slot 3 becomes 1 and draws
        // submesh 11.
        if (node.m_StaticBatchSubMeshCount != 0 && slot > node.m_StaticBatchSubMeshCount - 1)
            slot = node.m_StaticBatchSubMeshCount - 1;
        const uint32_t subMesh = (uint32_t)(node.m_StaticBatchFirstSubMesh + slot);
        Glimra::SubShader& subShader = runtime->GetSubShader(object.subShaderIndex);
        for (size_t p = 0; p < subShader.m_Passes.size(); ++p)
            batcher.RenderSingle(state, *material, object.shader, *subShader.m_Passes[p], (int)p, object.nodeIndex, subMesh, false);
    }
    // Submits what the batcher still holds, before the batch mode is reset and the batcher goes
    // out of scope.
    batcher.Flush();
    Instancing::SetBatchMode(state.keywords.bits[0], 0);
}

void RunDepthOrReplacementPass(GfxDeviceAsyncCommand::Arg& pass, uint32_t count, JobFence& sortFence, void (*sortJob)(void*), void* sortData,
                               GfxDeviceAsyncCommand::Func draw, ShaderPassContext& state)
{
    GfxDevice& device = GetGfxDevice();
    // The sort may still be running while the ranges are set up below. That works because sorting
    // moves objects but doesn't change their count.
    ScheduleRenderLoopJob(sortFence, sortJob, sortData, JobFence());

    // Every back end of this build draws one job after another.
    const uint32_t parallelism = 1;
    // The added 1 keeps jobs above zero, so the division below is defined even for an empty list,
    // which gets one scratch with no objects. For 600 objects, 600 / 256 + 1 = 3 is limited to 1.
    const uint32_t jobs = std::min(parallelism, count / kReplacementMinObjectsPerJob + 1);
    dynamic_array<DepthOrReplacementPassScratch*> scratches(kMemTempJobAlloc);
    const uint32_t per = count / jobs;
    for (uint32_t i = 0; i < jobs; ++i)
    {
        DepthOrReplacementPassScratch* scratch = ZOLVA_NEW(DepthOrReplacementPassScratch, kMemTempJobAlloc)(state);
        scratch->device = &device;
        scratch->m_FirstObject = i * per;
        // The last scratch takes the remainder of the division; with a single job that is the
        // whole count.
        scratch->m_ObjectCount = i + 1 == jobs ? count - i * per : per;
        scratches.push_back(scratch);
    }
    device.ExecuteAsync((int)jobs, draw, reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(scratches.data()), &pass, sortFence);
    // The sort job uses sortData by raw pointer, and callers may release the pass as soon as this
    // returns.
    SyncFence(sortFence);
    for (DepthOrReplacementPassScratch* scratch : scratches)
    {
        // Release only clears the device pointer; the memory is freed by the delete that follows.
        scratch->Release();
        ZOLVA_DELETE(scratch, kMemTempJobAlloc);
    }
}

// Collect the objects first, since their number is read here. The pass serves as both the draw
// argument and the sort data.
void ReplacementPass::Run(ShaderPassContext& state)
{
    RunDepthOrReplacementPass(*this, (uint32_t)m_Objects.size(), m_SortFence, &ReplacementSortJob, this, &ReplacementPass::DrawScratch, state);
}

void RenderReplacementPassForObjects(const dynamic_array<RenderObjectData>& objects, const RenderNodeQueue& nodes, const Matrix4x4f& viewMatrix,
                                     const ReplacementShaderRecord& replacement, ShaderPassContext& state)
{
    ReplacementPass* pass = ZOLVA_NEW(ReplacementPass, kMemTempJobAlloc)(nodes, viewMatrix);
    if (pass == nullptr)
        return;
    pass->CollectFromObjects(objects, replacement);
    pass->Run(state);
    // Gives up the creator's reference, which deletes the pass unless someone else added one.
    pass->Release();
}

void RenderReplacementPassForScene(const RenderNodeQueue& nodes, const Matrix4x4f& viewMatrix, Shader* shader, const char* tag, ShaderPassContext& state)
{
    ReplacementShaderRecord replacement;
    replacement.shader = shader;
    // A null tag is looked up as an empty name, so callers may leave it out.
    replacement.tagNameID = GetShaderTagId(tag != nullptr ? tag : "");
    ReplacementPass* pass = ZOLVA_NEW(ReplacementPass, kMemTempJobAlloc)(nodes, viewMatrix);
    if (pass == nullptr)
        return;
    pass->CollectFromScene(replacement);
    pass->Run(state);
    pass->Release();
}
