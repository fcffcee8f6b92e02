// Skin matrices from an Animator's skeleton pose, the bone-to-node mapping of skinned meshes on
// animators without a transform hierarchy, and the Animator's side of the skinning pose query.

#include "Runtime/Animation/AnimatorSkinning.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace mva = movara::animation;
namespace mvm = movara::math;

namespace
{
    // Written with release and read with acquire, so a thread that loads the pointer also sees
    // what the installing thread wrote before it stored the hook.
    std::atomic<SkinMatricesFunc> g_AnimatedSkinningHook{ nullptr };

    // Temporary poses of the skinning query come from here and go back with FreeSkinningPose.
    movara::memory::HeapAllocator& SkinningTempAllocator()
    {
        // A function-local static is built on first use, and C++ makes that safe when several job
        // workers arrive at once. One shared instance also means a pose can be freed on another
        // thread than the one that made it.
        static movara::memory::HeapAllocator allocator(kMemTempJobAlloc);
        return allocator;
    }

    void SkinningStoreMatrix(const float (&m)[16], Matrix4x4f& out)
    {
        for (int i = 0; i < 16; ++i)
            out[i] = m[i];
        // The bottom row is set outright after the copy, so the result is exactly affine whatever
        // the source held there.
        out.Get(3, 0) = 0.0f;
        out.Get(3, 1) = 0.0f;
        out.Get(3, 2) = 0.0f;
        out.Get(3, 3) = 1.0f;
    }

