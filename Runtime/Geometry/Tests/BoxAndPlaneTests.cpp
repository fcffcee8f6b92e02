// Boxes, spheres and planes: distances, transforms, overlap rules (strict and inclusive borders),
// plane groups and the degenerate inputs (zero-size boxes, empty boxes, touching shapes).

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    const float kInf = std::numeric_limits<float>::infinity();

    // Columns given as vectors, translation last (column-major as the engine stores it).
    Matrix4x4f MakeAffine(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2, const Vector3f& t)
    {
        Matrix4x4f m;
        // The loop writes rows 0 to 2 only, so the identity supplies the bottom row (0, 0, 0, 1).
        m.SetIdentity();
        for (int r = 0; r < 3; ++r)
        {
            m.Get(r, 0) = c0[r];
            m.Get(r, 1) = c1[r];
            m.Get(r, 2) = c2[r];
            m.Get(r, 3) = t[r];
        }
        return m;
    }

    // x -> 2y, y -> -x, z -> 3z, then a translation.
    Matrix4x4f RotateScaleTranslate()
    {
        return MakeAffine(Vector3f(0, 2, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 3), Vector3f(10, 20, 30));
    }

    // The default tolerance of 0 demands equal values, which suits the cases built from small
    // numbers that floats hold exactly. Cases with square roots pass their own tolerance.
    void ExpectVec(const Vector3f& expected, const Vector3f& actual, float tolerance = 0.0f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }

    // The second argument is the half size, so this box spans -1 to 1 on each axis and its faces
    // lie 1 from the centre.
    const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
}

TEST(GeometryBoxes, SqrDistanceToAABBIsZeroInsideAndOnFacesAndSquaredOutside)
{
    struct Case
    {
        Vector3f point;
        float expected;
    };
    // Only the part of an axis beyond a face counts, and the parts are squared and summed. For (0,
    // -4, 1.5) that is 0 on x, 3 on y and 0.5 on z, so 9 + 0.25 = 9.25.
    const Case cases[] = {
        { Vector3f(0, 0, 0), 0.0f },
        { Vector3f(0.5f, -0.9f, 0.3f), 0.0f },
        { Vector3f(1, 0, 0), 0.0f },        // on a face
        { Vector3f(3, 0, 0), 4.0f },
        { Vector3f(-3, 0, 0), 4.0f },
        { Vector3f(2, 2, 2), 3.0f },        // past a corner on every axis
        { Vector3f(0, -4, 1.5f), 9.25f },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, SqrDistanceToAABB(c.point, kUnitBox)) << c.point.x << "," << c.point.y << "," << c.point.z;

    // A box of zero size is a point.
    EXPECT_EQ(0.0f, SqrDistanceToAABB(Vector3f(1, 2, 3), AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0))));
    // With no extent to subtract, the whole offset counts: 1 + 4 + 9 = 14.
    EXPECT_EQ(14.0f, SqrDistanceToAABB(Vector3f(0, 0, 0), AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0))));
}

TEST(GeometryBoxes, GetBoxCornersUsesBitsOfTheCornerIndexForTheMaxSide)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    Vector3f corners[8];
    GetBoxCorners(box, corners);
    // Bit 0 of the index picks the max side on x, bit 1 on y and bit 2 on z. The box runs from
    // (0.5, 1, 1) to (1.5, 3, 5), so corner 5 (binary 101) is (1.5, 1, 5). The three half sizes
    // differ, which makes swapped axes show up.
    const Vector3f expected[8] = {
        Vector3f(0.5f, 1, 1), Vector3f(1.5f, 1, 1), Vector3f(0.5f, 3, 1), Vector3f(1.5f, 3, 1),
        Vector3f(0.5f, 1, 5), Vector3f(1.5f, 1, 5), Vector3f(0.5f, 3, 5), Vector3f(1.5f, 3, 5),
    };
    for (int k = 0; k < 8; ++k)
        ExpectVec(expected[k], corners[k]);
}

