// One full human step on a 25-bone humanoid built here (retargeting with translation offsets,
// the twist step, and the IK pass with look-at and four limb goals), 200 times. Anchor,
// alternated with it in each iteration: a plain loop of 25 quaternion-and-translation
// compositions (parent times child, as a skeleton pass does) repeated kHumanStepAnchorPasses
// times per step, about the number of node compositions the step's whole-pose passes, chain
// updates and limb solves make. "ratio" is the median step time over the median plain-loop time.

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Animation/Movara/HumanIK.h"
#include "Runtime/Animation/Movara/HumanRetarget.h"
#include "Runtime/Animation/Movara/HumanTwist.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
namespace hsbmva = movara::animation;
namespace hsbmath = movara::math;

// Bone 0 is copied and bones 1 to 24 are composed, so 40 passes make 40 * 24 = 960 XformMul calls
// for each step. Changing this rescales "ratio", so ratios taken with different values cannot be
// compared.
const int kHumanStepAnchorPasses = 40;

// Rows are indexed by bone and hold positions in one common space, not offsets from the parent.
// Their order has to match the bone numbering that HumanBoneParent uses, because the setup
// subtracts the parent's row from the bone's row.
const float kHumanStepSpots[hsbmva::kHumanBoneCount][3] = {
    { 0.0f, 1.0f, 0.0f }, { -0.1f, 0.95f, 0.0f }, { 0.1f, 0.95f, 0.0f }, { -0.1f, 0.5f, 0.02f }, { 0.1f, 0.5f, 0.02f },
    { -0.1f, 0.1f, 0.0f }, { 0.1f, 0.1f, 0.0f }, { 0.0f, 1.1f, 0.0f }, { 0.0f, 1.25f, 0.01f }, { 0.0f, 1.4f, 0.0f },
    { 0.0f, 1.55f, 0.0f }, { 0.0f, 1.65f, 0.02f }, { -0.05f, 1.5f, 0.0f }, { 0.05f, 1.5f, 0.0f }, { -0.2f, 1.5f, 0.0f },
    { 0.2f, 1.5f, 0.0f }, { -0.45f, 1.48f, 0.0f }, { 0.45f, 1.48f, 0.0f }, { -0.7f, 1.47f, 0.0f }, { 0.7f, 1.47f, 0.0f },
    { -0.1f, 0.0f, 0.1f }, { 0.1f, 0.0f, 0.1f }, { -0.03f, 1.7f, 0.08f }, { 0.03f, 1.7f, 0.08f }, { 0.0f, 1.6f, 0.05f },
};

