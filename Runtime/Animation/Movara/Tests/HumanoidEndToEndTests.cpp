/*
 * Checks a humanoid pipeline against motion whose exact answer is known, because the clip is a set
 * of closed-form functions of time. Those functions are sampled into a flat array of floats, which
 * the library evaluates as if a clip had been decoded. They are also called directly to work out
 * the expected result. Each frame runs in a fixed order: root motion, human pose, avatar
 * transform, retargeting, then the skeleton pose. The avatar transform accumulates in the avatar
 * memory, so frames must run in sequence, each starting from the previous frame's samples.
 */
#include "Runtime/Animation/Movara/AvatarEvaluation.h"
#include "Runtime/Animation/Movara/ClipRootMotion.h"
#include "Runtime/Animation/Movara/HumanBones.h"
#include "Runtime/Animation/Movara/SkeletonMuscle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    namespace e2mva = movara::animation;
    namespace e2math = movara::math;

    // Positions are in one common space, not relative to a parent, and the row number is the bone
    // index. The test subtracts the parent's row to get local offsets, so a row moved out of order
    // would distort several bones.
    const float kE2EStanding[e2mva::kHumanBoneCount][3] = {
        { 0.0f, 1.0f, 0.0f }, { -0.1f, 0.95f, 0.0f }, { 0.1f, 0.95f, 0.0f }, { -0.1f, 0.5f, 0.02f }, { 0.1f, 0.5f, 0.02f },
        { -0.1f, 0.1f, 0.0f }, { 0.1f, 0.1f, 0.0f }, { 0.0f, 1.1f, 0.0f }, { 0.0f, 1.25f, 0.01f }, { 0.0f, 1.4f, 0.0f },
        { 0.0f, 1.55f, 0.0f }, { 0.0f, 1.65f, 0.02f }, { -0.05f, 1.5f, 0.0f }, { 0.05f, 1.5f, 0.0f }, { -0.2f, 1.5f, 0.0f },
        { 0.2f, 1.5f, 0.0f }, { -0.45f, 1.48f, 0.0f }, { 0.45f, 1.48f, 0.0f }, { -0.7f, 1.47f, 0.0f }, { 0.7f, 1.47f, 0.0f },
        { -0.1f, 0.0f, 0.1f }, { 0.1f, 0.0f, 0.1f }, { -0.03f, 1.7f, 0.08f }, { 0.03f, 1.7f, 0.08f }, { 0.0f, 1.6f, 0.05f },
    };

    // Dividing the sine by the axis length lets callers pass an axis that is not unit length, such
    // as (0.3, 1, 0.2). A zero axis would divide by zero.
    e2math::float4 E2EAxisAngle(float x, float y, float z, float radians)
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        const float s = std::sin(0.5f * radians) / length;
        return e2math::float4{ x * s, y * s, z * s, std::cos(0.5f * radians) };
    }

    // The test's own transform algebra, in double-free float but written out.
    e2math::xform E2EMul(const e2math::xform& a, const e2math::xform& b)
    {
        e2math::xform r;
        r.t = a.t + e2math::QuatMulVec(a.q, a.s * b.t);
        r.q = e2math::QuatMul(a.q, b.q);
        r.s = a.s * b.s;
        return r;
    }
    // Gives b as seen from a, that is, the inverse of a times b. The conjugate is the inverse only
    // for a unit quaternion, and scale is ignored and left at one, so this suits only rigid
    // transforms such as the motion and root here.
    e2math::xform E2EInvMul(const e2math::xform& a, const e2math::xform& b)
    {
        e2math::xform r = e2math::IdentityXform();
        r.q = e2math::QuatMul(e2math::QuatConj(a.q), b.q);
        r.t = e2math::QuatMulVec(e2math::QuatConj(a.q), b.t - a.t);
        return r;
    }

    // The clip, as functions of its time in seconds: the motion walks forward along z while
    // turning about y; the root rides 0.9 above it with a slight sway; the muscles swing, the torso
    // and shoulder ones (0-8, 37, 38, 46, 47) around a bend, so that hips-to-shoulders and
    // left-to-right are not square.
    e2math::xform E2EMotion(float t) { return e2math::xform{ e2math::MakeFloat3(0.1f * std::sin(t), 0, 0.5f * t), E2EAxisAngle(0, 1, 0, 0.2f * t), e2math::float3{ 1, 1, 1, 1 } }; }
    // The sway, height and tilt are composed after the motion, so they are local to it.
    // Multiplying by the inverse motion later gives back exactly that local part.
    e2math::xform E2ERoot(float t)
    {
        const e2math::xform motion = E2EMotion(t);
        return E2EMul(motion, e2math::xform{ e2math::MakeFloat3(0.02f * std::sin(2 * t), 0.9f, 0), E2EAxisAngle(1, 0, 0, 0.05f * std::sin(t)), e2math::float3{ 1, 1, 1, 1 } });
    }
    // The first group swings between 0.2 and 0.8 and the rest between -0.4 and 0.4. The index acts
    // as a phase offset, so neighbouring muscles hold different values at the same time and a
    // mixed-up index shows as a mismatch.
    float E2EMuscle(int muscle, float t)
    {
        if (muscle <= 8 || muscle == 37 || muscle == 38 || muscle == 46 || muscle == 47)
            return 0.5f + 0.3f * std::sin(0.9f * t + 0.21f * float(muscle));
        return 0.4f * std::sin(0.7f * t + 0.37f * float(muscle));
    }

    // Layout of one sample: floats 0-6 hold the motion, 7-13 the root and 14-68 the 55 muscles, 69
    // in all.
    enum { kE2EMotionValue = 0, kE2ERootValue = 7, kE2EMuscleValue = 14, kE2EValueCount = 14 + 55 };

    // Writes translation then quaternion, seven floats. Scale is dropped, which loses nothing
    // because the clip's transforms have a scale of one.
    void E2EPutX(std::vector<float>& values, int first, const e2math::xform& x)
    {
        const float v[7] = { x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w };
        for (int k = 0; k < 7; ++k)
            values[first + k] = v[k];
    }

    std::vector<float> E2EValues(float t)
    {
        std::vector<float> values(kE2EValueCount, 0.0f);
        E2EPutX(values, kE2EMotionValue, E2EMotion(t));
        E2EPutX(values, kE2ERootValue, E2ERoot(t));
        for (int m = 0; m < 55; ++m)
            values[kE2EMuscleValue + m] = E2EMuscle(m, t);
        return values;
    }

    // 120 frames of a 4-second muscle clip drive a humanoid avatar through root motion, the
    // clip's human pose, retargeting and the human-to-avatar step. Each written avatar pose,
    // through the test's own forward kinematics, gives back the clip's root and muscles, and the
    // avatar moves by the test's own integration of the clip's motion.
    TEST(MovaraHumanoidEndToEnd, AMuscleClipDrivesTheAvatar)
    {
        movara::memory::ChainedAllocator allocator(65536, kMemAnimation);
        movara::memory::HeapAllocator heap(kMemAnimation);
        // Node 0 is an extra node above the bones, so bone b is always node b + 1, while its axes
        // entry stays at b.
        const int nodes = e2mva::kHumanBoneCount + 1;
        e2mva::Skeleton* skeleton = e2mva::CreateSkeleton(nodes, e2mva::kHumanBoneCount, allocator);
        e2mva::SkeletonPose* reference = e2mva::CreateSkeletonPose(*skeleton, allocator);
        e2mva::Human* human = e2mva::CreateHuman(allocator);
        for (int bone = 0; bone < e2mva::kHumanBoneCount; ++bone)
        {
            const int parent = e2mva::HumanBoneParent(bone);
            // A parent of -1 becomes node 0, which hangs the top bone from the extra node.
            skeleton->m_Node[bone + 1].m_ParentId = parent + 1;
            skeleton->m_Node[bone + 1].m_AxesId = bone;
            skeleton->m_ID[bone + 1] = 500 + bone;
            e2mva::Axes& axes = skeleton->m_AxesArray[bone];
            axes.m_Type = 1;
            // The pre-rotation runs from 0 to 0.4 radians and the post-rotation from 0 to 0.3. As
            // 5 and 7 share no factor, the pair of angles repeats only after 35 bones, so bones do
            // not share axes by accident.
            axes.m_PreQ = E2EAxisAngle(0.3f, 1, 0.2f, 0.1f * float(bone % 5));
            axes.m_PostQ = E2EAxisAngle(1, 0.2f, -0.4f, 0.05f * float(bone % 7));
            // The lower and upper limits differ in size on every axis, so swapping them could not
            // go unnoticed.
            axes.m_Limit.m_Min = e2math::MakeFloat3(-1.2f, -1.0f, -1.4f);
            axes.m_Limit.m_Max = e2math::MakeFloat3(1.1f, 0.9f, 1.3f);
            const float* at = kE2EStanding[bone];
            const float* up = parent >= 0 ? kE2EStanding[parent] : nullptr;
            reference->m_X[bone + 1].t = e2math::MakeFloat3(at[0] - (up ? up[0] : 0), at[1] - (up ? up[1] : 0), at[2] - (up ? up[2] : 0));
            human->m_HumanBoneIndex[bone] = bone + 1;
        }
        human->m_Skeleton.Set(skeleton);
        human->m_SkeletonPose.Set(reference);
        human->m_Scale = 1.2f;
        // Factors of 1: the twist step leaves the muscles as the clip has them.
        human->m_ArmTwist = human->m_ForeArmTwist = human->m_UpperLegTwist = human->m_LegTwist = 1.0f;
        // The human and the avatar use the same skeleton and reference pose. That is why the
        // checks below can read the avatar's pose with the human's node numbers.
        e2mva::AvatarConstant* avatar = e2mva::CreateAvatarConstant(skeleton, reference, reference, human, nullptr, -1, e2math::IdentityXform(), allocator);
        ASSERT_EQ(0, avatar->m_HumanSkeletonIndexArray[0]);
        e2mva::AvatarMemory* memory = e2mva::CreateAvatarMemory(*avatar, allocator);
        e2mva::AvatarInput* input = e2mva::CreateAvatarInput(*avatar, allocator);
        e2mva::AvatarWorkspace* workspace = e2mva::CreateAvatarWorkspace(*avatar, allocator);
        e2mva::AvatarOutput* output = e2mva::CreateAvatarOutput(*avatar, true, allocator);
        ASSERT_TRUE(e2mva::BindAvatarOutput(*output, true, nullptr, heap));

        e2mva::ClipMuscleConstant* clip = e2mva::CreateClipMuscleConstant(allocator);
        clip->m_StopTime = 4.0f;
        for (int k = 0; k < 7; ++k)
        {
            // The index array maps the clip's channels to positions in the sample: 0-6 for the
            // motion, 7-13 for the root and, below, 42 onwards for the muscles. Muscle 3, for
            // instance, goes from channel 45 to float 17.
            clip->m_IndexArray[k] = kE2EMotionValue + k;
            clip->m_IndexArray[7 + k] = kE2ERootValue + k;
        }
        for (int m = 0; m < 55; ++m)
            clip->m_IndexArray[42 + m] = kE2EMuscleValue + m;
        // Holds each value at the clip's start and stop. The vector is sized once and lives to the
        // end of the test, so the address handed to the clip stays valid.
        std::vector<e2mva::ValueDelta> deltas(kE2EValueCount);
        const std::vector<float> first = E2EValues(0.0f), last = E2EValues(4.0f);
        for (int i = 0; i < kE2EValueCount; ++i)
            deltas[i] = e2mva::ValueDelta{ first[i], last[i] };
        clip->m_ValueArrayDelta.Set(deltas.data());
        clip->m_ValueArrayCount = kE2EValueCount;

        e2mva::SkeletonPose* world = e2mva::CreateSkeletonPose(*skeleton, allocator);
        e2math::xform integrated = e2math::IdentityXform();
        const int frames = 120;
        std::vector<float> previous = first;
        // Starts at 1 because each step needs an earlier sample. The 120 frames give 119 steps,
        // and the last one lands exactly on 4 seconds.
        for (int f = 1; f < frames; ++f)
        {
            const float seconds = 4.0f * float(f) / float(frames - 1);
            const float before = 4.0f * float(f - 1) / float(frames - 1);
            const std::vector<float> current = E2EValues(seconds);
            e2mva::ClipMuscleInput clipInput;
            // The clip input takes time as a fraction of the clip, while the test's functions take
            // seconds: frame 1 is 1/119 here and 4/119 seconds there.
            clipInput.m_PreviousTime = float(f - 1) / float(frames - 1);
            clipInput.m_Time = float(f) / float(frames - 1);
            e2mva::EvaluateClipRootMotion(*clip, clipInput, previous.data(), current.data(), kE2EValueCount, *output->m_MotionOutput, true, nullptr);
            e2mva::EvaluateClipHumanPose(*clip, clipInput, current.data(), kE2EValueCount, *output->m_MotionOutput, *output->m_HumanPoseLimbOutput);
            // The time step comes out of the root motion evaluation and must reach the input
            // before the avatar update reads it.
            input->m_DeltaTime = output->m_MotionOutput->m_DeltaTime;

            e2mva::UpdateAvatarX(*avatar, *input, *output, *memory);
            e2mva::UpdateFirstEval(*memory, input->m_DeltaTime);
            e2mva::RetargetHumanPose(*avatar, *input, *output, *memory, *workspace, true);
            e2mva::HumanToAvatarSkeletonPose(*avatar, *input, *output, *memory, *workspace);
            previous = current;

            // The avatar moved by the step of the clip's motion, its translation scaled by the human.
            e2math::xform step = E2EInvMul(E2EMotion(before), E2EMotion(seconds));
            step.t = step.t * human->m_Scale;
            // The step is expressed in the previous frame's space, so it is multiplied on the
            // right. Its translation then turns with the heading gathered so far.
            integrated = E2EMul(integrated, step);
            const e2math::xform& avatarX = memory->m_AvatarX;
            ASSERT_NEAR(integrated.t.x, avatarX.t.x, 1e-4f) << f;
            ASSERT_NEAR(integrated.t.z, avatarX.t.z, 1e-4f) << f;
            // A quaternion and its negative are the same rotation, hence the absolute value of the
            // dot product.
            ASSERT_NEAR(1.0f, std::fabs(e2math::Dot(integrated.q, avatarX.q)), 1e-5f) << f;

            // The test's forward kinematics of the written pose.
            const e2mva::SkeletonPose& pose = *output->m_SkeletonPoseOutput;
            world->m_X[0] = pose.m_X[0];
            // A single pass is enough only if each parent's node number is lower than its child's,
            // since the parent's world transform must already be there.
            for (int node = 1; node < nodes; ++node)
                world->m_X[node] = E2EMul(world->m_X[skeleton->m_Node[node].m_ParentId], pose.m_X[node]);
            // The figure's root frame is the avatar times the clip's root relative to its motion.
            e2math::xform rootInMotion = E2EInvMul(E2EMotion(seconds), E2ERoot(seconds));
            // Only the translation grows with the figure: the root height of 0.9 becomes 1.08, and
            // the rotation is untouched.
            rootInMotion.t = rootInMotion.t * human->m_Scale;
            const e2math::xform expected = E2EMul(avatarX, rootInMotion);
            const e2math::xform body = e2mva::HumanComputeRootX(*human, *world);
            ASSERT_NEAR(expected.t.x, body.t.x, 1e-4f) << f;
            ASSERT_NEAR(expected.t.y, body.t.y, 1e-4f) << f;
            ASSERT_NEAR(expected.t.z, body.t.z, 1e-4f) << f;
            ASSERT_NEAR(1.0f, std::fabs(e2math::Dot(expected.q, body.q)), 1e-4f) << f;
            for (int bone = 1; bone < e2mva::kHumanBoneCount; ++bone)
            {
                const e2math::float4 muscles = e2mva::SkeletonGetNodeMuscles(*skeleton, pose, bone + 1);
                const float values[3] = { muscles.x, muscles.y, muscles.z };
                for (int axis = 0; axis < 3; ++axis)
                {
                    // An index of -1 marks an axis that no muscle drives, and such an axis must
                    // read zero.
                    const int muscle = e2mva::HumanBoneMuscle(bone, axis);
                    ASSERT_NEAR(muscle != -1 ? E2EMuscle(muscle, seconds) : 0.0f, values[axis], 1e-4f) << "frame " << f << " bone " << bone << " axis " << axis;
                }
            }
        }
        // Four seconds at half a unit a second, scaled by 1.2; 0.8 radians of turn.
        EXPECT_NEAR(2.4f, memory->m_AvatarX.t.z, 1e-3f);
        EXPECT_NEAR(1.0f, std::fabs(e2math::Dot(E2EAxisAngle(0, 1, 0, 0.8f), memory->m_AvatarX.q)), 1e-5f);
        e2mva::UnbindAvatarOutput(output, heap);
    }
} // namespace
