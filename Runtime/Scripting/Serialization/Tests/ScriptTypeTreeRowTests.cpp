// Every built-in row read through a type tree from bytes written out by hand, into the same types
// and into wider ones, and fixed buffers read at, below and past their capacity.

#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestClasses.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestUtilities.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Serialization/TypeConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace ScriptSerializationTests;
using namespace SerTests;

namespace
{
// Each test starts from a reset manager with the backends and the type converters registered
// again. The widening test depends on the converters, the other tests on the backends alone.
class ScriptTypeTreeRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptingTests::ResetManager();
        RegisterBuiltinSerializationBackends();
        RegisterTypeConverters();
    }

    // The cast is unchecked: T has to mirror the field layout of klass, so the two must be passed
    // as a matching pair.
    template<class T>
    T* New(kavrin::Class* klass)
    {
        return reinterpret_cast<T*>(NewScriptObjectWithConstructor(klass));
    }
};

void RowPutFloats(std::vector<uint8_t>& out, std::initializer_list<float> values)
{
    for (float v : values)
        PutFloat(out, v);
}

void RowPutInts(std::vector<uint8_t>& out, std::initializer_list<int32_t> values)
{
    for (int32_t v : values)
        Put32(out, (uint32_t)v);
}

// The double goes out as its 64-bit pattern, low half first, so the value read back can be
// compared exactly.
void RowPutDouble(std::vector<uint8_t>& out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Put64(out, bits);
}

// One row: its bytes as the binary layout has them, and what the field holds after the read.
struct RowCase
{
    // Used as the trace label when a check fails; it plays no part in finding the field.
    const char* row;
    // Appends the row's bytes, including any zeros needed to bring the stream back to a multiple
    // of four.
    std::function<void(std::vector<uint8_t>&)> put;
    std::function<void(EveryRow&)> check;
};

