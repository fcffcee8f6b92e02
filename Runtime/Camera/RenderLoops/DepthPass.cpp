/*
 * Turns material slots into sortable records, sorts them by a packed key and draws them in batches
 * with the shadow-caster pass of the subshader chosen for each. Two entry points fill a
 * reference-counted DepthPass, from a whole node queue or from an object list, and both go through
 * AddObject, which filters the slots. Run hands the sort job and DrawScratch to the runner shared
 * with the replacement pass, so collecting must be complete before it. The last function adds
 * forward-drawn objects to a deferred path's depth and depth-normals textures.
 */
#include "Runtime/Camera/RenderLoops/DepthPass.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/PerDrawState.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cstring>

namespace
{
    void DepthPassSortJob(void* data)
    {
        DepthPass& pass = *static_cast<DepthPass*>(data);
        std::sort(pass.m_Objects.begin(), pass.m_Objects.end(), &DepthPassObjectLess);
    }

    int DepthPassShaderQueue(Shader& shader)
    {
        Glimra::RuntimeShader* runtime = shader.GetRuntimeShader();
        // A shader without a runtime part counts as queue 2000, which lies inside the opaque
        // range, so its slot is not dropped by the queue test in AddObject.
        return runtime != nullptr ? runtime->m_RenderQueue : 2000;
    }

    int DepthPassShadowBiasIndex()
    {
        static int index = -1;
        // The index is kept between calls and looked up again for as long as it is negative, so
        // callers have to test the result before using it as a parameter index.
        if (index < 0)
            LookupBuiltinVector("zolva_LightShadowBias", &index);
        return index;
    }

    // The pass state the draw compares against the last applied one.
    struct DepthPassApplied
    {
        BatchKey key;
        bool valid;
    };
}

bool DepthPassObjectLess(const DepthPassObject& a, const DepthPassObject& b)
{
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    // Slots of one node can share a key, and this keeps them in material order. Records equal in
    // both fields come out in no fixed order, as std::sort is not stable.
    return a.materialSlot < b.materialSlot;
}

DepthPass::DepthPass(const RenderNodeQueue& nodes, const Matrix4x4f& viewMatrix, bool noDynamicBatching)
    : m_Scene(nullptr), m_Nodes(&nodes), m_Objects(kMemTempJobAlloc), m_ViewMatrix(viewMatrix), m_ShadowProjection(1), m_DynamicBatching(false),
      m_AllowInstancing(true), m_RefCount(1)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    m_ShadowProjection = quality != nullptr ? (uint32_t)quality->GetCurrent().shadowProjection : 1u;
    // Missing build settings count as batching allowed, and the caller's flag can take batching
    // away but not add it. With no build settings and noDynamicBatching true the result is false.
    const bool buildBatching = GetBuildSettingsPtr() == nullptr || GetBuildSettingsPtr()->enableDynamicBatching;
    m_DynamicBatching = buildBatching && !noDynamicBatching;
}

DepthPass::~DepthPass()
{
}

void DepthPass::Release()
{
    // The count starts at 1 for the creator. Acquire-release ordering makes the writes of the
    // other holders visible to the thread that drops the last reference and deletes the object.
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0)
        ZOLVA_DELETE(this, kMemTempJobAlloc);
}

