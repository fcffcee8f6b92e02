/*
 * Unit tests for reading animation curves into typed value arrays, covering Euler conversion, clip
 * fetches, start/stop deltas and the serialized blob layout. A fixture owns the storage behind one
 * value array and its mask and fills both with marker values, so a test can tell a slot that was
 * written from one that was left alone. The fetch tests build a binding that maps each value slot
 * to a curve index, run a fetch over a small curve buffer or clip, then check values and mask
 * bytes. Bindings, curves and clips hold plain pointers to local arrays, which must outlive the
 * calls that use them.
 */
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/ValueArray.h"
#include "Runtime/Serialization/BlobWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    namespace vamva = movara::animation;
    namespace vamath = movara::math;

    // Value arrays over storage of their own: two positions, two rotations, one scale, three
    // floats, three integers, one bool.
    struct ValueTestArrays
    {
        // The fill of -7 marks a slot as untouched; the tests pick curve values and most defaults
        // to differ from it.
        std::vector<vamath::float3> positions = std::vector<vamath::float3>(2, vamath::MakeFloat3(-7, -7, -7));
        std::vector<vamath::float4> rotations = std::vector<vamath::float4>(2, vamath::float4{ 0, 0, 0, -7 });
        std::vector<vamath::float3> scales = std::vector<vamath::float3>(1, vamath::MakeFloat3(-7, -7, -7));
        std::vector<float> floats = std::vector<float>(3, -7.0f);
        std::vector<std::int32_t> ints = std::vector<std::int32_t>(3, -7);
        bool boolValue = true;
        std::unique_ptr<vamva::ValueArray> values = std::make_unique<vamva::ValueArray>();
        std::vector<std::uint8_t> maskBytes[5];
        std::unique_ptr<vamva::ValueArrayMask> mask = std::make_unique<vamva::ValueArrayMask>();

        // The default of 9 differs from the 0 and 1 that the fetches write, so a mask byte still
        // at 9 was not visited. Passing 0 or 1 instead makes the object usable as a read mask that
        // blocks or admits everything.
        explicit ValueTestArrays(std::uint8_t maskValue = 9)
        {
            // The value array only points at the vectors above, so they must not reallocate once
            // this constructor has run. The counts are written by hand and have to match the
            // vector sizes.
            vamva::ValueArray& v = *values;
            v.m_PositionCount = 2; v.m_PositionValues.Set(positions.data());
            v.m_QuaternionCount = 2; v.m_QuaternionValues.Set(rotations.data());
            v.m_ScaleCount = 1; v.m_ScaleValues.Set(scales.data());
            v.m_FloatCount = 3; v.m_FloatValues.Set(floats.data());
            v.m_IntCount = 3; v.m_IntValues.Set(ints.data());
            // This takes the address of a member, so the fixture has to stay where it was built
            // for the pointer to remain good.
            v.m_BoolCount = 1; v.m_BoolValues.Set(&boolValue);
            // Group order is positions, rotations, scales, floats, integers, and the tests index
            // maskBytes by it: maskBytes[3] is the float mask. The bool has no mask.
            const std::uint32_t counts[5] = { 2, 2, 1, 3, 3 };
            for (int g = 0; g < 5; ++g)
                maskBytes[g].assign(counts[g], maskValue);
            vamva::ValueArrayMask& m = *mask;
            m.m_PositionCount = 2; m.m_PositionValues.Set(maskBytes[0].data());
            m.m_QuaternionCount = 2; m.m_QuaternionValues.Set(maskBytes[1].data());
            m.m_ScaleCount = 1; m.m_ScaleValues.Set(maskBytes[2].data());
            m.m_FloatCount = 3; m.m_FloatValues.Set(maskBytes[3].data());
            m.m_IntCount = 3; m.m_IntValues.Set(maskBytes[4].data());
        }
    };

    // The test's own rotation about one axis.
    vamath::float4 ValueAxisQuat(int axis, float degrees)
    {
        // A quaternion holds the half angle, hence 360 rather than 180: 90 degrees gives pi/4. The
        // work is done in double so that the expected value adds little error of its own.
        const double half = double(degrees) * 3.14159265358979323846 / 360.0;
        vamath::float4 q{ 0, 0, 0, float(std::cos(half)) };
        (&q.x)[axis] = float(std::sin(half));
        return q;
    }

    // Compares component by component, so q and -q count as different even though they are the
    // same rotation. A tolerance of 0 demands equal values.
    void ValueExpectQuat(const vamath::float4& e, const vamath::float4& q, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(e.x, q.x, tolerance);
        EXPECT_NEAR(e.y, q.y, tolerance);
        EXPECT_NEAR(e.z, q.z, tolerance);
        EXPECT_NEAR(e.w, q.w, tolerance);
    }

    TEST(MovaraValueArray, EulerOrdersMatchTheirAxisProducts)
    {
        const float h = std::sqrt(0.5f);
        // A quarter turn about x has sin 45 = cos 45 = sqrt(0.5) in x and w.
        ValueExpectQuat(vamath::float4{ h, 0, 0, h }, vamva::EulerToQuat(vamath::MakeFloat3(90, 0, 0), 0));
        // Rightmost applied first: order 0 is qz qy qx.
        const int products[6][3] = { { 2, 1, 0 }, { 1, 2, 0 }, { 0, 2, 1 }, { 2, 0, 1 }, { 1, 0, 2 }, { 0, 1, 2 } };
        // Besides a plain case, these take in negative angles and angles beyond a full turn, such
        // as 400 and -725.
        const vamath::float3 angles[] = { vamath::MakeFloat3(30, 45, 60), vamath::MakeFloat3(-170, 20, 95), vamath::MakeFloat3(400, -725, 12.5f) };
        for (const vamath::float3& a : angles)
        {
            const float degrees[3] = { a.x, a.y, a.z };
            for (int order = 0; order < 6; ++order)
            {
                const int* p = products[order];
                // Each row of the table is read left to right as the product, so p[2] acts first.
                // Row 1, { 1, 2, 0 }, gives qy * (qz * qx).
                const vamath::float4 expected = vamath::QuatMul(ValueAxisQuat(p[0], degrees[p[0]]), vamath::QuatMul(ValueAxisQuat(p[1], degrees[p[1]]), ValueAxisQuat(p[2], degrees[p[2]])));
                ValueExpectQuat(expected, vamva::EulerToQuat(a, order));
            }
            // Orders past the table are order 0.
            ValueExpectQuat(vamva::EulerToQuat(a, 0), vamva::EulerToQuat(a, 6), 0.0f);
            // An index below the table falls back to order 0 as well, with an exact match.
            ValueExpectQuat(vamva::EulerToQuat(a, 0), vamva::EulerToQuat(a, -1), 0.0f);
        }
        // Sweeps a little over three turns each way, so the range reduction is exercised for both
        // signs, against the double precision library functions.
        for (float r = -20.0f; r <= 20.0f; r += 0.37f)
        {
            float s, c;
            vamva::MovaraSinCos(r, s, c);
            EXPECT_NEAR(std::sin(double(r)), s, 2e-6) << r;
            EXPECT_NEAR(std::cos(double(r)), c, 2e-6) << r;
        }
    }

    TEST(MovaraValueArray, ValuesFromClipTakesCurvesOrDefaults)
    {
        ValueTestArrays defaults;
        // Defaults get values of their own, so a slot that fell back to its default can be told
        // from one still at the -7 fill.
        defaults.positions[1] = vamath::MakeFloat3(5, 5, 5);
        defaults.rotations[0] = vamath::float4{ 0, 1, 0, 0 };
        // Three elements fit in the capacity the vector already has, so its storage stays where
        // the value array points. A longer list could reallocate and leave that pointer dangling.
        defaults.floats = { 10, 11, 12 };
        defaults.ints = { 20, 21, 22 };
        // Curves: position 0 at 0..2, quaternion of zeros at 3..6, Euler 90 about x at 7..9,
        // scale at 10..12, float at 13, integers 2.0 (a reference) and -3.7 at 14, 15.
        const float curveValues[] = { 1, 2, 3, 0, 0, 0, 0, 90, 0, 0, 2, 3, 4, 0.5f, 2.0f, -3.7f };
        vamva::CurveOutput curves{ curveValues, 16 };
        const std::int16_t positionIndex[] = { 0, -1 };
        // Rotation 0 is bound through the quaternion index and rotation 1 through the Euler index;
        // -1 means no curve of that kind.
        const std::int16_t quaternionIndex[] = { 3, -1 };
        const std::int16_t eulerIndex[] = { -1, 7 };
        const std::int16_t order[] = { 0, 0 };
        const std::int16_t scaleIndex[] = { 10 };
        // The buffer has 16 values, so 16 is the first index out of range.
        const std::int16_t floatIndex[] = { 13, -1, 16 };
        const std::int16_t intIndex[] = { 14, 15, -1 };
        // Only integer 0 goes through the reference table; integer 1 takes its curve value
        // directly.
        const std::uint16_t isReference[] = { 1, 0, 0 };
        // Entries of 8 bytes; the first word is the value.
        const std::uint32_t table[] = { 100, 0, 101, 0, 102, 0 };
        vamva::ClipValueBinding binding;
        binding.m_PositionIndex = positionIndex;
        binding.m_QuaternionIndex = quaternionIndex;
        binding.m_EulerIndex = eulerIndex;
        binding.m_RotationOrder = order;
        binding.m_ScaleIndex = scaleIndex;
        binding.m_FloatIndex = floatIndex;
        binding.m_IntIndex = intIndex;
        binding.m_IntIsReference = isReference;
        binding.m_ReferenceTable = reinterpret_cast<const std::uint8_t*>(table);
        binding.m_ReferenceCount = 3;

        ValueTestArrays out;
        // The 8 is the stride of the reference table in bytes. Integer 0 has curve value 2.0, so
        // entry 2 is read at byte 16, which holds 102. The null read mask lets every slot through.
        vamva::ValuesFromClip(*defaults.values, curves, binding, 8, *out.values, *out.mask, false, nullptr);
        EXPECT_EQ(3.0f, out.positions[0].z);
        EXPECT_EQ(5.0f, out.positions[1].x);
        // An all-zero quaternion becomes the identity, not the default (0, 1, 0, 0), and its slot
        // still counts as bound in the mask.
        ValueExpectQuat(vamath::float4{ 0, 0, 0, 1 }, out.rotations[0], 0.0f);
        const float h = std::sqrt(0.5f);
        ValueExpectQuat(vamath::float4{ h, 0, 0, h }, out.rotations[1]);
        EXPECT_EQ(4.0f, out.scales[0].z);
        EXPECT_EQ(0.5f, out.floats[0]);
        EXPECT_EQ(11.0f, out.floats[1]);
        // A curve index past the output is unbound.
        EXPECT_EQ(12.0f, out.floats[2]);
        EXPECT_EQ(102, out.ints[0]);
        // Conversion truncates toward zero: -3.7 gives -3, where rounding down would give -4.
        EXPECT_EQ(-3, out.ints[1]);
        EXPECT_EQ(22, out.ints[2]);
        EXPECT_TRUE(out.boolValue);
        // One row per group in maskBytes order: 1 where a curve supplied the value, 0 where the
        // default was used.
        const std::vector<std::uint8_t> masks[5] = { { 1, 0 }, { 1, 1 }, { 1 }, { 1, 0, 0 }, { 1, 1, 0 } };
        for (int g = 0; g < 5; ++g)
            EXPECT_EQ(masks[g], out.maskBytes[g]) << g;

        // Non-zero quaternions are normalised.
        const float scaled[] = { 1, 2, 3, 0, 0, 0, 2, 90, 0, 0, 2, 3, 4, 0.5f, 2.0f, -3.7f };
        curves.m_Values = scaled;
        // With the flag true, slots that took a default are marked 1 too: float 1 has no curve and
        // had mask 0 in the call above.
        vamva::ValuesFromClip(*defaults.values, curves, binding, 8, *out.values, *out.mask, true, nullptr);
        ValueExpectQuat(vamath::float4{ 0, 0, 0, 1 }, out.rotations[0], 0.0f);
        EXPECT_EQ(1u, out.maskBytes[3][1]);

        // Reference entries: the last one is taken, one past it is unbound.
        struct Case { float value; std::int32_t expected; };
        // The index is truncated, so 2.9 still picks entry 2. A value equal to the count of 3, a
        // negative one or NaN yields the integer's default, 20.
        const Case cases[] = { { 2.0f, 102 }, { 2.9f, 102 }, { 3.0f, 20 }, { -1.0f, 20 }, { NAN, 20 } };
        for (const Case& c : cases)
        {
            float values[16];
            // Every case starts from a fresh copy of the curves, so only the reference at index 14
            // varies.
            std::memcpy(values, curveValues, sizeof(values));
            values[14] = c.value;
            curves.m_Values = values;
            vamva::ValuesFromClip(*defaults.values, curves, binding, 8, *out.values, *out.mask, false, nullptr);
            EXPECT_EQ(c.expected, out.ints[0]) << c.value;
        }
    }

    TEST(MovaraValueArray, ReadMaskAndSingleGroupFetches)
    {
        ValueTestArrays defaults;
        defaults.floats = { 10, 11, 12 };
        const float curveValues[] = { 1, 2, 3, 4, 5, 6, 7 };
        const vamva::CurveOutput curves{ curveValues, 7 };
        // Position 1 reads curves 3 to 5, that is 4, 5, 6. The scale and the floats overlap these
        // curves on purpose of no group: slots may share curve values.
        const std::int16_t positionIndex[] = { 0, 3 };
        const std::int16_t none[] = { -1, -1, -1 };
        const std::int16_t scaleIndex[] = { 4 };
        const std::int16_t floatIndex[] = { 6, 5, 4 };
        vamva::ClipValueBinding binding;
        binding.m_PositionIndex = positionIndex;
        binding.m_QuaternionIndex = none;
        binding.m_EulerIndex = none;
        binding.m_ScaleIndex = scaleIndex;
        binding.m_FloatIndex = floatIndex;
        binding.m_IntIndex = none;
        // Starts with everything blocked, then admits just position 1 and float 0.
        ValueTestArrays read(0);
        read.maskBytes[0][1] = 1;
        read.maskBytes[3][0] = 1;
        ValueTestArrays out;
        vamva::ValuesFromClip(*defaults.values, curves, binding, 0, *out.values, *out.mask, false, read.mask.get());
        EXPECT_EQ(-7.0f, out.positions[0].x);
        EXPECT_EQ(4.0f, out.positions[1].x);
        EXPECT_EQ(-7.0f, out.scales[0].x);
        EXPECT_EQ(7.0f, out.floats[0]);
        // Blocked slots are skipped altogether: float 1 gets neither its curve value 6 nor its
        // default 11.
        EXPECT_EQ(-7.0f, out.floats[1]);
        // The output mask of a blocked slot is left alone too, so the fill of 9 survives.
        EXPECT_EQ(9u, out.maskBytes[0][0]);
        EXPECT_EQ(1u, out.maskBytes[0][1]);

        ValueTestArrays floatsOnly;
        vamva::FloatValuesFromClip(*defaults.values, curves, binding, *floatsOnly.values, *floatsOnly.mask, false, nullptr);
        EXPECT_EQ((std::vector<float>{ 7, 6, 5 }), floatsOnly.floats);
        // Position 1 has a curve that would give 4, so -7 shows that this call handles floats
        // only.
        EXPECT_EQ(-7.0f, floatsOnly.positions[1].x);

        ValueTestArrays one;
        // The first three arguments are the position, rotation and scale slots to fetch, and -1
        // skips a group. Here position 1 and scale 0 are written and both rotations keep their
        // fill.
        vamva::TransformFromClip(1, -1, 0, *defaults.values, curves, binding, *one.values, *one.mask, false);
        EXPECT_EQ(-7.0f, one.positions[0].x);
        EXPECT_EQ(6.0f, one.positions[1].z);
        EXPECT_EQ(-7.0f, one.rotations[0].w);
        EXPECT_EQ(-7.0f, one.rotations[1].w);
        EXPECT_EQ(5.0f, one.scales[0].x);
        // The rotation group fetched but unbound: the default, mask cleared.
        vamva::TransformFromClip(-1, 1, -1, *defaults.values, curves, binding, *one.values, *one.mask, false);
        EXPECT_EQ(-7.0f, one.rotations[1].w);
        // The default's w is -7 like the fill, so the mask going from 9 to 0 is what proves the
        // slot was visited. Rotation 0 was not asked for and keeps 9.
        EXPECT_EQ(0u, one.maskBytes[1][1]);
        EXPECT_EQ(9u, one.maskBytes[1][0]);
        // Indices past the groups do nothing.
        vamva::TransformFromClip(2, 2, 1, *defaults.values, curves, binding, *one.values, *one.mask, false);
    }

    TEST(MovaraValueArray, DeltaValuesAndTheReferencePose)
    {
        movara::memory::ChainedAllocator allocator(8192, kMemAnimation);
        vamva::ClipMuscleConstant* clip = vamva::CreateClipMuscleConstant(allocator);
        // The clip is handed a pointer to this vector, which must neither resize nor die while the
        // clip is in use. Curve i starts at i and stops at i + 100, so each expected value names
        // the curve it came from.
        std::vector<vamva::ValueDelta> deltas(8);
        for (size_t i = 0; i < deltas.size(); ++i)
        {
            deltas[i].m_Start = float(i);
            deltas[i].m_Stop = float(i) + 100.0f;
        }
        // Curves 4..6 hold Euler angles: start 0, 0, 0; stop 90, 0, 0.
        deltas[4] = { 0, 90 };
        deltas[5] = { 0, 0 };
        deltas[6] = { 0, 0 };
        clip->m_ValueArrayCount = 8;
        clip->m_ValueArrayDelta.Set(deltas.data());
        const std::int16_t positionIndex[] = { 0, -1 };
        const std::int16_t quaternionIndex[] = { -1, -1 };
        const std::int16_t eulerIndex[] = { 4, -1 };
        const std::int16_t order[] = { 0, 0 };
        const std::int16_t scaleIndex[] = { 1 };
        const std::int16_t floatIndex[] = { 7, -1, 3 };
        vamva::ClipValueBinding binding;
        binding.m_PositionIndex = positionIndex;
        binding.m_QuaternionIndex = quaternionIndex;
        binding.m_EulerIndex = eulerIndex;
        binding.m_RotationOrder = order;
        binding.m_ScaleIndex = scaleIndex;
        binding.m_FloatIndex = floatIndex;
        ValueTestArrays read(1);
        // Float 2 is bound to curve 3 but masked out, which separates the effect of the mask from
        // that of a missing curve.
        read.maskBytes[3][2] = 0;
        ValueTestArrays start, stop, reference;
        vamva::ValuesFromClipDelta(*clip, binding, *read.mask, *start.values, *stop.values, *reference.values);
        EXPECT_EQ(2.0f, start.positions[0].z);
        EXPECT_EQ(102.0f, stop.positions[0].z);
        // While no reference pose is set, the reference output equals the start values: 2 here,
        // against 102 at the stop.
        EXPECT_EQ(2.0f, reference.positions[0].z);
        // No defaults are passed to this fetch, so an unbound slot simply keeps what it held.
        EXPECT_EQ(-7.0f, start.positions[1].x);
        ValueExpectQuat(vamath::float4{ 0, 0, 0, 1 }, start.rotations[0]);
        const float h = std::sqrt(0.5f);
        // The Euler angles are converted separately for each end: (0, 0, 0) gives the identity at
        // the start and (90, 0, 0) a quarter turn about x at the stop.
        ValueExpectQuat(vamath::float4{ h, 0, 0, h }, stop.rotations[0]);
        EXPECT_EQ(-7.0f, stop.rotations[1].w);
        EXPECT_EQ(3.0f, reference.scales[0].z);
        EXPECT_EQ(7.0f, start.floats[0]);
        EXPECT_EQ(107.0f, stop.floats[0]);
        EXPECT_EQ(7.0f, reference.floats[0]);
        EXPECT_EQ(-7.0f, start.floats[1]);
        EXPECT_EQ(-7.0f, start.floats[2]);

        std::vector<float> pose = { 50, 51, 52, 53, 54, 55, 56, 57 };
        // The pose is indexed by curve just like the deltas, so float 0, bound to curve 7, now
        // takes 57 as its reference instead of the start value 7.
        clip->m_ValueArrayReferencePoseCount = 8;
        clip->m_ValueArrayReferencePose.Set(pose.data());
        ValueTestArrays withPose;
        vamva::FloatValuesFromClipDelta(*clip, binding, *read.mask, *start.values, *stop.values, *withPose.values);
        EXPECT_EQ(57.0f, withPose.floats[0]);
        // Position 0 is bound and would read 50 from the pose, so the fill shows that only floats
        // were fetched.
        EXPECT_EQ(-7.0f, withPose.positions[0].x);

        vamath::xform s, e, r;
        // Slot 0 of each group is gathered into three transforms: start, stop and reference. Curve
        // 0 gives 100 at the stop and 50 in the pose.
        vamva::TransformFromClipDelta(0, 0, 0, *clip, binding, *read.mask, s, e, r);
        EXPECT_EQ(100.0f, e.t.x);
        EXPECT_EQ(50.0f, r.t.x);
        ValueExpectQuat(vamath::float4{ h, 0, 0, h }, e.q);
        EXPECT_EQ(101.0f, e.s.x);
        // Unbound, masked out or skipped groups are the identity parts.
        read.maskBytes[2][0] = 0;
        // Position 1 has no curve, the rotation is skipped by -1 and the scale is now masked out.
        // The transforms still hold the previous results, such as a stop x of 100, so the identity
        // parts must actually be written.
        vamva::TransformFromClipDelta(1, -1, 0, *clip, binding, *read.mask, s, e, r);
        for (const vamath::xform* x : { &s, &e, &r })
        {
            EXPECT_EQ(0.0f, x->t.x);
            EXPECT_EQ(1.0f, x->q.w);
            EXPECT_EQ(0.0f, x->q.x);
            EXPECT_EQ(1.0f, x->s.y);
        }
    }

    TEST(MovaraValueArray, BlobFormAlignsEachGroup)
    {
        ValueTestArrays arrays;
        dynamic_array<uint8_t> image(kMemTempAlloc);
        {
            BlobWrite writer(image, 0, kTransferTargetPlatformSelf);
            writer.Transfer(*arrays.values, "Base");
        }
        // Record 96; positions 96 + 32, rotations + 32, scale + 16, floats 12, ints 12, bool 1.
        ASSERT_EQ(96u + 32u + 32u + 16u + 12u + 12u + 1u, image.size());
        // The image is used in place as a value array, so it must stay alive and unresized while
        // copy is read. The checks below show that its pointers resolve to addresses inside the
        // image.
        const vamva::ValueArray& copy = *reinterpret_cast<const vamva::ValueArray*>(image.data());
        EXPECT_EQ(image.data() + 96, reinterpret_cast<const uint8_t*>(copy.m_PositionValues.Get()));
        EXPECT_EQ(image.data() + 160, reinterpret_cast<const uint8_t*>(copy.m_ScaleValues.Get()));
        EXPECT_EQ(image.data() + 200, reinterpret_cast<const uint8_t*>(copy.m_BoolValues.Get()));
        EXPECT_EQ(-7, copy.m_IntValues[2]);
        EXPECT_TRUE(copy.m_BoolValues[0]);
        EXPECT_EQ(-7.0f, copy.m_QuaternionValues[1].w);
    }
} // namespace