// The rig, the poses and the plain arrays are built once, before the measuring loop, so only the
// two inner loops fall inside the timers.
void HumanStepVsPlainCompositions(benchmark::State& state)
{
    const int steps = static_cast<int>(state.range(0));
    movara::memory::ChainedAllocator allocator(32768, kMemAnimation);
    // The extra node is node 0, which sits above the bones, so bone b lives at node b + 1
    // throughout the setup.
    const int nodes = hsbmva::kHumanBoneCount + 1;
    hsbmva::Human* human = hsbmva::CreateHuman(allocator);
    hsbmva::Skeleton* skeleton = hsbmva::CreateSkeleton(nodes, hsbmva::kHumanBoneCount, allocator);
    hsbmva::SkeletonPose* reference = hsbmva::CreateSkeletonPose(*skeleton, allocator);
    for (int bone = 0; bone < hsbmva::kHumanBoneCount; ++bone)
    {
        const int parent = hsbmva::HumanBoneParent(bone);
        // The same shift by one applies to the parent: a parent of -1 becomes node 0, and parent
        // bone 3 becomes node 4.
        skeleton->m_Node[bone + 1].m_ParentId = parent + 1;
        skeleton->m_Node[bone + 1].m_AxesId = bone;
        hsbmva::Axes& axes = skeleton->m_AxesArray[bone];
        axes.m_Type = 1;
        axes.m_Limit.m_Min = hsbmath::MakeFloat3(-1.2f, -1.0f, -1.4f);
        axes.m_Limit.m_Max = hsbmath::MakeFloat3(1.1f, 0.9f, 1.3f);
        axes.m_Length = 0.1f;
        const float* at = kHumanStepSpots[bone];
        const float* up = parent >= 0 ? kHumanStepSpots[parent] : nullptr;
        // The local translation is the bone's position minus its parent's. A bone at (-0.1, 0.5,
        // 0.02) under a parent at (-0.1, 0.95, 0) gets (0, -0.45, 0.02). A bone without a parent
        // keeps its position as it stands. The plain subtraction fits only because the setup gives
        // the nodes no rotation of its own.
        reference->m_X[bone + 1].t = hsbmath::MakeFloat3(at[0] - (up ? up[0] : 0), at[1] - (up ? up[1] : 0), at[2] - (up ? up[2] : 0));
        human->m_HumanBoneIndex[bone] = bone + 1;
    }
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(reference);
    human->m_HasTDoF = true;
    hsbmva::SkeletonPose* local = hsbmva::CreateSkeletonPose(*skeleton, allocator);
    hsbmva::SkeletonPose* global = hsbmva::CreateSkeletonPose(*skeleton, allocator);
    hsbmva::SkeletonPose* scratch = hsbmva::CreateSkeletonPose(*skeleton, allocator);
    std::unique_ptr<hsbmva::HumanPose> pose(new hsbmva::HumanPose());
    std::unique_ptr<hsbmva::HumanPose> work(new hsbmva::HumanPose());
    // The sine spreads the muscle values between -0.3 and 0.3, so the step works on a varied pose
    // and not on one repeated value.
    for (int i = 0; i < hsbmva::kHumanMuscleCount; ++i)
        pose->m_DoFArray[i] = 0.3f * std::sin(float(i));
    pose->m_RootX.t = hsbmath::MakeFloat3(0, 1, 0);

    // These arrays have no extra root node, so they are indexed by bone directly while the
    // reference pose is read at i + 1.
    std::vector<hsbmath::xform> plainLocal(hsbmva::kHumanBoneCount, hsbmath::IdentityXform());
    std::vector<hsbmath::xform> plainGlobal(hsbmva::kHumanBoneCount, hsbmath::IdentityXform());
    for (int i = 0; i < hsbmva::kHumanBoneCount; ++i)
        plainLocal[i].t = reference->m_X[i + 1].t;

    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int s = 0; s < steps; ++s)
                    {
                        hsbmva::HumanPoseToSkeletonPose(*human, *pose, nullptr, hsbmath::IdentityXform(), *work, *local, *global);
                        // The twist step and the IK pass both take local and global poses, so the
                        // globals are rebuilt from the current locals before each of them.
                        // Dropping one of these two calls could leave the next stage with globals
                        // that no longer match.
                        hsbmva::SkeletonPoseComputeGlobal(*skeleton, *local, *global);
                        hsbmva::HumanTwistStep(*human, *local, *global);
                        hsbmva::SkeletonPoseComputeGlobal(*skeleton, *local, *global);
                        // The look-at and goals are written after the retargeting call, which is
                        // handed the same work pose, and again in every step, so that each IK
                        // solve starts from the same targets.
                        work->m_LookAtPosition = hsbmath::MakeFloat3(0.5f, 1.6f, 2.0f);
                        work->m_LookAtWeight = hsbmath::float4{ 0.5f, 1.0f, 1.0f, 1.0f };
                        for (int g = 0; g < hsbmva::kHumanGoalCount; ++g)
                        {
                            // Goals 0 and 1 lie low at y 0.1 and the rest at y 1.2, spaced 0.3
                            // apart in x: goal 0 is at x -0.45 and goal 3 at x 0.45.
                            work->m_GoalArray[g].m_X.t = hsbmath::MakeFloat3(0.3f * float(g) - 0.45f, g < 2 ? 0.1f : 1.2f, 0.2f);
                            work->m_GoalArray[g].m_WeightT = work->m_GoalArray[g].m_WeightR = 1.0f;
                        }
                        hsbmva::HumanSolveIK(*human, *work, *local, *global, *scratch);
                        benchmark::DoNotOptimize(local->m_X[5].q.w);
                    }
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int s = 0; s < steps; ++s)
                    {
                        for (int pass = 0; pass < kHumanStepAnchorPasses; ++pass)
                        {
                            plainGlobal[0] = plainLocal[0];
                            // This relies on each parent having a lower index than its child and
                            // on bones from 1 up having a parent. With a higher parent index the
                            // product would read a value left over from the previous pass.
                            for (int i = 1; i < hsbmva::kHumanBoneCount; ++i)
                                plainGlobal[i] = hsbmath::XformMul(plainGlobal[hsbmva::HumanBoneParent(i)], plainLocal[i]);
                            // The passes compute identical results, so without this the compiler
                            // could drop the repeats and the anchor would look too cheap.
                            benchmark::DoNotOptimize(plainGlobal.data());
                        }
                        benchmark::ClobberMemory();
                    }
                });
            });
    }
    samples.Report(state, "ratio");
}
}

// The argument is the number of steps, so the absolute times cover 200 steps and not one.
BENCHMARK(HumanStepVsPlainCompositions)->Arg(200)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