TEST(GeometryBoxes, TransformBoxAffineMovesTheCentreAndUsesAbsoluteMatrixForTheExtent)
{
    const AABB box(Vector3f(1, 1, 1), Vector3f(1, 2, 3));
    AABB out;
    TransformBoxAffine(box, RotateScaleTranslate(), out);
    // Centre: (-1 + 10, 2 + 20, 3 + 30); extent rows: |-1|·2, 2·1, 3·3.
    ExpectVec(Vector3f(9, 22, 33), out.m_Center);
    // The -1 in the matrix must enter as its absolute value, or the x extent would come out as -2.
    ExpectVec(Vector3f(2, 2, 9), out.m_Extent);

    // A flat box (zero size on two axes) stays flat, turned onto the other axis.
    TransformBoxAffine(AABB(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), MakeAffine(Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)), out);
    ExpectVec(Vector3f(0, 1, 0), out.m_Extent);
}

TEST(GeometryBoxes, TransformByCornersMatchesTheAffineFormAndIgnoresTheProjectiveRow)
{
    const AABB box(Vector3f(1, 1, 1), Vector3f(1, 2, 3));
    AABB byCorners;
    TransformBoxByCorners(box, RotateScaleTranslate(), byCorners);
    ExpectVec(Vector3f(9, 22, 33), byCorners.m_Center);
    ExpectVec(Vector3f(2, 2, 9), byCorners.m_Extent);

    MinMaxBox minMax;
    TransformMinMaxBoxByCorners(AABBToMinMaxBox(box), RotateScaleTranslate(), minMax);
    // The same box as above in its other form: 9 - 2, 22 - 2 and 33 - 9 give the minimum, and the
    // sums give the maximum.
    ExpectVec(Vector3f(7, 20, 24), minMax.m_Min);
    ExpectVec(Vector3f(11, 24, 42), minMax.m_Max);

    // The corners are transformed without a perspective division: a bottom row that is not
    // (0, 0, 0, 1) changes nothing.
    Matrix4x4f projective;
    projective.SetIdentity();
    // With this row the fourth coordinate would be 5x + 7, from 7 at x = 0 to 17 at x = 2.
    // Dividing by it would move and shrink the box, so the unchanged result shows that no division
    // takes place.
    projective.Get(3, 0) = 5.0f;
    projective.Get(3, 3) = 7.0f;
    TransformBoxByCorners(box, projective, byCorners);
    ExpectVec(box.m_Center, byCorners.m_Center);
    ExpectVec(box.m_Extent, byCorners.m_Extent);

    // Rotating a box by 45 degrees about z grows its x and y extent by sqrt(2).
    const float h = std::sqrt(0.5f);
    const Matrix4x4f rotation = MakeAffine(Vector3f(h, h, 0), Vector3f(-h, h, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0));
    TransformBoxByCorners(kUnitBox, rotation, byCorners);
    ExpectVec(Vector3f(0, 0, 0), byCorners.m_Center, 1e-6f);
    // Each rotated x and y extent is h + h, about 1.41421. Since h is rounded, these comparisons
    // need a small tolerance.
    ExpectVec(Vector3f(2 * h, 2 * h, 1), byCorners.m_Extent, 1e-6f);
}

TEST(GeometryBoxes, EmptyMinMaxBoxIsInfiniteAndBecomesThePointFirstAdded)
{
    MinMaxBox box;
    box.Init();
    // The limits are inverted on purpose: any finite coordinate is below +infinity and above
    // -infinity, so the first point added replaces both without a special case.
    EXPECT_EQ(Vector3f(kInf, kInf, kInf), box.m_Min);
    EXPECT_EQ(Vector3f(-kInf, -kInf, -kInf), box.m_Max);
    EXPECT_EQ(box, kEmptyMinMaxBox);
    EXPECT_TRUE(box.IsEmpty());
    box.Encapsulate(Vector3f(1, -2, 3));
    EXPECT_EQ(Vector3f(1, -2, 3), box.m_Min);
    EXPECT_EQ(Vector3f(1, -2, 3), box.m_Max);
    EXPECT_FALSE(box.IsEmpty());
    // The empty box overlaps nothing.
    EXPECT_FALSE(MinMaxBoxesOverlap(kEmptyMinMaxBox, AABBToMinMaxBox(kUnitBox)));
    EXPECT_EQ(0u, kGeometryXYZMask[3]);
    // The AND of the three lanes has all its bits set only if each lane has, so one comparison
    // covers x, y and z, while lane 3 above must be 0.
    EXPECT_EQ(0xFFFFFFFFu, kGeometryXYZMask[0] & kGeometryXYZMask[1] & kGeometryXYZMask[2]);
    EXPECT_EQ(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), AABB::zero);
}

