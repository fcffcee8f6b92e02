// The core value types and scalar functions as script code calls them (through the runtime's
// invoke entry): one table of exact cases for vectors, quaternions, Mathf and matrices (NaN,
// infinities, zero-length normalise, rounding at .5), the colour, bounds and hash rules, and the
// text formatting they print through.

#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include "Platform/Kavrin/KavrinBinding.h"

#include <bit>
#include <cstring>
#include <cmath>
#include <limits>

using namespace scripttest;
using ZolvaEngine::Bounds;
using ZolvaEngine::Color;
using ZolvaEngine::Color32;
using ZolvaEngine::Hash128;
using ZolvaEngine::Matrix4x4;
using ZolvaEngine::Quaternion;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;
using ZolvaEngine::Vector4;

namespace
{
// NaN compares unequal to everything, itself included, so results that should be NaN are checked
// with std::isnan and not by value.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Comparing bit patterns is stricter than comparing floats: 0.0f == -0.0f holds, but their bits
// differ, so a result with the wrong sign of zero or one unit in the last place off fails.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }


// Puts a value into a managed object so it can be passed to methods that take an object, such as
// Equals(other). The box call gets just an address, so klass must name the script class whose
// layout is T; nothing here checks the pair.
template <class T>
kavrin::Object* Box(const char* klass, T value)
{
    return kavrin_value_box(CoreClass(klass), &value);
}

// A rotation stand-in: the conversion natives answer with what the test sets.
Vector3 g_EulerRadians{};
// Ignores the quaternion and answers with g_EulerRadians, so a test must set that global before it
// reads any Euler angles.
void FakeToEulerRad(Quaternion&, Vector3& out) { out = g_EulerRadians; }
Vector3 g_FromEulerSeen{};
// Keeps the radians the script side passed and answers the identity rotation. The test therefore
// checks the argument that arrived here, not the quaternion that comes back.
void FakeFromEulerRad(Vector3& euler, Quaternion& out)
{
    g_FromEulerSeen = euler;
    out = {0, 0, 0, 1};
}
}

TEST(ScriptValueTypes, RegisterWithoutStartupErrors)
{
    EXPECT_EQ(0, kavrin_startup_error_count());
    // The name is streamed into the failure message because a null class alone would not tell
    // which of the types is unregistered.
    for (const char* name : {"Vector2", "Vector3", "Vector4", "Quaternion", "Matrix4x4", "Color", "Color32", "Bounds", "Hash128",
                             "Keyframe", "Plane", "Ray", "RangeInt", "Mathf", "FloatLimits", "TextFormat", "Random"})
        EXPECT_NE(nullptr, CoreClass(name)) << name;
}

TEST(ScriptValueTypes, TextOfABoxedValueWithoutATextOfItsOwnIsItsTypeName)
{
    // The boxes below are made straight from the System_Int16 and System_Char class globals,
    // without CoreClass or M, so the runtime is started here first.
    kavrin_init("KAVRIN Root Domain");
    int16_t small = 5;
    char16_t letter = u'q';
    // The value 5 must not show up in the text: a type without its own text form prints its full
    // type name.
    EXPECT_EQ("System.Int16", ZolvaEngine::ScriptText(ZolvaEngine::ObjectText(kavrin_value_box(System_Int16, &small))));
    EXPECT_EQ("System.Char", ZolvaEngine::ScriptText(ZolvaEngine::ObjectText(kavrin_value_box(System_Char, &letter))));
}