void DepthPass::AddObject(uint32_t nodeIndex, int materialSlot, float depth, const ReplacementShaderRecord& replacement)
{
    if (nodeIndex >= m_Nodes->GetNodeCount())
        return;
    const RenderNode& node = m_Nodes->GetNode(nodeIndex);
    if (materialSlot < 0 || materialSlot >= node.m_MaterialCount || node.m_Materials == nullptr)
        return;
    const RenderNodeMaterial& slot = node.m_Materials[materialSlot];
    SharedMaterialData* material = slot.sharedData;
    Shader* shader = material != nullptr ? material->m_Shader : nullptr;
    if (shader == nullptr)
        return;
    // The slot's own queue decides; the replacement shader's queue plays no part here.
    const int queue = slot.customRenderQueue >= 0 ? slot.customRenderQueue : DepthPassShaderQueue(*shader);
    if (queue > kRenderQueueOpaqueLast)
        return;
    const int subShader = GetReplacementSubShaderIndex(*shader, replacement, *material);
    if (subShader < 0)
        return;
    Shader* drawn = replacement.shader != nullptr ? replacement.shader : shader;
    int casterIndex = 0;
    // Only the existence of the pass matters here, so the index is thrown away. DrawScratch asks
    // the same shader and subshader again and needs the index then.
    if (drawn->GetShadowCasterPassToUse(subShader, casterIndex) == nullptr)
        return;
    DepthPassObject object;
    std::memset(&object, 0, sizeof(object));
    // The key is built from the material's own ID even when a replacement shader draws the slot,
    // because that material still supplies the properties and has to be applied.
    object.sortKey = MakeReplacementPassSortKey(node, material->m_OwnerMaterialID, depth, subShader);
    object.nodeIndex = nodeIndex;
    object.subShaderIndex = subShader;
    object.shader = drawn;
    object.materialSlot = (uint32_t)materialSlot;
    m_Objects.push_back(object);
}

void DepthPass::CollectFromScene(const ReplacementShaderRecord& replacement)
{
    const uint32_t count = m_Nodes->GetNodeCount();
    m_Objects.reserve(count);
    const float* m = m_ViewMatrix.GetPtr();
    for (uint32_t i = 0; i < count; ++i)
    {
        // Bits 6 and 7 hold the cast-shadows mode, so both bits must be set to give 3. A node with
        // 0x40 or 0x80 alone is kept.
        const RenderNode& node = m_Nodes->GetNode(i);
        // Shadows-only casters (cast-shadows mode 3) are not seen by the camera.
        if ((node.m_Flags & 0xC0u) == 0xC0u || node.m_MaterialCount <= 0 || node.m_Materials == nullptr)
            continue;
        const Vector3f& c = node.m_WorldAABB.GetCenter();
        // This is the third row of the column-major view matrix times the centre. With an
        // unrotated view and m[14] = -10, a centre at z = 3 gets depth -7; points in front of the
        // camera are negative.
        const float depth = m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14];
        for (int slot = 0; slot < node.m_MaterialCount; ++slot)
            AddObject(i, slot, depth, replacement);
    }
}

void DepthPass::CollectFromObjects(const dynamic_array<RenderObjectData>& objects, const ReplacementShaderRecord& replacement)
{
    m_Objects.reserve(objects.size());
    // The lowest bit of materialSlot is not part of the slot number: a stored 5 means slot 2.
    // AddObject takes the plain slot, so the shift has to happen here.
    for (const RenderObjectData& object : objects)
        AddObject(object.nodeIndex, object.materialSlot >> 1, object.sortDistance, replacement);
}

