// The Animator's write of an evaluated frame onto its hierarchy: the skeleton pose and the
// transform curves, or (optimized hierarchies) the global pose of the skeleton and the exposed
// transforms that show it.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Movara/AvatarEvaluation.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    namespace wbmva = movara::animation;

    // Scratch local matrices of a write come from here (write jobs run on worker threads).
    movara::memory::HeapAllocator& WriteBackTempAllocator()
    {
        static movara::memory::HeapAllocator allocator(kMemTempJobAlloc);
        return allocator;
    }

    bool WriteBackHasHumanBones(const wbmva::AvatarConstant& constant)
    {
        if (constant.m_Human.IsNull())
            return false;
        const wbmva::Skeleton* skeleton = constant.m_Human->m_Skeleton.Get();
        return skeleton != nullptr && skeleton->m_Count > 0;
    }

    // Optimized hierarchy: the pose from the evaluated values, composed into the output's
    // global matrices, shown on the exposed transforms.
    void WriteBackOptimizedSkeleton(const wbmva::AvatarConstant& constant, const CurveBindings* curves, const SkeletonBinding& transforms,
        wbmva::AvatarOutput& output, wbmva::AvatarMemory& memory, std::uint64_t changeInterest)
    {
        const wbmva::Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
        wbmva::SkeletonPose* pose = output.m_SkeletonPoseOutput;
        wbmva::SkeletonMatrixPose* global = output.m_SkeletonMatrixPoseOutput;
        const wbmva::SkeletonPose* defaultPose = !constant.m_DefaultPose.IsNull() ? constant.m_DefaultPose.Get() : constant.m_AvatarSkeletonPose.Get();
        if (skeleton == nullptr || pose == nullptr || global == nullptr || defaultPose == nullptr || pose->m_Count == 0)
            return;
        const bool human = WriteBackHasHumanBones(constant);
        if (curves != nullptr && curves->m_Defaults != nullptr && curves->m_Defaults->m_NodeIndices != nullptr && output.m_DynamicValuesOutput != nullptr)
        {
            const std::uint32_t nodes = std::min(curves->m_Defaults->m_NodeCount, pose->m_Count);
            dynamic_array<wbmva::ValueTransformIndex> map(kMemTempJobAlloc);
            map.resize_uninitialized(nodes);
            for (std::uint32_t n = 0; n < nodes; ++n)
            {
                const SkeletonNodeValueIndex& index = curves->m_Defaults->m_NodeIndices[n];
                map[n] = wbmva::ValueTransformIndex{ index.position, index.rotation, index.scale };
            }
            // Nodes the human pose drives are left to it.
            const std::int32_t* skip = human && constant.m_HumanSkeletonReverseIndexCount >= nodes ? constant.m_HumanSkeletonReverseIndexArray.Get() : nullptr;
            wbmva::ValuesToSkeletonPose(nodes, *defaultPose, *output.m_DynamicValuesOutput, map.data(), *pose, skip, 0);
        }
        if (!human)
            pose->m_X[0] = memory.m_AvatarX;
        movara::memory::HeapAllocator& allocator = WriteBackTempAllocator();
        wbmva::SkeletonMatrixPose* local = wbmva::CreateSkeletonMatrixPose(*skeleton, allocator);
        if (local == nullptr)
            return;
        wbmva::SkeletonPoseToMatrixPose(*pose, *local);
        wbmva::SkeletonMatrixPoseComputeGlobal(*skeleton, *local, *global);
        wbmva::DestroySkeletonMatrixPose(local, allocator);
        WriteExposedTransforms(constant, curves, *pose, *global, transforms, changeInterest);
        memory.m_SkeletonPoseOutputReady = true;
    }
} // namespace

void Animator::WriteSkeleton(std::uint64_t changeInterest)
{
    wbmva::AvatarWorkspace* workspace = static_cast<wbmva::AvatarWorkspace*>(m_AvatarData.m_AvatarWorkspace);
    if (workspace == nullptr || workspace->m_SkeletonWritePending == 0)
        return;
    workspace->m_SkeletonWritePending = 0;
    const wbmva::AvatarConstant* constant = static_cast<const wbmva::AvatarConstant*>(m_AvatarData.m_AvatarConstant);
    wbmva::AvatarOutput* output = static_cast<wbmva::AvatarOutput*>(m_AvatarData.m_AvatarOutput);
    wbmva::AvatarMemory* memory = static_cast<wbmva::AvatarMemory*>(m_AvatarData.m_AvatarMemory);
    const SkeletonBinding* transforms = static_cast<const SkeletonBinding*>(m_AvatarData.m_TransformBindings);
    const CurveBindings* curves = m_ControllerBindings.m_Bindings;
    if (constant == nullptr || output == nullptr || memory == nullptr || transforms == nullptr)
        return;
    if (!m_HasTransformHierarchy)
    {
        if (!constant->m_AvatarSkeleton.IsNull())
            WriteBackOptimizedSkeleton(*constant, curves, *transforms, *output, *memory, changeInterest);
        return;
    }
    // The skeleton first, then the curves: a transform both in the skeleton and animated by a
    // curve ends with the curve's value.
    if (WriteBackHasHumanBones(*constant) && output->m_SkeletonPoseOutput != nullptr)
        WriteSkeletonPose(*transforms, *output->m_SkeletonPoseOutput, 1, changeInterest);
    Transform* root = m_AvatarRootID != kInstanceIDNone ? PPtr<Transform>(m_AvatarRootID).Get() : nullptr;
    if (curves != nullptr && output->m_DynamicValuesOutput != nullptr && root != nullptr)
        WriteTransformValues(*curves, *output->m_DynamicValuesOutput, *root, changeInterest);
}
