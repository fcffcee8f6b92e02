// Whole-array conversions between managed arrays of wrapped engine values (curves, gradients),
// strings, and their native arrays.

#include "Runtime/Scripting/Serialization/ScriptFieldRows.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

using namespace SerTests;
using ScriptFieldRows::ManagedArrayToNativeArray;
using ScriptFieldRows::NativeArrayToManagedArray;

namespace
{
// Each test starts from a reset scripting manager. The static helpers build managed values and
// look into array slots directly, so a test can tell by pointer whether an array or element was
// kept or replaced, as well as compare its contents.
class ManagedArrayConversion : public ::testing::Test
{
protected:
    void SetUp() override { ScriptingTests::ResetManager(); }

    static kavrin::Class* StringClass() { return kavrin_class_from_name(kavrin_get_corlib(), "System", "String"); }
    static kavrin::Class* ObjectClass() { return kavrin_class_from_name(kavrin_get_corlib(), "System", "Object"); }

    // Computes the slot address by hand: kArrayDataOffset bytes past the array header, then index
    // times the size of one pointer. Neither the index nor the element type is checked, so use it
    // only on arrays whose elements are object references. The result is a reference, so it serves
    // for both storing and reading.
    static ScriptingObjectPtr& At(ScriptingArrayPtr array, size_t index)
    {
        return reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<uint8_t*>(array) + kavrin::kArrayDataOffset)[index];
    }

    // Key i lies at time i with value 2i + 1, so key 2 has value 5. The tests give neighbouring
    // curves different key counts, which makes the count enough to tell them apart.
    static ScriptingObjectPtr NewCurve(int keys)
    {
        ScriptingObjectPtr object = NewScriptObjectWithConstructor(SerTests_AnimationCurve);
        for (int i = 0; i < keys; ++i)
            NativeCurve(reinterpret_cast<CurveObject*>(object)).AddKey(Keyframe((float)i, 2.0f * (float)i + 1.0f));
        return object;
    }

    // The cast is unchecked, so the object must be a managed string. The result is copied into a
    // std::string before the temporary core string is destroyed.
    static std::string Utf8(ScriptingObjectPtr string)
    {
        return ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(string)).c_str();
    }
};

TEST_F(ManagedArrayConversion, NullAndEmptyManagedArraysGiveNoNativeValues)
{
    // Null and empty arrays are ordinary input, so none of these conversions may log anything.
    // Verify at the end confirms it.
    LogCapture log;
    log.ForbidAll();
    dynamic_array<AnimationCurve> curves(kMemTempAlloc);
    // Two elements are put in first, so that a size of 0 afterwards shows the conversion emptied
    // the native array and did not merely leave it alone.
    curves.resize_initialized(2);
    // A field without an array is a null pointer with count -1, while an empty array has a pointer
    // and count 0. Both must convert to zero native values and return true.
    ManagedArrayRef none = {nullptr, -1};
    EXPECT_TRUE(ManagedArrayToNativeArray(curves, none, SerTests_AnimationCurve));
    EXPECT_EQ(curves.size(), 0u);

    // Filled again because the call above emptied it; otherwise the check for the empty array
    // would pass without the conversion doing anything.
    curves.resize_initialized(2);
    ManagedArrayRef empty = {kavrin_array_new(SerTests_AnimationCurve, 0), 0};
    EXPECT_TRUE(ManagedArrayToNativeArray(curves, empty, SerTests_AnimationCurve));
    EXPECT_EQ(curves.size(), 0u);

    dynamic_array<core::string> strings(kMemTempAlloc);
    strings.push_back(core::string("left over"));
    EXPECT_TRUE(ManagedArrayToNativeArray(strings, none, StringClass()));
    EXPECT_EQ(strings.size(), 0u);

    // No native values into a field with no array: it receives an empty array of the class.
    ManagedArrayRef field = {nullptr, -1};
    // curves is empty here, left so by the conversion above. The ref is updated in place, from
    // null and -1 to a zero-length array and 0.
    ASSERT_TRUE(NativeArrayToManagedArray(curves, field, SerTests_AnimationCurve));
    ASSERT_NE(field.array, nullptr);
    EXPECT_EQ(field.count, 0);
    EXPECT_EQ(kavrin_array_length(field.array), 0u);
    EXPECT_EQ(kavrin_class_get_element_class(field.array->header.klass), SerTests_AnimationCurve);
    EXPECT_TRUE(log.Verify());
}

