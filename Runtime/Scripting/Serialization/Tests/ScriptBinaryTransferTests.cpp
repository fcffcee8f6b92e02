/*
 * Compares the binary form of script objects with byte streams put together by hand. MakeGolden
 * fills an object and GoldenBytes builds its stream independently of the writer, so the first two
 * tests check writing and reading separately and a mistake made alike in both cannot cancel out.
 * The later tests use smaller classes for array reuse, nesting, fixed buffers, callbacks and null
 * references. The last one feeds in streams that are cut short or carry false counts, which must
 * be refused. SetUp registers the serialization backends before each test.
 */
#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestClasses.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestUtilities.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

using namespace ScriptSerializationTests;
using namespace SerTests;

namespace
{
class ScriptBinaryTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptingTests::ResetManager();
        RegisterBuiltinSerializationBackends();
    }

    // The cast is unchecked: T must be the C++ struct that mirrors the memory layout of klass, or
    // the tests would read and write the wrong fields.
    template<class T>
    T* New(kavrin::Class* klass)
    {
        return reinterpret_cast<T*>(NewScriptObjectWithConstructor(klass));
    }
};

// The managed element class is System.Byte to match the uint8_t view, and the length comes from
// the list, so the loop fills the array exactly.
kavrin::ArrayOf<uint8_t>* Bytes(std::initializer_list<uint8_t> values)
{
    auto* array = reinterpret_cast<kavrin::ArrayOf<uint8_t>*>(kavrin_array_new(kavrin_class_from_name(kavrin_get_corlib(), "System", "Byte"), values.size()));
    size_t i = 0;
    for (uint8_t v : values)
        (*array)[i++] = v;
    return array;
}

// nullList and nullText are deliberately not set, so that the tests can see how null is written.
// The curve and gradient objects have to be created first, since the native values filled in below
// are reached through them. The pointer is returned so that the call can wrap New.
Golden* MakeGolden(Golden* g)
{
    g->curve = reinterpret_cast<CurveObject*>(NewScriptObjectWithConstructor(SerTests_AnimationCurve));
    g->gradient = reinterpret_cast<GradientObject*>(NewScriptObjectWithConstructor(SerTests_Gradient));
    g->flag = true;
    g->number = 0x01020304;
    g->bytes = Bytes({1, 2, 3, 4, 5});
    g->text = kavrin_string_new("abc");
    // The matrix is addressed as 16 consecutive floats, column after column, so row r and column c
    // lie at r + 4 * c. The value r * 4 + c + 1 counts along the rows instead: m10 is m[1] and
    // gets 5, m01 is m[4] and gets 2. A stream that holds 1 to 16 in order is therefore stored row
    // by row.
    float* m = &g->matrix.m00;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r + 4 * c] = (float)(r * 4 + c + 1);
    AnimationCurve& curve = NativeCurve(g->curve);
    // Most fields of a key get a value of their own, so exchanged fields show up in the bytes. The
    // fractions are exact in binary, which allows comparison without a tolerance.
    for (int i = 0; i < 3; ++i)
    {
        Keyframe key((float)i, 10.0f + i);
        key.inSlope = 0.5f;
        key.outSlope = -0.5f;
        key.weightedMode = i;
        key.inWeight = 0.25f;
        key.outWeight = 0.75f;
        curve.AddKey(key);
    }
    curve.SetPreInfinity(1);
    curve.SetPostInfinity(2);
    curve.SetRotationOrder((RotationOrder)4);
    Gradient& gradient = NativeGradient(g->gradient);
    // All eight slots are filled although only 3 colour and 2 alpha keys are declared below,
    // because the stream holds all eight of each. The extra 1 in the alpha times sets them apart
    // from the colour times, and the largest, 7 * 2000 + 1 = 14001, fits in 16 bits.
    for (int i = 0; i < 8; ++i)
    {
        gradient.m_Keys[i] = ColorRGBAf((float)i, 0.5f, 0.25f, 1.0f);
        gradient.m_ColorTimes[i] = (uint16_t)(i * 1000);
        gradient.m_AlphaTimes[i] = (uint16_t)(i * 2000 + 1);
    }
    gradient.m_Mode = 1;
    gradient.m_NumColorKeys = 3;
    gradient.m_NumAlphaKeys = 2;
    g->color = {0x11, 0x22, 0x33, 0x44};
    g->shortValue = -2;
    g->longValue = 0x0102030405060708LL;
    return g;
}