// The order of the rows matters: their bytes are joined into one stream, so they must follow the
// order in which EveryRow's fields are transferred. A row added or moved here without the same
// change in the class shifts the data of the rows after it.
std::vector<RowCase> EveryRowCases()
{
    // Small values carry their padding by hand. Int16 -300 is 0xFED4, stored as D4 FE 00 00; SByte
    // -5 is FB followed by three zeros. The string stores its length in bytes, not characters: "h"
    // takes one and the accented letter two, so the count is 3, and one zero fills the last group
    // of four.
    return {
        {"Int32", [](auto& o) { RowPutInts(o, {-123456}); }, [](EveryRow& r) { EXPECT_EQ(r.i32, -123456); }},
        {"Boolean", [](auto& o) { o.insert(o.end(), {1, 0, 0, 0}); }, [](EveryRow& r) { EXPECT_TRUE(r.flag); }},
        {"Single", [](auto& o) { PutFloat(o, 2.5f); }, [](EveryRow& r) { EXPECT_EQ(r.f32, 2.5f); }},
        {"String", [](auto& o) { Put32(o, 3); o.insert(o.end(), {'h', 0xC3, 0xA9, 0}); },
         [](EveryRow& r) { EXPECT_EQ(ScriptingTests::Utf8(r.text), "h\xc3\xa9"); }},
        {"Vector3", [](auto& o) { RowPutFloats(o, {1, 2, 3}); },
         [](EveryRow& r) { EXPECT_EQ(r.v3.x, 1.0f); EXPECT_EQ(r.v3.y, 2.0f); EXPECT_EQ(r.v3.z, 3.0f); }},
        {"Vector3Int", [](auto& o) { RowPutInts(o, {-4, 5, -6}); },
         [](EveryRow& r) { EXPECT_EQ(r.v3i.x, -4); EXPECT_EQ(r.v3i.y, 5); EXPECT_EQ(r.v3i.z, -6); }},
        {"Vector2", [](auto& o) { RowPutFloats(o, {7, 8}); }, [](EveryRow& r) { EXPECT_EQ(r.v2.x, 7.0f); EXPECT_EQ(r.v2.y, 8.0f); }},
        {"Vector2Int", [](auto& o) { RowPutInts(o, {9, -10}); }, [](EveryRow& r) { EXPECT_EQ(r.v2i.x, 9); EXPECT_EQ(r.v2i.y, -10); }},
        {"Quaternion", [](auto& o) { RowPutFloats(o, {0.5f, -0.5f, 0.25f, 0.75f}); },
         [](EveryRow& r) { EXPECT_EQ(r.q.x, 0.5f); EXPECT_EQ(r.q.y, -0.5f); EXPECT_EQ(r.q.z, 0.25f); EXPECT_EQ(r.q.w, 0.75f); }},
        {"Color", [](auto& o) { RowPutFloats(o, {0.1f, 0.2f, 0.3f, 0.4f}); },
         [](EveryRow& r) { EXPECT_EQ(r.c.r, 0.1f); EXPECT_EQ(r.c.g, 0.2f); EXPECT_EQ(r.c.b, 0.3f); EXPECT_EQ(r.c.a, 0.4f); }},
        {"Bounds", [](auto& o) { RowPutFloats(o, {1, 2, 3, 0.5f, 1.5f, 2.5f}); },
         [](EveryRow& r) {
             // Six floats, centre first and then extents. Checking the first and last component of
             // both halves shows a shift or a swap between them.
             EXPECT_EQ(r.bounds.center.x, 1.0f); EXPECT_EQ(r.bounds.center.z, 3.0f);
             EXPECT_EQ(r.bounds.extents.x, 0.5f); EXPECT_EQ(r.bounds.extents.z, 2.5f);
         }},
        {"BoundsInt", [](auto& o) { RowPutInts(o, {11, 12, 13, 14, 15, 16}); },
         [](EveryRow& r) {
             // The same split for integers: 11 to 13 are the position and 14 to 16 the size.
             EXPECT_EQ(r.boundsInt.position.x, 11); EXPECT_EQ(r.boundsInt.position.z, 13);
             EXPECT_EQ(r.boundsInt.size.x, 14); EXPECT_EQ(r.boundsInt.size.z, 16);
         }},
        {"Byte", [](auto& o) { o.insert(o.end(), {0xF0, 0, 0, 0}); }, [](EveryRow& r) { EXPECT_EQ(r.u8, 0xF0); }},
        {"Int16", [](auto& o) { Put16(o, (uint16_t)-300); Put16(o, 0); }, [](EveryRow& r) { EXPECT_EQ(r.i16, -300); }},
        {"Int64", [](auto& o) { Put64(o, 0xFEDCBA9876543210ULL); }, [](EveryRow& r) { EXPECT_EQ((uint64_t)r.i64, 0xFEDCBA9876543210ULL); }},
        {"Char", [](auto& o) { Put16(o, 0x20AC); Put16(o, 0); }, [](EveryRow& r) { EXPECT_EQ((uint16_t)r.ch, 0x20AC); }},
        {"Vector4", [](auto& o) { RowPutFloats(o, {-1, -2, -3, -4}); },
         [](EveryRow& r) { EXPECT_EQ(r.v4.x, -1.0f); EXPECT_EQ(r.v4.w, -4.0f); }},
        {"Rect", [](auto& o) { RowPutFloats(o, {10, 20, 30, 40}); },
         [](EveryRow& r) { EXPECT_EQ(r.rect.x, 10.0f); EXPECT_EQ(r.rect.y, 20.0f); EXPECT_EQ(r.rect.width, 30.0f); EXPECT_EQ(r.rect.height, 40.0f); }},
        {"RectInt", [](auto& o) { RowPutInts(o, {-1, 2, 300, 400}); },
         [](EveryRow& r) { EXPECT_EQ(r.rectInt.x, -1); EXPECT_EQ(r.rectInt.width, 300); EXPECT_EQ(r.rectInt.height, 400); }},
        // Stored row by row (e00, e01, ...); the struct holds columns.
        {"Matrix4x4", [](auto& o) { for (int i = 0; i < 16; ++i) PutFloat(o, 100.0f + (float)i); },
         [](EveryRow& r) {
             // The struct is walked as 16 consecutive floats starting at m00. The second stored
             // value, 101, is row 0, column 1, and so is expected at m[0 + 4 * 1], the fifth float
             // in memory.
             const float* m = &r.matrix.m00;
             for (int row = 0; row < 4; ++row)
                 for (int column = 0; column < 4; ++column)
                     EXPECT_EQ(m[row + 4 * column], 100.0f + (float)(row * 4 + column)) << row << "," << column;
         }},
        {"Color32", [](auto& o) { o.insert(o.end(), {0x12, 0x34, 0x56, 0x78}); },
         [](EveryRow& r) { EXPECT_EQ(r.color32.r, 0x12); EXPECT_EQ(r.color32.g, 0x34); EXPECT_EQ(r.color32.b, 0x56); EXPECT_EQ(r.color32.a, 0x78); }},
        {"LayerMask", [](auto& o) { Put32(o, 0x80000101u); }, [](EveryRow& r) { EXPECT_EQ((uint32_t)r.mask.m_Mask, 0x80000101u); }},
        {"PropertyName", [](auto& o) { Put32(o, 4242); }, [](EveryRow& r) { EXPECT_EQ(r.property.id, 4242); }},
        {"AnimationCurve",
         [](auto& o) {
             // The key count comes first, then 28 bytes for each key: time, value, two slopes, the
             // weighted mode as an int, and two weights. All parts are four bytes wide, so no
             // padding is needed.
             Put32(o, 2);
             for (int k = 0; k < 2; ++k)
             {
                 RowPutFloats(o, {(float)k, 5.0f + (float)k, 0.5f, -0.5f});
                 Put32(o, 3);
                 RowPutFloats(o, {0.2f, 0.6f});
             }
             // After the keys come the pre-infinity, the post-infinity and the rotation order.
             // Three different numbers make an exchange of two of them visible.
             RowPutInts(o, {2, 1, 4});
         },
         [](EveryRow& r) {
             // A failed ASSERT returns from this lambda alone, so the null pointer is not followed
             // and the remaining rows are still checked.
             ASSERT_NE(r.curve, nullptr);
             AnimationCurve& curve = NativeCurve(r.curve);
             ASSERT_EQ(curve.GetKeyCount(), 2);
             EXPECT_EQ(curve.GetKey(1).time, 1.0f);
             EXPECT_EQ(curve.GetKey(1).value, 6.0f);
             EXPECT_EQ(curve.GetKey(0).outSlope, -0.5f);
             EXPECT_EQ(curve.GetKey(0).weightedMode, 3);
             EXPECT_EQ(curve.GetKey(1).outWeight, 0.6f);
             EXPECT_EQ(curve.GetPreInfinity(), 2);
             EXPECT_EQ(curve.GetPostInfinity(), 1);
             EXPECT_EQ((int)curve.GetRotationOrder(), 4);
         }},
        {"Gradient",
         [](auto& o) {
             // Eight keys are stored whatever the key counts say: 8 * 16 bytes of colours, then
             // two tables of eight 16-bit times, a 4-byte mode and two count bytes, 166 bytes in
             // all.
             for (int i = 0; i < 8; ++i)
                 RowPutFloats(o, {(float)i / 8.0f, 0.5f, 0.25f, 1.0f - (float)i / 16.0f});
             for (int i = 0; i < 8; ++i)
                 Put16(o, (uint16_t)(i * 500));
             // Another step and an offset of 3 keep the alpha times apart from the colour times:
             // the last one is 7 * 700 + 3 = 4903, where the colour table ends at 3500.
             for (int i = 0; i < 8; ++i)
                 Put16(o, (uint16_t)(i * 700 + 3));
             Put32(o, 1);
             // Five colour keys and four alpha keys, then two zeros that take the row from 166 to
             // 168 bytes.
             o.insert(o.end(), {5, 4, 0, 0});
         },
         [](EveryRow& r) {
             ASSERT_NE(r.gradient, nullptr);
             Gradient& g = NativeGradient(r.gradient);
             // The key components are multiples of 1/16, which a float holds exactly, so they can
             // be compared for equality.
             EXPECT_EQ(g.m_Keys[3].r, 3.0f / 8.0f);
             EXPECT_EQ(g.m_Keys[7].a, 1.0f - 7.0f / 16.0f);
             EXPECT_EQ(g.m_ColorTimes[2], 1000);
             EXPECT_EQ(g.m_AlphaTimes[7], 7 * 700 + 3);
             EXPECT_EQ(g.m_Mode, 1);
             EXPECT_EQ(g.m_NumColorKeys, 5);
             EXPECT_EQ(g.m_NumAlphaKeys, 4);
         }},
        {"RectOffset", [](auto& o) { RowPutInts(o, {1, -2, 3, -4}); },
         [](EveryRow& r) {
             ASSERT_NE(r.offset, nullptr);
             // The native object is read as four consecutive ints; mixed signs and sizes show a
             // wrong order.
             const int32_t* v = NativeOffset(r.offset);
             EXPECT_EQ(v[0], 1); EXPECT_EQ(v[1], -2); EXPECT_EQ(v[2], 3); EXPECT_EQ(v[3], -4);
         }},
        {"SByte", [](auto& o) { o.insert(o.end(), {0xFB, 0, 0, 0}); }, [](EveryRow& r) { EXPECT_EQ(r.i8, -5); }},
        {"UInt16", [](auto& o) { Put16(o, 0xFFFE); Put16(o, 0); }, [](EveryRow& r) { EXPECT_EQ(r.u16, 0xFFFE); }},
        {"UInt32", [](auto& o) { Put32(o, 0xFFFFFFF0u); }, [](EveryRow& r) { EXPECT_EQ(r.u32, 0xFFFFFFF0u); }},
        {"UInt64", [](auto& o) { Put64(o, 0x8000000000000001ULL); }, [](EveryRow& r) { EXPECT_EQ(r.u64, 0x8000000000000001ULL); }},
        {"Double", [](auto& o) { RowPutDouble(o, -1.0 / 3.0); }, [](EveryRow& r) { EXPECT_EQ(r.f64, -1.0 / 3.0); }},
    };
}

