/*
 * Runs constraint records through the evaluator and compares the local position, rotation or scale
 * it writes, and the flags saying which of them are driven, with values worked out by hand. A test
 * builds a small transform tree, fills a record with a constrained node and weighted sources, and
 * evaluates it into a neutral output. Cases cover weighting, rest values, offsets, axis masks,
 * parent space and non-finite input, and the last test runs a batch split into job ranges. Records
 * refer to live transforms, so a node moved after its record was made is seen at the next
 * evaluation.
 */
#include "Runtime/Animation/ConstraintEvaluation.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    const float kEvalTestPi = 3.14159265f;

    // The tests' own rotation math: axis-angle and the order-4 composition qy qx qz.
    Quaternionf EvalTestAxisAngle(const Vector3f& axis, float degrees)
    {
        // Half the angle in radians, degrees * pi / 180 / 2: 90 degrees gives 0.785 and so a w of
        // 0.707.
        const float half = degrees * kEvalTestPi / 360.0f;
        // The axis may have any length except zero, which has no direction to normalise.
        const Vector3f a = axis / Magnitude(axis);
        return Quaternionf(a.x * std::sin(half), a.y * std::sin(half), a.z * std::sin(half), std::cos(half));
    }
    Quaternionf EvalTestEuler(float x, float y, float z)
    {
        // The rightmost factor acts first, so a vector is turned about z, then x, then y. Another
        // order gives another rotation as soon as two of the angles are nonzero.
        return EvalTestAxisAngle(Vector3f(0, 1, 0), y) * EvalTestAxisAngle(Vector3f(1, 0, 0), x) * EvalTestAxisAngle(Vector3f(0, 0, 1), z);
    }
    // Equal as rotations (q and -q are one rotation).
    ::testing::AssertionResult EvalTestSameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance = 2e-4f)
    {
        // For unit quaternions this is the cosine of half the angle between the two rotations, so
        // the default tolerance lets through about 2.3 degrees. A NaN makes the comparisons below
        // false and is reported as a failure.
        const float d = std::fabs(Dot(a, b));
        if (std::fabs(d - 1.0f) <= tolerance && std::fabs(SqrMagnitude(a) - 1.0f) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", "
                                             << b.z << ", " << b.w << ")";
    }
    ::testing::AssertionResult EvalTestNear(const Vector3f& a, const Vector3f& b, float tolerance = 1e-4f)
    {
        // Each axis is compared on its own, and a NaN fails its comparison, so it cannot pass
        // unnoticed.
        if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
    }

    // Adds the steps the tests share: make a node, start a record, add sources, evaluate. Tests
    // change the record's fields between those steps and may evaluate one record several times, in
    // which case earlier edits stay in force.
    class ConstraintEvaluationTest : public SceneFixture
    {
    protected:
        // The pose is local to the parent, so under a turned or scaled parent the node's world
        // pose differs from the values given here.
        Transform& Node(const char* name, const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity(),
                        const Vector3f& scale = Vector3f(1, 1, 1), Transform* parent = nullptr)
        {
            Transform& t = MakeTransform(name, parent);
            t.SetLocalPosition(position);
            t.SetLocalRotation(rotation);
            t.SetLocalScale(scale);
            return t;
        }
        static ConstraintJobRecord Record(int32_t kind, Transform& constrained)
        {
            ConstraintJobRecord r;
            r.kind = kind;
            // In the masks bit 1 is x, 2 is y and 4 is z, so 7 drives all three axes until a test
            // narrows it. Fields not set here keep their defaults; tests that leave the weight
            // alone expect the sources to count in full.
            r.translationAxes = r.rotationAxes = r.scaleAxes = 7;
            r.constrained = constrained.GetTransformAccess();
            return r;
        }
        static void AddSource(ConstraintJobRecord& r, Transform& source, float weight)
        {
            // Four parallel arrays grow together, because one index must mean the same source in
            // each of them. The offsets start at zero, and tests then overwrite single entries by
            // index.
            r.sources.push_back(source.GetTransformAccess());
            r.sourceWeights.push_back(weight);
            r.sourceTranslationOffsets.push_back(Vector3f(0, 0, 0));
            r.sourceRotationOffsets.push_back(Vector3f(0, 0, 0));
        }
        struct Result
        {
            TransformTRS trs;
            int32_t flags;
        };
        static Result Evaluate(const ConstraintJobRecord& r)
        {
            // Starting from the origin, no rotation, unit scale and no flags gives known values to
            // whatever the kind does not drive, and any flag returned was set by this evaluation.
            Result result;
            result.trs.position = TransformVector4{ 0, 0, 0, 0 };
            result.trs.rotation = TransformVector4{ 0, 0, 0, 1 };
            result.trs.scale = TransformVector4{ 1, 1, 1, 0 };
            result.flags = 0;
            EvaluateConstraintRecord(r, result.trs, result.flags);
            return result;
        }
    };

    // Position kind: the weights, the rest path and the axis masks.
    TEST_F(ConstraintEvaluationTest, PositionWeightsRestAndMasks)
    {
        struct Case
        {
            const char* name;
            std::vector<float> weights; // sources at (4, 0, 0) and (0, 8, 0)
            // The constraint's own weight, which blends from the rest position to the weighted
            // sources; it is separate from the source weights above.
            float weight;
            int32_t mask;
            Vector3f expected;
        };
        // Rest (1, 2, 3), present local position (7, 8, 9).
        const Case cases[] = {
            { "one source of 0.5 is not normalised", { 0.5f }, 1.0f, 7, Vector3f(2, 0, 0) },
            { "two sources of 2 and 2 count 0.5 each", { 2.0f, 2.0f }, 1.0f, 7, Vector3f(2, 4, 0) },
            { "all weights 0 take the rest on every axis", { 0.0f, 0.0f }, 0.0f, 0, Vector3f(1, 2, 3) },
            { "no source takes the rest", {}, 0.0f, 0, Vector3f(1, 2, 3) },
            { "constraint weight 0: rest on the masked axes", { 1.0f }, 0.0f, 3, Vector3f(1, 2, 9) },
            { "mask 0b101 keeps y", { 1.0f, 1.0f }, 1.0f, 5, Vector3f(2, 8, 0) },
            { "half weight halves the way from the rest", { 1.0f }, 0.5f, 7, Vector3f(2.5f, 1.0f, 1.5f) },
        };
        Transform& a = Node("a", Vector3f(4, 0, 0));
        Transform& b = Node("b", Vector3f(0, 8, 0));
        Transform& c = Node("c", Vector3f(7, 8, 9));
        Transform* sources[] = { &a, &b };
        // A source weight sum of 4 is divided out, so 2 and 2 become 0.5 each and give 4 * 0.5 = 2
        // and 8 * 0.5 = 4. A sum below 1 is left as it is: a lone 0.5 gives x = 2, not 4.
        for (const Case& tc : cases)
        {
            ConstraintJobRecord r = Record(kConstraintJobPosition, c);
            r.restTranslation = Vector3f(1, 2, 3);
            r.weight = tc.weight;
            // The cases without an effective source pass mask 0 and weight 0 and still expect the
            // full rest position, so neither may hold it back. With a source present the mask
            // counts even at constraint weight 0: mask 3 leaves z at its present 9.
            r.translationAxes = tc.mask;
            for (size_t i = 0; i < tc.weights.size(); ++i)
                AddSource(r, *sources[i], tc.weights[i]);
            const Result out = Evaluate(r);
            // Compared for equality, so a position record that also flagged rotation or scale
            // would fail.
            EXPECT_EQ(kConstraintDrivesPosition, out.flags) << tc.name;
            EXPECT_TRUE(EvalTestNear(tc.expected, out.trs.position.xyz())) << tc.name;
        }
    }

    // The offset adds to the target before the weight; a constrained child converts into its
    // parent's space.
    TEST_F(ConstraintEvaluationTest, PositionOffsetAndParentSpace)
    {
        Transform& source = Node("s", Vector3f(3, 4, 5));
        Transform& parent = Node("p", Vector3f(10, 0, 0), EvalTestAxisAngle(Vector3f(0, 1, 0), 90.0f), Vector3f(2, 2, 2));
        Transform& child = Node("c", Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1), &parent);
        ConstraintJobRecord r = Record(kConstraintJobPosition, child);
        r.offsetTranslation = Vector3f(0.5f, 0, 0);
        AddSource(r, source, 1.0f);
        const Result out = Evaluate(r);
        // World (3, 4, 5) into the parent: minus (10, 0, 0), turned back by -90 about Y, halved.
        const Vector3f local = RotateVectorByQuat(EvalTestAxisAngle(Vector3f(0, 1, 0), -90.0f), Vector3f(-7, 4, 5)) * 0.5f;
        // Turning (-7, 4, 5) by -90 about Y gives (-5, 4, -7), and halving gives (-2.5, 2, -3.5).
        // The offset is added in the parent's space after the conversion, so x ends at -2; added
        // in world space it would have moved z by 0.25 instead.
        EXPECT_TRUE(EvalTestNear(local + Vector3f(0.5f, 0, 0), out.trs.position.xyz()));
        // Placed there, the child's world position is the source's.
        child.SetLocalPosition(out.trs.position.xyz() - Vector3f(0.5f, 0, 0));
        // With the offset taken off again only the conversion is left, and the transform's own
        // world position confirms it independently of the formula above.
        EXPECT_TRUE(EvalTestNear(Vector3f(3, 4, 5), child.GetPosition()));
    }

    TEST_F(ConstraintEvaluationTest, RotationBlendThresholdAndMirroring)
    {
        const Quaternionf q1 = EvalTestAxisAngle(Vector3f(0, 1, 0), 40.0f);
        const Quaternionf q2 = EvalTestAxisAngle(Vector3f(1, 0, 0), 80.0f);
        Transform& a = Node("a", Vector3f(0, 0, 0), q1);
        Transform& b = Node("b", Vector3f(0, 0, 0), q2);
        Transform& c = Node("c", Vector3f(0, 0, 0));
        {
            // The first source is taken whole, then 0.7 of the way toward the second.
            ConstraintJobRecord r = Record(kConstraintJobRotation, c);
            AddSource(r, a, 0.3f);
            AddSource(r, b, 0.7f);
            const Result out = Evaluate(r);
            EXPECT_EQ(kConstraintDrivesRotation, out.flags);
            // The blend is a component-wise step followed by a normalise, not a slerp. The dot
            // product of q1 and q2 is cos 20 * cos 40, about 0.72, and being positive it needs no
            // sign flip to take the shorter way.
            const Quaternionf expected = Normalize(q1 + (q2 - q1) * 0.7f);
            EXPECT_TRUE(EvalTestSameRotation(expected, out.trs.rotation.AsQuaternion()));
        }
        {
            // Effective weights below 1e-6 are skipped (a single source keeps its raw weight);
            // with all skipped the blend is the identity. At exactly 1e-6 the source counts.
            ConstraintJobRecord r = Record(kConstraintJobRotation, c);
            AddSource(r, a, 0.99e-6f);
            EXPECT_TRUE(EvalTestSameRotation(Quaternionf::identity(), Evaluate(r).trs.rotation.AsQuaternion()));
            // Reaching the threshold is enough for the whole rotation: the first source that
            // counts sets the blend outright, so the result is q1 and not a tiny step away from
            // the identity.
            r.sourceWeights[0] = 1e-6f;
            EXPECT_TRUE(EvalTestSameRotation(q1, Evaluate(r).trs.rotation.AsQuaternion()));
        }
        {
            // Under a (-1, 1, 1) parent the child's y and z are negated before the parent's turn.
            Transform& mirror = Node("m", Vector3f(0, 0, 0), EvalTestAxisAngle(Vector3f(0, 0, 1), 30.0f), Vector3f(-1, 1, 1));
            const Quaternionf local = EvalTestAxisAngle(Vector3f(1, 2, 3), 50.0f);
            Transform& mirrored = Node("mc", Vector3f(0, 0, 0), local, Vector3f(1, 1, 1), &mirror);
            ConstraintJobRecord r = Record(kConstraintJobRotation, c);
            AddSource(r, mirrored, 1.0f);
            // Mirroring along x keeps the x part of the turn and flips y and z, because a
            // reflection also reverses the sense of turning. c has no parent, so the source's
            // world rotation comes out without a further conversion.
            const Quaternionf expected = EvalTestAxisAngle(Vector3f(0, 0, 1), 30.0f) * Quaternionf(local.x, -local.y, -local.z, local.w);
            EXPECT_TRUE(EvalTestSameRotation(expected, Evaluate(r).trs.rotation.AsQuaternion()));
        }
        {
            // Offset on the right, rest rotation blended by the weight, then the Euler axis mask.
            ConstraintJobRecord r = Record(kConstraintJobRotation, c);
            AddSource(r, a, 1.0f);
            r.offsetRotation = Vector3f(0, 20, 0);
            // The source's 40 degrees and the offset's 20 share the Y axis and add up to 60.
            EXPECT_TRUE(EvalTestSameRotation(EvalTestAxisAngle(Vector3f(0, 1, 0), 60.0f), Evaluate(r).trs.rotation.AsQuaternion()));
            r.offsetRotation = Vector3f(0, 0, 0);
            r.restRotation = Vector3f(0, -40, 0);
            r.weight = 0.5f;
            // Halfway from the rest at -40 degrees to the source at 40, both about Y, is 0.
            EXPECT_TRUE(EvalTestSameRotation(Quaternionf::identity(), Evaluate(r).trs.rotation.AsQuaternion()));
            // Source at Euler (10, 40, 0); present (0, 0, 25); only y driven: (0, 40, 25).
            ConstraintJobRecord m = Record(kConstraintJobRotation, c);
            Transform& e = Node("e", Vector3f(0, 0, 0), EvalTestEuler(10, 40, 0));
            // m was made before this call and must still see the new rotation: the record holds a
            // handle to c, and the present value is read during evaluation.
            c.SetLocalRotation(EvalTestEuler(0, 0, 25));
            AddSource(m, e, 1.0f);
            m.rotationAxes = 2;
            EXPECT_TRUE(EvalTestSameRotation(EvalTestEuler(0, 40, 25), Evaluate(m).trs.rotation.AsQuaternion()));
        }
    }

    TEST_F(ConstraintEvaluationTest, ScaleMeansSignsOffsetsAndLimits)
    {
        struct Case
        {
            const char* name;
            std::vector<Vector3f> scales;
            std::vector<float> weights;
            Vector3f offset;
            Vector3f expected;
        };
        // Each axis is a weighted geometric mean, with every factor raised to its weight over the
        // weight sum W: 2 and 8 at equal weights give sqrt(16) = 4. A lone weight of 0.5 is
        // divided by itself and counts in full, unlike in the position kind.
        const Case cases[] = {
            { "one source of 0.5 is normalised", { Vector3f(4, 4, 4) }, { 0.5f }, Vector3f(1, 1, 1), Vector3f(4, 4, 4) },
            { "geometric mean of 2 and 8", { Vector3f(2, 2, 2), Vector3f(8, 8, 8) }, { 1.0f, 1.0f }, Vector3f(1, 1, 1), Vector3f(4, 4, 4) },
            { "signs multiply", { Vector3f(-2, 2, 2), Vector3f(-2, -2, 2) }, { 1.0f, 1.0f }, Vector3f(1, 1, 1), Vector3f(2, -2, 2) },
            { "even source count drops the offset's sign", { Vector3f(2, 2, 2), Vector3f(2, 2, 2) }, { 1.0f, 1.0f }, Vector3f(-1, 1, 1),
              Vector3f(2, 2, 2) },
            { "odd source count keeps it", { Vector3f(2, 2, 2), Vector3f(2, 2, 2), Vector3f(2, 2, 2) }, { 1.0f, 1.0f, 1.0f }, Vector3f(-1, 1, 1),
              Vector3f(-2, 2, 2) },
            { "offset enters squared for n / W = 2", { Vector3f(1, 1, 1) }, { 0.5f }, Vector3f(2, 2, 2), Vector3f(4, 4, 4) },
            { "a zero axis drives that axis to 0", { Vector3f(3, 0, 3) }, { 1.0f }, Vector3f(1, 1, 1), Vector3f(3, 0, 3) },
            { "an infinite result becomes 1", { Vector3f(1, 1, 1), Vector3f(1, 1, 1) }, { 0.001f, 0.001f }, Vector3f(1e30f, 1, 1),
              Vector3f(1, 1, 1) },
        };
        Transform& c = Node("c", Vector3f(0, 0, 0));
        for (const Case& tc : cases)
        {
            ConstraintJobRecord r = Record(kConstraintJobScale, c);
            // The offset's size is raised to n / W for n sources. One source of weight 0.5 squares
            // it, turning 2 into 4, while two of 0.001 raise 1e30 to the power 1000, which
            // overflows and is replaced by 1. Its sign is multiplied in once per source, so a -1
            // cancels for two sources and survives for three.
            r.offsetScale = tc.offset;
            for (size_t i = 0; i < tc.scales.size(); ++i)
                AddSource(r, Node("s", Vector3f(0, 0, 0), Quaternionf::identity(), tc.scales[i]), tc.weights[i]);
            const Result out = Evaluate(r);
            EXPECT_EQ(kConstraintDrivesScale, out.flags) << tc.name;
            EXPECT_TRUE(EvalTestNear(tc.expected, out.trs.scale.xyz(), 1e-3f)) << tc.name;
        }
        // World scale is measured along the node's own axes: a child turned 90 about Z under a
        // (2, 3, 1) parent sees (3, 2, 1).
        Transform& p = Node("p", Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(2, 3, 1));
        Transform& turned = Node("t", Vector3f(0, 0, 0), EvalTestAxisAngle(Vector3f(0, 0, 1), 90.0f), Vector3f(1, 1, 1), &p);
        const TransformAccess access = turned.GetTransformAccess();
        // After the turn the child's x axis lies along the parent's y and picks up 3, and its y
        // axis lies along the parent's x and picks up 2.
        EXPECT_TRUE(EvalTestNear(Vector3f(3, 2, 1), ConstraintWorldScale(*access.hierarchy, access.index), 1e-4f));
        // A constrained child divides by its ancestors' scales.
        Transform& under = Node("u", Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1), &p);
        ConstraintJobRecord r = Record(kConstraintJobScale, under);
        AddSource(r, Node("s6", Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(6, 6, 6)), 1.0f);
        // The source's world scale of 6 is divided axis by axis: 6 / 2 = 3, 6 / 3 = 2 and 6 / 1 =
        // 6.
        EXPECT_TRUE(EvalTestNear(Vector3f(3, 2, 6), Evaluate(r).trs.scale.xyz(), 1e-3f));
    }

    // The rest path of each kind, and kinds that produce nothing.
    TEST_F(ConstraintEvaluationTest, RestPathsAndUnknownKinds)
    {
        Transform& c = Node("c", Vector3f(5, 5, 5));
        struct Case
        {
            int32_t kind;
            // Bit 1 is position, 2 is rotation and 4 is scale. The parent kind drives the first
            // two, hence its 3.
            int32_t flags;
        };
        // The kinds 5, 0 and 99 must flag nothing even though the loop sets rest values for them
        // as well.
        const Case cases[] = { { kConstraintJobPosition, 1 }, { kConstraintJobRotation, 2 }, { kConstraintJobScale, 4 }, { kConstraintJobParent, 3 },
                               { kConstraintJobAim, 2 },      { 5, 0 },                      { 0, 0 },                   { 99, 0 } };
        for (const Case& tc : cases)
        {
            ConstraintJobRecord r = Record(tc.kind, c);
            r.restTranslation = Vector3f(1, 2, 3);
            r.restRotation = Vector3f(0, 90, 0);
            r.restScale = Vector3f(2, 2, 2);
            // No source is added, so the rest values apply. Masks and a weight of 0 would hold
            // back an ordinary result, but they must not hold back the rest.
            r.translationAxes = r.rotationAxes = r.scaleAxes = 0;
            r.weight = 0.0f;
            const Result out = Evaluate(r);
            EXPECT_EQ(tc.flags, out.flags) << tc.kind;
            if (tc.flags & 1)
            {
                EXPECT_TRUE(EvalTestNear(Vector3f(1, 2, 3), out.trs.position.xyz())) << tc.kind;
            }
            if (tc.flags & 2)
            {
                // The rest rotation is given as Euler angles in degrees, so (0, 90, 0) is a
                // quarter turn about Y.
                EXPECT_TRUE(EvalTestSameRotation(EvalTestAxisAngle(Vector3f(0, 1, 0), 90.0f), out.trs.rotation.AsQuaternion())) << tc.kind;
            }
            if (tc.flags & 4)
            {
                EXPECT_TRUE(EvalTestNear(Vector3f(2, 2, 2), out.trs.scale.xyz())) << tc.kind;
            }
        }
    }

    // Non-finite sources and weights drive nothing instead of writing NaNs.
    TEST_F(ConstraintEvaluationTest, NonFiniteInputDrivesNothing)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        Transform& c = Node("c", Vector3f(0, 0, 0));
        Transform& bad = Node("bad", Vector3f(0, 0, 0));
        Transform& far = Node("far", Vector3f(0, 0, 0));
        // Written into the store directly: the setters may refuse non-finite values.
        bad.GetTransformAccess().hierarchy->localTRS[bad.GetTransformAccess().index].position.x = nan;
        far.GetTransformAccess().hierarchy->localTRS[far.GetTransformAccess().index].position.x = inf;
        Transform& good = Node("good", Vector3f(1, 0, 0));
        struct Case
        {
            int32_t kind;
            // For a source with a bad position the parent kind still expects 2: that source's
            // rotation is finite and stays driven, and only the position is withheld.
            int32_t nanSource, infSource, nanWeight; // expected flags
        };
        // A NaN total weight gives every source 0: the position kinds go to the origin, and the aim
        // kind (target on the object) keeps its rotation.
        const Case cases[] = { { kConstraintJobPosition, 0, 0, 1 }, { kConstraintJobParent, 2, 2, 3 }, { kConstraintJobAim, 0, 0, 0 } };
        // c stands at the origin, so in the aim kind a target collapsed to the origin by zero
        // weights coincides with it and leaves no direction to aim along.
        for (const Case& tc : cases)
        {
            // Indexed by variant: 0 uses the NaN source, 1 the infinite one, and 2 a pair of
            // finite sources whose second weight is NaN.
            const int32_t expected[] = { tc.nanSource, tc.infSource, tc.nanWeight };
            for (int variant = 0; variant < 3; ++variant)
            {
                ConstraintJobRecord r = Record(tc.kind, c);
                r.aimAxis = Vector3f(0, 0, 1);
                r.upAxis = Vector3f(0, 1, 0);
                if (variant == 2)
                {
                    // This source stands at (1, 0, 0), so a result at the origin shows that its
                    // own weight of 1 was lost to the NaN in the total.
                    AddSource(r, good, 1.0f);
                    AddSource(r, good, nan);
                }
                else
                    AddSource(r, variant == 0 ? bad : far, 1.0f);
                const Result out = Evaluate(r);
                EXPECT_EQ(expected[variant], out.flags) << tc.kind << " " << variant;
                if (out.flags & kConstraintDrivesPosition)
                {
                    EXPECT_TRUE(EvalTestNear(Vector3f(0, 0, 0), out.trs.position.xyz())) << tc.kind;
                }
                if (out.flags & kConstraintDrivesRotation)
                {
                    EXPECT_TRUE(EvalTestSameRotation(Quaternionf::identity(), out.trs.rotation.AsQuaternion())) << tc.kind;
                }
            }
        }
    }

    TEST_F(ConstraintEvaluationTest, FromToRotationCases)
    {
        // A half turn for opposite directions: (1, 0, 0) to (-1, 0, 0) turns about (0, 0, -1).
        const Quaternionf half = FromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
        // Opposite vectors have a zero cross product, so the axis has to come from elsewhere. For
        // this input cross((1, 0, 0), a) is zero too, while cross((0, 1, 0), a) is (0, 0, -1), the
        // axis expected here.
        EXPECT_TRUE(EvalTestSameRotation(Quaternionf(0, 0, -1, 0), half));
        // The rotation check above accepts q and -q alike, so the sign of the half turn is pinned
        // separately.
        EXPECT_FLOAT_EQ(-1.0f, half.z);
        // (0, 0, 1) to (0, 0, -1): the first fallback axis cross((1, 0, 0), a) = (0, -1, 0).
        const Quaternionf half2 = FromToRotation(Vector3f(0, 0, 1), Vector3f(0, 0, -2));
        EXPECT_TRUE(EvalTestSameRotation(Quaternionf(0, -1, 0, 0), half2));
        EXPECT_FLOAT_EQ(-1.0f, half2.y);
        // Lengths do not matter: 3 and 1 along the same direction need no turn.
        EXPECT_TRUE(EvalTestSameRotation(Quaternionf::identity(), FromToRotation(Vector3f(0, 3, 0), Vector3f(0, 1, 0))));
        EXPECT_TRUE(EvalTestSameRotation(EvalTestAxisAngle(Vector3f(0, 0, 1), 90.0f), FromToRotation(Vector3f(1, 0, 0), Vector3f(0, 5, 0))));
        // A zero vector has no direction, and the answer is then the identity rather than NaNs.
        EXPECT_TRUE(EvalTestSameRotation(Quaternionf::identity(), FromToRotation(Vector3f(0, 0, 0), Vector3f(0, 1, 0))));
    }

    TEST_F(ConstraintEvaluationTest, ParentFollowsOffsetsAndMasks)
    {
        const Quaternionf turn = EvalTestAxisAngle(Vector3f(0, 1, 0), 90.0f);
        Transform& s = Node("s", Vector3f(0, 0, 5), turn);
        Transform& c = Node("c", Vector3f(7, 8, 9));
        {
            // The translation offset turns with the source.
            ConstraintJobRecord r = Record(kConstraintJobParent, c);
            AddSource(r, s, 1.0f);
            r.sourceTranslationOffsets[0] = Vector3f(1, 0, 0);
            const Result out = Evaluate(r);
            EXPECT_EQ(3, out.flags);
            // The offset (1, 0, 0) turned by 90 about Y is (0, 0, -1), which takes the source's
            // (0, 0, 5) to (0, 0, 4).
            EXPECT_TRUE(EvalTestNear(Vector3f(0, 0, 4), out.trs.position.xyz()));
            EXPECT_TRUE(EvalTestSameRotation(turn, out.trs.rotation.AsQuaternion()));
            // A rotation offset (0, 90, 0) applies about the source's own Y.
            r.sourceRotationOffsets[0] = Vector3f(0, 90, 0);
            // The source's 90 degrees and the offset's 90 about the same axis make a half turn.
            EXPECT_TRUE(EvalTestSameRotation(turn * turn, Evaluate(r).trs.rotation.AsQuaternion()));
            // Translation mask 0 keeps the present position while the rotation is driven.
            r.translationAxes = 0;
            const Result kept = Evaluate(r);
            EXPECT_TRUE(EvalTestNear(Vector3f(7, 8, 9), kept.trs.position.xyz()));
            EXPECT_TRUE(EvalTestSameRotation(turn * turn, kept.trs.rotation.AsQuaternion()));
        }
        {
            // Two sources 0.3 and 0.7: weighted offset positions, first rotation whole then 0.7.
            const Quaternionf q2 = EvalTestAxisAngle(Vector3f(1, 0, 0), 60.0f);
            Transform& s2 = Node("s2", Vector3f(10, 0, 0), q2);
            ConstraintJobRecord r = Record(kConstraintJobParent, c);
            AddSource(r, s, 0.3f);
            AddSource(r, s2, 0.7f);
            r.sourceTranslationOffsets[1] = Vector3f(0, 1, 0);
            const Result out = Evaluate(r);
            // The first source gives 0.3 * (0, 0, 5) = (0, 0, 1.5). The second one's offset is
            // turned to (0, 0.5, 0.866) before the weight applies, so it gives about (7, 0.35,
            // 0.606), and the sum is about (7, 0.35, 2.106).
            const Vector3f expected = Vector3f(0, 0, 5) * 0.3f + (Vector3f(10, 0, 0) + RotateVectorByQuat(q2, Vector3f(0, 1, 0))) * 0.7f;
            EXPECT_TRUE(EvalTestNear(expected, out.trs.position.xyz()));
            // Rotations follow the same rule as the rotation kind, so the first source's 0.3 does
            // not reduce its own share before the step of 0.7.
            EXPECT_TRUE(EvalTestSameRotation(Normalize(turn + (q2 - turn) * 0.7f), out.trs.rotation.AsQuaternion()));
        }
    }

    TEST_F(ConstraintEvaluationTest, AimDirectionAndUpModes)
    {
        Transform& c = Node("c", Vector3f(1, 1, 1));
        Transform& ahead = Node("ahead", Vector3f(1, 1, 11));
        Transform& side = Node("side", Vector3f(6, 1, 6));
        Transform& above = Node("above", Vector3f(1, 9, 1));
        // Placed exactly where c is, so the direction to it is zero and only its rotation can
        // supply an up vector.
        Transform& upObject = Node("up", Vector3f(1, 1, 1), EvalTestAxisAngle(Vector3f(0, 0, 1), 90.0f));
        // Evaluates one aim record with z as the aim axis and y as the up axis, checks that
        // rotation alone is driven, and returns it. A null worldUp leaves the record's up object
        // at its default, which the cases below treat as having no object.
        auto aim = [&](Transform& target, int32_t mode, const Vector3f& upVector, Transform* worldUp) {
            ConstraintJobRecord r = Record(kConstraintJobAim, c);
            r.aimAxis = Vector3f(0, 0, 1);
            r.upAxis = Vector3f(0, 1, 0);
            r.worldUpMode = mode;
            r.worldUpVector = upVector;
            if (worldUp)
                r.worldUpObject = worldUp->GetTransformAccess();
            AddSource(r, target, 1.0f);
            const Result out = Evaluate(r);
            EXPECT_EQ(kConstraintDrivesRotation, out.flags);
            return out.trs.rotation.AsQuaternion();
        };
        // Straight ahead with world Y up: the identity.
        EXPECT_TRUE(EvalTestSameRotation(Quaternionf::identity(), aim(ahead, 0, Vector3f(0, 0, 0), nullptr)));
        // Every mode points the aim axis at the target; the up axis then leans toward the mode's up.
        struct Case
        {
            const char* name;
            int32_t mode;
            Vector3f upVector;
            bool useObject;
            Vector3f expectedUp; // the world up W the test derives from the mode
        };
        // In mode 1 the way from c at (1, 1, 1) to the origin is (-1, -1, -1). In mode 2 the
        // object's 90 degrees about Z take (1, 0, 0) to (0, 1, 0). Mode 3 is handed the same
        // object and must leave its vector unturned.
        const Case cases[] = {
            { "mode 0 is world Y", 0, Vector3f(0, 0, 0), false, Vector3f(0, 1, 0) },
            { "mode 1 without object points at the origin", 1, Vector3f(0, 0, 0), false, Vector3f(-1, -1, -1) },
            { "mode 2 without object uses the vector", 2, Vector3f(1, 1, 0), false, Vector3f(1, 1, 0) },
            { "mode 2 turns the vector by the object", 2, Vector3f(1, 0, 0), true, Vector3f(0, 1, 0) },
            { "mode 3 uses the vector", 3, Vector3f(-1, 0, 0), true, Vector3f(-1, 0, 0) },
            { "an unknown mode is world Y", 7, Vector3f(1, 0, 0), false, Vector3f(0, 1, 0) },
        };
        // From c at (1, 1, 1) to side at (6, 1, 6) is (5, 0, 5), the aim direction shared by all
        // the cases.
        const Vector3f d = Normalize(Vector3f(5, 0, 5));
        for (const Case& tc : cases)
        {
            const Quaternionf q = aim(side, tc.mode, tc.upVector, tc.useObject ? &upObject : nullptr);
            EXPECT_TRUE(EvalTestNear(d, RotateVectorByQuat(q, Vector3f(0, 0, 1)))) << tc.name;
            // up is perpendicular to the aim direction, so lying in the plane of d and W leaves
            // two opposite choices, and the sign of its dot product with W picks one. In mode 3, W
            // = (-1, 0, 0) less its part along d is (-0.5, 0, 0.5), so up comes to about (-0.707,
            // 0, 0.707).
            const Vector3f up = RotateVectorByQuat(q, Vector3f(0, 1, 0));
            // In the plane of D and W, on W's side.
            EXPECT_NEAR(0.0f, Dot(up, Normalize(Cross(d, tc.expectedUp))), 1e-4f) << tc.name;
            EXPECT_GT(Dot(up, tc.expectedUp), 0.0f) << tc.name;
        }
        // Mode 4, and a target straight above with world Y up: only the from-to rotation.
        const Quaternionf fromTo45 = EvalTestAxisAngle(Vector3f(0, 1, 0), 45.0f);
        // Without an up correction, taking (0, 0, 1) onto (0.707, 0, 0.707) is 45 degrees about Y
        // and nothing more.
        EXPECT_TRUE(EvalTestSameRotation(fromTo45, aim(side, 4, Vector3f(0, 0, 0), nullptr)));
        // World Y is parallel to the aim direction here, so the two span no plane for the up axis.
        // Taking (0, 0, 1) onto (0, 1, 0) is a quarter turn about (-1, 0, 0).
        EXPECT_TRUE(EvalTestSameRotation(EvalTestAxisAngle(Vector3f(-1, 0, 0), 90.0f), aim(above, 0, Vector3f(0, 0, 0), nullptr)));
    }

    // Nothing to aim along (target on the object, zero aim axis): the present rotation stays.
    TEST_F(ConstraintEvaluationTest, AimWithoutDirectionKeepsRotation)
    {
        Transform& c = Node("c", Vector3f(1, 2, 3));
        Transform& same = Node("same", Vector3f(1, 2, 3));
        Transform& other = Node("other", Vector3f(4, 2, 3));
        struct Case
        {
            Transform* target;
            Vector3f aimAxis;
            int32_t flags;
        };
        // The last entry differs from the second only in its aim axis and does drive the rotation,
        // which shows that the zero axis alone was the cause of the 0.
        const Case cases[] = { { &same, Vector3f(0, 0, 1), 0 }, { &other, Vector3f(0, 0, 0), 0 }, { &other, Vector3f(0, 0, 1), 2 } };
        for (const Case& tc : cases)
        {
            ConstraintJobRecord r = Record(kConstraintJobAim, c);
            r.aimAxis = tc.aimAxis;
            r.upAxis = Vector3f(0, 1, 0);
            AddSource(r, *tc.target, 1.0f);
            EXPECT_EQ(tc.flags, Evaluate(r).flags);
        }
    }

    // The job function evaluates exactly the records of its range.
    TEST_F(ConstraintEvaluationTest, JobRangesTouchOnlyTheirRecords)
    {
        Transform& c = Node("c", Vector3f(0, 0, 0));
        Transform& s = Node("s", Vector3f(1, 2, 3));
        const int count = 5;
        std::vector<ConstraintJobRecord> records(count);
        std::vector<TransformTRS> outputs(count);
        std::vector<int32_t> flags(count, 0);
        for (int i = 0; i < count; ++i)
        {
            records[i] = Record(kConstraintJobPosition, c);
            // Weights from 0.1 to 0.5 give each record its own result, so outputs of different
            // records can be told apart.
            AddSource(records[i], s, (float)(i + 1) * 0.1f);
            outputs[i].position = TransformVector4{ 0, 0, 0, 0 };
        }
        ConstraintJobData data;
        // Five records over two ranges split into 3 and 2: records 0 to 2, then 3 and 4.
        data.rangeCount = SplitJobRanges(data.ranges, count, 2);
        // The job data keeps plain pointers into these three vectors, so they must not be resized
        // before the last job call.
        data.records = records.data();
        data.outputs = outputs.data();
        data.flags = flags.data();
        ASSERT_EQ(2, data.rangeCount);
        // The second range runs first, and the flags must show work on records 3 and 4 alone, so a
        // range cannot rely on an earlier one having run.
        EvaluateConstraintJob(&data, 1);
        EXPECT_EQ((std::vector<int32_t>{ 0, 0, 0, 1, 1 }), flags);
        // Record 3 has weight 0.4, and a sum below 1 is not normalised, so the output is (0.4,
        // 0.8, 1.2).
        EXPECT_TRUE(EvalTestNear(Vector3f(1, 2, 3) * 0.4f, outputs[3].position.xyz()));
        EvaluateConstraintJob(&data, 0);
        EvaluateConstraintJob(&data, 2); // past the ranges: nothing
        EXPECT_EQ((std::vector<int32_t>{ 1, 1, 1, 1, 1 }), flags);
        EXPECT_TRUE(EvalTestNear(Vector3f(1, 2, 3) * 0.1f, outputs[0].position.xyz()));
    }
}