TEST(GeometryBoxes, OverlapRulesDifferAtTouchingFaces)
{
    struct Case
    {
        float centreDistance;
        bool strictOverlap;
        bool inclusiveOverlap;
    };
    // Both boxes have a half size of 1, so the faces meet at a centre distance of 2. The pairs on
    // either side, 1.9 and 2.1, pin the border from both directions.
    const Case cases[] = {
        { 0.0f, true, true },
        { 1.9f, true, true },
        { 2.0f, false, true },    // faces touch
        { 2.1f, false, false },
    };
    for (const Case& c : cases)
    {
        const AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        const AABB b(Vector3f(c.centreDistance, 0, 0), Vector3f(1, 1, 1));
        EXPECT_EQ(c.strictOverlap, BoxesOverlap(a, b)) << c.centreDistance;
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(c.strictOverlap, BoxesOverlap(b, a)) << c.centreDistance;
        EXPECT_EQ(c.inclusiveOverlap, MinMaxBoxesOverlap(AABBToMinMaxBox(a), AABBToMinMaxBox(b))) << c.centreDistance;
    }

    // Two zero-size boxes at one point: no strict overlap, but the inclusive one.
    const AABB point(Vector3f(1, 1, 1), Vector3f(0, 0, 0));
    // The centre distance 0 is not below the summed extents, also 0, so even a box tested against
    // itself fails the strict rule when it has no size.
    EXPECT_FALSE(BoxesOverlap(point, point));
    EXPECT_TRUE(MinMaxBoxesOverlap(AABBToMinMaxBox(point), AABBToMinMaxBox(point)));
}

TEST(GeometryBoxes, IntersectMinMaxBoxesGivesTheCommonPartOrLeavesTheOutputAlone)
{
    const MinMaxBox a(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    const MinMaxBox b(Vector3f(2, -1, 3), Vector3f(6, 1, 9));
    MinMaxBox out;
    ASSERT_TRUE(IntersectMinMaxBoxes(a, b, out));
    // The common part takes the larger minimum and the smaller maximum on each axis: on y the
    // ranges 0 to 4 and -1 to 1 leave 0 to 1.
    EXPECT_EQ(Vector3f(2, 0, 3), out.m_Min);
    EXPECT_EQ(Vector3f(4, 1, 4), out.m_Max);

    // Touching boxes intersect in a flat box.
    ASSERT_TRUE(IntersectMinMaxBoxes(a, MinMaxBox(Vector3f(4, 0, 0), Vector3f(5, 1, 1)), out));
    EXPECT_EQ(4.0f, out.m_Min.x);
    EXPECT_EQ(4.0f, out.m_Max.x);

    // No intersection with box a can have a minimum of -7, so a write to the output before the
    // rejection would be noticed.
    const MinMaxBox sentinel(Vector3f(-7, -7, -7), Vector3f(7, 7, 7));
    out = sentinel;
    EXPECT_FALSE(IntersectMinMaxBoxes(a, MinMaxBox(Vector3f(5, 0, 0), Vector3f(6, 1, 1)), out));
    EXPECT_EQ(sentinel, out);
}

TEST(GeometryBoxes, IsBoxInsideBoxIncludesTheFaces)
{
    const AABB outer(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    EXPECT_TRUE(IsBoxInsideBox(outer, outer));
    // The inner box reaches x = 1 + 1 = 2, exactly the outer face, and still counts; the next one
    // reaches 2.5 and does not.
    EXPECT_TRUE(IsBoxInsideBox(AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), outer));
    EXPECT_FALSE(IsBoxInsideBox(AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)), outer));
    EXPECT_FALSE(IsBoxInsideBox(outer, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))));
    // A zero-size box on the face is inside.
    EXPECT_TRUE(IsBoxInsideBox(AABB(Vector3f(2, 2, -2), Vector3f(0, 0, 0)), outer));
}