// The stream of MakeGolden's object, written out by hand from the layouts.
std::vector<uint8_t> GoldenBytes()
{
    // Each item shorter than a multiple of four bytes is padded to one: the bool by 3, the five
    // bytes by 3, "abc" by 1 and the short by 2. The whole stream has 384 bytes, with the matrix
    // at 28, the curve at 92 and the gradient at 192.
    std::vector<uint8_t> out;
    out.insert(out.end(), {0x01, 0, 0, 0});             // bool, then padding
    Put32(out, 0x01020304);                             // int
    Put32(out, 5);                                      // byte[5]: count, bytes, padding
    out.insert(out.end(), {1, 2, 3, 4, 5, 0, 0, 0});
    Put32(out, 3);                                      // "abc": length, bytes, padding
    out.insert(out.end(), {'a', 'b', 'c', 0});
    for (int i = 1; i <= 16; ++i)                       // matrix, row by row
        PutFloat(out, (float)i);
    size_t curveStart = out.size();
    // Key count 4 bytes, three keys of seven 4-byte values 84, and three closing ints 12, together
    // the 100 checked below.
    Put32(out, 3);                                      // curve: keys
    for (int i = 0; i < 3; ++i)
    {
        PutFloat(out, (float)i);
        PutFloat(out, 10.0f + i);
        PutFloat(out, 0.5f);
        PutFloat(out, -0.5f);
        Put32(out, i);
        PutFloat(out, 0.25f);
        PutFloat(out, 0.75f);
    }
    // Pre-infinity, post-infinity and rotation order, with the values MakeGolden set.
    Put32(out, 1);
    Put32(out, 2);
    Put32(out, 4);
    EXPECT_EQ(100u, out.size() - curveStart) << "a 3-key curve";
    // Eight colours of 16 bytes make 128, two tables of eight 16-bit times make 32, and the mode
    // and the padded key counts take 4 each, together 168.
    size_t gradientStart = out.size();
    for (int i = 0; i < 8; ++i)
    {
        PutFloat(out, (float)i);
        PutFloat(out, 0.5f);
        PutFloat(out, 0.25f);
        PutFloat(out, 1.0f);
    }
    for (int i = 0; i < 8; ++i)
        Put16(out, (uint16_t)(i * 1000));
    for (int i = 0; i < 8; ++i)
        Put16(out, (uint16_t)(i * 2000 + 1));
    Put32(out, 1);
    // The colour and alpha key counts take one byte each, followed by two bytes of padding.
    out.insert(out.end(), {3, 2, 0, 0});
    EXPECT_EQ(168u, out.size() - gradientStart) << "a gradient";
    // Null string and null list are stored as a bare count of 0, the same as empty ones, so a
    // reader cannot tell null from empty.
    Put32(out, 0);                                      // null string
    Put32(out, 0);                                      // null list
    out.insert(out.end(), {0x11, 0x22, 0x33, 0x44});    // Color32
    out.insert(out.end(), {0xFE, 0xFF, 0, 0});          // short, padding
    Put64(out, 0x0102030405060708ULL);
    return out;
}

TEST_F(ScriptBinaryTransfer, WritesTheHandWrittenLayout)
{
    Golden* g = MakeGolden(New<Golden>(SerTests_Golden));
    EXPECT_EQ(GoldenBytes(), WriteScriptObject(&g->base.base.header, SerTests_Golden));
    // Writing leaves null lists and strings alone. A null nested class field is treated
    // differently: the write gives it an instance, as the nested object test shows.
    EXPECT_EQ(nullptr, g->nullList) << "a null list writes as empty and stays null";
    EXPECT_EQ(nullptr, g->nullText);
}