// All rows are read in one pass, so a row that takes the wrong number of bytes also upsets the
// rows behind it. The closing comparison with the writer covers what the checks do not look at,
// such as the middle components of the bounds and the padding.
TEST_F(ScriptTypeTreeRows, EveryBuiltinRowReadsItsHandWrittenBytes)
{
    const std::vector<RowCase> cases = EveryRowCases();
    // Guards the table itself: a row added or removed has to be reflected in this number.
    ASSERT_EQ(cases.size(), 31u) << "every row but the style, which needs the GUI module";
    std::vector<uint8_t> bytes;
    for (const RowCase& c : cases)
        c.put(bytes);
    // The tree is built from an object of its own, so that building cannot prepare the target
    // before the read.
    EveryRow* shape = New<EveryRow>(SerTests_EveryRow);
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&shape->base.base.header, SerTests_EveryRow);
    EveryRow* target = New<EveryRow>(SerTests_EveryRow);
    ReadScriptObjectWithTree(&target->base.base.header, SerTests_EveryRow, *tree, bytes);
    for (const RowCase& c : cases)
    {
        SCOPED_TRACE(c.row);
        c.check(*target);
    }
    // The same bytes are what the writer makes of the values read.
    EXPECT_EQ(bytes, WriteScriptObject(&target->base.base.header, SerTests_EveryRow));
}