TEST(GeometrySpheres, SphereTouchingABoxDoesNotIntersectIt)
{
    // The face at x = 1 is 1 away from the centre. The squared gap 1 is not strictly below the
    // squared radius 1, but it is below 1.001 squared.
    EXPECT_FALSE(SphereIntersectsBox(kUnitBox, Sphere(Vector3f(2, 0, 0), 1.0f)));
    EXPECT_TRUE(SphereIntersectsBox(kUnitBox, Sphere(Vector3f(2, 0, 0), 1.001f)));
    EXPECT_TRUE(SphereIntersectsBox(kUnitBox, Sphere(Vector3f(0.5f, 0, 0), 0.1f)));
    // A sphere of radius 0 intersects nothing, not even at the centre.
    EXPECT_FALSE(SphereIntersectsBox(kUnitBox, Sphere(Vector3f(0, 0, 0), 0.0f)));
}

TEST(GeometrySpheres, TransformedBoxWithoutScaleOrWithUniformScale)
{
    // Translation only.
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(5, 0, 0));
    EXPECT_FALSE(SphereIntersectsTransformedBox(kUnitBox, moved, 0, Sphere(Vector3f(7, 0, 0), 1.0f)));
    EXPECT_TRUE(SphereIntersectsTransformedBox(kUnitBox, moved, 0, Sphere(Vector3f(7, 0, 0), 1.5f)));
    // The moved box starts at x = 4, beyond the reach of 1.5. Ignoring the translation would put
    // the sphere at the box's centre and give true.
    EXPECT_FALSE(SphereIntersectsTransformedBox(kUnitBox, moved, 0, Sphere(Vector3f(0, 0, 0), 1.5f)));

    // Uniform scale 2 and a quarter turn: the world box is [-2, 2]^3; a sphere 2.5 from its face.
    const Matrix4x4f scaled = MakeAffine(Vector3f(0, 2, 0), Vector3f(-2, 0, 0), Vector3f(0, 0, 2), Vector3f(0, 0, 0));
    EXPECT_FALSE(SphereIntersectsTransformedBox(kUnitBox, scaled, kTransformUniformScale, Sphere(Vector3f(4.5f, 0, 0), 1.0f)));
    // In the box's own units, half the world's, the gap of 2.5 is 1.25 and so is the radius: they
    // only touch. A radius of 2.6 becomes 1.3 and overlaps.
    EXPECT_FALSE(SphereIntersectsTransformedBox(kUnitBox, scaled, kTransformUniformScale, Sphere(Vector3f(4.5f, 0, 0), 2.5f)));
    EXPECT_TRUE(SphereIntersectsTransformedBox(kUnitBox, scaled, kTransformUniformScale, Sphere(Vector3f(4.5f, 0, 0), 2.6f)));
    // The gap on y is 3.5 - 2 = 1.5, below the radius.
    EXPECT_TRUE(SphereIntersectsTransformedBox(kUnitBox, scaled, kTransformUniformScale, Sphere(Vector3f(0, 3.5f, 0), 2.0f)));
}