TEST_F(ManagedArrayConversion, ANullCurveBecomesADefaultNativeCurveAndTheManagedArrayStaysAsItWas)
{
    // Slot 1 is never assigned and so stays null. It sits between two real curves to show that a
    // null element neither ends the conversion nor shifts the ones after it.
    kavrin::Array* array = kavrin_array_new(SerTests_AnimationCurve, 3);
    ScriptingObjectPtr first = NewCurve(1), last = NewCurve(3);
    At(array, 0) = first;
    At(array, 2) = last;
    ManagedArrayRef ref = {array, 3};
    dynamic_array<AnimationCurve> curves(kMemTempAlloc);
    ASSERT_TRUE(ManagedArrayToNativeArray(curves, ref, SerTests_AnimationCurve));
    ASSERT_EQ(curves.size(), 3u);
    EXPECT_EQ(curves[0].GetKeyCount(), 1);
    // The null element still takes up a place in the native array, so native and managed indices
    // stay equal.
    EXPECT_EQ(curves[1].GetKeyCount(), 0);
    ASSERT_EQ(curves[2].GetKeyCount(), 3);
    // Value of the last key NewCurve(3) adds: 2 * 2 + 1 = 5.
    EXPECT_EQ(curves[2].GetKey(2).value, 5.0f);
    // Writing creates nothing: the middle element is still null.
    EXPECT_EQ(ref.array, array);
    EXPECT_EQ(At(array, 0), first);
    EXPECT_EQ(At(array, 1), nullptr);
    EXPECT_EQ(At(array, 2), last);
}

TEST_F(ManagedArrayConversion, NativeGradientsOverwriteTheSameArrayAndANullElementGetsANewGradient)
{
    // The length equals the native count used below, which is what lets the array be kept. Slot 1
    // stays null, so one call covers both an element to overwrite and one to create.
    kavrin::Array* array = kavrin_array_new(SerTests_Gradient, 2);
    ScriptingObjectPtr kept = NewScriptObjectWithConstructor(SerTests_Gradient);
    At(array, 0) = kept;
    ManagedArrayRef ref = {array, 2};
    dynamic_array<Gradient> gradients(kMemTempAlloc);
    gradients.resize_initialized(2);
    // The values differ by index: element 0 gets mode 1, 3 colour keys and red 0.25, element 1
    // gets mode 2, 4 colour keys and red 0.5. Swapped elements, or one gradient shared by both
    // slots, would fail the checks below.
    for (int i = 0; i < 2; ++i)
    {
        gradients[i].m_Mode = i + 1;
        gradients[i].m_NumColorKeys = (uint8_t)(3 + i);
        gradients[i].m_Keys[1] = ColorRGBAf(0.25f * (float)(i + 1), 0.5f, 0.75f, 1.0f);
    }
    ASSERT_TRUE(NativeArrayToManagedArray(gradients, ref, SerTests_Gradient));
    EXPECT_EQ(ref.array, array);
    EXPECT_EQ(ref.count, 2);
    // The gradient object already in the slot is written in place, so other holders of the same
    // object see the new values too.
    EXPECT_EQ(At(array, 0), kept);
    ASSERT_NE(At(array, 1), nullptr);
    EXPECT_EQ(kavrin_object_get_class(At(array, 1)), SerTests_Gradient);
    for (int i = 0; i < 2; ++i)
    {
        const Gradient& managed = NativeGradient(reinterpret_cast<GradientObject*>(At(array, i)));
        EXPECT_EQ(managed.m_Mode, i + 1) << i;
        EXPECT_EQ(managed.m_NumColorKeys, 3 + i) << i;
        EXPECT_EQ(managed.m_Keys[1].r, 0.25f * (float)(i + 1)) << i;
    }
}