// The stored data is the full EveryRow stream, while the target class is WiderRows. Its fields are
// found by name in the stored tree, so it needs neither the same number of fields nor the same
// widths.
TEST_F(ScriptTypeTreeRows, NarrowStoredValuesConvertIntoWiderFields)
{
    std::vector<uint8_t> bytes;
    for (const RowCase& c : EveryRowCases())
        c.put(bytes);
    EveryRow* shape = New<EveryRow>(SerTests_EveryRow);
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&shape->base.base.header, SerTests_EveryRow);
    WiderRows* wide = New<WiderRows>(SerTests_WiderRows);
    ReadScriptObjectWithTree(&wide->base.base.header, SerTests_WiderRows, *tree, bytes);
    // Signed values keep their sign, unsigned ones are not sign-extended.
    EXPECT_EQ(wide->i32, -123456) << "int to SInt64";
    // 2.5 has an exact float form, so widening it to double adds no rounding difference.
    EXPECT_EQ(wide->f32, 2.5) << "float to double";
    // Expected as 240; treating the stored byte as signed would give -16.
    EXPECT_EQ(wide->u8, 0xF0) << "UInt8 to int";
    // The stored bits are 0xFED4; without sign extension they would arrive as 65236.
    EXPECT_EQ(wide->i16, -300) << "SInt16 to int";
    // The stored byte is 0xFB; without sign extension it would arrive as 251.
    EXPECT_EQ(wide->i8, -5) << "SInt8 to SInt16";
    EXPECT_EQ(wide->u16, 0xFFFEu) << "UInt16 to unsigned int";
    // Sign extension would set the upper 32 bits and give 0xFFFFFFFFFFFFFFF0.
    EXPECT_EQ(wide->u32, 0xFFFFFFF0ull) << "unsigned int to UInt64";
}