TEST(GeometrySpheres, TransformedBoxWithNonUniformScaleOrthogonalAndSkewed)
{
    const int flags = kTransformNonUniformScale;
    // Scale (2, 1, 1): the world box spans x in [-2, 2].
    const Matrix4x4f stretched = MakeAffine(Vector3f(2, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0));
    // The stretched face lies at x = 2, so the gap is 1 and a radius of 1 merely touches.
    EXPECT_FALSE(SphereIntersectsTransformedBox(kUnitBox, stretched, flags, Sphere(Vector3f(3, 0, 0), 1.0f)));
    EXPECT_TRUE(SphereIntersectsTransformedBox(kUnitBox, stretched, flags, Sphere(Vector3f(3, 0, 0), 1.01f)));
    // The y axis keeps its length, so the gap is 2.5 - 1 = 1.5. Applying the x scale of 2 to y as
    // well would shrink it to 0.5 and wrongly give true.
    EXPECT_FALSE(SphereIntersectsTransformedBox(kUnitBox, stretched, flags, Sphere(Vector3f(0, 2.5f, 0), 1.0f)));
    // Centre of the sphere at the box centre: true at once.
    EXPECT_TRUE(SphereIntersectsTransformedBox(kUnitBox, stretched, flags, Sphere(Vector3f(0, 0, 0), 0.001f)));

    // Sheared: x = u + v, y = v for u, v in [-1, 1]. The face v = 1 lies at y = 1; the faces
    // u = ±1 at a distance 1/sqrt(2) from the centre along (1, -1)/sqrt(2).
    const Matrix4x4f sheared = MakeAffine(Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0));
    EXPECT_FALSE(SphereIntersectsTransformedBox(kUnitBox, sheared, flags, Sphere(Vector3f(0, 3, 0), 1.0f)));
    // The nearest point of the sheared box is (0, 1, 0), where u = -1 and v = 1. The gap is
    // therefore 2, and this radius touches without overlapping.
    EXPECT_FALSE(SphereIntersectsTransformedBox(kUnitBox, sheared, flags, Sphere(Vector3f(0, 3, 0), 2.0f)));
    EXPECT_TRUE(SphereIntersectsTransformedBox(kUnitBox, sheared, flags, Sphere(Vector3f(0, 3, 0), 2.01f)));
    // Along the slanted face normal: distance sqrt(8) - 1/sqrt(2) = 2.1213.
    EXPECT_FALSE(SphereIntersectsTransformedBox(kUnitBox, sheared, flags, Sphere(Vector3f(2, -2, 0), 2.1f)));
    // The nearest point is (0.5, -0.5, 0), on the face u = 1. The axis-aligned box round the
    // sheared shape is only 1 away from the sphere, so a test against that box would already
    // accept the radius 2.1 above.
    EXPECT_TRUE(SphereIntersectsTransformedBox(kUnitBox, sheared, flags, Sphere(Vector3f(2, -2, 0), 2.13f)));
}

TEST(GeometryPlanes, BoxInsidePlanesRejectsOnlyBoxesWhollyBehindAPlane)
{
    const Plane planes[2] = { Plane(1, 0, 0, 0), Plane(0, 1, 0, 0) };   // x >= 0, y >= 0
    EXPECT_TRUE(BoxInsidePlanes(AABB(Vector3f(5, 5, 0), Vector3f(1, 1, 1)), planes, 2));
    EXPECT_TRUE(BoxInsidePlanes(AABB(Vector3f(0, 5, 0), Vector3f(1, 1, 1)), planes, 2));     // straddles x = 0
    EXPECT_TRUE(BoxInsidePlanes(AABB(Vector3f(-1, 5, 0), Vector3f(1, 1, 1)), planes, 2));    // touches from behind
    // The signed distance of the centre plus the extent projected on the normal decides: -1.01 + 1
    // = -0.01 is behind, whereas -1 + 1 = 0 in the line above is kept.
    EXPECT_FALSE(BoxInsidePlanes(AABB(Vector3f(-1.01f, 5, 0), Vector3f(1, 1, 1)), planes, 2));
    EXPECT_FALSE(BoxInsidePlanes(AABB(Vector3f(5, -3, 0), Vector3f(1, 1, 1)), planes, 2));
    EXPECT_TRUE(BoxInsidePlanes(AABB(Vector3f(-9, -9, 0), Vector3f(1, 1, 1)), planes, 0));
    // A count of 0 or less leaves no plane to reject the box, however far out it lies.
    EXPECT_TRUE(BoxInsidePlanes(AABB(Vector3f(-9, -9, 0), Vector3f(1, 1, 1)), planes, -1));
    // A plane with a negative normal component uses its absolute value for the extent.
    const Plane flipped(-1, 0, 0, 2);   // x <= 2
    // The centre gives -3 + 2 = -1 and the extent adds |-1| x 1, so the sum is 0 and the box is
    // kept. With the signed component the sum would be -2. At x = 3.5 it is -0.5, which is behind.
    EXPECT_TRUE(BoxInsidePlanes(AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1)), &flipped, 1));
    EXPECT_FALSE(BoxInsidePlanes(AABB(Vector3f(3.5f, 0, 0), Vector3f(1, 1, 1)), &flipped, 1));
}