    // Column-major 4x4 of an affine node matrix (its fourth row taken as 0, 0, 0, 1).
    void SkinningNodeToArray(const mvm::float4x4& n, float (&m)[16])
    {
        // The w components of the node's columns are never read; the fourth row is written from
        // the column number instead. That is why kIdentityNode below can leave the w of its last
        // column at 0.
        const mvm::float4* columns[4] = { &n.m0, &n.m1, &n.m2, &n.m3 };
        for (int c = 0; c < 4; ++c)
        {
            m[c * 4 + 0] = columns[c]->x;
            m[c * 4 + 1] = columns[c]->y;
            m[c * 4 + 2] = columns[c]->z;
            m[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
        }
    }
}

SkinMatricesFunc GetAnimatedSkinningHook()
{
    return g_AnimatedSkinningHook.load(std::memory_order_acquire);
}

void SetAnimatedSkinningHook(SkinMatricesFunc hook)
{
    g_AnimatedSkinningHook.store(hook, std::memory_order_release);
}

SkinMatricesJobData* NewSkinMatricesJobData()
{
    // Raw memory with placement new. SkinMatricesCallback undoes both halves, the destructor call
    // and ZOLVA_FREE under the same label, so the two places have to change together.
    void* memory = ZOLVA_MALLOC_ALIGNED(kMemAnimation, sizeof(SkinMatricesJobData), alignof(SkinMatricesJobData));
    if (memory == nullptr)
        return nullptr;
    SkinMatricesJobData* job = new (memory) SkinMatricesJobData();
    // With this set the callback also releases sharedMeshData once, so whoever stores mesh data in
    // the record must hold a reference to give away with it.
    job->ownsRecord = 1;
    return job;
}

// Each output is inverse root x node x bind pose; with absolute set it is the node alone and
// bindPoses is ignored. Example without rotation: root at x = 1 and node at x = 3 give a relative
// x of 2, and a bind pose translated by x = -2 brings the result back to identity.
void ComputeSkinMatrices(const mvm::float4x4* globalNodes, std::uint32_t nodeCount, const std::uint16_t* boneNodeIndices,
    std::int32_t boneCount, bool absolute, const mvm::float4& rootRotation, const mvm::float3& rootTranslation,
    const Matrix4x4f* bindPoses, Matrix4x4f* output)
{
    // Rows 0-2 of the inverse root (its fourth row is 0, 0, 0, 1), column-major.
    float inverseRoot[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    if (!absolute)
    {
        mvm::float4 cx, cy, cz;
        // The inverse of a rotation and translation is the conjugate rotation, and the negated
        // translation turned by that conjugate. It needs a unit quaternion, and a scale on the
        // root is not undone. Example: a root at (1, 0, 0) turned 90 degrees about z gives moved =
        // (0, 1, 0).
        mvm::QuatToColumns(mvm::QuatConj(rootRotation), cx, cy, cz);
        const mvm::float3 moved = mvm::QuatMulVec(mvm::QuatConj(rootRotation), mvm::MakeFloat3(-rootTranslation.x, -rootTranslation.y, -rootTranslation.z));
        const float columns[4][3] = { { cx.x, cx.y, cx.z }, { cy.x, cy.y, cy.z }, { cz.x, cz.y, cz.z }, { moved.x, moved.y, moved.z } };
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r)
                inverseRoot[c * 4 + r] = columns[c][r];
    }
    static const mvm::float4x4 kIdentityNode = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 0 } };
    for (std::int32_t i = 0; i < boneCount; ++i)
    {
        // Without an index table every bone counts as unmapped. The marker 0xFFFF fails the range
        // test below as long as the pose has at most 65535 nodes.
        const std::uint32_t node = boneNodeIndices != nullptr ? boneNodeIndices[i] : 0xFFFFu;
        // An unmapped bone (0xFFFF) or one past the pose stays at identity rather than reading
        // outside the pose.
        const mvm::float4x4& n = globalNodes != nullptr && node < nodeCount ? globalNodes[node] : kIdentityNode;
        if (absolute)
        {
            float nodeMatrix[16];
            SkinningNodeToArray(n, nodeMatrix);
            SkinningStoreMatrix(nodeMatrix, output[i]);
            continue;
        }
        // Both factors are affine: rows 0-2 are formed, row 3 is 0, 0, 0, 1.
        const mvm::float4* columns[4] = { &n.m0, &n.m1, &n.m2, &n.m3 };
        // For an unmapped bone the identity replaces the node only: the inverse root and the bind
        // pose are still applied, so in this path the output need not be identity.
        float relative[16];
        for (int c = 0; c < 4; ++c)
        {
            const float n0 = columns[c]->x, n1 = columns[c]->y, n2 = columns[c]->z;
            // Only the translation column has w = 1, so the inverse root's translation is added to
            // that column and not to the three axes.
            const float w = c == 3 ? 1.0f : 0.0f;
            relative[c * 4 + 0] = inverseRoot[0] * n0 + inverseRoot[4] * n1 + inverseRoot[8] * n2 + inverseRoot[12] * w;
            relative[c * 4 + 1] = inverseRoot[1] * n0 + inverseRoot[5] * n1 + inverseRoot[9] * n2 + inverseRoot[13] * w;
            relative[c * 4 + 2] = inverseRoot[2] * n0 + inverseRoot[6] * n1 + inverseRoot[10] * n2 + inverseRoot[14] * w;
            relative[c * 4 + 3] = w;
        }
        float* out = output[i].GetPtr();
        // Row 3 of relative was filled from w above, so the plain copy is already a complete
        // affine matrix.
        if (bindPoses == nullptr)
        {
            for (int k = 0; k < 16; ++k)
                out[k] = relative[k];
            continue;
        }
        // Rows 0-2 of relative x bind pose; the bottom row is 0, 0, 0, 1.
        const float* bind = bindPoses[i].GetPtr();
        for (int c = 0; c < 4; ++c)
        {
            const float b0 = bind[c * 4 + 0], b1 = bind[c * 4 + 1], b2 = bind[c * 4 + 2], b3 = bind[c * 4 + 3];
            out[c * 4 + 0] = relative[0] * b0 + relative[4] * b1 + relative[8] * b2 + relative[12] * b3;
            out[c * 4 + 1] = relative[1] * b0 + relative[5] * b1 + relative[9] * b2 + relative[13] * b3;
            out[c * 4 + 2] = relative[2] * b0 + relative[6] * b1 + relative[10] * b2 + relative[14] * b3;
            out[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
        }
    }
}