// One table of exact results: each row is a script call and the float bits it must give.
TEST(ScriptValueTypes, ExactFloatTable)
{
    struct Row
    {
        const char* what;
        float got;
        float expected;
    };
    // Methods are looked up by class, name and parameter names. The parameter names are part of
    // the key: Hash128 below has CompareTo with "rhs" and another with "obj".
    auto v2eq = M("Vector2", "op_Equality", {"lhs", "rhs"});
    auto v3eq = M("Vector3", "op_Equality", {"lhs", "rhs"});
    auto v3norm = M("Vector3", "Normalize", {"value"});
    auto v2norm = M("Vector2", "get_normalized", {});
    auto v3move = M("Vector3", "MoveTowards", {"current", "target", "maxDistanceDelta"});
    auto v2move = M("Vector2", "MoveTowards", {"current", "target", "maxDistanceDelta"});
    auto v3lerp = M("Vector3", "Lerp", {"a", "b", "t"});
    // Halves go to the even neighbour, not away from zero: 2.5 gives 2 while 3.5 gives 4, and the
    // negative rows mirror them.
    auto round = M("Mathf", "Round", {"f"});
    // Sign has no zero result: both 0 and -0 count as positive and give 1.
    auto sign = M("Mathf", "Sign", {"f"});
    // With min 10 and max 0 the value 5 gives 10, which fixes the order of the tests: below min is
    // decided before above max.
    auto clamp = M("Mathf", "Clamp", {"value", "min", "max"});
    // Equal ends would divide by zero, (7 - 3) / (3 - 3), so that case has a defined answer of 0.
    auto inverseLerp = M("Mathf", "InverseLerp", {"a", "b", "value"});
    auto lerp = M("Mathf", "Lerp", {"a", "b", "t"});
    auto clamp01 = M("Mathf", "Clamp01", {"value"});
    // The result lies in the range from 0 up to length for negative input too: -1 by 3 is -1 + 3 =
    // 2, where a plain remainder would give -1.
    auto repeat = M("Mathf", "Repeat", {"t", "length"});
    auto qdot = M("Quaternion", "Dot", {"a", "b"});
    auto qmul = M("Quaternion", "op_Multiply", {"rotation", "point"});

    // The two lengths, 0.000005 and 0.00002, lie on either side of the normalise tolerance: the
    // shorter gives the zero vector, the longer a unit vector.
    Vector2 tiny{0.000005f, 0.0f}, small{0.00002f, 0.0f};
    // A NaN length fails any "greater than tolerance" test, so normalising has to fall to the zero
    // vector instead of spreading NaN; the table expects x to be 0.
    const Vector3 nanVector{kNaN, 0, 0};
    const Vector3 n3 = Invoke<Vector3>(v3norm, nullptr, nanVector);
    const Vector3 big = Invoke<Vector3>(v3norm, nullptr, Vector3{3, 0, 4});
    // The distance from the origin to (3, 4, 0) is 5, exactly the step, so the target itself must
    // come back with no rounding from scaling.
    const Vector3 moved = Invoke<Vector3>(v3move, nullptr, Vector3{0, 0, 0}, Vector3{3, 4, 0}, 5.0f);
    const Vector3 partial = Invoke<Vector3>(v3move, nullptr, Vector3{0, 0, 0}, Vector3{0, 8, 0}, 2.0f);
    // A negative step walks away from the target along the same line: -5 times the direction (0.6,
    // 0.8, 0) gives y = -4.
    const Vector3 away = Invoke<Vector3>(v3move, nullptr, Vector3{0, 0, 0}, Vector3{3, 4, 0}, -5.0f);
    // Distance and step are both zero here. The target must be returned before the difference is
    // divided by its length, or the result would be 0 / 0.
    const Vector2 same = Invoke<Vector2>(v2move, nullptr, Vector2{1, 1}, Vector2{1, 1}, 0.0f);
    const Vector3 over = Invoke<Vector3>(v3lerp, nullptr, Vector3{0, 0, 0}, Vector3{2, 4, 6}, 1.5f);
    const Vector3 under = Invoke<Vector3>(v3lerp, nullptr, Vector3{1, 1, 1}, Vector3{2, 4, 6}, -1.0f);
    // Rotation of (1, 0, 0) by 90 degrees about y: sin 45 = cos 45 = 0.70710677f.
    const Quaternion quarterY{0, 0.70710677f, 0, 0.70710677f};
    // The float 0.70710677 squared rounds to 0.49999997, so the usual x = 1 - 2(yy + zz) leaves
    // 5.96e-08 instead of 0, and z becomes -0.99999994. Normalising the quaternion first, or
    // cleaning up the result, could change these bits and fail the table.
    const Vector3 rotated = Invoke<Vector3>(qmul, nullptr, quarterY, Vector3{1, 0, 0});
    // A velocity of -1000 held over a whole second carries the value from 10 well past the target
    // 0. That is the overshoot case, which must land on the target and stop.
    float velocity = -1000.0f;
    auto smooth = M("Mathf", "SmoothDamp", {"current", "target", "currentVelocity", "smoothTime", "maxSpeed", "deltaTime"});
    kavrin::Object* exception = nullptr;
    float current = 10.0f, target = 0.0f, smoothTime = 0.1f, maxSpeed = kInf, deltaTime = 1.0f;
    // currentVelocity is passed by reference, so its slot holds the address of the local and the
    // call writes the new velocity there. The table reads it back after the call.
    void* smoothArgs[] = {&current, &target, &velocity, &smoothTime, &maxSpeed, &deltaTime};
    kavrin::Object* smoothed = kavrin_runtime_invoke(smooth, nullptr, smoothArgs, &exception);
    // This has to stop the test, not just record a failure, because the table below reads the
    // boxed result through the returned pointer.
    ASSERT_EQ(nullptr, exception);

    // Entries of a braced list are evaluated in order, so the row that reads tiny.x runs after the
    // first row has normalised it and really shows that the source was left alone.
    const Row rows[] = {
        {"Vector2 normalise below tolerance x", Invoke<Vector2>(v2norm, &tiny).x, 0.0f},
        {"Vector2 normalise above tolerance x", Invoke<Vector2>(v2norm, &small).x, 1.0f},
        {"Vector2 get_normalized leaves the source", tiny.x, 0.000005f},
        {"Vector3 normalise NaN x", n3.x, 0.0f},
        {"Vector3 normalise (3,0,4) x", big.x, 0.6f},
        {"Vector3 normalise (3,0,4) z", big.z, 0.8f},
        {"MoveTowards step equal to distance x", moved.x, 3.0f},
        {"MoveTowards step equal to distance y", moved.y, 4.0f},
        {"MoveTowards part way y", partial.y, 2.0f},
        {"MoveTowards negative step moves away y", away.y, -4.0f},
        {"MoveTowards at target x", same.x, 1.0f},
        {"Lerp t=1.5 gives b z", over.z, 6.0f},
        {"Lerp t=-1 gives a y", under.y, 1.0f},
        {"Round 2.5", Invoke<float>(round, nullptr, 2.5f), 2.0f},
        {"Round 3.5", Invoke<float>(round, nullptr, 3.5f), 4.0f},
        {"Round -2.5", Invoke<float>(round, nullptr, -2.5f), -2.0f},
        {"Round -3.5", Invoke<float>(round, nullptr, -3.5f), -4.0f},
        {"Round 2.6", Invoke<float>(round, nullptr, 2.6f), 3.0f},
        {"Round -2.4", Invoke<float>(round, nullptr, -2.4f), -2.0f},
        {"Sign 0", Invoke<float>(sign, nullptr, 0.0f), 1.0f},
        {"Sign -0", Invoke<float>(sign, nullptr, -0.0f), 1.0f},
        {"Sign -inf", Invoke<float>(sign, nullptr, -kInf), -1.0f},
        {"Clamp with reversed bounds", Invoke<float>(clamp, nullptr, 5.0f, 10.0f, 0.0f), 10.0f},
        {"InverseLerp equal ends", Invoke<float>(inverseLerp, nullptr, 3.0f, 3.0f, 7.0f), 0.0f},
        {"InverseLerp clamps", Invoke<float>(inverseLerp, nullptr, 0.0f, 10.0f, 15.0f), 1.0f},
        {"Lerp clamps t", Invoke<float>(lerp, nullptr, 0.0f, 10.0f, 2.0f), 10.0f},
        {"Clamp01 +inf", Invoke<float>(clamp01, nullptr, kInf), 1.0f},
        {"Repeat 7.5 by 3", Invoke<float>(repeat, nullptr, 7.5f, 3.0f), 1.5f},
        {"Repeat -1 by 3", Invoke<float>(repeat, nullptr, -1.0f, 3.0f), 2.0f},
        {"SmoothDamp past the target returns it", *static_cast<float*>(kavrin::ObjectData(smoothed)), 0.0f},
        {"SmoothDamp past the target zeroes the velocity", velocity, 0.0f},
        {"Quaternion Dot identity", Invoke<float>(qdot, nullptr, Quaternion{0, 0, 0, 1}, Quaternion{0, 0, 0, 1}), 1.0f},
        {"rotate (1,0,0) about y x (no renormalising)", rotated.x, 5.96046448e-08f},
        {"rotate (1,0,0) about y z", rotated.z, -0.99999994f},
    };
    // Bits are compared, so an expected 0.0f also rejects -0.0f, as for the velocity that
    // SmoothDamp clears.
    for (const Row& row : rows)
        EXPECT_EQ(Bits(row.expected), Bits(row.got)) << row.what << ": " << row.got << " expected " << row.expected;

    // Clamp01 lets NaN through.
    EXPECT_TRUE(std::isnan(Invoke<float>(clamp01, nullptr, kNaN)));

    // The integer form uses the same ties-to-even rule: 0.5 and -0.5 both give 0, 1.5 gives 2 and
    // -7.5 gives -8. The 2.49999 row guards against adding a half in a way that tips it upwards.
    auto roundToInt = M("Mathf", "RoundToInt", {"f"});
    struct IntRow
    {
        float in;
        int32_t out;
    };
    for (IntRow row : {IntRow{0.5f, 0}, {1.5f, 2}, {-0.5f, 0}, {-1.5f, -2}, {2.49999f, 2}, {-7.5f, -8}})
        EXPECT_EQ(row.out, Invoke<int32_t>(roundToInt, nullptr, row.in)) << row.in;
    EXPECT_EQ(3, Invoke<int32_t>(M("Mathf", "FloorToInt", {"f"}), nullptr, 3.99f));
    // Flooring goes towards minus infinity; a plain cast to int would truncate -2.01 to -2.
    EXPECT_EQ(-3, Invoke<int32_t>(M("Mathf", "FloorToInt", {"f"}), nullptr, -2.01f));
    EXPECT_EQ(4, Invoke<int32_t>(M("Mathf", "CeilToInt", {"f"}), nullptr, 3.01f));

    // Approximate equality is a distance test against exactly 9.99999944e-11.
    EXPECT_EQ(0x2EDBE6FEu, Bits(ZolvaEngine::kVectorEpsilonSquared));
    // The difference is about 0.000009, whose square of about 8.1e-11 is under the limit.
    EXPECT_TRUE(Invoke<bool>(v2eq, nullptr, Vector2{1.0f, 0}, Vector2{1.000009f, 0}));
    // The square of 0.00001f rounds to exactly the limit, so this row shows that the comparison is
    // strict: a distance equal to the limit counts as different.
    EXPECT_FALSE(Invoke<bool>(v2eq, nullptr, Vector2{0.0f, 0}, Vector2{0.00001f, 0}));
    EXPECT_FALSE(Invoke<bool>(v3eq, nullptr, Vector3{kNaN, 0, 0}, Vector3{kNaN, 0, 0}));
    // Inequality has to be the exact opposite of equality. With NaN the squared distance is NaN,
    // so "less than limit" is false and the operands count as different.
    EXPECT_TRUE(Invoke<bool>(M("Vector3", "op_Inequality", {"lhs", "rhs"}), nullptr, Vector3{kNaN, 0, 0}, Vector3{kNaN, 0, 0}));
    EXPECT_TRUE(Invoke<bool>(v3eq, nullptr, Vector3{0, 0, 0.000009f}, Vector3{0, 0, 0}));
}