TEST_F(ManagedArrayConversion, StringsConvertBothWaysAndZeroNativeStringsReplaceALongerArray)
{
    // Slots 1 and 4 stay null while slot 2 gets an empty string. All three arrive as empty native
    // strings, so the difference is gone after this direction.
    kavrin::Array* array = kavrin_array_new(StringClass(), 5);
    // The escapes are one two-byte and one three-byte UTF-8 sequence, so a conversion that handled
    // only single-byte characters would not give the same text back.
    At(array, 0) = reinterpret_cast<ScriptingObjectPtr>(kavrin_string_new("h\xc3\xa9llo \xe2\x82\xac"));
    At(array, 2) = reinterpret_cast<ScriptingObjectPtr>(kavrin_string_new(""));
    At(array, 3) = reinterpret_cast<ScriptingObjectPtr>(kavrin_string_new("x"));
    ManagedArrayRef ref = {array, 5};
    dynamic_array<core::string> strings(kMemTempAlloc);
    ASSERT_TRUE(ManagedArrayToNativeArray(strings, ref, StringClass()));
    ASSERT_EQ(strings.size(), 5u);
    EXPECT_EQ(std::string(strings[0].c_str()), "h\xc3\xa9llo \xe2\x82\xac");
    EXPECT_TRUE(strings[1].empty());
    EXPECT_TRUE(strings[2].empty());
    EXPECT_EQ(std::string(strings[3].c_str()), "x");
    EXPECT_TRUE(strings[4].empty());

    // Back with one fewer: a new array of five is replaced by one of four.
    strings.resize_initialized(4);
    ASSERT_TRUE(NativeArrayToManagedArray(strings, ref, StringClass()));
    ASSERT_NE(ref.array, array);
    ASSERT_EQ(kavrin_array_length(ref.array), 4u);
    EXPECT_EQ(Utf8(At(ref.array, 0)), "h\xc3\xa9llo \xe2\x82\xac");
    EXPECT_EQ(Utf8(At(ref.array, 3)), "x");
    // This slot was null in the first array. The native side held only an empty string, so it
    // comes back as an empty managed string and not as null.
    ASSERT_NE(At(ref.array, 1), nullptr);
    EXPECT_EQ(Utf8(At(ref.array, 1)), "");

    ManagedArrayRef five = {kavrin_array_new(StringClass(), 5), 5};
    kavrin::Array* before = five.array;
    // Zero native strings against an array of five is a length mismatch like any other: the field
    // gets a new zero-length array of the same element class, never null.
    strings.clear_dealloc();
    ASSERT_TRUE(NativeArrayToManagedArray(strings, five, StringClass()));
    EXPECT_NE(five.array, before);
    EXPECT_EQ(five.count, 0);
    EXPECT_EQ(kavrin_array_length(five.array), 0u);
    EXPECT_EQ(kavrin_class_get_element_class(five.array->header.klass), StringClass());
}