TEST(GeometryPlanes, FrustumFormTestsSixPlanesAndTheMaskedFormOnlyTheMaskedOnes)
{
    // The unit cube's six faces facing inwards, and a seventh plane that excludes everything.
    const Plane planes[7] = {
        Plane(1, 0, 0, 1), Plane(-1, 0, 0, 1), Plane(0, 1, 0, 1), Plane(0, -1, 0, 1), Plane(0, 0, 1, 1), Plane(0, 0, -1, 1),
        Plane(1, 0, 0, -100),
    };
    const AABB inside(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(BoxInsideFrustumPlanes(inside, planes));
    // The seventh plane asks for x >= 100, and the box misses it by 99.5. The six-plane form above
    // passes because it stops before that plane.
    EXPECT_FALSE(BoxInsidePlanes(inside, planes, 7));
    EXPECT_FALSE(BoxInsideFrustumPlanes(AABB(Vector3f(0, 0, 3), Vector3f(0.5f, 0.5f, 0.5f)), planes));

    EXPECT_TRUE(BoxInsidePlanesMasked(inside, planes, 0));
    // 0x3F sets bits 0 to 5, the cube's faces. 0x40 selects the excluding plane alone, and 0x41
    // adds it to the first face, where one failing plane is enough.
    EXPECT_TRUE(BoxInsidePlanesMasked(inside, planes, 0x3F));
    EXPECT_FALSE(BoxInsidePlanesMasked(inside, planes, 0x40));
    EXPECT_FALSE(BoxInsidePlanesMasked(inside, planes, 0x41));
    // Behind the face z >= -1 only: tested when bit 4 is set.
    const AABB below(Vector3f(0, 0, -3), Vector3f(0.5f, 0.5f, 0.5f));
    // 0x2F sets bits 0 to 3 and 5 but leaves out bit 4, the one plane this box fails (-3 + 1 + 0.5
    // = -1.5).
    EXPECT_TRUE(BoxInsidePlanesMasked(below, planes, 0x2F));
    EXPECT_FALSE(BoxInsidePlanesMasked(below, planes, 0x10));
}

TEST(GeometryPlanes, PlanesToGroupsOfFourRepeatsTheLastPlaneInEmptyLanes)
{
    Plane planes[6];
    // The four components of a plane lie ten apart, so a value tells both its plane and its row,
    // and a mix-up in the regrouping cannot go unnoticed.
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane((float)i, (float)(10 + i), (float)(20 + i), (float)(30 + i));
    PlaneGroup groups[2];
    EXPECT_EQ(8, PlanesToGroupsOfFour(planes, 6, groups));
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ((float)lane, groups[0].nx[lane]);
        EXPECT_EQ((float)(10 + lane), groups[0].ny[lane]);
        EXPECT_EQ((float)(20 + lane), groups[0].nz[lane]);
        EXPECT_EQ((float)(30 + lane), groups[0].d[lane]);
    }
    // Planes 4 and 5 fill the first two lanes and plane 5 the other two. Testing the same plane
    // again cannot change the answer, so the filled lanes need no mask.
    const float secondGroupPlanes[4] = { 4, 5, 5, 5 };
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(secondGroupPlanes[lane], groups[1].nx[lane]);
        EXPECT_EQ(secondGroupPlanes[lane] + 30, groups[1].d[lane]);
    }
    EXPECT_EQ(4, PlanesToGroupsOfFour(planes, 4, groups));
    // One plane still takes a full group, so the count returned is 4; counts of 0 and below return
    // 0.
    EXPECT_EQ(4, PlanesToGroupsOfFour(planes, 1, groups));
    EXPECT_EQ(0, PlanesToGroupsOfFour(planes, 0, groups));
    EXPECT_EQ(0, PlanesToGroupsOfFour(planes, -2, groups));
}