// A buffer of four ints inside a struct, then an int after the struct's buffer: stored counts
// below, at and one past the capacity.
TEST_F(ScriptTypeTreeRows, FixedBuffersTakeAtMostTheirCapacity)
{
    struct FixedCase
    {
        int stored;
        // Slots beyond the stored count are expected to keep the negative number that the target
        // was given before the read.
        int32_t expected[4];
    };
    // With two stored elements, -3 and -4 survive in the last two slots. With five, the fifth
    // value, 50, must be consumed but not kept.
    const FixedCase cases[] = {
        {2, {10, 20, -3, -4}},
        {4, {10, 20, 30, 40}},
        {5, {10, 20, 30, 40}},
    };
    FixedBehaviour* shape = New<FixedBehaviour>(SerTests_FixedBehaviour);
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&shape->base.base.header, SerTests_FixedBehaviour);
    for (const FixedCase& c : cases)
    {
        SCOPED_TRACE(c.stored);
        std::vector<uint8_t> bytes;
        // The stream is the count, the elements and then the trailing int. For the last case that
        // is 5, 10, 20, 30, 40, 50, 77.
        Put32(bytes, (uint32_t)c.stored);
        for (int i = 1; i <= c.stored; ++i)
            Put32(bytes, (uint32_t)(10 * i));
        // If the surplus element were left unread, the field after the buffer would receive 50 in
        // place of 77.
        Put32(bytes, 77);
        FixedBehaviour* target = New<FixedBehaviour>(SerTests_FixedBehaviour);
        // Negative presets cannot be confused with stored elements, which are all positive.
        target->holder.values = {-1, -2, -3, -4};
        ReadScriptObjectWithTree(&target->base.base.header, SerTests_FixedBehaviour, *tree, bytes);
        // The buffer's elements are separately named members, gathered into an array so that one
        // loop can compare them.
        const int32_t got[4] = {target->holder.values.FixedElementField, target->holder.values.e1, target->holder.values.e2,
                                target->holder.values.e3};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], c.expected[i]) << "element " << i;
        EXPECT_EQ(target->holder.after, 77) << "the field after the buffer";
    }
}