TEST_F(ManagedArrayConversion, AnArrayOfAnotherElementTypeIsRefusedAndLogged)
{
    // A gradient array, and an int array (values, not objects), are no curve arrays.
    kavrin::Array* gradients = kavrin_array_new(SerTests_Gradient, 1);
    At(gradients, 0) = NewScriptObjectWithConstructor(SerTests_Gradient);
    kavrin::Array* ints = kavrin_array_new(kavrin_class_from_name(kavrin_get_corlib(), "System", "Int32"), 4);
    dynamic_array<AnimationCurve> curves(kMemTempAlloc);
    // One element is put in first to show that a refused conversion also empties its output and
    // leaves no stale curve behind.
    curves.resize_initialized(1);
    {
        LogCapture log;
        // Both messages are registered before the calls, and ForbidUnexpected makes any further
        // message fail Verify. The names in the text are the element class of the array and the
        // class asked for.
        log.Expect(kLogTypeError, "Cannot convert a managed array of Gradient to an array of AnimationCurve");
        log.Expect(kLogTypeError, "Cannot convert a managed array of Int32 to an array of AnimationCurve");
        log.ForbidUnexpected();
        ManagedArrayRef wrongClass = {gradients, 1};
        EXPECT_FALSE(ManagedArrayToNativeArray(curves, wrongClass, SerTests_AnimationCurve));
        EXPECT_EQ(curves.size(), 0u);
        ManagedArrayRef values = {ints, 4};
        EXPECT_FALSE(ManagedArrayToNativeArray(curves, values, SerTests_AnimationCurve));
        EXPECT_EQ(curves.size(), 0u);
        EXPECT_TRUE(log.Verify());
    }
    // An object[] may hold curves; an element of another class is logged and written as the
    // default curve, the curves around it as they are.
    kavrin::Array* objects = kavrin_array_new(ObjectClass(), 3);
    At(objects, 0) = NewCurve(2);
    At(objects, 1) = NewScriptObjectWithConstructor(SerTests_Gradient);
    At(objects, 2) = NewCurve(1);
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Element 1 of a managed array is of class Gradient, not AnimationCurve; it keeps its default value");
        log.ForbidUnexpected();
        ManagedArrayRef mixed = {objects, 3};
        ASSERT_TRUE(ManagedArrayToNativeArray(curves, mixed, SerTests_AnimationCurve));
        ASSERT_EQ(curves.size(), 3u);
        EXPECT_EQ(curves[0].GetKeyCount(), 2);
        EXPECT_EQ(curves[1].GetKeyCount(), 0);
        EXPECT_EQ(curves[2].GetKeyCount(), 1);
        EXPECT_TRUE(log.Verify());
    }
    // Reading curves into a field that holds a gradient array of the same length gives it a
    // curve array; reading into an object[] replaces the gradient element by a curve.
    ManagedArrayRef field = {gradients, 1};
    // One curve matches the length of the gradient array, so only the element class can be the
    // reason for the replacement checked below.
    curves.resize_initialized(1);
    ASSERT_TRUE(NativeArrayToManagedArray(curves, field, SerTests_AnimationCurve));
    EXPECT_NE(field.array, gradients);
    EXPECT_EQ(kavrin_class_get_element_class(field.array->header.klass), SerTests_AnimationCurve);
    ASSERT_NE(At(field.array, 0), nullptr);
    EXPECT_EQ(kavrin_object_get_class(At(field.array, 0)), SerTests_AnimationCurve);

    ManagedArrayRef mixed = {objects, 3};
    curves.resize_initialized(3);
    // A single key marks this curve, so the count of 1 at the end shows that the replacement
    // object received curves[1].
    curves[1].AddKey(Keyframe(0.5f, 9.0f));
    // Remembered before the call because the slot is about to be overwritten.
    ScriptingObjectPtr gradient = At(objects, 1);
    ASSERT_TRUE(NativeArrayToManagedArray(curves, mixed, SerTests_AnimationCurve));
    // The length matches and an object[] can hold curves, so the array itself stays. Only the
    // element of the wrong class is exchanged.
    EXPECT_EQ(mixed.array, objects);
    ASSERT_NE(At(objects, 1), gradient);
    EXPECT_EQ(kavrin_object_get_class(At(objects, 1)), SerTests_AnimationCurve);
    EXPECT_EQ(NativeCurve(reinterpret_cast<CurveObject*>(At(objects, 1))).GetKeyCount(), 1);
}
}
