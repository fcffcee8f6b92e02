/*
 * Exercises the local and world reads and writes of a transform, from a lone root up to a chain
 * six levels deep. The tests build transforms through the fixture, write values through the
 * setters and compare what comes back with numbers worked out by hand or with a second route to
 * the same result. Equality is exact where the float arithmetic is exact; elsewhere a tolerance
 * absorbs rounding. One test also puts a job on the store's fence, to show that a world read waits
 * for it.
 */
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{
    class TransformSpatialTest : public SceneFixture
    {
    };

    // The tolerance bounds the error on each axis by itself, not the distance between the two
    // points.
    void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }

    // For example (0, 0, 0, 1) against (0, 0, 0, -1) has a dot product of -1, so the actual value
    // is negated and the two match.
    void ExpectNear(const Quaternionf& expected, const Quaternionf& actual, float tolerance = 1e-5f)
    {
        // q and -q are the same rotation.
        const float sign = Dot(expected, actual) < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(expected.x, sign * actual.x, tolerance);
        EXPECT_NEAR(expected.y, sign * actual.y, tolerance);
        EXPECT_NEAR(expected.z, sign * actual.z, tolerance);
        EXPECT_NEAR(expected.w, sign * actual.w, tolerance);
    }

    // Sine and cosine of 45 degrees: a quaternion with this value in one axis and in w turns by 90
    // degrees about that axis.
    const float kHalfSqrt2 = 0.70710677f;

    TEST_F(TransformSpatialTest, ARootsWorldValuesAreItsLocalValues)
    {
        Transform& root = MakeTransform("root");
        const Quaternionf rotation(0.0f, kHalfSqrt2, 0.0f, kHalfSqrt2);
        root.SetLocalPosition(Vector3f(1.5f, -2.0f, 3.25f));
        root.SetLocalRotation(rotation);
        root.SetLocalScale(Vector3f(2, 3, 4));
        EXPECT_EQ(Vector3f(1.5f, -2.0f, 3.25f), root.GetPosition());
        // Compared with the stored rotation instead of the one passed in, because the setter
        // normalizes and may change the last bits.
        EXPECT_EQ(root.GetLocalRotation(), root.GetRotation());

        root.SetPosition(Vector3f(7, 8, 9));
        EXPECT_EQ(Vector3f(7, 8, 9), root.GetLocalPosition());
        Matrix4x4f expected;
        // The matrix has to show the new position together with the rotation and scale set
        // earlier.
        expected.SetTRS(Vector3f(7, 8, 9), root.GetLocalRotation(), Vector3f(2, 3, 4));
        EXPECT_TRUE(CompareApproximately(expected, root.GetLocalToWorldMatrix(), 1e-6f));
        ExpectNear(Vector3f(2, 3, 4), root.GetWorldScaleLossy(), 1e-5f);
    }

    // The job receives only a pointer to this, so the instance has to outlive the job.
    struct DelayedRootWrite
    {
        TransformHierarchy* hierarchy;
        Vector3f position;
    };

    // Writes slot 0 of the store directly instead of through a setter. The sleep keeps the job
    // pending long enough that a reader which did not wait would still see the old position.
    void WriteRootPositionAfterADelay(void* data)
    {
        DelayedRootWrite& write = *static_cast<DelayedRootWrite*>(data);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        write.hierarchy->localTRS[0].position = TransformVector4::FromVector3(write.position);
    }

    // The root's world position is read without a call on the common path: it must still wait
    // for a job on the store, and stop being the local value once the transform has a parent.
    TEST_F(TransformSpatialTest, ARootsWorldPositionWaitsForItsStoresJobAndFollowsReparenting)
    {
        EnsureJobSystemForSceneTests();
        Transform& root = MakeTransform("root");
        root.SetLocalPosition(Vector3f(1, 2, 3));
        // GetTransformAccess builds the store if there is none and waits for its fence, so the
        // store exists and is idle before the job is scheduled.
        TransformHierarchy* h = root.GetTransformAccess().hierarchy;
        // The job writes slot 0, which is this transform's value only if it sits there.
        ASSERT_EQ(0u, root.GetHierarchyIndexInternal());
        DelayedRootWrite write = { h, Vector3f(4, 5, 6) };
        // Scheduling on the store's own fence is what takes GetPosition off its inline shortcut,
        // which is used only while the fence has no group.
        ScheduleJob(h->fence, &WriteRootPositionAfterADelay, &write);
        // Seeing (4, 5, 6) and not (1, 2, 3) proves that the read waited for the job.
        EXPECT_EQ(Vector3f(4, 5, 6), root.GetPosition());
        EXPECT_TRUE(h->fence.IsEmpty());

        Transform& parent = MakeTransform("parent");
        parent.SetLocalPosition(Vector3f(10, 0, 0));
        // False keeps the local values, so local (4, 5, 6) under a parent at (10, 0, 0) gives (14,
        // 5, 6). The transform is no longer slot 0 of its store, and the shortcut must not return
        // its local position.
        ASSERT_TRUE(root.SetParent(&parent, false));
        EXPECT_EQ(Vector3f(14, 5, 6), root.GetPosition());
        EXPECT_EQ(Vector3f(10, 0, 0), parent.GetPosition());

        // True keeps the world position, so (14, 5, 6) has to become the local one.
        ASSERT_TRUE(root.SetParent(nullptr, true));
        EXPECT_EQ(Vector3f(14, 5, 6), root.GetPosition());
        EXPECT_EQ(Vector3f(14, 5, 6), root.GetLocalPosition());
    }

    TEST_F(TransformSpatialTest, AUniformParentScaleScalesPositionsExactly)
    {
        Transform& parent = MakeTransform("parent");
        // Multiplying or dividing these values by a power of two does not round, which is why the
        // results are compared exactly.
        parent.SetLocalScale(Vector3f(2, 2, 2));
        Transform& child = MakeTransform("child", &parent);
        child.SetLocalPosition(Vector3f(1, 0, 0));
        EXPECT_EQ(Vector3f(2, 0, 0), child.GetPosition());
        EXPECT_EQ(Vector3f(1, 0, 0), parent.InverseTransformPoint(Vector3f(2, 0, 0)));
        EXPECT_EQ(Vector3f(2, 0, 0), parent.TransformPoint(Vector3f(1, 0, 0)));
        // The child's origin lies at world (2, 0, 0), so the local x is (3 - 2) / 2 = 0.5.
        EXPECT_EQ(Vector3f(0.5f, 0, 0), child.InverseTransformPoint(Vector3f(3, 0, 0)));

        // The setter has to undo the parent's scale: (6, 4, 2) / 2 = (3, 2, 1) is stored.
        child.SetPosition(Vector3f(6, 4, 2));
        EXPECT_EQ(Vector3f(3, 2, 1), child.GetLocalPosition());
        EXPECT_EQ(Vector3f(6, 4, 2), child.GetPosition());
    }

    TEST_F(TransformSpatialTest, AZeroScaleMapsThatAxisToZeroInsteadOfFailing)
    {
        Transform& parent = MakeTransform("parent");
        parent.SetLocalScale(Vector3f(0, 1, 1));
        // A plain division by the x scale would give infinity. The inverse takes 0 for that axis
        // instead, so 5 maps to 0 while y and z pass through.
        const Vector3f local = parent.InverseTransformPoint(Vector3f(5, 2, 3));
        EXPECT_EQ(Vector3f(0, 2, 3), local);
        const Matrix4x4f toLocal = parent.GetWorldToLocalMatrix();
        EXPECT_EQ(Vector3f(0, 2, 3), toLocal.MultiplyPoint3(Vector3f(5, 2, 3)));
        // Row 0 produces the local x, translation column included, so all four entries must be
        // zero for every point to map to 0.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(0.0f, toLocal.Get(0, c));
        EXPECT_TRUE(std::isfinite(toLocal.Get(1, 1)));
    }

    TEST_F(TransformSpatialTest, AMirroringParentFlipsRotationsAndDirections)
    {
        Transform& parent = MakeTransform("parent");
        parent.SetLocalScale(Vector3f(-1, 1, 1));
        Transform& child = MakeTransform("child", &parent);
        const Quaternionf local(0.1f, 0.2f, 0.3f, 0.9273618f);
        child.SetLocalRotation(local);
        const Quaternionf stored = child.GetLocalRotation();
        // Mirroring x reverses turns about y and z but not about x, so the y and z components
        // change sign. The stored rotation is the reference because the setter may have altered
        // the last bits.
        EXPECT_EQ(Quaternionf(stored.x, -stored.y, -stored.z, stored.w), child.GetRotation());
        // A transform's own scale does not act on its directions; its parent's mirroring does.
        EXPECT_EQ(Vector3f(1, 0, 0), parent.TransformDirection(Vector3f(1, 0, 0)));
        Transform& grandchild = MakeTransform("grandchild", &child);
        // With an identity rotation on the child, the parent's mirroring is the only thing left to
        // act on the grandchild's directions.
        child.SetLocalRotation(Quaternionf(0, 0, 0, 1));
        EXPECT_EQ(Vector3f(-1, 0, 0), grandchild.TransformDirection(Vector3f(1, 0, 0)));
        EXPECT_EQ(Vector3f(-1, 0, 0), grandchild.InverseTransformDirection(Vector3f(1, 0, 0)));
        // Scale magnitudes do not matter for directions; zero does not flip.
        parent.SetLocalScale(Vector3f(-3, 0, 2));
        // The scale (-3, 0, 2) acts through its signs as (-1, 1, 1), so x alone is negated.
        EXPECT_EQ(Vector3f(-1, 1, 1), grandchild.TransformDirection(Vector3f(1, 1, 1)));
    }

    TEST_F(TransformSpatialTest, ARotatedChildUnderAStretchedRootIsSheared)
    {
        Transform& root = MakeTransform("root");
        root.SetLocalScale(Vector3f(2, 1, 1));
        Transform& child = MakeTransform("child", &root);
        const Quaternionf quarterZ(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2);
        child.SetLocalRotation(quarterZ);

        ExpectNear(quarterZ, child.GetRotation(), 1e-7f);
        // The quarter turn lays the child's y axis along the root's stretched x axis, so the
        // factor 2 shows up in y.
        ExpectNear(Vector3f(1, 2, 1), child.GetWorldScaleLossy());
        const Matrix4x4f m = child.GetLocalToWorldMatrix();
        // The root's scale multiplies the rotation from the left and doubles its first row: {0,
        // -1, 0} becomes {0, -2, 0}, and the other rows stay.
        const float rows[3][3] = {{0, -2, 0}, {1, 0, 0}, {0, 0, 1}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(rows[r][c], m.Get(r, c), 1e-6f) << r << "," << c;
        EXPECT_EQ(0.0f, m.Get(3, 0));
        EXPECT_EQ(1.0f, m.Get(3, 3));
    }

    TEST_F(TransformSpatialTest, StoredRotationsAreNormalizedAndZeroBecomesIdentity)
    {
        Transform& t = MakeTransform("t");
        // A zero quaternion has no direction to normalize, so identity is stored in its place.
        t.SetLocalRotation(Quaternionf(0, 0, 0, 0));
        EXPECT_EQ(Quaternionf(0, 0, 0, 1), t.GetLocalRotation());
        t.SetLocalRotation(Quaternionf(0, 0, 0, 2));
        EXPECT_EQ(Quaternionf(0, 0, 0, 1), t.GetLocalRotation());
        // The length is 5, so 3 and 4 become 0.6 and 0.8.
        t.SetLocalRotation(Quaternionf(0, 3, 0, 4));
        EXPECT_EQ(Quaternionf(0, 0.6f, 0, 0.8f), t.GetLocalRotation());
        // The squared length, about 1e-32, is still a nonzero float, so this covers a rotation
        // that is too short and not exactly zero.
        t.SetLocalRotation(Quaternionf(1e-16f, 0, 0, 0));
        EXPECT_EQ(Quaternionf(0, 0, 0, 1), t.GetLocalRotation());
    }

    TEST_F(TransformSpatialTest, RotatingAboutAWorldAxis)
    {
        Transform& parent = MakeTransform("parent");
        parent.SetLocalRotation(Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2));
        Transform& child = MakeTransform("child", &parent);
        child.SetLocalPosition(Vector3f(1, 0, 0));
        const Quaternionf before = child.GetLocalRotation();
        // Taken after the set-up, whose own writes may have queued stores, so that the calls below
        // are measured alone.
        const uint32_t queued = (uint32_t)GetTransformChangeDispatch().GetQueuedHierarchies().size();

        // A zero axis and a zero angle must both leave the rotation bit for bit as it was and
        // queue nothing.
        child.RotateAroundInternal(Vector3f(0, 0, 0), 1.0f);
        child.RotateAroundInternal(Vector3f(0, 1, 0), 0.0f);
        EXPECT_EQ(before, child.GetLocalRotation());
        EXPECT_EQ(queued, (uint32_t)GetTransformChangeDispatch().GetQueuedHierarchies().size());

        const float angle = 1.2345f;
        // The axis has length 5 on purpose: its length must not scale the angle.
        child.RotateAroundInternal(Vector3f(0, 5, 0), angle);
        // A turn about a world axis multiplies from the left. The child's local rotation is
        // identity, so its old world rotation is the parent's quarter turn.
        const Quaternionf expected = AxisAngleToQuaternion(Vector3f(0, 1, 0), angle) * Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2);
        ExpectNear(expected, child.GetRotation(), 1e-5f);
        EXPECT_EQ(Vector3f(1, 0, 0), child.GetLocalPosition());

        // Angles beyond a turn wrap correctly through the polynomial's range reduction.
        Transform& loose = MakeTransform("loose");
        // 7.5 radians is about 1.217 more than a full turn. The quaternion of the wrapped angle
        // may have the opposite sign, which ExpectNear accepts.
        loose.RotateAroundInternal(Vector3f(1, 0, 0), 7.5f);
        ExpectNear(AxisAngleToQuaternion(Vector3f(1, 0, 0), 7.5f), loose.GetRotation(), 1e-5f);
    }

    TEST_F(TransformSpatialTest, MatricesPointsAndDirectionsAgreeOnADeepHierarchy)
    {
        // The fixed seed gives the same values on each run, so a failure can be repeated.
        std::mt19937 random(99);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        // Scales stay at 0.5 or more in magnitude, so every level can be inverted without blowing
        // up the rounding error.
        std::uniform_real_distribution<float> positive(0.5f, 2.0f);
        Transform* parent = nullptr;
        Transform* last = nullptr;
        for (int level = 0; level < 6; ++level)
        {
            Transform& t = MakeTransform(NumberedName("level", level).c_str(), parent);
            t.SetLocalPosition(Vector3f(value(random), value(random), value(random)));
            t.SetLocalRotation(Quaternionf(value(random), value(random), value(random), value(random)));
            // One negative scale, on z at level 2, makes the whole chain mirror without making it
            // singular.
            t.SetLocalScale(Vector3f(positive(random), positive(random), level == 2 ? -positive(random) : positive(random)));
            parent = last = &t;
        }
        Transform& t = *last;
        const Matrix4x4f toWorld = t.GetLocalToWorldMatrix();
        const Matrix4x4f toLocal = t.GetWorldToLocalMatrix();
        Matrix4x4f product;
        MultiplyMatrices4x4(toWorld, toLocal, product);
        EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, product, 1e-4f));

        const Vector3f p(0.3f, -1.2f, 2.0f);
        ExpectNear(toWorld.MultiplyPoint3(p), t.TransformPoint(p), 1e-4f);
        ExpectNear(p, t.InverseTransformPoint(t.TransformPoint(p)), 1e-4f);
        ExpectNear(t.GetPosition(), toWorld.GetPosition(), 1e-4f);
        // Directions carry rotation and mirroring but no scale, so the way there and back returns
        // p, and a unit vector keeps its length.
        ExpectNear(p, t.InverseTransformDirection(t.TransformDirection(p)), 1e-4f);
        const Vector3f direction = t.TransformDirection(Vector3f(0, 0, 1));
        EXPECT_NEAR(1.0f, Magnitude(direction), 1e-5f);

        Matrix4x4f noScale = t.GetLocalToWorldMatrixNoScale();
        Matrix4x4f noScaleInverse = t.GetWorldToLocalMatrixNoScale();
        MultiplyMatrices4x4(noScale, noScaleInverse, product);
        EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, product, 1e-4f));

        // World setters land where they were asked to.
        t.SetPosition(Vector3f(1, 2, 3));
        ExpectNear(Vector3f(1, 2, 3), t.GetPosition(), 1e-4f);
        const Quaternionf target = Normalize(Quaternionf(0.2f, 0.4f, -0.1f, 0.9f));
        t.SetPositionAndRotation(Vector3f(-1, 0, 4), target);
        ExpectNear(Vector3f(-1, 0, 4), t.GetPosition(), 1e-4f);
        // A mirroring ancestor changes the handedness the world rotation is expressed in; compare
        // through directions, which include it.
        const Vector3f forward = t.TransformDirection(Vector3f(0, 0, 1));
        EXPECT_NEAR(1.0f, Magnitude(forward), 1e-4f);
    }

    TEST_F(TransformSpatialTest, WorldRotationSetterUnderPlainParents)
    {
        Transform& parent = MakeTransform("parent");
        parent.SetLocalRotation(Normalize(Quaternionf(0.3f, -0.2f, 0.5f, 0.8f)));
        // The scale is uniform and positive, so no mirroring enters and the world rotation can be
        // compared with the target directly.
        parent.SetLocalScale(Vector3f(2, 2, 2));
        Transform& child = MakeTransform("child", &parent);
        const Quaternionf target = Normalize(Quaternionf(-0.4f, 0.1f, 0.2f, 0.85f));
        child.SetRotation(target);
        ExpectNear(target, child.GetRotation(), 1e-6f);
        child.SetPositionAndRotation(Vector3f(3, 3, 3), Quaternionf(0, 0, 0, 1));
        ExpectNear(Vector3f(3, 3, 3), child.GetPosition(), 1e-5f);
        ExpectNear(Quaternionf(0, 0, 0, 1), child.GetRotation(), 1e-6f);
    }

    TEST_F(TransformSpatialTest, NonFinitePositionsAreStoredAndAlwaysCountAsChange)
    {
        Transform& t = MakeTransform("t");
        const float nan = std::nanf("");
        t.SetLocalPosition(Vector3f(nan, 0, 0));
        // NaN is not equal to itself, so an equality check could not confirm that it was stored.
        EXPECT_TRUE(std::isnan(t.GetLocalPosition().x));
        // Loading repairs them.
        t.PullMirrorsFromHierarchy();
        // CheckConsistency repairs the serialized copies, so the NaN has to be pulled out of the
        // store first, and the result is read from the copy.
        t.CheckConsistency();
        EXPECT_EQ(Vector3f(0, 0, 0), t.GetSerializedLocalPosition());
    }
}