TEST_F(ScriptBinaryTransfer, ReadsTheHandWrittenLayout)
{
    // The object is not passed through MakeGolden, so the values checked below can only have come
    // from the stream.
    Golden* g = New<Golden>(SerTests_Golden);
    size_t consumed = 0;
    std::vector<uint8_t> bytes = GoldenBytes();
    ASSERT_TRUE(ReadScriptObject(&g->base.base.header, SerTests_Golden, bytes, 0, &consumed));
    // Every byte has to be used up, including padding. A field read with the wrong size would
    // change this total even if its own value looked right.
    EXPECT_EQ(bytes.size(), consumed);
    EXPECT_TRUE(g->flag);
    EXPECT_EQ(0x01020304, g->number);
    ASSERT_NE(nullptr, g->bytes);
    ASSERT_EQ(5u, g->bytes->length);
    EXPECT_EQ(5, (*g->bytes)[4]);
    EXPECT_EQ("abc", ScriptingTests::Utf8(g->text));
    EXPECT_EQ(5.0f, g->matrix.m10) << "the fifth stored float is row 1, column 0";
    EXPECT_EQ(2.0f, g->matrix.m01);
    AnimationCurve& curve = NativeCurve(g->curve);
    ASSERT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(12.0f, curve.GetKey(2).value);
    EXPECT_EQ(2, curve.GetKey(2).weightedMode);
    EXPECT_EQ(2, curve.GetPostInfinity());
    Gradient& gradient = NativeGradient(g->gradient);
    EXPECT_EQ(3, gradient.GetNumColorKeys());
    EXPECT_EQ(14001, gradient.m_AlphaTimes[7]);
    EXPECT_EQ(0x44, g->color.a);
    EXPECT_EQ(-2, g->shortValue);
    EXPECT_EQ(0x0102030405060708LL, g->longValue);
    // The stream holds only a count of 0 for this field, so what was null when written comes back
    // as an empty list.
    ASSERT_NE(nullptr, g->nullList) << "reading creates the list";
    EXPECT_EQ(0, reinterpret_cast<kavrin::List<int32_t>*>(g->nullList)->_size);
}

TEST_F(ScriptBinaryTransfer, ArraysOfTheSameLengthAreReused)
{
    Collections* source = New<Collections>(SerTests_Collections);
    source->bytes = Bytes({9, 8, 7});
    std::vector<uint8_t> data = WriteScriptObject(&source->base.base.header, SerTests_Collections);

    Collections* target = New<Collections>(SerTests_Collections);
    // Same length as the stored array but different contents: the pointer check shows the array
    // was reused, the value check that it was really written.
    kavrin::ArrayOf<uint8_t>* same = Bytes({0, 0, 0});
    target->bytes = same;
    ASSERT_TRUE(ReadScriptObject(&target->base.base.header, SerTests_Collections, data));
    EXPECT_EQ(same, target->bytes);
    EXPECT_EQ(7, (*same)[2]);

    // Five elements against three stored ones. The length of a managed array is fixed, so the
    // field must get a new array of three.
    kavrin::ArrayOf<uint8_t>* longer = Bytes({0, 0, 0, 0, 0});
    target->bytes = longer;
    ASSERT_TRUE(ReadScriptObject(&target->base.base.header, SerTests_Collections, data));
    EXPECT_NE(longer, target->bytes);
    EXPECT_EQ(3u, target->bytes->length);
}