// Three rules are kept apart here: the operators accept near values, Equals compares components
// without tolerance, and the hash works on the raw float bits. Making one share the code of
// another would break a case below.
TEST(ScriptValueTypes, ExactEqualsAndHashDifferFromApproximateEquality)
{
    Vector2 small{0.000001f, 0};
    EXPECT_TRUE(Invoke<bool>(M("Vector2", "op_Equality", {"lhs", "rhs"}), nullptr, small, Vector2{0, 0}));
    EXPECT_FALSE(Invoke<bool>(M("Vector2", "Equals", {"other"}), &small, Box("Vector2", Vector2{0, 0})));
    // A value of another type is never equal, not even a Vector3 with the same leading components.
    EXPECT_FALSE(Invoke<bool>(M("Vector2", "Equals", {"other"}), &small, Box("Vector3", Vector3{0.000001f, 0, 0})));

    Vector3 nanVector{kNaN, 1, 2};
    // Unlike the operator, Equals treats a NaN component as equal to NaN, so a value containing
    // NaN still equals its own copy.
    EXPECT_TRUE(Invoke<bool>(M("Vector3", "Equals", {"other"}), &nanVector, Box("Vector3", nanVector)));
    Vector4 zero4{0, 0, 0, 0};
    // Zero and negative zero are equal here although their bits differ, so Equals on vectors
    // cannot be a plain memory comparison.
    EXPECT_TRUE(Invoke<bool>(M("Vector4", "Equals", {"other"}), &zero4, Box("Vector4", Vector4{-0.0f, 0, 0, 0})));

    Vector2 positiveZero{0, 0}, negativeZero{-0.0f, 0};
    auto hash2 = M("Vector2", "GetHashCode", {});
    // The sign bit of -0.0f takes part in the hash, so the two zeros give different codes.
    EXPECT_NE(Invoke<int32_t>(hash2, &positiveZero), Invoke<int32_t>(hash2, &negativeZero));
    Vector3 v{1.5f, -2.0f, 3.25f};
    // The shifts act on signed 32-bit patterns: y moves left by two and z moves right by two with
    // its sign kept. Traced: 0x3FC00000 ^ 0 ^ 0x10140000 = 0x2FD40000; -2.0f is 0xC0000000 and
    // both of its set bits leave on the left.
    const int32_t expected3 = std::bit_cast<int32_t>(1.5f) ^ (std::bit_cast<int32_t>(-2.0f) << 2) ^ (std::bit_cast<int32_t>(3.25f) >> 2);
    EXPECT_EQ(expected3, Invoke<int32_t>(M("Vector3", "GetHashCode", {}), &v));

    // Quaternions: the operator compares by dot (strictly above 0.999999), Equals bit by bit.
    auto qeq = M("Quaternion", "op_Equality", {"lhs", "rhs"});
    const Quaternion q{0, 0.70710677f, 0, 0.70710677f};
    EXPECT_TRUE(Invoke<bool>(qeq, nullptr, q, q));
    // q and -q describe the same rotation, but their dot product is close to -1 and no absolute
    // value is taken, so the operator calls them different.
    EXPECT_FALSE(Invoke<bool>(qeq, nullptr, q, Quaternion{-q.x, -q.y, -q.z, -q.w}));
    EXPECT_FALSE(Invoke<bool>(M("Quaternion", "IsEqualUsingDot", {"dot"}), nullptr, 0.999999f));
    EXPECT_TRUE(Invoke<bool>(M("Quaternion", "IsEqualUsingDot", {"dot"}), nullptr, 0.9999991f));
    Quaternion nanQ{kNaN, 0, 0, 1};
    EXPECT_TRUE(Invoke<bool>(M("Quaternion", "Equals", {"other"}), &nanQ, Box("Quaternion", nanQ)));
    // The dot product is NaN, which is not above any limit, so the operator denies what Equals
    // just confirmed for the same value.
    EXPECT_FALSE(Invoke<bool>(qeq, nullptr, nanQ, nanQ));
}