TEST(GeometryPlanes, PlaneGroupTestsAgreeWithThePlaneByPlaneTests)
{
    // The last plane has a tilted unit normal, so two axes contribute to one distance. Being the
    // sixth, it also lands in the second group.
    const Plane planes[6] = {
        Plane(1, 0, 0, 1), Plane(-1, 0, 0, 1), Plane(0, 1, 0, 1), Plane(0, -1, 0, 1), Plane(0, 0, 1, 1), Plane(0.6f, 0, -0.8f, 1),
    };
    PlaneGroup groups[2];
    // This is the rounded count, 8 and not 6, which is what the group tests expect.
    const int count = PlanesToGroupsOfFour(planes, 6, groups);
    // The boxes sit close to the borders. At x = 1.5 an extent of 0.4 leaves -0.1 against the
    // second plane and 0.6 leaves +0.1. The box at z = 5 fails only the tilted plane (-3 + 1.4 =
    // -1.6), so it needs the second group. The last two give 0 and -0.01 on y.
    const AABB boxes[] = {
        AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)),
        AABB(Vector3f(1.5f, 0, 0), Vector3f(0.4f, 0.4f, 0.4f)),
        AABB(Vector3f(1.5f, 0, 0), Vector3f(0.6f, 0.4f, 0.4f)),
        AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)),
        AABB(Vector3f(0, -2, 0), Vector3f(1, 1, 1)),
        AABB(Vector3f(0, -2.01f, 0), Vector3f(1, 1, 1)),
    };
    for (const AABB& box : boxes)
    {
        EXPECT_EQ(BoxInsidePlanes(box, planes, 6), BoxInsidePlaneGroups(box, groups, count)) << box.m_Center.x << "," << box.m_Center.y << "," << box.m_Center.z;
        const Sphere sphere(box.m_Center, box.m_Extent.x);
        bool sphereInside = true;
        // The reference answer: a sphere is outside once its centre lies more than the radius
        // behind some plane. Equality stays inside, as it does for boxes.
        for (const Plane& p : planes)
            sphereInside = sphereInside && !(p.GetDistanceToPoint(sphere.m_Center) < -sphere.m_Radius);
        EXPECT_EQ(sphereInside, SphereInsidePlaneGroups(sphere, groups, count));
    }
    // A sphere exactly touching a plane from behind is still inside; a hair further it is not.
    EXPECT_TRUE(SphereInsidePlaneGroups(Sphere(Vector3f(-2, 0, 0), 1.0f), groups, count));
    // The centre is 1.01 behind the plane x >= -1, just more than the radius; at x = -2 it was
    // exactly 1.
    EXPECT_FALSE(SphereInsidePlaneGroups(Sphere(Vector3f(-2.01f, 0, 0), 1.0f), groups, count));
    EXPECT_TRUE(BoxInsidePlaneGroups(AABB(Vector3f(-100, 0, 0), Vector3f(1, 1, 1)), groups, 0));
}

TEST(GeometryPlanes, DistanceOutsidePlanesIsTheNearestPlaneBehindThePoint)
{
    const Plane planes[3] = { Plane(1, 0, 0, 0), Plane(0, 1, 0, 2), Plane(0, 0, 1, 10) };
    // Signed distances: -3, -1, 10.
    EXPECT_EQ(1.0f, DistanceOutsidePlanes(Vector3f(-3, -3, 0), planes, 3));
    // With the first plane alone the answer is 3; the second plane, only 1 behind, lowers it to 1
    // in the check above. The third plane, 10 in front, takes no part.
    EXPECT_EQ(3.0f, DistanceOutsidePlanes(Vector3f(-3, -3, 0), planes, 1));
    // The signed distances are 1, 3 and 11; none is negative, so the result is 0 and not the
    // smallest of them.
    EXPECT_EQ(0.0f, DistanceOutsidePlanes(Vector3f(1, 1, 1), planes, 3));
    EXPECT_EQ(0.0f, DistanceOutsidePlanes(Vector3f(-3, -3, 0), planes, 0));
    // On a plane counts as in front.
    EXPECT_EQ(0.0f, DistanceOutsidePlanes(Vector3f(0, 0, 0), planes, 1));
}
