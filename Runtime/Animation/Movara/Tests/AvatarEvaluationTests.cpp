/*
 * Drives the per-frame evaluation steps of an avatar one at a time, on small hand-built skeletons,
 * and compares the results with numbers worked out by hand. The fixture builds a human avatar with
 * its memory, input, workspace and output records, and binds the output so that motion exists
 * before a test writes to it. A test then plays the part of the earlier steps: it fills the
 * motion, goals or poses that a step reads, calls the step, and reads what it left in the memory,
 * workspace or output. Some tests call steps in sequence and rely on state kept in the memory
 * record, so the order of calls inside them matters. The root motion test stands apart from the
 * fixture, because it needs an avatar without a human.
 */
#include "Runtime/Animation/Movara/AvatarEvaluation.h"
#include "Runtime/Animation/Movara/HumanBones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    namespace evmva = movara::animation;
    namespace evmath = movara::math;

    // Divides by the axis length, so callers may pass an axis that is not normalised, but not a
    // zero one. A turn of 0.5 about (0, 1, 0) gives y = sin(0.25) = 0.247 and w = cos(0.25) =
    // 0.969.
    evmath::float4 EvalTestAxisAngle(float x, float y, float z, float radians)
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        const float s = std::sin(0.5f * radians) / length;
        return evmath::float4{ x * s, y * s, z * s, std::cos(0.5f * radians) };
    }

    // Takes the expected point first. A tolerance of 0 demands equal components, which suits
    // values that are copied; computed ones pass a small margin. The checks are not fatal, so a
    // wrong point reports each component that differs.
    void EvalTestExpectPoint(const evmath::float3& e, const evmath::float3& v, float tolerance, const char* what)
    {
        EXPECT_NEAR(e.x, v.x, tolerance) << what;
        EXPECT_NEAR(e.y, v.y, tolerance) << what;
        EXPECT_NEAR(e.z, v.z, tolerance) << what;
    }

    // Googletest builds a new fixture for each test, so tests may freely change the human, the
    // memory and the input without affecting one another.
    class MovaraAvatarEvaluationTest : public ::testing::Test
    {
    protected:
        // Avatar skeleton of 5 nodes (ids 100 + i, a chain); the human skeleton maps nodes 1 to 3
        // onto avatar nodes 2 to 4 by id.
        void SetUp() override
        {
            evmva::Skeleton* skeleton = evmva::CreateSkeleton(5, 0, m_Allocator);
            evmva::SkeletonPose* bind = evmva::CreateSkeletonPose(*skeleton, m_Allocator);
            evmva::SkeletonPose* defaults = evmva::CreateSkeletonPose(*skeleton, m_Allocator);
            for (int i = 0; i < 5; ++i)
            {
                // Gives the root the parent -1 and places each parent before its child.
                skeleton->m_Node[i].m_ParentId = i - 1;
                skeleton->m_ID[i] = 100 + i;
                // The bind and default poses differ on purpose: a node left at (0, 0.5, 0) shows
                // that the bind pose was used, one at (0.1, 0.4, 0) the default pose.
                bind->m_X[i].t = evmath::MakeFloat3(0, 0.5f, 0);
                defaults->m_X[i].t = evmath::MakeFloat3(0.1f, 0.4f, 0);
            }
            m_Human = evmva::CreateHuman(m_Allocator);
            evmva::Skeleton* humanSkeleton = evmva::CreateSkeleton(4, 0, m_Allocator);
            evmva::SkeletonPose* humanReference = evmva::CreateSkeletonPose(*humanSkeleton, m_Allocator);
            for (int i = 0; i < 4; ++i)
            {
                humanSkeleton->m_Node[i].m_ParentId = i - 1;
                // Human nodes 0 to 3 get the ids 100, 102, 103 and 104. Id 101 is left out, so
                // avatar node 1 has no human counterpart and the two index ranges are shifted by
                // one from there on.
                humanSkeleton->m_ID[i] = i == 0 ? 100 : 100 + i + 1;
            }
            m_Human->m_Skeleton.Set(humanSkeleton);
            m_Human->m_SkeletonPose.Set(humanReference);
            // Scale and spacing are neither 1 nor 0, so that a step which forgets them gives a
            // wrong number. Several expected values below contain the factor 2 or the product 0.2.
            // Tests change the human later through this same pointer.
            m_Human->m_Scale = 2.0f;
            m_Human->m_FeetSpacing = 0.1f;
            m_Avatar = evmva::CreateAvatarConstant(skeleton, bind, defaults, m_Human, nullptr, -1, evmath::IdentityXform(), m_Allocator);
            m_Memory = evmva::CreateAvatarMemory(*m_Avatar, m_Allocator);
            m_Input = evmva::CreateAvatarInput(*m_Avatar, m_Allocator);
            m_Workspace = evmva::CreateAvatarWorkspace(*m_Avatar, m_Allocator);
            m_Output = evmva::CreateAvatarOutput(*m_Avatar, true, m_Allocator);
            // Value arrays are 64-aligned: they come from the heap.
            ASSERT_TRUE(evmva::BindAvatarOutput(*m_Output, true, nullptr, m_Heap));
        }

        // Runs even when the assertion in SetUp fails, possibly with m_Output still null, which
        // the unbinding accepts. Only the bound arrays came from m_Heap; the records themselves
        // belong to m_Allocator.
        void TearDown() override { evmva::UnbindAvatarOutput(m_Output, m_Heap); }

        movara::memory::ChainedAllocator m_Allocator{ 16384, kMemAnimation };
        movara::memory::HeapAllocator m_Heap{ kMemAnimation };
        evmva::Human* m_Human = nullptr;
        evmva::AvatarConstant* m_Avatar = nullptr;
        evmva::AvatarMemory* m_Memory = nullptr;
        evmva::AvatarInput* m_Input = nullptr;
        evmva::AvatarWorkspace* m_Workspace = nullptr;
        evmva::AvatarOutput* m_Output = nullptr;
    };

    // Covers a frame without motion first, which must leave the transform exactly as it was, then
    // one with both a velocity and a turn.
    TEST_F(MovaraAvatarEvaluationTest, AvatarTransformFollowsTheRootMotion)
    {
        m_Memory->m_AvatarX.t = evmath::MakeFloat3(1, 0, 2);
        m_Memory->m_AvatarX.q = EvalTestAxisAngle(0, 1, 0, 0.5f);
        // A copy, because UpdateAvatarX advances the transform in the memory in place.
        const evmath::xform start = m_Memory->m_AvatarX;
        evmva::UpdateAvatarX(*m_Avatar, *m_Input, *m_Output, *m_Memory);
        EvalTestExpectPoint(start.t, m_Memory->m_AvatarX.t, 0.0f, "no motion");
        EXPECT_EQ(start.q.y, m_Memory->m_AvatarX.q.y);

        evmva::MotionOutput& motion = *m_Output->m_MotionOutput;
        // The step length is read from the motion output: the delta time of m_Input is still 0
        // here, yet the avatar has to move.
        motion.m_DeltaTime = 0.5f;
        motion.m_Velocity = evmath::float4{ 0, 0, 1, 0 };
        motion.m_AngularVelocity = evmath::float4{ 0, 0.4f, 0, 0 };
        evmva::UpdateAvatarX(*m_Avatar, *m_Input, *m_Output, *m_Memory);
        // Half a unit forward, doubled by the human scale, in the avatar's frame; a 0.2 turn.
        EvalTestExpectPoint(start.t + evmath::QuatMulVec(start.q, evmath::MakeFloat3(0, 0, 1.0f)), m_Memory->m_AvatarX.t, 1e-5f, "moved");
        // The turn is not multiplied by the human scale: 0.4 * 0.5 = 0.2 on top of 0.5 gives 0.7.
        // The absolute value is taken because q and -q stand for the same rotation; a dot product
        // of 1 or -1 means that they agree.
        EXPECT_NEAR(1.0f, std::fabs(evmath::Dot(EvalTestAxisAngle(0, 1, 0, 0.7f), m_Memory->m_AvatarX.q)), 1e-6f);
    }

    // Three evaluations in a row: feet at rest, one foot moving, then the correction of the root
    // motion once a pivot has been kept from before.
    TEST_F(MovaraAvatarEvaluationTest, FeetPivotWeighsTheFootThatMoves)
    {
        evmva::MotionOutput& motion = *m_Output->m_MotionOutput;
        motion.m_DeltaTime = 0.1f;
        motion.m_MotionXZWeight = 0.8f;
        motion.m_LeftGoalX.t = evmath::MakeFloat3(-0.2f, 0, 0.1f);
        motion.m_RightGoalX.t = evmath::MakeFloat3(0.2f, 0, -0.3f);
        evmva::EvaluateFeetPivot(*m_Avatar, *m_Input, *m_Memory, *m_Workspace, *m_Output);
        // A weight of 0 puts the pivot on the left foot and 1 on the right. At 0.5 it lies midway:
        // x = (-0.2 + 0.2) / 2 = 0 and z = (0.1 - 0.3) / 2 = -0.1.
        EXPECT_EQ(0.5f, m_Memory->m_PivotWeight) << "both feet still";
        EXPECT_NEAR(0.0f, m_Memory->m_Pivot.x, 1e-7f);
        EXPECT_NEAR(-0.1f, m_Memory->m_Pivot.z, 1e-7f);

        motion.m_LeftGoalDeltaX.t = evmath::MakeFloat3(0, 0, 0.05f);
        evmva::EvaluateFeetPivot(*m_Avatar, *m_Input, *m_Memory, *m_Workspace, *m_Output);
        // Movement of the left foot pushes the pivot towards the right one, which stands still.
        // The full shift of 0.5 is scaled by m_MotionXZWeight: 0.5 + 0.5 * 0.8 = 0.9, and x = -0.2
        // + 0.4 * 0.9 = 0.16.
        EXPECT_NEAR(0.5f + 0.5f * 0.8f, m_Memory->m_PivotWeight, 1e-6f) << "only the left foot moves";
        EXPECT_NEAR(-0.2f + 0.4f * 0.9f, m_Memory->m_Pivot.x, 1e-6f);

        // After the first evaluation the root motion is corrected towards the kept pivot.
        m_Memory->m_FirstEval = false;
        // Overwrites what the two calls above stored, so that the correction starts from round
        // numbers.
        m_Memory->m_Pivot = evmath::float4{ 0.5f, 0, 0, 0 };
        m_Memory->m_PivotWeight = 0.5f;
        // Both feet rest again and the velocity starts at zero, so whatever velocity comes out is
        // the pivot correction alone.
        motion.m_LeftGoalDeltaX.t = evmath::MakeFloat3(0, 0, 0);
        motion.m_Velocity = evmath::float4{ 0, 0, 0, 0 };
        m_Input->m_FeetPivotWeight = 1.0f;
        evmva::EvaluateFeetPivot(*m_Avatar, *m_Input, *m_Memory, *m_Workspace, *m_Output);
        // Previous pivot: the feet's midpoint (0, 0, -0.1); correction (0.5, 0, 0.1) times 0.8.
        EXPECT_NEAR(0.4f / 0.1f, motion.m_Velocity.x, 1e-5f);
        // The correction is a distance, while the motion holds a velocity, hence the division by
        // the delta time of 0.1: 0.4 becomes 4 and 0.08 becomes 0.8 units per second.
        EXPECT_NEAR(0.08f / 0.1f, motion.m_Velocity.z, 1e-5f);
        EXPECT_NEAR(0.0f, motion.m_Velocity.y, 1e-7f);
        // The corrected placement goes to the workspace, in avatar units: (0.4, 0, 0.08) times the
        // human scale of 2.
        EvalTestExpectPoint(evmath::MakeFloat3(0.8f, 0, 0.16f), m_Workspace->m_AvatarX.t, 1e-5f, "scaled by the human");
    }

    // Calls StabilizeFootGoal for goal 0, the left foot, first with spacing alone and then with
    // stabilising alone, so that each effect can be checked without the other.
    TEST_F(MovaraAvatarEvaluationTest, FootGoalsAreHeldAndSpaced)
    {
        evmva::HumanGoal& left = m_Output->m_HumanPoseWorkOutput->m_GoalArray[0];
        left.m_X.t = evmath::MakeFloat3(-0.2f, 0.1f, 0.3f);
        // A quarter turn about y carries the foot's z axis onto x, so the spacing shows up in x
        // only: -2 * 0.1 = -0.2, times the avatar scale of 2 gives -0.4.
        left.m_X.q = EvalTestAxisAngle(0, 1, 0, 1.5707964f);
        m_Memory->m_AvatarX.s = evmath::MakeFloat3(2, 2, 2);
        // Not stabilised: full weights, then the spacing of -scale * spacing along the foot's z,
        // levelled, times the avatar scale.
        evmva::StabilizeFootGoal(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, 0);
        EXPECT_EQ(1.0f, left.m_WeightT);
        EXPECT_EQ(1.0f, left.m_WeightR);
        EvalTestExpectPoint(evmath::MakeFloat3(-0.2f - 0.4f, 0.1f, 0.3f), left.m_X.t, 1e-5f, "spaced");

        // Stabilised: a foot that moved less than its speed allows stays where the pose put it;
        // a foot too slow to count is held where it was.
        m_Human->m_FeetSpacing = 0.0f;
        m_Memory->m_AvatarX.s = evmath::MakeFloat3(1, 1, 1);
        // With the same avatar transform in the workspace and in the memory, the avatar itself
        // does not move between the frames, and only the foot's own displacement counts.
        m_Workspace->m_AvatarX = m_Memory->m_AvatarX;
        m_Input->m_StabilizeFeet = 1;
        m_Input->m_DeltaTime = 0.1f;
        m_Memory->m_FirstEval = false;
        // Over 0.1 seconds the first speed allows 0.5, more than the 0.05 the foot moved, so the
        // goal is reached. The second would allow 0.005, but the foot is expected at exactly its
        // old x of 0 and not at 0.005: below a certain speed it does not creep.
        const struct { float speed; bool reaches; } cases[] = { { 5.0f, true }, { 0.05f, false } };
        for (const auto& c : cases)
        {
            // The call rewrites the goal in place, so the new goal and the previous foot are both
            // set again for each case.
            left.m_X.t = evmath::MakeFloat3(0.05f, 0, 0.3f);
            left.m_X.q = evmath::QuatIdentity();
            m_Memory->m_LeftFootX = evmath::IdentityXform();
            m_Memory->m_LeftFootX.t = evmath::MakeFloat3(0, 0, 0.3f);
            m_Output->m_MotionOutput->m_LeftGoalSpeed = c.speed;
            evmva::StabilizeFootGoal(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, 0);
            EXPECT_NEAR(c.reaches ? 0.05f : 0.0f, left.m_X.t.x, 1e-6f) << c.speed;
            EXPECT_NEAR(0.3f, left.m_X.t.z, 1e-6f) << c.speed;
        }
        // In between: a speed of 0.2 units per second over 0.1 seconds allows 0.02 of the 0.05.
        left.m_X.t = evmath::MakeFloat3(0.05f, 0, 0.3f);
        // This speed lies above the one that held the foot still, so the goal is neither reached
        // nor refused but approached from x = 0 as far as the speed allows.
        m_Memory->m_LeftFootX.t = evmath::MakeFloat3(0, 0, 0.3f);
        m_Output->m_MotionOutput->m_LeftGoalSpeed = 0.2f;
        evmva::StabilizeFootGoal(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, 0);
        EXPECT_NEAR(0.02f, left.m_X.t.x, 1e-6f);
    }

    // Reads a pose out of a value array and writes it back, with bindings that cover a good index,
    // a missing one and one past the end.
    TEST_F(MovaraAvatarEvaluationTest, ValuesAndSkeletonPoses)
    {
        // Holds positions only, so any rotation index in the bindings points past the end of an
        // empty range.
        evmva::ValueArrayConstant* layout = evmva::CreateValueArrayConstant(evmva::kPositionType, 2, m_Allocator);
        evmva::ValueArray* values = evmva::CreateValueArray(layout, m_Heap);
        ASSERT_NE(nullptr, values);
        ASSERT_EQ(2u, values->m_PositionCount);
        values->m_PositionValues[0] = evmath::MakeFloat3(1, 2, 3);
        values->m_PositionValues[1] = evmath::MakeFloat3(4, 5, 6);
        // One entry per node, where -1 means unbound. Node 1 takes position 1 and node 2 position
        // 0, crossed over so that using the node order instead of the binding would show.
        const evmva::ValueTransformIndex bindings[5] = { { -1, -1, -1 }, { 1, -1, -1 }, { 0, 0, 0 }, { 7, -1, -1 }, { -1, -1, -1 } };
        evmva::SkeletonPose* pose = evmva::CreateSkeletonPose(5, m_Allocator);
        const evmva::SkeletonPose& defaults = *m_Avatar->m_DefaultPose.Get();
        // Only node 4 is marked to be skipped; -1 lets a node through.
        const std::int32_t skip[5] = { -1, -1, -1, -1, 0 };
        evmva::ValuesToSkeletonPose(5, defaults, *values, bindings, *pose, skip, 1);
        // The default pose has a y of 0.4, so a 0 proves that node 0 was not written at all, as
        // opposed to being given its default. The same holds for node 4 below.
        EXPECT_EQ(0.0f, pose->m_X[0].t.y) << "before the first node";
        EvalTestExpectPoint(evmath::MakeFloat3(4, 5, 6), pose->m_X[1].t, 0.0f, "bound");
        EvalTestExpectPoint(evmath::MakeFloat3(1, 2, 3), pose->m_X[2].t, 0.0f, "bound");
        EXPECT_EQ(1.0f, pose->m_X[2].q.w) << "no rotation values: the default";
        EvalTestExpectPoint(evmath::MakeFloat3(0.1f, 0.4f, 0), pose->m_X[3].t, 0.0f, "index past the values");
        EXPECT_EQ(0.0f, pose->m_X[4].t.y) << "skipped";

        // Only node 1 changes. Node 2 writes back the (1, 2, 3) it was given, so value 0 has to
        // stay the same.
        pose->m_X[1].t = evmath::MakeFloat3(7, 8, 9);
        evmva::SkeletonPoseToValues(*pose, bindings, *values);
        EvalTestExpectPoint(evmath::MakeFloat3(7, 8, 9), values->m_PositionValues[1], 0.0f, "written back");
        EvalTestExpectPoint(evmath::MakeFloat3(1, 2, 3), values->m_PositionValues[0], 0.0f, "node 2 unchanged");
        // Must go back to the heap allocator that made it; the layout stays with m_Allocator.
        evmva::DestroyValueArray(values, m_Heap);
    }

    // Checks the path from the solved human pose to the avatar skeleton: root, unmapped node, hips
    // and the mapped nodes further down are each treated differently.
    TEST_F(MovaraAvatarEvaluationTest, HumanSkeletonPoseCarriedIntoTheAvatar)
    {
        evmva::SkeletonPose& local = *m_Workspace->m_BodySkeletonPoseLocal;
        for (int i = 1; i < 4; ++i)
        {
            // Each node gets its own offset and angle, so a pose written to the wrong node is
            // noticed. Node 0 is set apart, as it holds a world placement.
            local.m_X[i].t = evmath::MakeFloat3(0.1f * i, 0.2f, 0);
            local.m_X[i].q = EvalTestAxisAngle(1, 0, 0, 0.1f * i);
        }
        // The human root holds the root placement in world space; the avatar stands at (3, 0, 0).
        local.m_X[0].t = evmath::MakeFloat3(3, 1, 0);
        m_Memory->m_AvatarX.t = evmath::MakeFloat3(3, 0, 0);
        evmva::HumanToAvatarSkeletonPose(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace);
        const evmva::SkeletonPose& pose = *m_Output->m_SkeletonPoseOutput;
        EvalTestExpectPoint(evmath::MakeFloat3(3, 0, 0), pose.m_X[0].t, 0.0f, "avatar transform at the root");
        // The y of 0.5 tells the bind pose from the default pose, which would give (0.1, 0.4, 0).
        EvalTestExpectPoint(evmath::MakeFloat3(0, 0.5f, 0), pose.m_X[1].t, 0.0f, "unmapped: bind pose");
        // The hips, below the human root, re-expressed below the avatar root.
        EvalTestExpectPoint(evmath::MakeFloat3(0.1f, 1.2f, 0), pose.m_X[2].t, 1e-6f, "hips");
        // The hips' world position is (3, 1, 0) + (0.1, 0.2, 0) = (3.1, 1.2, 0); less the avatar's
        // (3, 0, 0) this leaves (0.1, 1.2, 0). Human root and avatar are both unrotated, so the
        // hips keep their rotation.
        EXPECT_NEAR(local.m_X[1].q.x, pose.m_X[2].q.x, 1e-6f);
        for (int i = 2; i < 4; ++i)
        {
            // Below the hips the local transforms are carried over as they are, from human node i
            // to avatar node i + 1, with no human scale applied.
            EvalTestExpectPoint(local.m_X[i].t, pose.m_X[i + 1].t, 1e-6f, "mapped");
            EXPECT_NEAR(local.m_X[i].q.x, pose.m_X[i + 1].q.x, 1e-6f);
        }
    }

    // Checks that the root motion bone keeps its placement when its parent is put back to the
    // default pose.
    TEST(MovaraAvatarEvaluationRootMotion, RootMotionBoneReExpressedOverTheDefaultPose)
    {
        movara::memory::ChainedAllocator allocator(8192, kMemAnimation);
        evmva::Skeleton* skeleton = evmva::CreateSkeleton(3, 0, allocator);
        evmva::SkeletonPose* bind = evmva::CreateSkeletonPose(*skeleton, allocator);
        evmva::SkeletonPose* defaults = evmva::CreateSkeletonPose(*skeleton, allocator);
        for (int i = 0; i < 3; ++i)
        {
            skeleton->m_Node[i].m_ParentId = i - 1;
            skeleton->m_ID[i] = 10 + i;
        }
        defaults->m_X[1].t = evmath::MakeFloat3(0, 1, 0);
        // Without this rotation and the offset above, re-expressing the bone would change little
        // and an omitted step could pass.
        defaults->m_X[1].q = EvalTestAxisAngle(0, 0, 1, 0.3f);
        evmva::Skeleton* rootMotion = evmva::CreateSkeleton(3, 0, allocator);
        evmva::CopySkeleton(*skeleton, *rootMotion);
        // No human here: the root motion skeleton and the bone index, 2, are what
        // RootMotionBoneToValues works from.
        evmva::AvatarConstant* avatar = evmva::CreateAvatarConstant(skeleton, bind, defaults, nullptr, rootMotion, 2, evmath::IdentityXform(), allocator);
        ASSERT_EQ(3u, avatar->m_RootMotionSkeletonIndexCount);

        evmva::ValueArrayConstant* positions = evmva::CreateValueArrayConstant(evmva::kPositionType, 2, allocator);
        movara::memory::HeapAllocator heap(kMemAnimation);
        evmva::ValueArray* values = evmva::CreateValueArray(positions, heap);
        ASSERT_NE(nullptr, values);
        values->m_PositionValues[0] = evmath::MakeFloat3(0.5f, 2, 0);
        values->m_PositionValues[1] = evmath::MakeFloat3(1, 0, 0.5f);
        // Node 1, the parent, reads position 0 and node 2, the root motion bone, position 1; the
        // root is unbound.
        const evmva::ValueTransformIndex bindings[3] = { { -1, -1, -1 }, { 0, -1, -1 }, { 1, -1, -1 } };
        evmva::SkeletonPose* local = evmva::CreateSkeletonPose(3, allocator);
        evmva::SkeletonPose* global = evmva::CreateSkeletonPose(3, allocator);
        // Reads the values and overwrites them with the result, which is why the expected
        // placement below is built from literals again.
        evmva::RootMotionBoneToValues(*avatar, bindings, evmath::IdentityXform(), *values, *local, *global);

        // The bone's placement from the values, expressed under the default pose's parent.
        const evmath::float3 world = evmath::MakeFloat3(0.5f, 2, 0) + evmath::MakeFloat3(1, 0, 0.5f);
        // The placement is (1.5, 2, 0.5). Less the default parent's (0, 1, 0) it is (1.5, 1, 0.5),
        // and turned back by 0.3 about z it becomes roughly (1.729, 0.512, 0.5).
        const evmath::float3 expected = evmath::QuatMulVec(evmath::QuatConj(defaults->m_X[1].q), world - defaults->m_X[1].t);
        EvalTestExpectPoint(expected, values->m_PositionValues[1], 1e-5f, "bone");
        // Both values have to change together: the default parent combined with the new bone value
        // leads back to (1.5, 2, 0.5).
        EvalTestExpectPoint(evmath::MakeFloat3(0, 1, 0), values->m_PositionValues[0], 0.0f, "parent takes the default");
        EXPECT_EQ(1.0f, local->m_X[0].q.w);
        evmva::DestroyValueArray(values, heap);
    }
} // namespace