TEST(ScriptValueTypes, IndexersRaiseOutsideTheirComponents)
{
    Vector2 v2{1, 2};
    Vector3 v3{1, 2, 3};
    Vector4 v4{1, 2, 3, 4};
    Quaternion q{1, 2, 3, 4};
    Color c{1, 2, 3, 4};
    Matrix4x4 m{};
    EXPECT_EQ(2.0f, Invoke<float>(M("Vector2", "get_Item", {"index"}), &v2, 1));
    // Index 3 is the w component and the last valid one; the cases below begin one past the end.
    EXPECT_EQ(4.0f, Invoke<float>(M("Quaternion", "get_Item", {"index"}), &q, 3));
    struct Case
    {
        const char* klass;
        void* self;
        int32_t index;
        kavrin::Method* method;
    };
    // The rows use the first index past the end, and -1 for two of the types, so both sides of the
    // range check are exercised. A missing check would read memory next to the value.
    const Case cases[] = {
        {"Vector2", &v2, 2, M("Vector2", "get_Item", {"index"})},   {"Vector3", &v3, 3, M("Vector3", "get_Item", {"index"})},
        {"Vector4", &v4, 4, M("Vector4", "get_Item", {"index"})},   {"Vector4", &v4, -1, M("Vector4", "get_Item", {"index"})},
        {"Quaternion", &q, 4, M("Quaternion", "get_Item", {"index"})}, {"Quaternion", &q, -1, M("Quaternion", "get_Item", {"index"})},
        {"Color", &c, 4, M("Color", "get_Item", {"index"})},        {"Matrix4x4", &m, 4, M("Matrix4x4", "GetColumn", {"index"})},
    };
    for (const Case& row : cases)
    {
        // The Vector4 return type fits just the GetColumn row. It does not matter for the float
        // getters because each row is expected to raise before a result exists.
        const Raised raised = RaisedBy([&] { Invoke<Vector4>(row.method, row.self, row.index); });
        EXPECT_EQ("System.IndexOutOfRangeException", raised.type) << row.klass << " " << row.index;
    }
    // The setter needs its own range check, since a bad index there would write past the vector.
    const Raised set = RaisedBy([&] { Invoke<void>(M("Vector3", "set_Item", {"index", "value"}), &v3, 3, 1.0f); });
    EXPECT_EQ("System.IndexOutOfRangeException", set.type);
}

