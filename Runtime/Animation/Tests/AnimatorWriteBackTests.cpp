// An Animator's write of an evaluated frame: nothing unless a write is pending; with a
// hierarchy the transform curves' values; optimized, the skeleton composed under the Animator's
// world transform and shown on the exposed transforms in the root's space, with their scale
// only when asked; unchanged values raise no change; the skinning pose before and after.

#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

namespace
{
    namespace wbtmva = movara::animation;

    // A plain aggregate with the vector part first and the scalar w last, the same order in which
    // the tests pass components to Quaternionf and float4. The expected rotations are worked out
    // with it and the helpers below, not with the engine's own quaternion maths.
    struct WriteBackQuat
    {
        float x, y, z, w;
    };

    // The axis must have unit length, or the result is not a unit quaternion. Dividing by 360
    // rather than 180 takes the half angle in the same step: 90 degrees about z gives half =
    // 0.785, so the result is (0, 0, 0.707, 0.707).
    WriteBackQuat WriteBackAxisAngle(float ax, float ay, float az, float degrees)
    {
        const float half = degrees * 3.14159265358979f / 360.0f;
        const float s = std::sin(half);
        return { ax * s, ay * s, az * s, std::cos(half) };
    }

    // The Hamilton product a b, which rotates by b first and then by a, so a parent's rotation
    // goes on the left. The order matters: 90 degrees about z times 30 degrees about x gives
    // (0.183, 0.183, 0.683, 0.683), and swapping the arguments flips the sign of y.
    WriteBackQuat WriteBackMul(const WriteBackQuat& a, const WriteBackQuat& b)
    {
        return { a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z };
    }

    // q v q*, written out.
    Vector3f WriteBackRotate(const WriteBackQuat& q, const Vector3f& v)
    {
        // The expansion holds for unit quaternions. For 90 degrees about z and v = (0.5, 0, 0), t
        // is (0, 0.707, 0); t times w adds (0, 0.5, 0) and the last cross product adds (-0.5, 0,
        // 0), leaving (0, 0.5, 0).
        const Vector3f u(q.x, q.y, q.z);
        const Vector3f t = Cross(u, v) * 2.0f;
        return v + t * q.w + Cross(u, t);
    }

    // Hashes the characters without the terminating zero. The avatar's node paths and node names
    // both go through it.
    std::uint32_t WriteBackHash(const char* text)
    {
        return ComputeCRC32(text, std::strlen(text));
    }