// Arrays of wrapped values and of strings come whole: a stored array of the field's length
// refills the field's array (a null element gets a new object), one of another length replaces
// it, and an array absent from the stored tree leaves the field's array as it was.
TEST_F(ScriptTypeTreeRows, CurveAndStringArraysAreReplacedOnlyWhenStored)
{
    kavrin::Class* stringClass = kavrin_class_from_name(kavrin_get_corlib(), "System", "String");
    AllForms* source = New<AllForms>(SerTests_AllForms);
    // Slot 1 is left null on purpose: the stream then holds one curve with two keys and one null
    // curve.
    source->curves = reinterpret_cast<kavrin::ArrayOf<CurveObject*>*>(kavrin_array_new(SerTests_AnimationCurve, 2));
    (*source->curves)[0] = New<CurveObject>(SerTests_AnimationCurve);
    NativeCurve((*source->curves)[0]).AddKey(Keyframe(0.0f, 1.0f));
    NativeCurve((*source->curves)[0]).AddKey(Keyframe(1.0f, 3.0f));
    source->names = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(stringClass, 2));
    (*source->names)[0] = kavrin_string_new("left");
    (*source->names)[1] = kavrin_string_new("right");
    std::shared_ptr<TypeTree> tree = BuildScriptTree(&source->base.base.header, SerTests_AllForms);
    std::vector<uint8_t> bytes = WriteScriptObject(&source->base.base.header, SerTests_AllForms);

    AllForms* target = New<AllForms>(SerTests_AllForms);
    // The target mirrors the source: slot 0 is null and slot 1 is filled. One read thus covers
    // both the creation of a missing element and the refilling of an existing one.
    auto* curves = reinterpret_cast<kavrin::ArrayOf<CurveObject*>*>(kavrin_array_new(SerTests_AnimationCurve, 2));
    CurveObject* kept = New<CurveObject>(SerTests_AnimationCurve);
    (*curves)[1] = kept;
    // This key makes the refill visible, since the key count has to drop from 1 to 0 when the
    // stored null curve is read.
    NativeCurve(kept).AddKey(Keyframe(5.0f, 5.0f));
    target->curves = curves;
    // Three slots against two stored strings force the array to be replaced.
    auto* names = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(stringClass, 3));
    target->names = names;
    ReadScriptObjectWithTree(&target->base.base.header, SerTests_AllForms, *tree, bytes);
    // Compares the array pointers, not the contents, to prove that no new array was made.
    ASSERT_EQ(target->curves, curves) << "the same length keeps the array";
    ASSERT_NE((*curves)[0], nullptr) << "a null element gets a new curve";
    EXPECT_EQ(NativeCurve((*curves)[0]).GetKeyCount(), 2);
    EXPECT_EQ(NativeCurve((*curves)[0]).GetKey(1).value, 3.0f);
    // The element object is the same one as before the read, with its contents changed in place.
    EXPECT_EQ((*curves)[1], kept);
    EXPECT_EQ(NativeCurve(kept).GetKeyCount(), 0) << "the stored null curve is the default curve";
    ASSERT_NE(target->names, names) << "another length replaces the array";
    ASSERT_EQ(target->names->length, 2u);
    EXPECT_EQ(ScriptingTests::Utf8((*target->names)[0]), "left");
    EXPECT_EQ(ScriptingTests::Utf8((*target->names)[1]), "right");

    // Data of a class without those fields.
    NumbersOnly* other = New<NumbersOnly>(SerTests_NumbersOnly);
    // The second read goes into the same target, which now holds the result of the first, so
    // anything changed by absent fields would show.
    std::shared_ptr<TypeTree> otherTree = BuildScriptTree(&other->base.base.header, SerTests_NumbersOnly);
    std::vector<uint8_t> otherBytes = WriteScriptObject(&other->base.base.header, SerTests_NumbersOnly);
    // Taken after the first read, because that read replaced the array held in names.
    auto* namesBefore = target->names;
    ReadScriptObjectWithTree(&target->base.base.header, SerTests_AllForms, *otherTree, otherBytes);
    EXPECT_EQ(target->curves, curves);
    EXPECT_EQ((*curves)[1], kept);
    EXPECT_EQ(target->names, namesBefore);
    ASSERT_EQ(target->names->length, 2u);
}
}