TEST(ScriptValueTypes, StaticVectorsKeepTheirDeclaredOrder)
{
    // Laid over the raw static storage of the class, so it works only while Vector3 declares these
    // ten fields first and in this order. Reordering them would shift the values under code that
    // reads them by position.
    struct StaticsOfVector3
    {
        Vector3 v[10];
    };
    auto* statics = kavrin::ClassStatics<StaticsOfVector3>(CoreClass("Vector3"));
    const Vector3 expected[10] = {{0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {0, -1, 0}, {-1, 0, 0},
                                  {1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(statics->v[i].x == expected[i].x && statics->v[i].y == expected[i].y && statics->v[i].z == expected[i].z) << i;
    // The property must pick entry 7 of the table above, (0, 0, -1), and not its neighbour (0, 0,
    // 1).
    const Vector3 back = Invoke<Vector3>(M("Vector3", "get_back", {}), nullptr);
    EXPECT_EQ(-1.0f, back.z);
    // The float limits: epsilon is the smallest normal float because denormals are flushed.
    EXPECT_EQ(0x00800000u, Bits(ZolvaEngine::Mathf_Epsilon()));
}

// The tolerance grows with the operands but has a floor near zero. At 1000 a difference of about
// 0.0001 passes while at 1 one of about 0.0000011 fails; against 0, 1e-38 passes and 1e-36 does
// not, although a purely relative test would reject both.
TEST(ScriptValueTypes, MathfApproximatelyUsesRelativeAndAbsoluteBounds)
{
    auto approx = M("Mathf", "Approximately", {"a", "b"});
    EXPECT_TRUE(Invoke<bool>(approx, nullptr, 0.0f, 1e-38f));
    EXPECT_FALSE(Invoke<bool>(approx, nullptr, 1.0f, 1.0000011f));
    EXPECT_TRUE(Invoke<bool>(approx, nullptr, 1000.0f, 1000.0001f));
    EXPECT_FALSE(Invoke<bool>(approx, nullptr, 0.0f, 1e-36f));
}

TEST(ScriptValueTypes, QuaternionEulerDegreesAndTheirWrap)
{
    // The fakes take the place of the native conversions under their full internal-call names, so
    // they must be registered before any call that reaches them. What is then tested is the degree
    // conversion and the wrap done on the script side.
    kavrin::AddInternalCall("ZolvaEngine.Quaternion::Internal_ToEulerRad_Injected", &FakeToEulerRad);
    kavrin::AddInternalCall("ZolvaEngine.Quaternion::Internal_FromEulerRad_Injected", &FakeFromEulerRad);
    auto makePositive = M("Quaternion", "Internal_MakePositive", {"euler"});
    // The wrap leaves a small margin around 0 and 360: -0.001 stays as it is, -0.01 becomes about
    // 359.99, and 359.995 comes down to about -0.005. The expected values use the same
    // single-precision arithmetic so that the bits can match.
    const Vector3 wrapped = Invoke<Vector3>(makePositive, nullptr, Vector3{-0.001f, -0.01f, 359.995f});
    EXPECT_EQ(Bits(-0.001f), Bits(wrapped.x));
    EXPECT_EQ(Bits(-0.01f + 360.0f), Bits(wrapped.y));
    EXPECT_EQ(Bits(359.995f - 360.0f), Bits(wrapped.z));

    // The getter converts with 57.29578 then wraps; a quarter turn about y reads back as 90.
    g_EulerRadians = {0.0f, 1.5707964f, -0.5f};
    // The content of q does not affect the angles, because the fake answers from g_EulerRadians.
    Quaternion q{0, 0, 0, 1};
    const Vector3 degrees = Invoke<Vector3>(M("Quaternion", "get_eulerAngles", {}), &q);
    EXPECT_EQ(Bits(1.5707964f * 57.29578f), Bits(degrees.y));
    // -0.5 radians is about -28.648 degrees, below the margin, so a full turn is added and it
    // reads back as about 331.352.
    EXPECT_EQ(Bits(-0.5f * 57.29578f + 360.0f), Bits(degrees.z));

    // The returned rotation is just the fake's identity and is dropped; what counts is that 90 and
    // 180 degrees arrived at the native side as radians.
    Invoke<Quaternion>(M("Quaternion", "Euler", {"x", "y", "z"}), nullptr, 90.0f, 180.0f, 0.0f);
    EXPECT_EQ(Bits(90.0f * 0.017453292f), Bits(g_FromEulerSeen.x));
    EXPECT_EQ(Bits(180.0f * 0.017453292f), Bits(g_FromEulerSeen.y));
}

TEST(ScriptValueTypes, MatrixProductColumnsPointsAndEquality)
{
    // The constructor takes columns, not rows, so the translation is the whole fourth argument.
    auto ctor = M("Matrix4x4", ".ctor", {"column0", "column1", "column2", "column3"});
    // Translation by (1, 2, 3) and a scale by 2 with a projective row (w = 0.5 z + 1).
    Matrix4x4 translate{}, scale{};
    Invoke<void>(ctor, &translate, Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, 0, 1, 0}, Vector4{1, 2, 3, 1});
    Invoke<void>(ctor, &scale, Vector4{2, 0, 0, 0}, Vector4{0, 2, 0, 0}, Vector4{0, 0, 2, 0.5f}, Vector4{0, 0, 0, 1});
    Matrix4x4 product = Invoke<Matrix4x4>(M("Matrix4x4", "op_Multiply", {"lhs", "rhs"}), nullptr, translate, scale);
    // translate * scale: scaled columns, translation kept; the projective row of scale is applied
    // to the translation column: row 3 = (0, 0, 0.5, 1), and rows 0..2 of column 2 pick up 0.5 * t.
    const float expected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0.5f, 1, 3.5f, 0.5f, 1, 2, 3, 1};
    // Walks sixteen floats starting at m00, which relies on the fields lying next to each other
    // column by column. Index 10 is therefore row 2 of column 2: 2 + 0.5 * 3 = 3.5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], (&product.m00)[i]) << i;
    const Vector3 point = Invoke<Vector3>(M("Matrix4x4", "MultiplyPoint", {"point"}), &scale, Vector3{1, 1, 2});
    EXPECT_EQ(1.0f, point.x);   // (2, 2, 4) / (0.5 * 2 + 1)
    EXPECT_EQ(2.0f, point.z);
    // This variant skips the bottom row and the division by w, so z stays 2 * 2 = 4, where
    // MultiplyPoint gave 2.
    const Vector3 affine = Invoke<Vector3>(M("Matrix4x4", "MultiplyPoint3x4", {"point"}), &scale, Vector3{1, 1, 2});
    EXPECT_EQ(4.0f, affine.z);
    const Vector4 column = Invoke<Vector4>(M("Matrix4x4", "GetColumn", {"index"}), &translate, 3);
    EXPECT_EQ(3.0f, column.z);

    Matrix4x4 nudged = translate;
    // m10 is 0 before this, so the tiny step is stored and not lost to rounding. It is within the
    // tolerance of the operator but not of the exact Equals.
    nudged.m10 += 1e-7f;
    EXPECT_TRUE(Invoke<bool>(M("Matrix4x4", "op_Equality", {"lhs", "rhs"}), nullptr, translate, nudged));
    EXPECT_FALSE(Invoke<bool>(M("Matrix4x4", "Equals", {"other"}), &translate, Box("Matrix4x4", nudged)));
    const Matrix4x4 identity = Invoke<Matrix4x4>(M("Matrix4x4", "get_identity", {}), nullptr);
    EXPECT_EQ(1.0f, identity.m33);
    EXPECT_EQ(0.0f, identity.m30);
}

TEST(ScriptValueTypes, Hash128OrdersWordsAsUnsignedNumbers)
{
    auto compare = M("Hash128", "CompareTo", {"rhs"});
    Hash128 high{1, 0, 0, 0};
    // The first word is the most significant: 1 there outranks even a full second word.
    EXPECT_EQ(1, Invoke<int32_t>(compare, &high, Hash128{0, 0xFFFFFFFFu, 0, 0}));
    // As a signed number 0x80000000 would be negative and sort below 1; the expected -1 requires
    // an unsigned comparison.
    EXPECT_EQ(-1, Invoke<int32_t>(compare, &high, Hash128{0x80000000u, 0, 0, 0}));
    EXPECT_EQ(0, Invoke<int32_t>(compare, &high, Hash128{1, 0, 0, 0}));
    // The "obj" overload takes an object, and null sorts before any hash. The cast gives the bare
    // nullptr the pointer type that Invoke has to pass on.
    EXPECT_EQ(1, Invoke<int32_t>(M("Hash128", "CompareTo", {"obj"}), &high, static_cast<kavrin::Object*>(nullptr)));
    EXPECT_TRUE(Invoke<bool>(M("Hash128", "op_LessThan", {"x", "y"}), nullptr, Hash128{0, 0, 0, 1}, Hash128{0, 0, 1, 0}));
    Hash128 words{1, 2, 4, 8};
    // The four words have no bits in common, so the code reaches 15 only if each of them takes
    // part.
    EXPECT_EQ(15, Invoke<int32_t>(M("Hash128", "GetHashCode", {}), &words));
}

TEST(ScriptValueTypes, BoundsAndColours)
{
    Bounds box{};
    // The constructor takes the full size while the struct stores half of it, so (2, 4, 6) becomes
    // extents (1, 2, 3) and the box runs from (0, 0, 0) to (2, 4, 6).
    Invoke<void>(M("Bounds", ".ctor", {"center", "size"}), &box, Vector3{1, 2, 3}, Vector3{2, 4, 6});
    const Vector3 min = Invoke<Vector3>(M("Bounds", "get_min", {}), &box);
    const Vector3 max = Invoke<Vector3>(M("Bounds", "get_max", {}), &box);
    EXPECT_TRUE(min.x == 0 && min.y == 0 && min.z == 0);
    EXPECT_TRUE(max.x == 2 && max.y == 4 && max.z == 6);
    const Vector3 extents = Invoke<Vector3>(M("Bounds", "get_extents", {}), &box);
    EXPECT_TRUE(extents.x == 1 && extents.y == 2 && extents.z == 3) << "half the size";
    // The point lies inside the box, so nothing may change.
    Invoke<void>(M("Bounds", "Encapsulate", {"point"}), &box, Vector3{1, 1, 1});
    EXPECT_EQ(3.0f, box.m_Extents.z);
    Invoke<void>(M("Bounds", "Encapsulate", {"point"}), &box, Vector3{-2, 1, 1});
    EXPECT_EQ(2.0f, box.m_Extents.x);   // x grows to [-2, 2]
    EXPECT_EQ(2.0f, box.m_Extents.y);   // y unchanged
    EXPECT_EQ(0.0f, box.m_Center.x);
    // Setting min keeps max, whose x is 2, so the new extent is (2 - 5) / 2 = -1.5.
    Invoke<void>(M("Bounds", "set_min", {"value"}), &box, Vector3{5, 0, 0});
    EXPECT_EQ(-1.5f, box.m_Extents.x);  // nothing is reordered

    // Channels are clamped to 0..1, scaled by 255 and cut, not rounded: 0.5 * 255 = 127.5 gives
    // 127, and 1.5 and -0.2 end at 255 and 0.
    const Color32 bytes = Invoke<Color32>(M("Color", "op_Implicit", {"c"}), nullptr, Color{1.5f, -0.2f, 0.5f, 1});
    EXPECT_EQ(255, bytes.r);
    EXPECT_EQ(0, bytes.g);
    EXPECT_EQ(127, bytes.b);
    // The way back divides by 255, so 128 gives 0.50196081 and not 0.5.
    const Color back = Invoke<Color>(M("Color32", "op_Implicit", {"c"}), nullptr, Color32{255, 0, 128, 255});
    EXPECT_EQ(Bits(0.50196081f), Bits(back.b));
    // This yellow is not the pure (1, 1, 0): green is 235 / 255 and blue is 4 / 255.
    const Color yellow = Invoke<Color>(M("Color", "get_yellow", {}), nullptr);
    EXPECT_EQ(Bits(0.92156863f), Bits(yellow.g));
    EXPECT_EQ(Bits(0.015686275f), Bits(yellow.b));
    const Color white = Invoke<Color>(M("Color", "Lerp", {"a", "b", "t"}), nullptr, Color{0, 0, 0, 1}, Color{1, 1, 1, 1}, 2.0f);
    EXPECT_EQ(1.0f, white.r);
    Color nanColor{kNaN, 0, 0, 1};
    EXPECT_TRUE(Invoke<bool>(M("Color", "Equals", {"other"}), &nanColor, Box("Color", nanColor)));
    EXPECT_FALSE(Invoke<bool>(M("Color", "op_Equality", {"lhs", "rhs"}), nullptr, nanColor, nanColor));
}

TEST(ScriptValueTypes, PlaneAndRay)
{
    ZolvaEngine::Plane plane{};
    // The normal is scaled to unit length before the distance is taken: -dot((0, 1, 0), (0, 1, 0))
    // = -1. With the raw normal it would be -2.
    Invoke<void>(M("Plane", ".ctor", {"inNormal", "inPoint"}), &plane, Vector3{0, 2, 0}, Vector3{0, 1, 0});
    EXPECT_EQ(1.0f, plane.m_Normal.y);
    EXPECT_EQ(-1.0f, plane.m_Distance);
    auto raycast = M("Plane", "Raycast", {"ray", "enter"});
    ZolvaEngine::Ray down{{0, 5, 0}, {0, -1, 0}}, parallel{{0, 5, 0}, {1, 0, 0}}, up{{0, 5, 0}, {0, 1, 0}};
    // A start value that no case produces, so a Raycast that left the result unwritten would show.
    float enter = -99.0f;
    // By-reference results go through the argument address.
    kavrin::Object* exception = nullptr;
    void* args[] = {&down, &enter};
    kavrin::Object* hit = kavrin_runtime_invoke(raycast, &plane, args, &exception);
    EXPECT_TRUE(*static_cast<bool*>(kavrin::ObjectData(hit)));
    // The ray starts at height 5 and the plane lies at height 1, so going straight down it is hit
    // after 4 units.
    EXPECT_EQ(4.0f, enter);
    args[0] = &parallel;
    hit = kavrin_runtime_invoke(raycast, &plane, args, &exception);
    EXPECT_FALSE(*static_cast<bool*>(kavrin::ObjectData(hit)));
    // A parallel ray has no crossing. The result must still be written: enter held 4 from the
    // previous call and has to become 0.
    EXPECT_EQ(0.0f, enter);
    args[0] = &up;
    hit = kavrin_runtime_invoke(raycast, &plane, args, &exception);
    EXPECT_FALSE(*static_cast<bool*>(kavrin::ObjectData(hit)));
    // The plane is behind this ray, so the answer is false, yet enter still carries the signed
    // distance (1 - 5) / 1 = -4.
    EXPECT_EQ(-4.0f, enter);

    ZolvaEngine::Ray ray{};
    // A zero direction cannot be normalised and must stay zero instead of turning into NaN.
    Invoke<void>(M("Ray", ".ctor", {"origin", "direction"}), &ray, Vector3{1, 1, 1}, Vector3{0, 0, 0});
    EXPECT_TRUE(ray.m_Direction.x == 0 && ray.m_Direction.y == 0 && ray.m_Direction.z == 0);
    Invoke<void>(M("Ray", ".ctor", {"origin", "direction"}), &ray, Vector3{1, 1, 1}, Vector3{0, 0, 10});
    // The direction (0, 0, 10) was normalised by the constructor, so distance 2 means two units: z
    // = 1 + 2 = 3, not 21.
    const Vector3 p = Invoke<Vector3>(M("Ray", "GetPoint", {"distance"}), &ray, 2.0f);
    EXPECT_EQ(3.0f, p.z);
}

TEST(ScriptValueTypes, TextFormsGoThroughTheCompositeFormatter)
{
    Vector2 v{1.0f, 2.5f};
    EXPECT_EQ("(1.0, 2.5)", scripttest::Utf8(Invoke<kavrin::String*>(M("Vector2", "ToString", {}), &v)));
    // The braces fill the fields directly, so the second vector is the extents and is not halved
    // as the constructor's size would be.
    Bounds box{{1, 2, 3}, {0.5f, 0.5f, 0.5f}};
    EXPECT_EQ("Center: (1.0, 2.0, 3.0), Extents: (0.5, 0.5, 0.5)", scripttest::Utf8(Invoke<kavrin::String*>(M("Bounds", "ToString", {}), &box)));
    Color32 c{1, 2, 3, 255};
    EXPECT_EQ("RGBA(1, 2, 3, 255)", scripttest::Utf8(Invoke<kavrin::String*>(M("Color32", "ToString", {}), &c)));

    auto format = M("TextFormat", "Format", {"format", "args"});
    auto* args = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 1));
    float value = 0.25f;
    args->data()[0] = kavrin_value_box(System_Single, &value);
    // Doubled braces come out as single literal ones, a plain {0} prints the shortest form 0.25,
    // and F1 rounds the midpoint to 0.3.
    EXPECT_EQ("{x} 0.25 0.3", scripttest::Utf8(Invoke<kavrin::String*>(format, nullptr, kavrin_string_new("{{x}} {0} {0:F1}"), args)));
    // The array has one element, so {1} points past its end and must raise rather than print
    // nothing.
    const Raised missing = RaisedBy([&] { Invoke<kavrin::String*>(format, nullptr, kavrin_string_new("{0} {1}"), args); });
    EXPECT_EQ("System.FormatException", missing.type);
    const Raised broken = RaisedBy([&] { Invoke<kavrin::String*>(format, nullptr, kavrin_string_new("{0"), args); });
    EXPECT_EQ("System.FormatException", broken.type);
    // Fixed-point midpoints round away from zero; a negative value rounding to zero has no sign.
    struct FixedCase
    {
        float value;
        const char* pattern;
        const char* text;
    };
    // 9.96 shows a carry that adds an integer digit, and F0 prints no decimal point.
    for (FixedCase row : {FixedCase{0.25f, "{0:F1}", "0.3"}, {-0.25f, "{0:F1}", "-0.3"}, {9.96f, "{0:F1}", "10.0"},
                          {-0.01f, "{0:F1}", "0.0"}, {2.0f, "{0:F0}", "2"}, {1.0f / 3.0f, "{0:F5}", "0.33333"}})
    {
        // The same array is used for each row, so its one slot gets a fresh box before the call.
        args->data()[0] = kavrin_value_box(System_Single, &row.value);
        EXPECT_EQ(row.text, scripttest::Utf8(Invoke<kavrin::String*>(format, nullptr, kavrin_string_new(row.pattern), args)))
            << row.value;
    }
}

