/*
 * Checks the life cycle of the avatar's runtime records: creation, cloning, binding, copying,
 * resetting and destruction. Avatars are built from one allocator and the records under test from
 * another that counts live blocks, so a test can end by demanding that nothing is left. The same
 * allocator can refuse requests after a set number, which drives the out-of-memory paths. Which
 * parts a record contains depends on whether the avatar is human and on the flags given at
 * creation, and the tests compare null and non-null members to pin that down.
 */
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/MovaraTransfer.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace
{
    namespace armva = movara::animation;
    namespace armath = movara::math;

    // Counts what is still allocated and refuses allocations past a budget.
    class AvatarRuntimeCountingAllocator : public movara::memory::RuntimeBaseAllocator
    {
    public:
        // The budget counts calls, not bytes: with a budget of 2 the third request returns null
        // without reaching the heap. Freeing a block does not give its share back.
        void* Allocate(std::uint64_t size, std::uint64_t align) override
        {
            if (m_Budget == 0)
                return nullptr;
            --m_Budget;
            void* pointer = m_Heap.Allocate(size, align);
            m_Live.insert(pointer);
            return pointer;
        }
        void Deallocate(void* pointer) override
        {
            // Null is let through before the bookkeeping, because it is never in the set and would
            // otherwise be reported as an unknown pointer.
            if (pointer == nullptr)
                return;
            // erase returns how many entries it removed, so anything but 1 means that the pointer
            // is not live here.
            EXPECT_EQ(1u, m_Live.erase(pointer)) << "freed twice or never allocated";
            m_Heap.Deallocate(pointer);
        }
        size_t Live() const { return m_Live.size(); }
        // Public so that a test can lower it at any point; the initial value is the largest
        // size_t, in effect no limit.
        size_t m_Budget = size_t(-1);

    private:
        movara::memory::HeapAllocator m_Heap{ kMemAnimation };
        std::set<void*> m_Live;
    };

    // Supplies avatars in two shapes, generic and human, since that choice decides which poses the
    // records carry.
    class MovaraAvatarRuntimeTest : public ::testing::Test
    {
    protected:
        // Avatar skeleton of 6 nodes; the human variant maps a 4-node human skeleton.
        armva::AvatarConstant* MakeAvatar(bool human)
        {
            armva::Skeleton* skeleton = armva::CreateSkeleton(6, 0, m_Parts);
            // Links nodes 1 to 5 into a chain; node 0 keeps the parent that CreateSkeleton gave
            // it.
            for (int i = 1; i < 6; ++i)
                skeleton->m_Node[i].m_ParentId = i - 1;
            armva::SkeletonPose* pose = armva::CreateSkeletonPose(*skeleton, m_Parts);
            armva::Human* h = nullptr;
            if (human)
            {
                h = armva::CreateHuman(m_Parts);
                armva::Skeleton* humanSkeleton = armva::CreateSkeleton(4, 0, m_Parts);
                for (int i = 1; i < 4; ++i)
                    humanSkeleton->m_Node[i].m_ParentId = i - 1;
                h->m_Skeleton.Set(humanSkeleton);
                // The human skeleton has 4 nodes against the avatar's 6, so a pose sized after the
                // wrong skeleton is recognised by its count.
                h->m_HumanBoneIndex[0] = 1;
            }
            // Built without a default pose and without a root motion skeleton, for which -1 is
            // passed as the bone index.
            return armva::CreateAvatarConstant(skeleton, pose, nullptr, h, nullptr, -1, armath::IdentityXform(), m_Parts);
        }

        // Avatar parts are kept away from the counting allocator. Live() therefore counts only
        // what the functions under test asked for, and 0 can be expected while the avatar still
        // exists.
        movara::memory::ChainedAllocator m_Parts{ 8192, kMemAnimation };
        AvatarRuntimeCountingAllocator m_Allocator;
    };

    // Pins the starting values of memory and input, on which the first frame depends, and the
    // one-way change of the first evaluation flag.
    TEST_F(MovaraAvatarRuntimeTest, MemoryInputAndFirstEvaluation)
    {
        const armva::AvatarConstant* avatar = MakeAvatar(false);
        armva::AvatarMemory* memory = armva::CreateAvatarMemory(*avatar, m_Allocator);
        ASSERT_NE(nullptr, memory);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(memory) % 16);
        // Transforms have to start as identities: a zeroed one would have w = 0, which is no
        // rotation, and a scale of 0.
        EXPECT_EQ(1.0f, memory->m_AvatarX.q.w);
        EXPECT_EQ(1.0f, memory->m_RightFootX.s.z);
        EXPECT_EQ(0.0f, memory->m_Pivot.y);
        // Midway between the two feet, so neither is favoured before any has moved.
        EXPECT_EQ(0.5f, memory->m_PivotWeight);
        EXPECT_TRUE(memory->m_FirstEval);
        EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);

        // A frame with no time passed does not count as an evaluation, so the flag has to survive
        // it.
        armva::UpdateFirstEval(*memory, 0.0f);
        EXPECT_TRUE(memory->m_FirstEval);
        // Playing backwards counts as well: it is a delta time other than 0 that clears the flag,
        // not a positive one.
        armva::UpdateFirstEval(*memory, -0.01f);
        EXPECT_FALSE(memory->m_FirstEval);
        armva::UpdateFirstEval(*memory, 0.0f);
        EXPECT_FALSE(memory->m_FirstEval) << "cleared for good";

        armva::AvatarInput* input = armva::CreateAvatarInput(*avatar, m_Allocator);
        ASSERT_NE(nullptr, input);
        EXPECT_EQ(0.0f, input->m_DeltaTime);
        // An index of -1 stands for no target, since 0 would be a usable index.
        EXPECT_EQ(-1, input->m_TargetIndex);
        EXPECT_EQ(1.0f, input->m_TargetTime);
        EXPECT_EQ(1.0f, input->m_FeetPivotWeight);
        // One sum covers five switches; each of them has to start off.
        EXPECT_EQ(0, input->m_IKOnFeet + input->m_StabilizeFeet + input->m_SeparateLimbPose + input->m_HumanIK + input->m_RootMotion);

        armva::DestroyAvatarInput(input, m_Allocator);
        armva::DestroyAvatarMemory(memory, m_Allocator);
        // Destroying or unbinding null must do nothing, so callers can clean up without checking
        // what was created. The count of 0 at the end covers these calls too.
        armva::DestroyAvatarInput(nullptr, m_Allocator);
        armva::DestroyAvatarMemory(nullptr, m_Allocator);
        armva::DestroyAvatarWorkspace(nullptr, m_Allocator);
        armva::DestroyAvatarOutput(nullptr, m_Allocator);
        armva::UnbindAvatarOutput(nullptr, m_Allocator);
        armva::DestroyAnimationNodeOutput(nullptr, m_Allocator);
        EXPECT_EQ(0u, m_Allocator.Live());
    }

    // The clone is produced in serialised form, so both its measured size and its independence
    // from the source are checked, then the failing case.
    TEST_F(MovaraAvatarRuntimeTest, MemoryCloneIsOneRelocatableBlock)
    {
        // Lives on the stack and gets values unlike the defaults, so a field left out of the
        // transfer shows up in the clone as a default.
        armva::AvatarMemory source;
        source.m_AvatarX.t = armath::MakeFloat3(1, 2, 3);
        source.m_RightFootX.q = armath::float4{ 0, 1, 0, 0 };
        source.m_Pivot = armath::float4{ 4, 5, 6, 0 };
        source.m_PivotWeight = 0.25f;
        source.m_FirstEval = false;
        // Both flags are set opposite to their initial values, for the same reason.
        source.m_SkeletonPoseOutputReady = true;
        // Three transforms, a vector, a float and two flags, rounded up to 16.
        EXPECT_EQ(176u, BlobSize::Measure(source, true));

        // Filled in by the clone call: the byte size on success, 0 on failure.
        std::uint32_t size = 0;
        armva::AvatarMemory* clone = armva::CloneAvatarMemory(source, m_Allocator, size);
        ASSERT_NE(nullptr, clone);
        EXPECT_EQ(176u, size);
        EXPECT_EQ(1u, m_Allocator.Live()) << "one block";
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(clone) % 16);
        // Changes the source after cloning; the clone still has to hold 2 and 0.25, so it cannot
        // refer back to the source.
        source.m_AvatarX.t.y = 20.0f;
        source.m_PivotWeight = 0.75f;
        EXPECT_EQ(2.0f, clone->m_AvatarX.t.y);
        EXPECT_EQ(3.0f, clone->m_AvatarX.t.z);
        EXPECT_EQ(1.0f, clone->m_RightFootX.q.y);
        EXPECT_EQ(6.0f, clone->m_Pivot.z);
        EXPECT_EQ(0.25f, clone->m_PivotWeight);
        EXPECT_FALSE(clone->m_FirstEval);
        EXPECT_TRUE(clone->m_SkeletonPoseOutputReady);
        // A single block needs only a single Deallocate, given to the allocator that made it.
        m_Allocator.Deallocate(clone);

        // From here on each allocation is refused. The size still holds 176 from the successful
        // call, so the expected 0 proves that a failure writes it too.
        m_Allocator.m_Budget = 0;
        LogCapture log;
        EXPECT_EQ(nullptr, armva::CloneAvatarMemory(source, m_Allocator, size));
        EXPECT_EQ(0u, size);
        log.Expect(kLogTypeError, "Out of memory creating the memory clone of an avatar");
    }

    TEST_F(MovaraAvatarRuntimeTest, WorkspaceAndOutputFollowTheAvatar)
    {
        // The rows cover the four combinations of two inputs. Workspace poses and human poses
        // depend on the human alone, the matrix pose on the absence of a hierarchy, and the
        // skeleton pose exists if either the avatar is human or there is no hierarchy.
        const struct
        {
            bool human, hierarchy;
            bool workspacePoses, skeletonPose, matrixPose, humanPoses;
        } cases[] = {
            { false, false, false, true, true, false },
            { false, true, false, false, false, false },
            { true, false, true, true, true, true },
            { true, true, true, true, false, true },
        };
        for (const auto& c : cases)
        {
            const armva::AvatarConstant* avatar = MakeAvatar(c.human);
            armva::AvatarWorkspace* workspace = armva::CreateAvatarWorkspace(*avatar, m_Allocator);
            ASSERT_NE(nullptr, workspace);
            EXPECT_EQ(c.workspacePoses, workspace->m_BodySkeletonPoseLocal != nullptr) << c.human << c.hierarchy;
            EXPECT_EQ(c.workspacePoses, workspace->m_BodySkeletonPoseScratch != nullptr) << c.human << c.hierarchy;
            if (c.workspacePoses)
            {
                // The body poses in the workspace follow the human skeleton with its 4 nodes,
                // whereas the output pose below follows the avatar with 6.
                EXPECT_EQ(4u, workspace->m_BodySkeletonPoseGlobal->m_Count);
                EXPECT_EQ(1.0f, workspace->m_BodySkeletonPoseGlobal->m_X[3].q.w);
            }
            EXPECT_EQ(1.0f, workspace->m_AvatarX.q.w);

            armva::AvatarOutput* output = armva::CreateAvatarOutput(*avatar, c.hierarchy, m_Allocator);
            ASSERT_NE(nullptr, output);
            EXPECT_EQ(c.skeletonPose, output->m_SkeletonPoseOutput != nullptr) << c.human << c.hierarchy;
            EXPECT_EQ(c.matrixPose, output->m_SkeletonMatrixPoseOutput != nullptr) << c.human << c.hierarchy;
            EXPECT_EQ(c.humanPoses, output->m_HumanPoseOutput != nullptr) << c.human << c.hierarchy;
            EXPECT_EQ(c.humanPoses, output->m_HumanPoseWorkOutput != nullptr) << c.human << c.hierarchy;
            if (c.skeletonPose)
            {
                EXPECT_EQ(6u, output->m_SkeletonPoseOutput->m_Count);
            }
            if (c.humanPoses)
            {
                EXPECT_EQ(1.0f, output->m_HumanPoseLimbOutput->m_GoalArray[2].m_X.q.w);
                EXPECT_EQ(0.0f, output->m_HumanPoseLimbOutput->m_DoFArray[54]);
            }
            // Creating an output does not give it motion or values; BindAvatarOutput does, so a
            // caller has to bind before writing motion.
            EXPECT_EQ(nullptr, output->m_MotionOutput);

            armva::ValueArrayConstant* layout = armva::CreateValueArrayConstant(armva::kFloatType, 3, m_Allocator);
            // The flag asks for motion. The layout of 3 floats determines the size of both the
            // dynamic values and their mask.
            ASSERT_TRUE(armva::BindAvatarOutput(*output, true, layout, m_Allocator));
            ASSERT_NE(nullptr, output->m_MotionOutput);
            EXPECT_EQ(1.0f, output->m_MotionOutput->m_MotionX.q.w);
            EXPECT_EQ(3u, output->m_DynamicValuesOutput->m_FloatCount);
            EXPECT_EQ(3u, output->m_DynamicValuesMask->m_FloatCount);
            // Binding again replaces what was bound.
            ASSERT_TRUE(armva::BindAvatarOutput(*output, false, layout, m_Allocator));
            // Bound without motion this time, so the earlier motion output has to be gone and not
            // merely left in place. The live count at the end of the loop shows whether it was
            // also freed.
            EXPECT_EQ(nullptr, output->m_MotionOutput);
            armva::UnbindAvatarOutput(output, m_Allocator);
            // Unbinding has to clear the pointers as well as free the arrays, otherwise the later
            // binding and destruction would free them a second time.
            EXPECT_EQ(nullptr, output->m_DynamicValuesOutput);
            EXPECT_EQ(nullptr, output->m_DynamicValuesMask);
            // Bound once more so that DestroyAvatarOutput meets an output with arrays still
            // attached and has to release them itself.
            ASSERT_TRUE(armva::BindAvatarOutput(*output, true, layout, m_Allocator));
            // The layout goes before the output, so releasing the bound values may not depend on
            // it.
            armva::DestroyValueArrayConstant(layout, m_Allocator);
            armva::DestroyAvatarOutput(output, m_Allocator);
            armva::DestroyAvatarWorkspace(workspace, m_Allocator);
            EXPECT_EQ(0u, m_Allocator.Live()) << c.human << c.hierarchy;
        }
    }

    // Raises the budget one allocation at a time, so that creation is cut short after each of its
    // allocations in turn and has to undo those already made.
    TEST_F(MovaraAvatarRuntimeTest, RunningOutOfMemoryFreesWhatWasMade)
    {
        // A human avatar without hierarchy is the combination with the most output parts, and so
        // the most points at which creation can break off.
        const armva::AvatarConstant* avatar = MakeAvatar(true);
        // Every budget short of a complete record fails cleanly, logged, with nothing left over.
        int failures = 0;
        // Ends at the first budget that suffices; 40 is just a bound that keeps the loop finite.
        for (size_t budget = 0; budget < 40; ++budget)
        {
            m_Allocator.m_Budget = budget;
            // Made anew in each round, before the call, so that every failure has to log its own
            // message.
            LogCapture log;
            armva::AvatarOutput* output = armva::CreateAvatarOutput(*avatar, false, m_Allocator);
            if (output == nullptr)
            {
                ++failures;
                log.Expect(kLogTypeError, "Out of memory creating the output of an avatar");
                EXPECT_EQ(0u, m_Allocator.Live()) << budget;
                continue;
            }
            // Lifted again, as the attempt may have used up the whole budget.
            m_Allocator.m_Budget = size_t(-1);
            armva::DestroyAvatarOutput(output, m_Allocator);
            EXPECT_EQ(0u, m_Allocator.Live());
            break;
        }
        // Budgets are tried from 0 upwards until one works, so more than 3 failures means that 0,
        // 1, 2 and 3 all failed and the output takes at least four allocations. Without this check
        // a creation that never failed would pass the loop unnoticed.
        EXPECT_GT(failures, 3);
        for (size_t budget = 0; budget < 40; ++budget)
        {
            m_Allocator.m_Budget = budget;
            LogCapture log;
            // Works without a value layout; motion and two human poses are what gets allocated
            // here.
            armva::AnimationNodeOutput* node = armva::CreateAnimationNodeOutput(nullptr, true, true, false, m_Allocator);
            if (node == nullptr)
            {
                log.Expect(kLogTypeError, "Out of memory creating the node output of an avatar");
                EXPECT_EQ(0u, m_Allocator.Live()) << budget;
                continue;
            }
            m_Allocator.m_Budget = size_t(-1);
            armva::DestroyAnimationNodeOutput(node, m_Allocator);
            break;
        }
        // One allocation succeeds and the next is refused, so the workspace has something to give
        // back before it returns null.
        m_Allocator.m_Budget = 1;
        LogCapture log;
        armva::AvatarWorkspace* workspace = armva::CreateAvatarWorkspace(*avatar, m_Allocator);
        EXPECT_EQ(nullptr, workspace);
        log.Expect(kLogTypeError, "Out of memory creating the workspace of an avatar");
        EXPECT_EQ(0u, m_Allocator.Live());
    }

    // Goes through the kinds of node output, then copies between nodes of unequal shape, and
    // finally resets one and destroys them all.
    TEST_F(MovaraAvatarRuntimeTest, NodeOutputsCopyAndReset)
    {
        armva::ValueArrayConstant* layout = armva::CreateValueArrayConstant(armva::kFloatType, 2, m_Allocator);
        // The flags ask in turn for motion, for a human pose and for a single human pose in place
        // of two.
        armva::AnimationNodeOutput* generic = armva::CreateAnimationNodeOutput(layout, false, false, false, m_Allocator);
        ASSERT_NE(nullptr, generic);
        EXPECT_EQ(nullptr, generic->m_MotionOutput);
        EXPECT_EQ(nullptr, generic->m_HumanPose);
        EXPECT_EQ(2u, generic->m_Values->m_FloatCount);
        armva::AnimationNodeOutput* motion = armva::CreateAnimationNodeOutput(layout, true, false, false, m_Allocator);
        EXPECT_NE(nullptr, motion->m_MotionOutput);
        EXPECT_EQ(nullptr, motion->m_HumanPose);

        // Motion is not asked for, yet a human node gets it, because its human poses go together
        // with the motion.
        armva::AnimationNodeOutput* source = armva::CreateAnimationNodeOutput(layout, false, true, false, m_Allocator);
        armva::AnimationNodeOutput* single = armva::CreateAnimationNodeOutput(layout, false, true, true, m_Allocator);
        ASSERT_NE(nullptr, source);
        ASSERT_NE(nullptr, single);
        ASSERT_NE(nullptr, source->m_MotionOutput) << "a human node always carries motion";
        ASSERT_NE(nullptr, source->m_HumanPoseSecond);
        EXPECT_EQ(nullptr, single->m_HumanPoseSecond) << "exactly one human pose";
        // New nodes are not valid until something is written, even though their members already
        // exist.
        EXPECT_EQ(0, source->m_MotionValid + source->m_HumanPoseValid);

        // Each value is unlike its default and goes into a different member, so the checks below
        // can tell which members a copy took along.
        source->m_Values->m_FloatValues[1] = 7.0f;
        source->m_ValuesMask->m_FloatValues[1] = 1;
        source->m_MotionOutput->m_RootX.t.x = 3.0f;
        source->m_MotionOutput->m_LeftGoalSpeed = 2.0f;
        source->m_HumanPose->m_DoFArray[10] = 0.5f;
        source->m_HumanPose->m_LookAtWeight.y = 0.25f;
        source->m_HumanPoseSecond->m_DoFArray[11] = -0.5f;

        const armva::HumanPoseMask full = armva::FullHumanPoseMask();
        // Copies motion but not the human part. This has to come before the full copy, while the
        // target's pose is still at zero and a wrongly copied 0.5 would be seen.
        armva::CopyAnimationNodeOutput(*single, *source, true, false, full);
        EXPECT_EQ(7.0f, single->m_Values->m_FloatValues[1]);
        EXPECT_EQ(1, single->m_ValuesMask->m_FloatValues[1]);
        EXPECT_EQ(3.0f, single->m_MotionOutput->m_RootX.t.x);
        EXPECT_EQ(0.0f, single->m_MotionOutput->m_LeftGoalSpeed) << "no human: the feet are not copied";
        EXPECT_EQ(0.0f, single->m_HumanPose->m_DoFArray[10]) << "no human: no pose copy";

        // The same nodes again with the human flag set: the pose now arrives although the target
        // has one human pose and the source two.
        armva::CopyAnimationNodeOutput(*single, *source, true, true, full);
        EXPECT_EQ(0.5f, single->m_HumanPose->m_DoFArray[10]);
        EXPECT_EQ(0.25f, single->m_HumanPose->m_LookAtWeight.y);

        armva::AnimationNodeOutput* both = armva::CreateAnimationNodeOutput(layout, false, true, false, m_Allocator);
        armva::CopyAnimationNodeHumanPoses(*both, *source, full);
        // Both nodes have a second pose here, so it is copied along with the first.
        EXPECT_EQ(-0.5f, both->m_HumanPoseSecond->m_DoFArray[11]);
        armva::CopyAnimationNodeHumanPoses(*both, *single, full);
        // The target's second pose keeps the -0.5 of the copy before: it is neither cleared nor
        // filled from the first pose.
        EXPECT_EQ(-0.5f, both->m_HumanPoseSecond->m_DoFArray[11]) << "a source with one pose copies only that one";
        armva::HumanPoseMask rootOnly;
        // Starts from an empty mask and lets bit 0 through, which stands for the root.
        rootOnly.Set(0, true);
        // The third argument is false, but the human flag together with the root bit is enough to
        // bring the root over. The foot speed is not covered by that bit and stays 0.
        armva::CopyAnimationNodeMotion(*both, *source, false, true, rootOnly);
        EXPECT_EQ(3.0f, both->m_MotionOutput->m_RootX.t.x);
        EXPECT_EQ(0.0f, both->m_MotionOutput->m_LeftGoalSpeed);

        // Valid flags and a goal weight are set by hand, so that the resets have something to
        // clear or to keep.
        both->m_MotionValid = 1;
        both->m_HumanPoseValid = 1;
        both->m_HumanPose->m_GoalArray[0].m_WeightT = 0.5f;
        armva::ResetAnimationNodeMotion(*both);
        armva::ResetAnimationNodeHumanPoses(*both);
        EXPECT_EQ(0, both->m_MotionValid);
        EXPECT_EQ(0, both->m_HumanPoseValid);
        EXPECT_EQ(0.0f, both->m_MotionOutput->m_RootX.t.x);
        EXPECT_EQ(0.0f, both->m_HumanPose->m_DoFArray[10]);
        EXPECT_EQ(0.0f, both->m_HumanPoseSecond->m_DoFArray[11]);
        // Someone who reuses a node and needs goals without weight has to clear the weights
        // separately.
        EXPECT_EQ(0.5f, both->m_HumanPose->m_GoalArray[0].m_WeightT) << "a reset keeps goal weights";
        // The generic node has no motion output, so the reset must cope with null and still leave
        // the flag at 0.
        armva::ResetAnimationNodeMotion(*generic);
        EXPECT_EQ(0, generic->m_MotionValid);

        for (armva::AnimationNodeOutput* node : { generic, motion, source, single, both })
            armva::DestroyAnimationNodeOutput(node, m_Allocator);
        armva::DestroyValueArrayConstant(layout, m_Allocator);
        // The nodes and the layout were the only things taken from m_Allocator, so a block still
        // live here would be a part that some destruction overlooked.
        EXPECT_EQ(0u, m_Allocator.Live());
    }
} // namespace