TEST_F(ScriptBinaryTransfer, NestedObjectsListsAndStructArraysRoundTrip)
{
    Collections* source = New<Collections>(SerTests_Collections);
    // A null nested class field is filled with a new instance by the write and stays there.
    std::vector<uint8_t> data = WriteScriptObject(&source->base.base.header, SerTests_Collections);
    EXPECT_NE(nullptr, source->single);

    auto* pairs = reinterpret_cast<kavrin::ArrayOf<Pair>*>(kavrin_array_new(SerTests_Pair, 3));
    for (int i = 0; i < 3; ++i)
        (*pairs)[i].a = 100 + i;
    source->pairs = pairs;
    // single can be dereferenced only because the first write above put an instance there. Without
    // that write it would still be null.
    source->single->v = 42;
    source->single->s = kavrin_string_new("nested");
    data = WriteScriptObject(&source->base.base.header, SerTests_Collections);
    // ints (null list: 0), items (0), pairs: count 3 and three ints with nothing after them.
    std::vector<uint8_t> expectedStart;
    // Only the first seven words, 28 bytes, are compared. What follows them, the fields of single,
    // is checked through the round trip below.
    Put32(expectedStart, 0);
    Put32(expectedStart, 0);
    Put32(expectedStart, 3);
    Put32(expectedStart, 100);
    Put32(expectedStart, 101);
    Put32(expectedStart, 102);
    Put32(expectedStart, 0);    // bytes: null array
    ASSERT_GE(data.size(), expectedStart.size());
    EXPECT_EQ(expectedStart, std::vector<uint8_t>(data.begin(), data.begin() + expectedStart.size()));

    Collections* target = New<Collections>(SerTests_Collections);
    ASSERT_TRUE(ReadScriptObject(&target->base.base.header, SerTests_Collections, data));
    ASSERT_NE(nullptr, target->pairs);
    ASSERT_EQ(3u, target->pairs->length);
    EXPECT_EQ(102, (*target->pairs)[2].a);
    ASSERT_NE(nullptr, target->single);
    EXPECT_EQ(42, target->single->v);
    EXPECT_EQ("nested", ScriptingTests::Utf8(target->single->s));
}

TEST_F(ScriptBinaryTransfer, FixedBufferTakesAtMostItsCapacity)
{
    FixedBehaviour* source = New<FixedBehaviour>(SerTests_FixedBehaviour);
    // The four values fill the buffer completely, and after is the field behind it. It tells in
    // each case below whether reading went on at the right place in the stream.
    source->holder.values = {1, 2, 3, 4};
    source->holder.after = 9;
    std::vector<uint8_t> expected;
    Put32(expected, 4);
    for (int i = 1; i <= 4; ++i)
        Put32(expected, i);
    Put32(expected, 9);
    EXPECT_EQ(expected, WriteScriptObject(&source->base.base.header, SerTests_FixedBehaviour));

    // Six stored elements for a capacity of four: 10 to 40 are taken, while 50 and 60 must be read
    // past. Otherwise after would receive 50 instead of 7.
    std::vector<uint8_t> six;
    Put32(six, 6);
    for (int i = 1; i <= 6; ++i)
        Put32(six, 10 * i);
    Put32(six, 7);
    FixedBehaviour* target = New<FixedBehaviour>(SerTests_FixedBehaviour);
    ASSERT_TRUE(ReadScriptObject(&target->base.base.header, SerTests_FixedBehaviour, six));
    EXPECT_EQ(40, target->holder.values.e3);
    EXPECT_EQ(7, target->holder.after);

    std::vector<uint8_t> two;
    Put32(two, 2);
    Put32(two, 5);
    Put32(two, 6);
    Put32(two, 8);
    // Puts known values back, since the previous read left 10 to 40. The two stored elements then
    // replace 1 and 2, while 3 and 4 stay.
    target->holder.values = {1, 2, 3, 4};
    ASSERT_TRUE(ReadScriptObject(&target->base.base.header, SerTests_FixedBehaviour, two));
    EXPECT_EQ(6, target->holder.values.e1);
    EXPECT_EQ(3, target->holder.values.e2) << "elements past the stored count keep their values";
    EXPECT_EQ(8, target->holder.after);
}