TEST(ScriptValueTypes, TouchAccessorsReadTheNativeRecordBytes)
{
    // A record written by hand in the native layout: fingerId, position, raw position, delta,
    // delta time, tap count, phase, type, then six floats.
    uint8_t record[68] = {};
    // Copies as many bytes as the argument's type has, so the literals must be int32_t or float; a
    // double would run into the next field.
    auto put = [&](size_t offset, auto value) { std::memcpy(record + offset, &value, sizeof value); };
    put(0, int32_t{7});
    put(4, 10.5f);
    put(8, 20.25f);
    // The delta starts at 4 + 8 + 8 = 20, after the finger id and two positions of two floats
    // each. The six closing floats begin at 44 and end at 44 + 24 = 68, the size of the record.
    put(20, -1.0f);
    put(24, 2.0f);
    put(32, int32_t{3});
    put(36, int32_t{1});
    put(40, int32_t{1});
    // The raw buffer is passed as the instance itself, so the getters read these bytes at the
    // offsets of their own fields. A field moved, added or resized on the script side shows up
    // here as a wrong value.
    EXPECT_EQ(7, Invoke<int32_t>(M("Touch", "get_fingerId", {}), record));
    EXPECT_EQ(3, Invoke<int32_t>(M("Touch", "get_tapCount", {}), record));
    EXPECT_EQ(1, Invoke<int32_t>(M("Touch", "get_type", {}), record));
    const Vector2 position = Invoke<Vector2>(M("Touch", "get_position", {}), record);
    EXPECT_EQ(20.25f, position.y);
    const Vector2 delta = Invoke<Vector2>(M("Touch", "get_deltaPosition", {}), record);
    EXPECT_EQ(-1.0f, delta.x);
    EXPECT_EQ(2.0f, delta.y);
}
