/*
 * Checks the skeleton pose functions on a small limb whose results can be followed by hand. The
 * fixture fills a local pose, and the tests derive globals from it, go back to locals, and compare
 * whole-pose, chain, rotation-only and matrix variants with each other. Entries that a function
 * must leave alone are first filled with odd values such as 7 or 9, so a stray write shows. Chain
 * calls take the lowest node first and the top node last.
 */
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    namespace knmva = movara::animation;
    namespace knmath = movara::math;

    // Sine and cosine of 45 degrees, so { 0, 0, kKernelHalf, kKernelHalf } is a turn of 90 degrees
    // about z.
    const float kKernelHalf = std::sqrt(0.5f);

    // A tolerance of 0 demands equal values; the tests use it where a number must be passed
    // through or left untouched.
    void KernelExpectFloat3(float x, float y, float z, const knmath::float3& v, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(x, v.x, tolerance);
        EXPECT_NEAR(y, v.y, tolerance);
        EXPECT_NEAR(z, v.z, tolerance);
    }

    // Compares component by component, so q and -q count as different although they are the same
    // rotation.
    void KernelExpectQuat(const knmath::float4& e, const knmath::float4& q, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(e.x, q.x, tolerance);
        EXPECT_NEAR(e.y, q.y, tolerance);
        EXPECT_NEAR(e.z, q.z, tolerance);
        EXPECT_NEAR(e.w, q.w, tolerance);
    }

    class MovaraSkeletonKernelTest : public ::testing::Test
    {
    protected:
        // A 3-node limb: root at (1, 0, 0) turned 90 degrees about z with scale 2; a child one
        // unit along x; a grandchild one unit along y.
        void SetUp() override
        {
            m_Skeleton = knmva::CreateSkeleton(3, 0, m_Allocator);
            m_Skeleton->m_Node[1].m_ParentId = 0;
            m_Skeleton->m_Node[2].m_ParentId = 1;
            // Entries not written below keep what CreateSkeletonPose put there. The expected
            // values count on that being zero translation, no rotation and unit scale, as for the
            // rotation and scale of node 1.
            m_Local = knmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
            m_Global = knmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
            m_Local->m_X[0].t = knmath::MakeFloat3(1, 0, 0);
            m_Local->m_X[0].q = knmath::float4{ 0, 0, kKernelHalf, kKernelHalf };
            m_Local->m_X[0].s = knmath::MakeFloat3(2, 2, 2);
            m_Local->m_X[1].t = knmath::MakeFloat3(1, 0, 0);
            m_Local->m_X[2].t = knmath::MakeFloat3(0, 1, 0);
            // The grandchild is also turned 90 degrees about x, so that the order of rotations
            // matters in the results.
            m_Local->m_X[2].q = knmath::float4{ kKernelHalf, 0, 0, kKernelHalf };
        }

        // Declared first, so it is destroyed after the pointers below. The fixture has no TearDown
        // and does not destroy the skeleton or poses one by one.
        movara::memory::ChainedAllocator m_Allocator{ 4096, kMemAnimation };
        knmva::Skeleton* m_Skeleton = nullptr;
        knmva::SkeletonPose* m_Local = nullptr;
        knmva::SkeletonPose* m_Global = nullptr;
    };

    TEST_F(MovaraSkeletonKernelTest, GlobalPoseOfALimb)
    {
        knmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        KernelExpectFloat3(1, 0, 0, m_Global->m_X[0].t);
        // (2, 0, 0) turned onto y, plus the root.
        KernelExpectFloat3(1, 2, 0, m_Global->m_X[1].t);
        // (0, 2, 0) turned onto -x, plus the child.
        KernelExpectFloat3(-1, 2, 0, m_Global->m_X[2].t);
        KernelExpectFloat3(2, 2, 2, m_Global->m_X[2].s);
        // z by 90 degrees after x by 90 degrees.
        KernelExpectQuat(knmath::float4{ 0.5f, 0.5f, 0.5f, 0.5f }, m_Global->m_X[2].q);

        knmva::Skeleton* single = knmva::CreateSkeleton(1, 0, m_Allocator);
        knmva::SkeletonPose* local = knmva::CreateSkeletonPose(*single, m_Allocator);
        knmva::SkeletonPose* global = knmva::CreateSkeletonPose(*single, m_Allocator);
        local->m_X[0].t = knmath::MakeFloat3(4, 5, 6);
        local->m_X[0].s = knmath::MakeFloat3(-1, 3, 1);
        // A root has no parent to combine with, so its global equals its local exactly, including
        // the negative scale.
        knmva::SkeletonPoseComputeGlobal(*single, *local, *global);
        KernelExpectFloat3(4, 5, 6, global->m_X[0].t, 0.0f);
        KernelExpectFloat3(-1, 3, 1, global->m_X[0].s, 0.0f);
    }

    TEST_F(MovaraSkeletonKernelTest, MatrixPoseAgreesWithTheTransformPose)
    {
        // A new matrix pose starts as identity in m0 to m3, but the fourth component of m3 is 0,
        // not 1.
        knmva::SkeletonMatrixPose* fresh = knmva::CreateSkeletonMatrixPose(*m_Skeleton, m_Allocator);
        ASSERT_EQ(3u, fresh->m_Count);
        EXPECT_EQ(1.0f, fresh->m_X[2].m1.y);
        EXPECT_EQ(0.0f, fresh->m_X[2].m1.x);
        EXPECT_EQ(0.0f, fresh->m_X[2].m3.w);
        knmva::SkeletonMatrixPose* localMatrices = knmva::CreateSkeletonMatrixPose(*m_Skeleton, m_Allocator);
        knmva::SkeletonMatrixPose* globalMatrices = knmva::CreateSkeletonMatrixPose(*m_Skeleton, m_Allocator);
        knmva::SkeletonPoseToMatrixPose(*m_Local, *localMatrices);
        // Root: x turned onto y and scaled by 2.
        EXPECT_NEAR(0.0f, localMatrices->m_X[0].m0.x, 1e-6f);
        EXPECT_NEAR(2.0f, localMatrices->m_X[0].m0.y, 1e-6f);
        // m1 is the image of the y axis: turned onto -x and scaled by 2. m3 holds the translation.
        EXPECT_NEAR(-2.0f, localMatrices->m_X[0].m1.x, 1e-6f);
        EXPECT_EQ(1.0f, localMatrices->m_X[0].m3.x);
        knmva::SkeletonMatrixPoseComputeGlobal(*m_Skeleton, *localMatrices, *globalMatrices);
        knmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        knmva::SkeletonMatrixPose* expected = knmva::CreateSkeletonMatrixPose(*m_Skeleton, m_Allocator);
        // Both routes can agree because the only scale in the limb is uniform. A non-uniform scale
        // above a turned child would give a shear, which a matrix keeps but a translation,
        // rotation and scale cannot express.
        knmva::SkeletonPoseToMatrixPose(*m_Global, *expected);
        for (int i = 0; i < 3; ++i)
        {
            // m0 to m3 are read as four consecutive vectors. The w components are not compared.
            const knmath::float4* got = &globalMatrices->m_X[i].m0;
            const knmath::float4* want = &expected->m_X[i].m0;
            for (int c = 0; c < 4; ++c)
            {
                EXPECT_NEAR(want[c].x, got[c].x, 1e-5f) << i << c;
                EXPECT_NEAR(want[c].y, got[c].y, 1e-5f) << i << c;
                EXPECT_NEAR(want[c].z, got[c].z, 1e-5f) << i << c;
            }
        }
    }

    TEST_F(MovaraSkeletonKernelTest, ChainsRecomputeOnlyTheirNodes)
    {
        knmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        // The top node's parent global is used as it stands.
        m_Global->m_X[0] = knmath::IdentityXform();
        // Values that cannot come out of the limb: if the chain skipped node 1 or 2, they would
        // remain and fail the checks.
        m_Global->m_X[1].t = knmath::MakeFloat3(50, 50, 50);
        m_Global->m_X[2].t = knmath::MakeFloat3(60, 60, 60);
        // Node 0 is now identity, so node 1 lands at its local (1, 0, 0) and node 2 one unit above
        // it. With the real root they would be at (1, 2, 0) and (-1, 2, 0).
        knmva::SkeletonPoseComputeGlobalChain(*m_Skeleton, *m_Local, *m_Global, 2, 1);
        KernelExpectFloat3(0, 0, 0, m_Global->m_X[0].t, 0.0f);
        KernelExpectFloat3(1, 0, 0, m_Global->m_X[1].t);
        KernelExpectFloat3(1, 1, 0, m_Global->m_X[2].t);
        // A top node that is not an ancestor runs up to the root.
        knmva::SkeletonPoseComputeGlobalChain(*m_Skeleton, *m_Local, *m_Global, 2, 7);
        KernelExpectFloat3(-1, 2, 0, m_Global->m_X[2].t);
        KernelExpectFloat3(1, 0, 0, m_Global->m_X[0].t);

        // The local chain undoes the globals from node 2 up to node 1 only.
        knmva::SkeletonPose* local = knmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
        // Marks the root entry, which lies above the top node and must not be written.
        local->m_X[0].t = knmath::MakeFloat3(9, 9, 9);
        // For node 2 the offset from its parent is (-1, 2, 0) - (1, 2, 0) = (-2, 0, 0); turned
        // back by 90 degrees it is (0, 2, 0), and divided by 2 it is the local (0, 1, 0).
        knmva::SkeletonPoseComputeLocalChain(*m_Skeleton, *m_Global, *local, 2, 1);
        KernelExpectFloat3(9, 9, 9, local->m_X[0].t, 0.0f);
        for (int i = 1; i < 3; ++i)
        {
            KernelExpectFloat3(m_Local->m_X[i].t.x, m_Local->m_X[i].t.y, m_Local->m_X[i].t.z, local->m_X[i].t);
            KernelExpectFloat3(1, 1, 1, local->m_X[i].s);
            KernelExpectQuat(m_Local->m_X[i].q, local->m_X[i].q);
        }
        // With node 0 as the top the root is included, and its local is its global.
        knmva::SkeletonPoseComputeLocalChain(*m_Skeleton, *m_Global, *local, 2, 0);
        KernelExpectFloat3(1, 0, 0, local->m_X[0].t);

        // Nodes outside the skeleton or the poses change nothing.
        const knmath::xform before = m_Global->m_X[2];
        // 3 is one past the last node and -1 is below the first.
        knmva::SkeletonPoseComputeGlobalChain(*m_Skeleton, *m_Local, *m_Global, 3, 0);
        knmva::SkeletonPoseComputeGlobalChain(*m_Skeleton, *m_Local, *m_Global, -1, 0);
        knmva::SkeletonPoseComputeLocalChain(*m_Skeleton, *m_Global, *local, 3, 0);
        EXPECT_EQ(before.t.x, m_Global->m_X[2].t.x);
    }

    // The humanoid passes update limb chains many times a frame: a short chain allocates nothing,
    // and a long one still comes out right.
    TEST_F(MovaraSkeletonKernelTest, ChainUpdatesOfLimbsDoNotAllocate)
    {
        knmva::SkeletonPoseComputeGlobal(*m_Skeleton, *m_Local, *m_Global);
        // Read after the poses exist and the full global pass has run, so only the four chain
        // calls below are counted.
        const uint64_t before = MemoryManager::GetThreadAllocationCount();
        knmva::SkeletonPoseComputeGlobalChain(*m_Skeleton, *m_Local, *m_Global, 2, 0);
        knmva::SkeletonPoseComputeLocalChain(*m_Skeleton, *m_Global, *m_Local, 2, 0);
        knmva::SkeletonPoseComputeGlobalRotationChain(*m_Skeleton, *m_Local, *m_Global, 2, 1);
        knmva::SkeletonPoseComputeLocalRotationChain(*m_Skeleton, *m_Global, *m_Local, 2, 1);
        EXPECT_EQ(before, MemoryManager::GetThreadAllocationCount());
        // The rotation chains ran after the globals were computed and must not have moved the
        // node.
        KernelExpectFloat3(-1, 2, 0, m_Global->m_X[2].t);

        // Far longer than a limb. Each node sits one unit above its parent, so the last one, index
        // 99, ends at y = 99.
        const uint32_t count = 100;
        knmva::Skeleton* chain = knmva::CreateSkeleton(count, 0, m_Allocator);
        knmva::SkeletonPose* local = knmva::CreateSkeletonPose(*chain, m_Allocator);
        knmva::SkeletonPose* global = knmva::CreateSkeletonPose(*chain, m_Allocator);
        for (uint32_t i = 1; i < count; ++i)
        {
            chain->m_Node[i].m_ParentId = int32_t(i) - 1;
            local->m_X[i].t = knmath::MakeFloat3(0, 1, 0);
        }
        knmva::SkeletonPoseComputeGlobalChain(*chain, *local, *global, int32_t(count) - 1, 0);
        KernelExpectFloat3(0, float(count - 1), 0, global->m_X[count - 1].t);
        // Overwrites the correct local, so the check passes only if the chain really writes the
        // last node back.
        local->m_X[count - 1].t = knmath::MakeFloat3(5, 5, 5);
        knmva::SkeletonPoseComputeLocalChain(*chain, *global, *local, int32_t(count) - 1, 0);
        KernelExpectFloat3(0, 1, 0, local->m_X[count - 1].t);
    }

    TEST_F(MovaraSkeletonKernelTest, LocalChainZeroesComponentsOfATinyParentScale)
    {
        struct Case { float scale; float expectedT; float expectedS; };
        // The two scales lie on either side of the cutoff. At 1e-8 the division still happens: 3 /
        // 1e-8 = 3e8 and 2 / 1e-8 = 2e8. At 1e-10 the results are 0 instead of huge numbers.
        const Case cases[] = { { 1e-10f, 0.0f, 0.0f }, { 1e-8f, 3e8f, 2e8f } };
        for (const Case& c : cases)
        {
            m_Global->m_X[0] = knmath::IdentityXform();
            m_Global->m_X[0].s = knmath::MakeFloat3(c.scale, 1, 1);
            m_Global->m_X[1] = knmath::IdentityXform();
            m_Global->m_X[1].t = knmath::MakeFloat3(3, 4, 5);
            m_Global->m_X[1].s = knmath::MakeFloat3(2, 2, 2);
            // Start and top are both node 1, so one node is recomputed, against the global of node
            // 0.
            knmva::SkeletonPoseComputeLocalChain(*m_Skeleton, *m_Global, *m_Local, 1, 1);
            EXPECT_FLOAT_EQ(c.expectedT, m_Local->m_X[1].t.x) << c.scale;
            EXPECT_FLOAT_EQ(c.expectedS, m_Local->m_X[1].s.x) << c.scale;
            // The cutoff works per component: y has a parent scale of 1 and keeps 4 and 2 in both
            // cases.
            EXPECT_FLOAT_EQ(4.0f, m_Local->m_X[1].t.y);
            EXPECT_FLOAT_EQ(2.0f, m_Local->m_X[1].s.y);
        }
    }

    TEST_F(MovaraSkeletonKernelTest, RotationChainsLeaveTranslationsAndScales)
    {
        for (int i = 0; i < 3; ++i)
        {
            m_Global->m_X[i] = knmath::IdentityXform();
            // The chain must leave this translation in place while it replaces the identity
            // rotations.
            m_Global->m_X[i].t = knmath::MakeFloat3(7, 7, 7);
        }
        knmva::SkeletonPoseComputeGlobalRotationChain(*m_Skeleton, *m_Local, *m_Global, 2, 0);
        // Node 1 has no rotation of its own, so it takes over the root's turn; node 2 adds its
        // turn about x to that.
        KernelExpectQuat(knmath::float4{ 0, 0, kKernelHalf, kKernelHalf }, m_Global->m_X[1].q);
        KernelExpectQuat(knmath::float4{ 0.5f, 0.5f, 0.5f, 0.5f }, m_Global->m_X[2].q);
        KernelExpectFloat3(7, 7, 7, m_Global->m_X[2].t, 0.0f);
        KernelExpectFloat3(1, 1, 1, m_Global->m_X[2].s, 0.0f);
        knmva::SkeletonPose* local = knmva::CreateSkeletonPose(*m_Skeleton, m_Allocator);
        // The chain stops at node 1. Its global rotation equals the root's, so its local is the
        // identity, while entry 0 is not written and still holds its initial rotation.
        knmva::SkeletonPoseComputeLocalRotationChain(*m_Skeleton, *m_Global, *local, 2, 1);
        KernelExpectQuat(m_Local->m_X[2].q, local->m_X[2].q);
        KernelExpectQuat(knmath::float4{ 0, 0, 0, 1 }, local->m_X[1].q);
        KernelExpectQuat(knmath::float4{ 0, 0, 0, 1 }, local->m_X[0].q, 0.0f);
        KernelExpectFloat3(0, 0, 0, local->m_X[2].t, 0.0f);
    }

    TEST_F(MovaraSkeletonKernelTest, GlobalRotationMirrorsUnderNegativeScale)
    {
        // The squares of x, y and z add up to 0.14, so this w makes the quaternion unit length.
        const knmath::float4 child{ 0.1f, 0.2f, 0.3f, std::sqrt(1.0f - 0.14f) };
        struct Case { knmath::float3 parentScale; knmath::float4 expected; };
        // A component changes sign when the scales of the other two axes have a negative product.
        // For (-1, 1, 1) that is y and z; for (-1, -1, 1) it is x and y, while z sees two
        // negatives and stays.
        const Case cases[] = {
            { knmath::MakeFloat3(1, 1, 1), child },
            { knmath::MakeFloat3(-1, 1, 1), { 0.1f, -0.2f, -0.3f, child.w } },
            { knmath::MakeFloat3(1, -1, 1), { -0.1f, 0.2f, -0.3f, child.w } },
            { knmath::MakeFloat3(-1, -1, 1), { -0.1f, -0.2f, 0.3f, child.w } },
        };
        for (const Case& c : cases)
        {
            // Clears the turns and the scale set by the fixture, so that only the scale of node 1
            // can affect the result.
            for (int i = 0; i < 3; ++i)
                m_Local->m_X[i] = knmath::IdentityXform();
            m_Local->m_X[1].s = c.parentScale;
            // The node's own scale is not used.
            m_Local->m_X[2].s = knmath::MakeFloat3(-1, -1, -1);
            m_Local->m_X[2].q = child;
            KernelExpectQuat(c.expected, knmva::SkeletonGetGlobalRotation(*m_Skeleton, *m_Local, 2));
        }
        // The ancestors' rotations compose after the mirroring.
        m_Local->m_X[1].s = knmath::MakeFloat3(1, 1, 1);
        m_Local->m_X[0].q = knmath::float4{ 0, 0, kKernelHalf, kKernelHalf };
        KernelExpectQuat(knmath::QuatMul(m_Local->m_X[0].q, child), knmva::SkeletonGetGlobalRotation(*m_Skeleton, *m_Local, 2));
        // Index 3 is outside the skeleton and gives the identity.
        KernelExpectQuat(knmath::float4{ 0, 0, 0, 1 }, knmva::SkeletonGetGlobalRotation(*m_Skeleton, *m_Local, 3), 0.0f);
    }

    TEST_F(MovaraSkeletonKernelTest, IndexedArrayIsACopy)
    {
        knmva::IndexedArray::Element source[3] = { { 1, 2 }, { 3, 4 }, { -5, 6 } };
        knmva::IndexedArray* array = knmva::CreateIndexedArray(3, source, m_Allocator);
        ASSERT_NE(nullptr, array);
        ASSERT_EQ(3u, array->m_Count);
        // Changed after the array was created; the array must still hold -5.
        source[2].first = 0;
        EXPECT_EQ(-5, array->m_Data[2].first);
        EXPECT_EQ(4, array->m_Data[1].second);
        // A count of 0 still gives an array object, with null data even though the source is not
        // null.
        knmva::IndexedArray* empty = knmva::CreateIndexedArray(0, source, m_Allocator);
        EXPECT_EQ(0u, empty->m_Count);
        EXPECT_TRUE(empty->m_Data.IsNull());
        movara::memory::HeapAllocator heap(kMemAnimation);
        // Pairs each create with its destroy on one heap; the destroy functions also accept null.
        knmva::DestroyIndexedArray(knmva::CreateIndexedArray(3, source, heap), heap);
        knmva::DestroyIndexedArray(nullptr, heap);
        knmva::DestroySkeletonMatrixPose(knmva::CreateSkeletonMatrixPose(*m_Skeleton, heap), heap);
        knmva::DestroySkeletonMatrixPose(nullptr, heap);
    }
} // namespace
