// Skin matrices from an Animator's pose (against the test's own 4x4 products), the bone-to-node
// mapping of animators without a transform hierarchy, and the Animator's recording and playback
// over its frame recorder.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace
{
    namespace skmva = movara::animation;
    namespace skmvm = movara::math;

    // A column-major 4x4 of the test's own.
    struct SkinTestMat
    {
        // The element at row r and column c is m[c * 4 + r], so the translation sits in m[12] to
        // m[14].
        float m[16];
    };

    SkinTestMat SkinTestIdentity()
    {
        SkinTestMat r = { { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 } };
        return r;
    }

    // Returns a * b, which applies b first and a second: a parent's matrix goes on the left and
    // its child's on the right. The sums run in double, which keeps the test's own rounding small
    // against the 1e-5 tolerance.
    SkinTestMat SkinTestMul(const SkinTestMat& a, const SkinTestMat& b)
    {
        SkinTestMat r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
            {
                double sum = 0.0;
                for (int k = 0; k < 4; ++k)
                    sum += double(a.m[k * 4 + row]) * double(b.m[c * 4 + k]);
                r.m[c * 4 + row] = float(sum);
            }
        return r;
    }

    // Translation x rotation (unit quaternion x, y, z, w) x scale.
    SkinTestMat SkinTestTRS(float tx, float ty, float tz, float qx, float qy, float qz, float qw, float sx, float sy, float sz)
    {
        // Starting from the identity leaves the bottom row at 0, 0, 0, 1, since the code below
        // writes only the 3x3 part and the translation.
        SkinTestMat r = SkinTestIdentity();
        const float rot[3][3] = {
            { 1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qw * qz), 2 * (qx * qz + qw * qy) },
            { 2 * (qx * qy + qw * qz), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qw * qx) },
            { 2 * (qx * qz - qw * qy), 2 * (qy * qz + qw * qx), 1 - 2 * (qx * qx + qy * qy) } };
        const float s[3] = { sx, sy, sz };
        // Each column is multiplied by its own axis scale, which makes the scale act before the
        // rotation. The quaternion must have length 1, or the rotation terms would bring in a
        // scale of their own.
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                r.m[c * 4 + row] = rot[row][c] * s[c];
        r.m[12] = tx;
        r.m[13] = ty;
        r.m[14] = tz;
        return r;
    }

    // Both sides are indexed 0 to 15 in the same column-major order, so the reported element
    // number gives column i / 4 and row i % 4.
    void SkinTestExpectNear(const SkinTestMat& expected, const Matrix4x4f& actual, const char* what)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.m[i], actual[i], 1e-5f) << what << " element " << i;
    }

    // The node matrices take four columns whose last component is written as 0, even in the
    // translation column. Whoever turns one back into a full 4x4 has to supply the bottom row.
    skmvm::float4x4 SkinTestToNode(const SkinTestMat& a)
    {
        return skmvm::float4x4{ { a.m[0], a.m[1], a.m[2], 0 }, { a.m[4], a.m[5], a.m[6], 0 }, { a.m[8], a.m[9], a.m[10], 0 }, { a.m[12], a.m[13], a.m[14], 0 } };
    }

    struct SkinTestNode
    {
        // The quaternion is stored x, y, z, w, the order in which SkinTestTRS takes it.
        float t[3];
        float q[4];
        float s[3];
    };

    // A chain of three nodes (ids 100, 200, 300), each the child of the one before.
    const SkinTestNode kSkinTestLocal[3] = {
        { { 1.0f, 2.0f, 3.0f }, { 0.0f, 0.0f, 0.38268343f, 0.92387953f }, { 1.0f, 1.0f, 1.0f } },
        { { 0.0f, 1.5f, 0.0f }, { 0.25881905f, 0.0f, 0.0f, 0.96592583f }, { 2.0f, 2.0f, 2.0f } },
        { { 0.5f, 0.0f, -1.0f }, { 0.0f, 0.5f, 0.0f, 0.8660254f }, { 1.0f, 0.5f, 1.0f } } };

    SkinTestMat SkinTestLocalMatrix(const SkinTestNode& n)
    {
        return SkinTestTRS(n.t[0], n.t[1], n.t[2], n.q[0], n.q[1], n.q[2], n.q[3], n.s[0], n.s[1], n.s[2]);
    }

    // SetUp gives the animator an avatar with a three-node skeleton but no pose. A test that needs
    // one calls BindPose, which puts the fixture's own records into the animator's avatar data and
    // keeps the expected global matrices in globals. The job or module under test then reads the
    // pose through the animator, and its result is compared with products computed here.
    class AnimatorSkinningTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            ObjectOperationsFixture::SetUp();
            GameObject& go = MakeObject("skinned", nullptr, true);
            animator = static_cast<Animator*>(::AddComponent(go, TypeOf<Animator>()));
            ASSERT_NE(nullptr, animator);
            avatar = &MakeAsset<Avatar>("limb");
            // The constant and the skeleton come from the avatar's own allocator, and TearDown
            // frees neither. The allocator returns raw memory, so the constructor is run on it by
            // placement new.
            void* memory = avatar->GetAllocator().Allocate(sizeof(skmva::AvatarConstant), 16);
            skmva::AvatarConstant* constant = new (memory) skmva::AvatarConstant();
            skeleton = skmva::CreateSkeleton(3, 0, avatar->GetAllocator());
            const std::uint32_t ids[3] = { 100, 200, 300 };
            for (std::uint32_t i = 0; i < 3; ++i)
            {
                // Gives the parents -1, 0 and 1: node 0 is the root, and each later node hangs
                // below the one before it.
                skeleton->m_Node[i].m_ParentId = std::int32_t(i) - 1;
                skeleton->m_ID[i] = ids[i];
            }
            constant->m_AvatarSkeleton.Set(skeleton);
            avatar->SetAvatarConstant(constant, 0);
            animator->SetAvatar(avatar);
        }

        void TearDown() override
        {
            // The animator's records point at the fixture's output member and at blocks from the
            // fixture's heap. They are reset before those blocks are freed and before the base
            // fixture tears its objects down, so the animator is not left holding dead pointers.
            if (animator != nullptr)
                animator->GetAvatarDataForRecording() = AnimatorAvatarData();
            // Tests that never call BindPose leave these pointers null.
            if (pose != nullptr)
                skmva::DestroySkeletonPose(pose, heap);
            if (matrices != nullptr)
                skmva::DestroySkeletonMatrixPose(matrices, heap);
            if (avatarMemory != nullptr)
                heap.Deallocate(avatarMemory);
            ObjectOperationsFixture::TearDown();
        }

        // Binds a pose of the chain: local values in the output's pose, the test's own global
        // products in its matrix pose; ready says whether this frame's write has happened.
        void BindPose(bool ready)
        {
            // BindPose may run only once per test: a second call would overwrite these pointers,
            // and TearDown frees just the blocks they hold at the end.
            pose = skmva::CreateSkeletonPose(*skeleton, heap);
            matrices = skmva::CreateSkeletonMatrixPose(*skeleton, heap);
            SkinTestMat global = SkinTestIdentity();
            for (int i = 0; i < 3; ++i)
            {
                const SkinTestNode& n = kSkinTestLocal[i];
                pose->m_X[i].t = skmvm::MakeFloat3(n.t[0], n.t[1], n.t[2]);
                pose->m_X[i].q = skmvm::MakeFloat4(n.q[0], n.q[1], n.q[2], n.q[3]);
                pose->m_X[i].s = skmvm::MakeFloat3(n.s[0], n.s[1], n.s[2]);
                // Works in a single pass because each node's parent is the node before it, so the
                // running product is already the parent's global matrix: global 2 = local 0 *
                // local 1 * local 2.
                global = SkinTestMul(global, SkinTestLocalMatrix(n));
                globals[i] = global;
                matrices->m_X[i] = SkinTestToNode(global);
            }
            output.m_SkeletonPoseOutput = pose;
            output.m_SkeletonMatrixPoseOutput = matrices;
            avatarMemory = static_cast<skmva::AvatarMemory*>(heap.Allocate(sizeof(skmva::AvatarMemory), 16));
            new (avatarMemory) skmva::AvatarMemory();
            // This flag decides whether GetSkinningPose hands out the matrix pose bound here or
            // builds a temporary one.
            avatarMemory->m_SkeletonPoseOutputReady = ready;
            AnimatorAvatarData& data = animator->GetAvatarDataForRecording();
            data.m_AvatarConstant = avatar->GetAvatarConstant();
            data.m_AvatarOutput = &output;
            data.m_AvatarMemory = avatarMemory;
        }

        // The inverse of node 1's global transform, composed from its rotation and translation.
        SkinTestMat InverseRootOfNodeOne() const
        {
            // Node 1's global rotation: node 0's then node 1's quaternion.
            const float* a = kSkinTestLocal[0].q;
            const float* b = kSkinTestLocal[1].q;
            // This is the quaternion product a * b in x, y, z, w order, with the parent's rotation
            // on the left. It matches the rotation inside globals[1] because the scales of nodes 0
            // and 1 are uniform.
            const float q[4] = { a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
                a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2] };
            // For a unit quaternion, negating x, y and z gives the inverse rotation. The scale is
            // left out on purpose of the comparison: node 1 scales by 2, so its own root-relative
            // matrix comes out as a scale of 2 and not as the identity.
            const SkinTestMat inverseRotation = SkinTestTRS(0, 0, 0, -q[0], -q[1], -q[2], q[3], 1, 1, 1);
            const SkinTestMat minusT = SkinTestTRS(-globals[1].m[12], -globals[1].m[13], -globals[1].m[14], 0, 0, 0, 1, 1, 1, 1);
            return SkinTestMul(inverseRotation, minusT);
        }

        Animator* animator = nullptr;
        Avatar* avatar = nullptr;
        skmva::Skeleton* skeleton = nullptr;
        movara::memory::HeapAllocator heap{ kMemAnimation };
        skmva::SkeletonPose* pose = nullptr;
        skmva::SkeletonMatrixPose* matrices = nullptr;
        skmva::AvatarMemory* avatarMemory = nullptr;
        // Held by value, and the animator is given its address, so it must stay in place while the
        // animator's avatar data refers to it.
        skmva::AvatarOutput output;
        // Indexed by skeleton node, not by bone; a bone reaches its entry through the bone-to-node
        // index.
        SkinTestMat globals[3];
    };

    TEST_F(AnimatorSkinningTest, BoneMappingFollowsTheSkeletonIdsAndStopsAtTheFirstUnknownBone)
    {
        struct Case
        {
            const char* name;
            bool hierarchy;
            bool withAvatar;
            std::vector<std::uint32_t> bones;
            bool result;
            std::vector<std::uint16_t> indices;   // the array afterwards (0x7777 untouched)
            bool logs;
        };
        // In the unknown second bone case, 200 maps to node 1, 999 is written as 0xFFFF and the
        // search ends there, so the last entry keeps 0x7777 although 100 is a known id. With a
        // transform hierarchy or without an avatar the call fails before it writes or logs.
        const Case cases[] = {
            { "with a hierarchy", true, true, { 100, 200 }, false, { 0x7777, 0x7777 }, false },
            { "zero bones", false, true, {}, true, {}, false },
            { "all known, out of order", false, true, { 300, 100, 200 }, true, { 2, 0, 1 }, false },
            { "unknown second bone", false, true, { 200, 999, 100 }, false, { 1, 0xFFFF, 0x7777 }, true },
            { "unknown last bone", false, true, { 100, 200, 300, 301 }, false, { 0, 1, 2, 0xFFFF }, true },
            { "no avatar", false, false, { 100 }, false, { 0x7777 }, false },
        };
        MovaraAnimation module;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            animator->SetHasTransformHierarchy(c.hierarchy);
            animator->SetAvatar(c.withAvatar ? avatar : nullptr);
            std::vector<std::uint16_t> indices(c.bones.size(), 0x7777);
            // Opened anew for each case, so the error of one case is not counted in the next.
            LogCapture log;
            EXPECT_EQ(c.result, module.BindSkinBonesToAvatar(animator, c.bones.data(), std::int32_t(c.bones.size()), indices.data()));
            EXPECT_EQ(c.indices, indices);
            if (c.logs)
            {
                // Fatal on a wrong count, because the first entry is read just below.
                ASSERT_EQ(1u, log.Count());
                EXPECT_TRUE(log.Contains(kLogTypeError, "The input bones do not match the skeleton of the Avatar(limb).\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer."));
                EXPECT_EQ(avatar->GetInstanceID(), log.Entries()[0].instanceID);
            }
            else
                EXPECT_EQ(0u, log.Count());
        }
        // A null animator fails even with zero bones, a count that succeeds in the table above
        // when there is an animator without a hierarchy.
        EXPECT_FALSE(module.BindSkinBonesToAvatar(nullptr, nullptr, 0, nullptr));
    }

    TEST_F(AnimatorSkinningTest, JobFenceIsTheAnimatorsWriteFence)
    {
        MovaraAnimation module;
        // The addresses are compared: the module must return the animator's own fence and not a
        // copy, and null for a null animator.
        EXPECT_EQ(&animator->GetWriteFence(), module.GetAnimatorJobFence(animator));
        EXPECT_EQ(nullptr, module.GetAnimatorJobFence(nullptr));
    }

    TEST_F(AnimatorSkinningTest, SkinMatricesAreRootRelativeAbsoluteOrTimesTheBindPoses)
    {
        BindPose(true);
        // The bones are deliberately out of node order: bone 0 uses node 2. Mixing up bone and
        // node indices would therefore give wrong matrices.
        const std::uint16_t bones[3] = { 2, 0, 1 };
        SharedMeshData* mesh = ZOLVA_NEW(SharedMeshData, kMemAnimation)(kMemAnimation);
        for (int i = 0; i < 3; ++i)
        {
            // Each bind pose differs in x translation and x scale, so using the pose of the wrong
            // bone shows up. Bind poses are indexed by bone, not by node.
            const SkinTestMat bind = SkinTestTRS(0.1f * float(i), -1.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f + float(i), 1.0f, 0.5f);
            Matrix4x4f m;
            for (int k = 0; k < 16; ++k)
                m[k] = bind.m[k];
            mesh->m_BindPoses.push_back(m);
        }
        // A mesh with one bind pose fewer than the bones (reading the third would run past the
        // array): its poses are not used.
        SharedMeshData* shortMesh = ZOLVA_NEW(SharedMeshData, kMemAnimation)(kMemAnimation);
        shortMesh->m_BindPoses.push_back(mesh->m_BindPoses[0]);
        shortMesh->m_BindPoses.push_back(mesh->m_BindPoses[1]);
        struct Case
        {
            const char* name;
            bool absolute;
            SharedMeshData* mesh;
            bool bindPoses;
        };
        // The short mesh has two poses for three bones and must give the plain root-relative
        // result for all of them, including the two bones that do have a pose.
        const Case cases[] = { { "absolute", true, nullptr, false }, { "root-relative", false, nullptr, false }, { "bind poses", false, mesh, true },
            { "one bind pose short", false, shortMesh, false } };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The 16-byte alignment is needed because a misaligned output logs an error, and this
            // test expects an empty log.
            alignas(16) Matrix4x4f out[3];
            SkinMatricesJobData job;
            job.animator = animator;
            job.boneNodeIndices = bones;
            job.rootNodeIndex = 1;
            job.boneCount = 3;
            job.absolute = c.absolute ? 1 : 0;
            job.sharedMeshData = c.mesh;
            job.output = out;
            LogCapture log;
            SkinMatricesCallback(&job);
            EXPECT_EQ(0u, log.Count());
            for (int i = 0; i < 3; ++i)
            {
                // The expected product is inverse root * node global * bind pose, so the bind pose
                // acts first on a vertex. Absolute mode drops the left factor, and a case without
                // usable poses drops the right one.
                SkinTestMat expected = globals[bones[i]];
                if (!c.absolute)
                    expected = SkinTestMul(InverseRootOfNodeOne(), expected);
                if (c.bindPoses)
                {
                    SkinTestMat bind;
                    for (int k = 0; k < 16; ++k)
                        bind.m[k] = mesh->m_BindPoses[i][k];
                    expected = SkinTestMul(expected, bind);
                }
                SkinTestExpectNear(expected, out[i], c.name);
            }
        }
        // These job records live on the stack and leave the mesh references with the test, so it
        // gives up both here.
        mesh->Release();
        shortMesh->Release();
    }

    TEST_F(AnimatorSkinningTest, BeforeTheWriteThePoseIsBuiltUnderTheAnimatorsTransformAndFreed)
    {
        BindPose(false);
        Transform* transform = animator->GetGameObject()->QueryComponent<Transform>();
        // The position and rotation are chosen unlike node 0's local values, so a result built
        // from those values instead of the transform would differ.
        transform->SetPosition(Vector3f(-2.0f, 0.5f, 4.0f));
        transform->SetRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
        skmvm::float4 rootRotation;
        bool owned = false;
        const skmva::SkeletonMatrixPose* temporary = animator->GetSkinningPose(0, rootRotation, owned);
        ASSERT_NE(nullptr, temporary);
        EXPECT_TRUE(owned);
        EXPECT_NE(matrices, temporary);
        const SkinTestMat world = SkinTestTRS(-2.0f, 0.5f, 4.0f, 0.0f, 0.70710677f, 0.0f, 0.70710677f, 1, 1, 1);
        SkinTestMat global = world;
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            // Node 0 takes the animator's world transform in place of its own local value; only
            // nodes 1 and 2 multiply their local matrices onto it.
            if (i > 0)
                global = SkinTestMul(global, SkinTestLocalMatrix(kSkinTestLocal[i]));
            Matrix4x4f m;
            const skmvm::float4x4& n = temporary->m_X[i];
            const skmvm::float4 cols[4] = { n.m0, n.m1, n.m2, n.m3 };
            for (int c = 0; c < 4; ++c)
            {
                m[c * 4 + 0] = cols[c].x;
                m[c * 4 + 1] = cols[c].y;
                m[c * 4 + 2] = cols[c].z;
                // The bottom row is filled in by hand as 0, 0, 0, 1, and the fourth components of
                // the node columns are not compared.
                m[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
            }
            SkinTestExpectNear(global, m, "temporary global");
        }
        // The rotation returned is the transform's quarter turn about y, where y and w are both
        // the sine and cosine of 45 degrees.
        EXPECT_NEAR(0.70710677f, rootRotation.y, 1e-6f);
        EXPECT_NEAR(0.70710677f, rootRotation.w, 1e-6f);
        // A pose returned with owned set to true belongs to the caller and has to be freed this
        // way.
        Animator::FreeSkinningPose(temporary);

        // Once the output counts as written, the same call returns the bound matrix pose itself
        // with owned false, and the caller must not free it.
        avatarMemory->m_SkeletonPoseOutputReady = true;
        EXPECT_EQ(matrices, animator->GetSkinningPose(0, rootRotation, owned));
        EXPECT_FALSE(owned);
    }

    TEST_F(AnimatorSkinningTest, MissingPoseGivesIdentityAndMisalignedOutputIsStillWritten)
    {
        {
            alignas(16) Matrix4x4f out[2];
            // Filled with 7 beforehand, so the identities found afterwards must have been written
            // by the callback.
            for (Matrix4x4f& m : out)
                for (int k = 0; k < 16; ++k)
                    m[k] = 7.0f;
            const std::uint16_t bones[2] = { 0, 1 };
            SkinMatricesJobData job;
            job.animator = animator;
            job.boneNodeIndices = bones;
            job.boneCount = 2;
            job.output = out;
            LogCapture log;
            SkinMatricesCallback(&job);
            ASSERT_EQ(1u, log.Count());
            EXPECT_TRUE(log.Contains(kLogTypeError, "no animated pose. thread failure."));
            for (const Matrix4x4f& m : out)
                SkinTestExpectNear(SkinTestIdentity(), m, "no pose");
        }
        BindPose(true);
        alignas(16) unsigned char raw[sizeof(Matrix4x4f) + 16];
        // The buffer is 16-byte aligned, so 4 bytes in is misaligned for the job while still
        // aligned for a float. The 16 spare bytes leave room for the shift.
        Matrix4x4f* shifted = reinterpret_cast<Matrix4x4f*>(raw + 4);
        const std::uint16_t bone = 2;
        SkinMatricesJobData job;
        job.animator = animator;
        job.boneNodeIndices = &bone;
        job.boneCount = 1;
        job.absolute = 1;
        job.output = shifted;
        LogCapture log;
        SkinMatricesCallback(&job);
        ASSERT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains(kLogTypeError, "Skin matrices must be 16-byte aligned"));
        Matrix4x4f copy;
        // The result is copied out of the byte buffer into an ordinary matrix before it is
        // compared.
        std::memcpy(&copy, shifted, sizeof(copy));
        SkinTestExpectNear(globals[2], copy, "misaligned");
    }

    TEST_F(AnimatorSkinningTest, AnOwnedRecordDropsItsMeshReferenceAndAnUnmappedBoneStaysIdentity)
    {
        BindPose(true);
        SharedMeshData* mesh = ZOLVA_NEW(SharedMeshData, kMemAnimation)(kMemAnimation);
        // Creation and this call make two references. The callback gives up one of them together
        // with the job record, so a count of 1 remains for the test to release.
        mesh->Retain();
        // A record obtained here passes to the callback, so the test neither frees it nor reads it
        // after the call.
        SkinMatricesJobData* job = NewSkinMatricesJobData();
        ASSERT_NE(nullptr, job);
        // The skeleton has nodes 0 to 2, which makes 3 the first index out of range. It must be
        // caught just as the 0xFFFF marker is.
        const std::uint16_t bones[2] = { 0xFFFF, 3 };   // unmapped, and one past the last node
        alignas(16) Matrix4x4f out[2];
        job->animator = animator;
        job->boneNodeIndices = bones;
        job->boneCount = 2;
        job->absolute = 1;
        job->sharedMeshData = mesh;
        job->output = out;
        SkinMatricesCallback(job);
        EXPECT_EQ(1, mesh->GetRefCount());
        for (const Matrix4x4f& m : out)
            SkinTestExpectNear(SkinTestIdentity(), m, "unmapped");
        mesh->Release();
    }

    TEST_F(AnimatorSkinningTest, TheModuleInstallsTheSkinningHookWhileItRuns)
    {
        // The interface and the hook are global, so both are saved here and put back at the end
        // for the tests that follow.
        IAnimation* savedInterface = GetAnimationInterface();
        const SkinMatricesFunc savedHook = GetAnimatedSkinningHook();
        SetAnimationInterface(nullptr);
        // The hook is cleared first, so that the one found after initialisation must have been
        // installed by the module.
        SetAnimatedSkinningHook(nullptr);
        InitializeAnimationModule(nullptr);
        EXPECT_EQ(&SkinMatricesCallback, GetAnimatedSkinningHook());
        CleanupAnimationModule(nullptr);
        EXPECT_EQ(nullptr, GetAnimatedSkinningHook());
        SetAnimationInterface(savedInterface);
        SetAnimatedSkinningHook(savedHook);
    }
} // namespace