namespace
{
    // Follows the goals through two steps: RetargetHumanPose fills the work pose from the limb
    // pose, then EvaluateHumanIK uses its foot goals and keeps them in the memory. The IK call
    // depends on the retargeting before it.
    TEST_F(MovaraAvatarEvaluationTest, RetargetAndIKStepsHandTheFeetOn)
    {
        m_Human->m_HumanBoneIndex[evmva::kBoneHips] = 1;
        evmva::HumanPose& limbs = *m_Output->m_HumanPoseLimbOutput;
        for (evmva::HumanGoal& goal : limbs.m_GoalArray)
        {
            // Starts from full weights, so that the zeros expected in the work pose prove a reset
            // and not just untouched fields.
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
        }
        limbs.m_GoalArray[1].m_X.t = evmath::MakeFloat3(0.2f, 0, 0.5f);
        limbs.m_LookAtWeight = evmath::float4{ 1, 1, 1, 1 };
        evmva::RetargetHumanPose(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, false);
        const evmva::HumanPose& work = *m_Output->m_HumanPoseWorkOutput;
        for (const evmva::HumanGoal& goal : work.m_GoalArray)
        {
            EXPECT_EQ(0.0f, goal.m_WeightT);
            EXPECT_EQ(0.0f, goal.m_HintWeightT);
        }
        EXPECT_EQ(0.0f, work.m_LookAtWeight.y);
        // Goals come from the limb pose, scaled by the human.
        EXPECT_NEAR(0.4f, work.m_GoalArray[1].m_X.t.x, 1e-6f);

        // IK on the feet: the foot goals take full weights and are spaced apart.
        m_Input->m_IKOnFeet = 1;
        evmva::RetargetHumanPose(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, false);
        EXPECT_EQ(1.0f, work.m_GoalArray[0].m_WeightT);
        EXPECT_EQ(1.0f, work.m_GoalArray[1].m_WeightR);
        // Only goals 0 and 1 are feet; goal 2 stays without weight although the limb pose gives it
        // 1.
        EXPECT_EQ(0.0f, work.m_GoalArray[2].m_WeightT);
        EXPECT_NEAR(0.4f, work.m_GoalArray[1].m_X.t.x, 1e-6f);
        // The limb goal's z of 0.5 is scaled to 1.0 and then spaced by +0.2. The left foot is
        // spaced with the opposite sign, as the test of the foot goals shows, so the feet move
        // apart.
        EXPECT_NEAR(1.0f + 0.2f, work.m_GoalArray[1].m_X.t.z, 1e-6f) << "spacing 0.1 times the scale of 2";

        evmva::EvaluateHumanIK(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, true);
        // The feet are kept as they stand in the work pose, after scaling and spacing, which is
        // the form StabilizeFootGoal compares with in a later frame.
        EvalTestExpectPoint(work.m_GoalArray[1].m_X.t, m_Memory->m_RightFootX.t, 0.0f, "kept right foot");
        EvalTestExpectPoint(work.m_GoalArray[0].m_X.t, m_Memory->m_LeftFootX.t, 0.0f, "kept left foot");
        EXPECT_EQ(0.0f, work.m_GoalArray[0].m_WeightT) << "weights cleared for the next frame";
        EXPECT_EQ(work.m_RootX.t.y, m_Workspace->m_BodySkeletonPoseLocal->m_X[0].t.y);

        // A single pose: the limb pose becomes the pose.
        limbs.m_DoFArray[3] = 0.25f;
        // The last argument selects the single pose case. The value 0.25 is written to the limb
        // pose only, so finding it in m_HumanPoseOutput shows that it was copied across.
        evmva::RetargetHumanPose(*m_Avatar, *m_Input, *m_Output, *m_Memory, *m_Workspace, true);
        EXPECT_EQ(0.25f, m_Output->m_HumanPoseOutput->m_DoFArray[3]);
    }
} // namespace