// Takes the pose, runs the kernel, gives back a temporary pose and then the record. There is no
// early return once the job is known to exist, because a failed pose must still reach the release
// of the mesh data and the record at the end.
void SkinMatricesCallback(SkinMatricesJobData* job)
{
    if (job == nullptr)
        return;
    // A null output or a negative count becomes 0 bones: neither loop writes anything, and the
    // cleanup still runs.
    const std::int32_t boneCount = job->boneCount > 0 && job->output != nullptr ? job->boneCount : 0;
    mvm::float4 rootRotation = mvm::QuatIdentity();
    bool owned = false;
    const mva::SkeletonMatrixPose* pose = job->animator != nullptr ? job->animator->GetSkinningPose(job->rootNodeIndex, rootRotation, owned) : nullptr;
    if (pose == nullptr)
    {
        ErrorString("no animated pose. thread failure.");
        // The output is filled even without a pose, so its reader gets identity matrices and not
        // whatever the memory held.
        for (std::int32_t i = 0; i < boneCount; ++i)
            job->output[i] = Matrix4x4f(Matrix4x4f::kIdentity);
    }
    else
    {
        // Misalignment is only reported. The work goes on, as the kernel stores its results one
        // float at a time.
        if (reinterpret_cast<std::uintptr_t>(job->output) % 16 != 0)
            ErrorString("Skin matrices must be 16-byte aligned");
        const mvm::float4x4* nodes = pose->m_X.Get();
        mvm::float3 rootTranslation = mvm::MakeFloat3(0.0f, 0.0f, 0.0f);
        // The root's rotation came from GetSkinningPose, its translation is read from the global
        // matrices here. An index of -1 leaves the rotation at identity and the translation at
        // zero, so the relative matrices equal the global ones.
        if (job->rootNodeIndex >= 0 && std::uint32_t(job->rootNodeIndex) < pose->m_Count)
        {
            const mvm::float4& t = nodes[job->rootNodeIndex].m3;
            rootTranslation = mvm::MakeFloat3(t.x, t.y, t.z);
        }
        // All or nothing: a mesh with 19 bind poses for 20 bones leaves this null, and then no
        // bone gets one.
        const Matrix4x4f* bindPoses = nullptr;
        if (job->sharedMeshData != nullptr)
        {
            // Fewer bind poses than bones would be read past their end: those bones get none.
            if (job->sharedMeshData->m_BindPoses.size() >= size_t(boneCount))
                bindPoses = job->sharedMeshData->m_BindPoses.data();
        }
        ComputeSkinMatrices(nodes, pose->m_Count, job->boneNodeIndices, boneCount, job->absolute != 0, rootRotation, rootTranslation, bindPoses, job->output);
        // Freed only after the kernel, because nodes points into the pose. A pose that is not
        // owned is the Animator's own output and must not be freed here.
        if (owned)
            Animator::FreeSkinningPose(pose);
    }
    // Comes last because bindPoses points into the mesh data, which may go away with this
    // reference. The job must not be touched after the free.
    if (job->ownsRecord != 0)
    {
        if (job->sharedMeshData != nullptr)
            job->sharedMeshData->Release();
        job->~SkinMatricesJobData();
        ZOLVA_FREE(kMemAnimation, job);
    }
}