void DepthPass::DrawScratch(GfxDeviceAsyncCommand::ArgScratch* base, const GfxDeviceAsyncCommand::Arg* arg)
{
    DepthOrReplacementPassScratch& scratch = *static_cast<DepthOrReplacementPassScratch*>(base);
    const DepthPass& pass = *static_cast<const DepthPass*>(arg);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    ShaderPassContext& state = scratch.m_State;
    NodeBatcher batcher(state, *pass.m_Nodes, pass.m_DynamicBatching, pass.m_AllowInstancing, false, device);
    LODFadeDrawState lodFade;
    lodFade.Init(batcher);
    BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
    device.SetViewMatrix(pass.m_ViewMatrix);
    // A shadow map drawn earlier may have left its bias in the builtin values, and the
    // shadow-caster passes would then shift the depth written here.
    if (DepthPassShadowBiasIndex() >= 0)
        builtins.SetVectorParam(DepthPassShadowBiasIndex(), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    // The keywords of a directional light with hard shadows.
    state.keywords.Enable(kShaderKeywordShadowsDepth);
    state.keywords.Disable(kShaderKeywordShadowsScreen);
    state.keywords.Disable(kShaderKeywordShadowsCube);
    state.keywords.Disable(kShaderKeywordShadowsSoft);
    state.keywords.Set(kShaderKeywordShadowsSplitSpheres, pass.m_ShadowProjection == 1);

    DepthPassApplied applied;
    std::memset(&applied, 0, sizeof(applied));
    const uint32_t end = scratch.m_FirstObject + scratch.m_ObjectCount;
    for (uint32_t i = scratch.m_FirstObject; i < end; ++i)
    {
        const DepthPassObject& object = pass.m_Objects[i];
        const RenderNode& node = pass.m_Nodes->GetNode(object.nodeIndex);
        SharedMaterialData* material = node.m_Materials[object.materialSlot].sharedData;
        int passIndex = 0;
        // The record does not store the pass, so it is fetched again by shader and subshader. The
        // same call gives passIndex, which ApplyPass needs.
        Glimra::Pass* caster = object.shader->GetShadowCasterPassToUse(object.subShaderIndex, passIndex);
        if (caster == nullptr || material == nullptr)
            continue;

        BatchKey key;
        // Fields this pass does not fill, such as the lightmap index, must hold the same value in
        // every key, or equal objects would break the batch.
        std::memset(&key, 0, sizeof(key));
        key.material = material;
        key.shader = object.shader;
        key.pass = caster;
        // Bits 0 to 14 hold the subshader, bit 15 flipped winding and bit 16 an active LOD fade.
        // Subshader 2 with both set gives 0x18002. The two upper bits are read back below when the
        // pass is applied.
        key.flags = ((uint32_t)object.subShaderIndex & 0x7FFFu) | ((node.m_TransformType & 4) != 0 ? (1u << 15) : 0u) |
                    (node.m_LODFade > 0.0f ? (1u << 16) : 0u);
        lodFade.Set(node.m_LODFade);

        int slot = (int)object.materialSlot;
        // A static-batched node can have more materials than submeshes, and the extra slots then
        // draw its last one. With first submesh 5, a count of 2 and slot 3, the slot becomes 1 and
        // submesh 6 is drawn.
        if (node.m_StaticBatchSubMeshCount != 0 && slot > node.m_StaticBatchSubMeshCount - 1)
            slot = node.m_StaticBatchSubMeshCount - 1;
        const uint32_t subMesh = (uint32_t)(node.m_StaticBatchFirstSubMesh + slot);

        // Custom properties that cannot share a batch are split by the batcher's own check.
        if (!applied.valid || BatchKeyDiffers(key, applied.key))
        {
            // Meshes already queued belong to the previous key, so they must be drawn before the
            // keyword, winding and pass change under them.
            batcher.Flush();
            applied.key = key;
            applied.valid = true;
            SetLODCrossFadeKeyword(state, (key.flags & (1u << 16)) != 0);
            NodeBatcher::SetFlipWinding(builtins, (key.flags & (1u << 15)) != 0);
            batcher.ApplyPass(state, *material, object.shader, *caster, passIndex, node.m_DrawFlags, false, false);
        }
        batcher.Add(object.nodeIndex, subMesh);
    }
    batcher.Flush();
    Instancing::SetBatchMode(state.keywords.bits[0], 0);
}

void DepthPass::Run(ShaderPassContext& state)
{
    RunDepthOrReplacementPass(*this, (uint32_t)m_Objects.size(), m_SortFence, &DepthPassSortJob, this, &DepthPass::DrawScratch, state);
}

void RenderDepthPassForScene(const RenderNodeQueue& nodes, const Matrix4x4f& viewMatrix, const ReplacementShaderRecord& replacement, bool noDynamicBatching,
                             ShaderPassContext& state)
{
    if (nodes.GetNodeCount() == 0)
        return;
    DepthPass* pass = ZOLVA_NEW(DepthPass, kMemTempJobAlloc)(nodes, viewMatrix, noDynamicBatching);
    if (pass == nullptr)
        return;
    pass->CollectFromScene(replacement);
    pass->Run(state);
    // Drops the creator's reference, which deletes the pass unless somebody took another one with
    // AddRef. The pointer must not be used after this.
    pass->Release();
}

void RenderDepthPassForObjects(const dynamic_array<RenderObjectData>& objects, const RenderNodeQueue& nodes, const Matrix4x4f& viewMatrix,
                               const ReplacementShaderRecord& replacement, bool noDynamicBatching, ShaderPassContext& state)
{
    if (objects.empty())
        return;
    DepthPass* pass = ZOLVA_NEW(DepthPass, kMemTempJobAlloc)(nodes, viewMatrix, noDynamicBatching);
    if (pass == nullptr)
        return;
    pass->CollectFromObjects(objects, replacement);
    pass->Run(state);
    pass->Release();
}

namespace
{
    // The texture's colour with the depth of the camera's current target (the screen's without one).
    void DepthPassActivateWithCameraDepth(Camera& camera, RenderTexture& texture)
    {
        RenderTexture* target = camera.GetCurrentTargetTexture();
        RenderSurfaceBase* depth = target != nullptr ? target->GetDepthSurface() : GetGfxDevice().GetBackBufferDepthSurface();
        RenderSurfaceBase* color = texture.GetColorSurface();
        RenderTexture::SetActiveMRT(1, &color, depth, &texture, 0, -1, 0, 0);
    }
}

void AddForwardObjectsToDepthTextures(RenderLoopContext& context, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                      const dynamic_array<RenderObjectData>& objects, bool depthIsOwnTarget, bool skipDepth, bool keepTarget,
                                      ShaderPassContext& state)
{
    const bool deferred = context.m_RenderingPath == 2 || context.m_RenderingPath == 3;
    // A missing depth texture ends the whole function, so the depth-normals texture is not filled
    // in that case either, even when it exists.
    if (!deferred || depthTexture == nullptr || objects.empty() || context.m_Camera == nullptr || context.m_Nodes == nullptr)
        return;
    Camera& camera = *context.m_Camera;
    const RenderLoopCameraSteps& steps = GetRenderLoopCameraSteps();
    const int restoreFlags = keepTarget ? 4 : 36;
    const int mode = camera.GetDepthTextureMode();

    if (!skipDepth && GetGraphicsCaps().hasDepthTexture && (mode & Camera::kDepthTexDepthBit) != 0)
    {
        if (depthIsOwnTarget)
            RenderTexture::SetActive(depthTexture);
        else
            DepthPassActivateWithCameraDepth(camera, *depthTexture);
        // An empty replacement record makes AddObject use each material's own shader and its
        // shadow-caster pass.
        RenderDepthPassForObjects(objects, *context.m_Nodes, context.m_ViewMatrix, ReplacementShaderRecord(), false, state);
        if (steps.setupTarget != nullptr)
            steps.setupTarget(camera, restoreFlags);
    }

    if (depthNormalsTexture == nullptr || (mode & Camera::kDepthTexDepthNormalsBit) == 0)
        return;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const BuiltinShaderSettings* setting = settings != nullptr ? &settings->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals) : nullptr;
    Shader* shader = setting != nullptr && setting->m_Mode != BuiltinShaderSettings::kModeDisabled ? setting->m_Shader.Get() : nullptr;
    if (shader == nullptr)
        return;
    // The depth-normals texture is paired with the camera target's depth whatever depthIsOwnTarget
    // says; that flag concerns the depth texture above.
    DepthPassActivateWithCameraDepth(camera, *depthNormalsTexture);
    ReplacementShaderRecord replacement;
    replacement.shader = shader;
    replacement.tagNameID = GetShaderTagId("RenderType");
    RenderReplacementPassForObjects(objects, *context.m_Nodes, context.m_ViewMatrix, replacement, state);
    if (steps.setupTarget != nullptr)
        steps.setupTarget(camera, restoreFlags);
}