    // Compares by component with an absolute tolerance, since composed rotations carry rounding
    // error. Values that are copied unchanged are compared exactly with EXPECT_EQ instead.
    void ExpectNearVector(const Vector3f& expected, const Vector3f& actual)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f);
        EXPECT_NEAR(expected.y, actual.y, 1e-5f);
        EXPECT_NEAR(expected.z, actual.z, 1e-5f);
    }

    // Sets up a model with two children that serve different modes: "arm" is the target of the
    // clip's curve when the hierarchy is kept, and "hand" matches a skeleton node when it is
    // optimized. Tests that need the optimized form switch the Animator over and give it the chain
    // avatar before EnsureReady.
    class AnimatorWriteBackTest : public AnimatorSceneFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorSceneFixture::SetUp();
            model = &MakeObject("model", nullptr, true);
            hand = &MakeTransform("hand", model->QueryComponent<Transform>());
            arm = &MakeTransform("arm", model->QueryComponent<Transform>());
            // One position curve on the path "arm" is the clip's whole content, which is why the
            // tests can expect exactly one position value in the output. The constant is generated
            // after the curve is added, so that it includes it.
            AnimationClip& clip = MakeAsset<AnimationClip>("reach");
            AnimationCurveVec3 curve(kMemAnimation);
            curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
            curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 0, 0)));
            clip.AddPositionCurve(curve, core::string("arm"));
            clip.GenerateClipConstant();
            controller = &MakeOneClipController(clip);
            animator = AddAnimator(*model);
            ASSERT_NE(nullptr, animator);
            animator->SetController(controller);
        }

        // Nodes: 0 root, 1 "hips", 2 "hips/hand"; the names make "hand" (a direct child of the
        // model) show node 2 when the hierarchy is optimized.
        Avatar& MakeChainAvatar()
        {
            // The constant, skeleton, pose and name array all come from the avatar's own
            // allocator, so nothing here is freed separately. The parts are linked into the
            // constant before it is handed to the avatar at the end.
            Avatar& avatar = MakeAsset<Avatar>("chain");
            movara::memory::ChainedAllocator& allocator = avatar.GetAllocator();
            wbtmva::AvatarConstant* constant = new (allocator.Allocate(sizeof(wbtmva::AvatarConstant), 16)) wbtmva::AvatarConstant();
            wbtmva::Skeleton* skeleton = wbtmva::CreateSkeleton(3, 0, allocator);
            const char* paths[3] = { "", "hips", "hips/hand" };
            const char* names[3] = { "", "hips", "hand" };
            std::uint32_t* nameIDs = static_cast<std::uint32_t*>(allocator.Allocate(3 * sizeof(std::uint32_t), 4));
            for (std::uint32_t i = 0; i < 3; ++i)
            {
                // Each node is identified twice: m_ID holds the hash of its full path, the name
                // array that of its last path element. For node 2 these are "hips/hand" and
                // "hand".
                skeleton->m_ID[i] = WriteBackHash(paths[i]);
                // Gives parents -1, 0 and 1: a single chain in which each parent comes before its
                // child and -1 marks the root.
                skeleton->m_Node[i].m_ParentId = std::int32_t(i) - 1;
                nameIDs[i] = WriteBackHash(names[i]);
            }
            wbtmva::SkeletonPose* pose = wbtmva::CreateSkeletonPose(*skeleton, allocator);
            // This one pose serves as both the skeleton pose and the default pose of the constant,
            // so a later edit through chainPose changes both.
            chainPose = pose;
            pose->m_X[0] = movara::math::IdentityXform();
            pose->m_X[1].t = movara::math::MakeFloat3(0, 1, 0);
            pose->m_X[1].q = movara::math::float4{ hipsRotation.x, hipsRotation.y, hipsRotation.z, hipsRotation.w };
            pose->m_X[1].s = movara::math::MakeFloat3(1, 1, 1);
            pose->m_X[2].t = movara::math::MakeFloat3(0.5f, 0, 0);
            pose->m_X[2].q = movara::math::float4{ handRotation.x, handRotation.y, handRotation.z, handRotation.w };
            // The hips keep scale 1 and the hand gets 2, so a scale taken from the wrong node
            // would show.
            pose->m_X[2].s = movara::math::MakeFloat3(2, 2, 2);
            constant->m_AvatarSkeleton.Set(skeleton);
            constant->m_AvatarSkeletonPose.Set(pose);
            constant->m_DefaultPose.Set(pose);
            constant->m_SkeletonNameIDCount = 3;
            constant->m_SkeletonNameIDArray.Set(nameIDs);
            constant->m_RootMotionBoneIndex = -1;
            avatar.SetAvatarConstant(constant, 0);
            return avatar;
        }

        // These accessors cast the Animator's untyped evaluation data without a null check, so
        // call them after EnsureReady has succeeded. They fetch the pointer anew on each call, and
        // they look at the fixture's own animator, not at one a test adds itself.
        wbtmva::AvatarWorkspace& Workspace() { return *static_cast<wbtmva::AvatarWorkspace*>(animator->GetAvatarData().m_AvatarWorkspace); }
        wbtmva::AvatarOutput& Output() { return *static_cast<wbtmva::AvatarOutput*>(animator->GetAvatarData().m_AvatarOutput); }
        wbtmva::AvatarMemory& Memory() { return *static_cast<wbtmva::AvatarMemory*>(animator->GetAvatarData().m_AvatarMemory); }

        // Clears the transform's has-changed bit, then reports whether a write sets it again.
        bool WriteMarksChange(Transform& transform)
        {
            // The call performs a real write, so callers can check the written values right after
            // it. It raises the pending flag itself, because a write clears it. One system's bit
            // is cleared and the others stay as they were. The access is fetched again after the
            // write rather than reusing the earlier hierarchy pointer and index.
            const std::uint64_t bit = GetTransformChangeDispatch().GetHasChangedSystemMask();
            TransformAccess access = transform.GetTransformAccess();
            access.hierarchy->systemChanged[access.index] &= ~bit;
            Workspace().m_SkeletonWritePending = 1;
            animator->WriteSkeleton(0);
            access = transform.GetTransformAccess();
            return (access.hierarchy->systemChanged[access.index] & bit) != 0;
        }
        // Returns the transform's whole mask, one bit per registered system; callers mask out the
        // systems they care about.
        static std::uint64_t ChangedBits(Transform& transform)
        {
            const TransformAccess access = transform.GetTransformAccess();
            return access.hierarchy->systemChanged[access.index];
        }
        // Clears the bits of every system, unlike WriteMarksChange, which clears just the
        // has-changed one.
        static void ClearChangedBits(Transform& transform)
        {
            const TransformAccess access = transform.GetTransformAccess();
            access.hierarchy->systemChanged[access.index] = 0;
        }

        // The two rotations have different axes, so composing them in the wrong order gives a
        // different result. As member initializers they are set before SetUp and MakeChainAvatar
        // run.
        const WriteBackQuat hipsRotation = WriteBackAxisAngle(0, 0, 1, 90.0f);
        const WriteBackQuat handRotation = WriteBackAxisAngle(1, 0, 0, 30.0f);
        GameObject* model = nullptr;
        Transform* hand = nullptr;
        Transform* arm = nullptr;
        AnimatorStateController* controller = nullptr;
        Animator* animator = nullptr;
        // Stays null until MakeChainAvatar runs, then points into the storage of the avatar made
        // last.
        wbtmva::SkeletonPose* chainPose = nullptr;
    };

    TEST_F(AnimatorWriteBackTest, WithAHierarchyThePendingWriteStoresTheCurveValuesOnce)
    {
        ASSERT_TRUE(animator->EnsureReady());
        ASSERT_EQ(1u, Output().m_DynamicValuesOutput->m_PositionCount);
        // The value goes straight into the output buffer without evaluating the clip. It lies
        // outside the curve's range of 0 to 1, so finding it on the arm proves that the write
        // copied it from there.
        Output().m_DynamicValuesOutput->m_PositionValues[0] = movara::math::MakeFloat3(6, 7, 8);
        // No write pending: nothing moves.
        Workspace().m_SkeletonWritePending = 0;
        animator->WriteSkeleton(0);
        EXPECT_EQ(Vector3f(0, 0, 0), arm->GetLocalPosition());
        EXPECT_TRUE(WriteMarksChange(*arm));
        EXPECT_EQ(Vector3f(6, 7, 8), arm->GetLocalPosition());
        // The write consumes the request: WriteMarksChange set the flag to 1 and WriteSkeleton put
        // it back to 0.
        EXPECT_EQ(0, Workspace().m_SkeletonWritePending);
        // The same values again: no change is raised.
        EXPECT_FALSE(WriteMarksChange(*arm));
    }

    TEST_F(AnimatorWriteBackTest, OptimizedTheExposedTransformShowsItsNodeInTheRootsSpace)
    {
        Transform& root = *model->QueryComponent<Transform>();
        // Position, rotation and scale of the root all differ from the identity, so any part of
        // them leaking into the hand's local values would fail the checks below.
        root.SetLocalPosition(Vector3f(1, 2, 3));
        const WriteBackQuat rootRotation = WriteBackAxisAngle(0, 1, 0, 90.0f);
        root.SetLocalRotation(Quaternionf(rootRotation.x, rootRotation.y, rootRotation.z, rootRotation.w));
        root.SetLocalScale(Vector3f(2, 2, 2));
        animator->SetHasTransformHierarchy(false);
        animator->SetAvatar(&MakeChainAvatar());
        ASSERT_TRUE(animator->EnsureReady());
        const SkeletonBinding& exposed = *static_cast<const SkeletonBinding*>(animator->GetAvatarData().m_TransformBindings);
        // Of the model's children only "hand" has the name of a skeleton node; "arm" has none and
        // is not exposed.
        ASSERT_EQ(1u, exposed.m_ExposedCount);
        ASSERT_EQ(hand, exposed.m_ExposedTransforms[0].transform);
        ASSERT_EQ(2, exposed.m_ExposedTransforms[0].skeletonIndex);
        // A value unlike the node's scale of 2, which shows whether the write touched the scale.
        hand->SetLocalScale(Vector3f(5, 5, 5));

        // Before the write the skinning pose is a temporary one for the caller to free.
        movara::math::float4 rootQ;
        // Starts as false, so a true afterwards must come from the call.
        bool owned = false;
        const wbtmva::SkeletonMatrixPose* before = animator->GetSkinningPose(0, rootQ, owned);
        ASSERT_NE(nullptr, before);
        EXPECT_TRUE(owned);
        Animator::FreeSkinningPose(before);

        EXPECT_TRUE(WriteMarksChange(*hand));
        // The root's transform cancels: the hips' and hand's local poses composed.
        const Vector3f expected = Vector3f(0, 1, 0) + WriteBackRotate(hipsRotation, Vector3f(0.5f, 0, 0));
        // The rotated offset is (0, 0.5, 0), so the hand is expected at (0, 1.5, 0). The root's
        // position (1, 2, 3) and scale 2 do not appear in it.
        ExpectNearVector(expected, hand->GetLocalPosition());
        const WriteBackQuat q = WriteBackMul(hipsRotation, handRotation);
        const Quaternionf actual = hand->GetLocalRotation();
        // q and -q are the same rotation, so the actual value is flipped to the expected one's
        // side before comparing components.
        const float sign = actual.w * q.w < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(q.x, sign * actual.x, 1e-5f);
        EXPECT_NEAR(q.y, sign * actual.y, 1e-5f);
        EXPECT_NEAR(q.z, sign * actual.z, 1e-5f);
        EXPECT_NEAR(q.w, sign * actual.w, 1e-5f);
        // No scale asked for: the transform keeps its own.
        EXPECT_EQ(Vector3f(5, 5, 5), hand->GetLocalScale());
        EXPECT_TRUE(Memory().m_SkeletonPoseOutputReady);
        // The pose's root is the Animator's world transform.
        const movara::math::xform& node0 = Output().m_SkeletonPoseOutput->m_X[0];
        ExpectNearVector(Vector3f(1, 2, 3), Vector3f(node0.t.x, node0.t.y, node0.t.z));
        ExpectNearVector(Vector3f(2, 2, 2), Vector3f(node0.s.x, node0.s.y, node0.s.z));

        // After the write the output's own matrices, nothing to free.
        const wbtmva::SkeletonMatrixPose* after = animator->GetSkinningPose(0, rootQ, owned);
        EXPECT_EQ(Output().m_SkeletonMatrixPoseOutput, after);
        EXPECT_FALSE(owned);

        // Unchanged: no change raised.
        EXPECT_FALSE(WriteMarksChange(*hand));

        // Asked for scale: the node's scale relative to the root (the hips' 1 times the hand's 2).
        CurveBindings& curves = *animator->GetControllerBindings().m_Bindings;
        ASSERT_EQ(1u, curves.m_ExposedCount);
        // Sets the request directly in the bindings, as the clip has no scale curve. Index 0 is
        // the hand, the one exposed transform.
        curves.m_ExposedScaleFlags[0] = 1;
        EXPECT_TRUE(WriteMarksChange(*hand));
        // The scale goes from 5 to 2. If the root's own scale were included, it would be 4.
        ExpectNearVector(Vector3f(2, 2, 2), hand->GetLocalScale());
    }

    TEST_F(AnimatorWriteBackTest, AScaleOnlyChangeMarksDescendantsWithoutTheAnyChangeSystems)
    {
        // Systems registered before the hierarchy is made, so its store knows them.
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        // One system listens to the local mask, the other to the scale mask. After a scale-only
        // change the written transform should carry both bits, its child just the scale bit.
        TransformChangeDispatch::SystemIndex anyChange = dispatch.RegisterSystem("write-back any change", kTransformChangeLocalMask);
        TransformChangeDispatch::SystemIndex scaled = dispatch.RegisterSystem("write-back scale", kTransformChangeScaleMask);
        ASSERT_NE(TransformChangeDispatch::kInvalidSystem, anyChange);
        ASSERT_NE(TransformChangeDispatch::kInvalidSystem, scaled);
        const std::uint64_t anyBit = TransformChangeDispatch::SystemBit(anyChange);
        const std::uint64_t scaleBit = TransformChangeDispatch::SystemBit(scaled);
        // A rig of its own is needed because SetUp built the model before these systems were
        // registered. "finger" matches no node name, so it is a descendant that is not written
        // itself.
        GameObject& rig = MakeObject("rig", nullptr, true);
        Transform& rigHand = MakeTransform("hand", rig.QueryComponent<Transform>());
        Transform& finger = MakeTransform("finger", &rigHand);
        for (Transform* t : { &rigHand, &finger })
        {
            // Both transforms are interested in both systems, so a bit missing on the finger later
            // comes from the kind of change and not from a lack of interest.
            dispatch.SetSystemInterested(t->GetTransformAccess(), anyChange, true);
            dispatch.SetSystemInterested(t->GetTransformAccess(), scaled, true);
        }
        Animator* rigAnimator = AddAnimator(rig);
        ASSERT_NE(nullptr, rigAnimator);
        rigAnimator->SetController(controller);
        rigAnimator->SetHasTransformHierarchy(false);
        rigAnimator->SetAvatar(&MakeChainAvatar());
        ASSERT_TRUE(rigAnimator->EnsureReady());
        CurveBindings& curves = *rigAnimator->GetControllerBindings().m_Bindings;
        ASSERT_EQ(1u, curves.m_ExposedCount);
        curves.m_ExposedScaleFlags[0] = 1;
        wbtmva::AvatarWorkspace& workspace = *static_cast<wbtmva::AvatarWorkspace*>(rigAnimator->GetAvatarData().m_AvatarWorkspace);
        workspace.m_SkeletonWritePending = 1;
        // The first write brings position, rotation and scale to the avatar's pose. Without it,
        // the next write would change more than the scale.
        rigAnimator->WriteSkeleton(0);
        ExpectNearVector(Vector3f(2, 2, 2), rigHand.GetLocalScale());

        // Only the hand node's scale changes.
        chainPose->m_X[2].s = movara::math::MakeFloat3(3, 3, 3);
        // Clears what the first write left behind, so the bits read below belong to the second
        // write alone.
        ClearChangedBits(rigHand);
        ClearChangedBits(finger);
        workspace.m_SkeletonWritePending = 1;
        rigAnimator->WriteSkeleton(0);
        ExpectNearVector(Vector3f(3, 3, 3), rigHand.GetLocalScale());
        // Masked to the two test systems, since other registered systems may have bits set in the
        // same word.
        EXPECT_EQ(anyBit | scaleBit, ChangedBits(rigHand) & (anyBit | scaleBit));
        EXPECT_EQ(scaleBit, ChangedBits(finger) & (anyBit | scaleBit));

        // Nothing changes: nothing is marked.
        ClearChangedBits(rigHand);
        ClearChangedBits(finger);
        workspace.m_SkeletonWritePending = 1;
        rigAnimator->WriteSkeleton(0);
        EXPECT_EQ(0u, ChangedBits(rigHand) & (anyBit | scaleBit));
        EXPECT_EQ(0u, ChangedBits(finger) & (anyBit | scaleBit));
        // The dispatch is reached through a global accessor and is not part of the fixture, so the
        // test removes its systems itself.
        dispatch.UnregisterSystem(anyChange);
        dispatch.UnregisterSystem(scaled);
    }

    TEST_F(AnimatorWriteBackTest, WorldTransformsComposeThroughTheParentsWithTheSignsOfNegativeScales)
    {
        struct Case
        {
            const char* name;
            Vector3f parentPosition;
            WriteBackQuat parentRotation;
            Vector3f parentScale;
            Vector3f childPosition;
            WriteBackQuat childRotation;
            Vector3f childScale;
        };
        // The cases keep to uniform scales or unrotated axes, where the world scale is exactly the
        // product by component. The expected positions are (1, 2, 1), (-1, 0, 0) and (0, -2, 0).
        // In the last case the y scales -3 and -1 multiply to 3.
        const Case cases[] = {
            { "rotated, uniform scale", Vector3f(1, 2, 3), WriteBackAxisAngle(0, 1, 0, 90.0f), Vector3f(2, 2, 2), Vector3f(1, 0, 0),
                WriteBackAxisAngle(1, 0, 0, 30.0f), Vector3f(1, 1, 1) },
            { "mirrored parent", Vector3f(0, 0, 0), WriteBackQuat{ 0, 0, 0, 1 }, Vector3f(-1, 1, 1), Vector3f(1, 0, 0), WriteBackQuat{ 0, 0, 0, 1 },
                Vector3f(1, 2, 1) },
            { "two mirrorings", Vector3f(0, 1, 0), WriteBackQuat{ 0, 0, 0, 1 }, Vector3f(1, -3, 1), Vector3f(0, 1, 0), WriteBackQuat{ 0, 0, 0, 1 },
                Vector3f(1, -1, 0.5f) },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A new pair for each case, so no values carry over from the previous one.
            Transform& parent = MakeTransform("parent");
            Transform& child = MakeTransform("child", &parent);
            parent.SetLocalPosition(c.parentPosition);
            parent.SetLocalRotation(Quaternionf(c.parentRotation.x, c.parentRotation.y, c.parentRotation.z, c.parentRotation.w));
            parent.SetLocalScale(c.parentScale);
            child.SetLocalPosition(c.childPosition);
            child.SetLocalRotation(Quaternionf(c.childRotation.x, c.childRotation.y, c.childRotation.z, c.childRotation.w));
            child.SetLocalScale(c.childScale);
            movara::math::xform world;
            Animator::ComputeWorldTRS(child, world);
            // The parent's scale applies to the child's offset before the parent's rotation. In
            // the first case (1, 0, 0) becomes (2, 0, 0), then (0, 0, -2) after the turn about y.
            const Vector3f scaledChild(c.parentScale.x * c.childPosition.x, c.parentScale.y * c.childPosition.y, c.parentScale.z * c.childPosition.z);
            ExpectNearVector(c.parentPosition + WriteBackRotate(c.parentRotation, scaledChild), Vector3f(world.t.x, world.t.y, world.t.z));
            // Mirroring does not enter the expected rotation: for the mirrored cases it stays the
            // identity, and the sign is carried by the scale alone.
            const WriteBackQuat q = WriteBackMul(c.parentRotation, c.childRotation);
            const float sign = world.q.w * q.w < 0.0f ? -1.0f : 1.0f;
            EXPECT_NEAR(q.x, sign * world.q.x, 1e-5f);
            EXPECT_NEAR(q.y, sign * world.q.y, 1e-5f);
            EXPECT_NEAR(q.z, sign * world.q.z, 1e-5f);
            EXPECT_NEAR(q.w, sign * world.q.w, 1e-5f);
            // Uniform or axis-aligned scales: the product, signs kept.
            ExpectNearVector(Vector3f(c.parentScale.x * c.childScale.x, c.parentScale.y * c.childScale.y, c.parentScale.z * c.childScale.z),
                Vector3f(world.s.x, world.s.y, world.s.z));
        }
    }
} // namespace