// Fills nodeIndices in bone order and stops at the first unknown bone, so after a failure the
// entries past that bone are unwritten and the array must not be used.
bool BindSkinBonesToAvatar(Animator& animator, const std::uint32_t* boneIds, std::int32_t boneCount, std::uint16_t* nodeIndices)
{
    if (animator.GetHasTransformHierarchy())
        return false;
    // Falls back to the avatar asset's constant, so bones can be mapped before the Animator has
    // bound its avatar data.
    const mva::AvatarConstant* constant = animator.GetSkinningAvatarConstant();
    const mva::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    // Tested before the pointers, so a mesh without bones succeeds even with null arrays.
    if (boneCount <= 0)
        return true;
    if (boneIds == nullptr || nodeIndices == nullptr)
        return false;
    for (std::int32_t i = 0; i < boneCount; ++i)
    {
        const std::int32_t node = mva::SkeletonFindNode(*skeleton, boneIds[i]);
        // The -1 of a failed lookup becomes 0xFFFF in 16 bits, the index the kernel takes as
        // unmapped.
        nodeIndices[i] = std::uint16_t(node);
        if (node == -1)
        {
            Avatar* avatar = animator.GetAvatar().Get();
            const core::string message = FormatString(
                "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                avatar != nullptr ? avatar->GetName() : "NULL");
            ErrorStringInstance(message, avatar != nullptr ? avatar->GetInstanceID() : InstanceID(0));
            return false;
        }
    }
    return true;
}

// ---- the module interface's skinning operations ----

bool MovaraAnimation::BindSkinBonesToAvatar(Animator* animator, const std::uint32_t* boneIds, std::int32_t boneCount, std::uint16_t* nodeIndices)
{
    // The leading :: picks the free function; without it the name would resolve to this member and
    // the call would not compile.
    return animator != nullptr && ::BindSkinBonesToAvatar(*animator, boneIds, boneCount, nodeIndices);
}

JobFence* MovaraAnimation::GetAnimatorJobFence(Animator* animator)
{
    return animator != nullptr ? &animator->GetWriteFence() : nullptr;
}

// ---- the Animator's skinning pose ----

const mva::AvatarConstant* Animator::GetSkinningAvatarConstant() const
{
    // The bound constant wins over the asset's. GetSkinningPose has no such fallback, since it
    // also needs the output poses that come with the binding.
    if (m_AvatarData.m_AvatarConstant != nullptr)
        return static_cast<const mva::AvatarConstant*>(m_AvatarData.m_AvatarConstant);
    const Avatar* avatar = m_Avatar.Get();
    return avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
}

// Two ways to a pose: the Animator's finished matrices with owned false, or a temporary with owned
// true that goes back through FreeSkinningPose. A null result always has owned false. In both
// cases rootRotation is taken from the same local pose the matrices stand for.
const mva::SkeletonMatrixPose* Animator::GetSkinningPose(std::int32_t rootNode, mvm::float4& rootRotation, bool& owned)
{
    owned = false;
    rootRotation = mvm::QuatIdentity();
    const mva::AvatarConstant* constant = static_cast<const mva::AvatarConstant*>(m_AvatarData.m_AvatarConstant);
    const mva::AvatarOutput* output = static_cast<const mva::AvatarOutput*>(m_AvatarData.m_AvatarOutput);
    const mva::AvatarMemory* memory = static_cast<const mva::AvatarMemory*>(m_AvatarData.m_AvatarMemory);
    if (constant == nullptr || output == nullptr || output->m_SkeletonMatrixPoseOutput == nullptr || output->m_SkeletonPoseOutput == nullptr)
        return nullptr;
    const mva::Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    if (skeleton == nullptr)
        return nullptr;
    const mva::SkeletonPose& local = *output->m_SkeletonPoseOutput;
    // The index is used on the pose and on the skeleton, so it must lie inside both. Otherwise, as
    // with -1, the rotation stays at identity.
    const bool rootInPose = rootNode >= 0 && std::uint32_t(rootNode) < local.m_Count && std::uint32_t(rootNode) < skeleton->m_Count;
    if (memory != nullptr && memory->m_SkeletonPoseOutputReady)
    {
        if (rootInPose)
            rootRotation = mva::SkeletonGetGlobalRotation(*skeleton, local, rootNode);
        return output->m_SkeletonMatrixPoseOutput;
    }
    // Before this frame's write: a pose of the current local values under the Animator's
    // world transform, for the caller to free.
    movara::memory::HeapAllocator& allocator = SkinningTempAllocator();
    // A copy, because node 0 is overwritten below and the Animator's own local pose must stay as
    // it is.
    mva::SkeletonPose* copy = mva::CreateSkeletonPose(*skeleton, allocator);
    mva::SkeletonMatrixPose* localMatrices = mva::CreateSkeletonMatrixPose(*skeleton, allocator);
    mva::SkeletonMatrixPose* global = mva::CreateSkeletonMatrixPose(*skeleton, allocator);
    const bool made = copy != nullptr && localMatrices != nullptr && global != nullptr && copy->m_Count == skeleton->m_Count
        && localMatrices->m_Count == skeleton->m_Count && global->m_Count == skeleton->m_Count;
    // An empty skeleton counts as made: the caller gets an owned pose of 0 nodes, and the kernel
    // then uses the identity node for each bone.
    if (made && copy->m_Count != 0)
    {
        mva::CopySkeletonPose(local, *copy);
        // Without a game object or a transform, node 0 keeps its own local values.
        if (Transform* transform = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr)
        {
            const Vector3f t = transform->GetPosition();
            const Quaternionf q = transform->GetRotation();
            const Vector3f s = transform->GetWorldScaleLossy();
            copy->m_X[0].t = mvm::MakeFloat3(t.x, t.y, t.z);
            copy->m_X[0].q = mvm::FromQuaternionf(q);
            copy->m_X[0].s = mvm::MakeFloat3(s.x, s.y, s.z);
        }
        // The global pass needs the local matrices, and both steps need the world transform
        // already in node 0. The root rotation is read from the same copy, so it agrees with the
        // translation the callback takes from the global matrices.
        mva::SkeletonPoseToMatrixPose(*copy, *localMatrices);
        mva::SkeletonMatrixPoseComputeGlobal(*skeleton, *localMatrices, *global);
        if (rootInPose)
            rootRotation = mva::SkeletonGetGlobalRotation(*skeleton, *copy, rootNode);
    }
    // These two are scratch on success and on failure; only the global pose can leave the
    // function.
    mva::DestroySkeletonPose(copy, allocator);
    mva::DestroySkeletonMatrixPose(localMatrices, allocator);
    if (!made)
    {
        mva::DestroySkeletonMatrixPose(global, allocator);
        return nullptr;
    }
    owned = true;
    return global;
}

void Animator::FreeSkinningPose(const mva::SkeletonMatrixPose* pose)
{
    // For owned poses only: the pose must go back to the allocator it was made from, and the
    // Animator's own output was not made by this one. The cast undoes the const under which
    // GetSkinningPose handed it out.
    mva::DestroySkeletonMatrixPose(const_cast<mva::SkeletonMatrixPose*>(pose), SkinningTempAllocator());
}