TEST_F(ScriptBinaryTransfer, CallbacksFollowTheDirectionAndTheFlag)
{
    WithCallbacks* object = New<WithCallbacks>(SerTests_WithCallbacks);
    // A plain write runs only the callback before serialization, and the plain read further down
    // only the one after.
    std::vector<uint8_t> data = WriteScriptObject(&object->base.base.header, SerTests_WithCallbacks);
    EXPECT_EQ(1, object->beforeCalls);
    EXPECT_EQ(0, object->afterCalls);
    ASSERT_TRUE(ReadScriptObject(&object->base.base.header, SerTests_WithCallbacks, data));
    EXPECT_EQ(1, object->beforeCalls);
    EXPECT_EQ(1, object->afterCalls);
    // With this flag neither direction runs a callback, so both counters stay at 1 from the plain
    // write and read.
    ASSERT_TRUE(ReadScriptObject(&object->base.base.header, SerTests_WithCallbacks, data, kTransferFlagClone0x80));
    WriteScriptObject(&object->base.base.header, SerTests_WithCallbacks, kTransferFlagClone0x80);
    EXPECT_EQ(1, object->beforeCalls);
    EXPECT_EQ(1, object->afterCalls);
}

TEST_F(ScriptBinaryTransfer, NullReferencesAreTwelveZeroBytes)
{
    References* object = New<References>(SerTests_References);
    object->plain = 3;
    // The int, then one reference of 12 bytes (a 4-byte instance id and 8 more bytes), then the
    // count of the null reference array, 20 bytes in all.
    std::vector<uint8_t> expected;
    Put32(expected, 3);
    expected.insert(expected.end(), 12, 0);
    Put32(expected, 0);
    EXPECT_EQ(expected, WriteScriptObject(&object->base.base.header, SerTests_References));
}

// Counts are checked against the bytes left before anything is allocated; data cut short reads
// as zeros with the corruption report.
TEST_F(ScriptBinaryTransfer, TruncatedAndLyingDataFailsCleanly)
{
    Golden* g = MakeGolden(New<Golden>(SerTests_Golden));
    std::vector<uint8_t> bytes = WriteScriptObject(&g->base.base.header, SerTests_Golden);
    // The cuts fall in different places: an empty stream, inside the padding of the bool, after
    // the first of the five array bytes, in the middle of the sixth matrix float (28 + 22 bytes),
    // and one byte before the end.
    for (size_t cut : {size_t(0), size_t(3), size_t(13), size_t(50), bytes.size() - 1})
    {
        // A new capture for each cut, so that the error counted below belongs to this read and not
        // to an earlier one.
        LogCapture log;
        Golden* target = New<Golden>(SerTests_Golden);
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        EXPECT_FALSE(ReadScriptObject(&target->base.base.header, SerTests_Golden, part)) << cut;
        EXPECT_GE(log.Count(kLogTypeError), 1u) << cut;
    }

    LogCapture log;
    std::vector<uint8_t> lying;
    Put32(lying, 0);
    Put32(lying, 0x7FFFFFFF);   // ints list claiming two billion elements
    Collections* target = New<Collections>(SerTests_Collections);
    EXPECT_FALSE(ReadScriptObject(&target->base.base.header, SerTests_Collections, lying));
    ASSERT_NE(nullptr, target->ints);
    EXPECT_EQ(0, reinterpret_cast<kavrin::List<int32_t>*>(target->ints)->_size);
    // Zero counts for ints and items put the false count on pairs. 0x40000000 elements of 4 bytes
    // make 0x100000000 bytes, which is 0 in 32-bit arithmetic, so a size computed that way would
    // look as if it fitted.
    std::vector<uint8_t> lyingNested;
    Put32(lyingNested, 0);
    Put32(lyingNested, 0);
    Put32(lyingNested, 0x40000000);     // struct array count
    EXPECT_FALSE(ReadScriptObject(&target->base.base.header, SerTests_Collections, lyingNested));
    // Either null or an empty array is accepted. What must not appear is an array with the claimed
    // length.
    EXPECT_TRUE(target->pairs == nullptr || target->pairs->length == 0);
}
}
