#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kavrin;
using Tests::Utf8;

namespace
{
class KavrinObjects : public ::testing::Test
{
protected:
    void SetUp() override { Tests::InitRuntime(); }

    static std::u16string Units(String* s) { return std::u16string(kavrin_string_chars(s), kavrin_string_length(s)); }
};

TEST_F(KavrinObjects, NewObjectsAreZeroFilledWithTheirClassInTheHeader)
{
    Object* shape = kavrin_object_new(Tests_Shape);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->klass, Tests_Shape.get());
    EXPECT_EQ(shape->monitor, nullptr);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(shape);
    for (size_t i = sizeof(Object); i < sizeof(Tests::Shape); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_EQ(kavrin_object_get_class(shape), Tests_Shape.get());
    EXPECT_EQ(kavrin_object_get_class(nullptr), nullptr);
    // Instance data starts right after the 16-byte header.
    EXPECT_EQ(kavrin_field_get_offset(kavrin_class_get_field_from_name(Tests_Shape, "sides")), 16);
    // A value type's new object is a zero box.
    Object* box = kavrin_object_new(Tests_Vector3);
    EXPECT_EQ(static_cast<Tests::Vector3*>(kavrin_object_unbox(box))->z, 0.0f);
    EXPECT_EQ(kavrin_object_unbox(box), reinterpret_cast<char*>(box) + 16);
}

TEST_F(KavrinObjects, ClassesThatCannotBeInstantiatedRaise)
{
    Class* cases[] = {System_Type, Tests_IResizable, Tests_Box_1, System_ValueType, Tests_Thrower};
    for (Class* klass : cases)
    {
        try
        {
            kavrin_object_new(klass);
            ADD_FAILURE() << kavrin_class_get_full_name(klass) << " was instantiated";
        }
        catch (const ManagedException& e)
        {
            EXPECT_EQ(kavrin_object_get_class(e.exception()), System_InvalidOperationException.get());
            EXPECT_NE(Utf8(kavrin_exception_get_message(e.exception())).find(kavrin_class_get_full_name(klass)),
                      std::string::npos);
        }
    }
    Tests::KavrinLog log;
    EXPECT_EQ(kavrin_object_new(nullptr), nullptr);
    EXPECT_EQ(log.CountContaining("null class"), 1u);
}

TEST_F(KavrinObjects, BoxingCastsAndClones)
{
    int32_t value = 42;
    Object* box = kavrin_value_box(System_Int32, &value);
    EXPECT_EQ(kavrin_object_get_class(box), System_Int32.get());
    EXPECT_EQ(*static_cast<int32_t*>(kavrin_object_unbox(box)), 42);
    Tests::Pair pair{kavrin_string_new("a"), 2, box};
    Object* pairBox = kavrin_value_box(Tests_Pair, &pair);
    EXPECT_EQ(static_cast<Tests::Pair*>(kavrin_object_unbox(pairBox))->second, box);
    // Boxing a reference class gives the reference itself.
    Object* holder = kavrin_object_new(Tests_Holder);
    EXPECT_EQ(kavrin_value_box(Tests_Holder, &holder), holder);

    Object* square = kavrin_object_new(Tests_Square);
    EXPECT_EQ(kavrin_object_isinst(square, Tests_Shape), square);
    EXPECT_EQ(kavrin_object_isinst(square, Tests_IResizable), square);
    EXPECT_EQ(kavrin_object_isinst(square, System_Object), square);
    EXPECT_EQ(kavrin_object_isinst(holder, Tests_Shape), nullptr);
    EXPECT_EQ(kavrin_object_isinst(nullptr, Tests_Shape), nullptr);
    EXPECT_EQ(kavrin_object_isinst(box, System_ValueType), box);
    // Arrays of references are covariant; arrays of values are not.
    Array* squares = kavrin_array_new(Tests_Square, 2);
    EXPECT_EQ(kavrin_object_isinst(&squares->header, kavrin_array_class_get(Tests_Shape, 1)), &squares->header);
    EXPECT_EQ(kavrin_object_isinst(&squares->header, System_Array), &squares->header);
    Array* ints = kavrin_array_new(System_Int32, 2);
    EXPECT_EQ(kavrin_object_isinst(&ints->header, kavrin_array_class_get(System_UInt32, 1)), nullptr);
    EXPECT_EQ(kavrin_object_castclass(nullptr, Tests_Shape), nullptr);
    try
    {
        kavrin_object_castclass(holder, Tests_Shape);
        ADD_FAILURE() << "cast succeeded";
    }
    catch (const ManagedException& e)
    {
        EXPECT_EQ(Utf8(kavrin_exception_get_message(e.exception())),
                  "Unable to cast object of type 'Tests.Holder' to type 'Tests.Shape'.");
    }

    auto* original = reinterpret_cast<Tests::Shape*>(kavrin_object_new(Tests_Shape));
    original->sides = 9;
    original->name = kavrin_string_new("nine");
    auto* copy = reinterpret_cast<Tests::Shape*>(kavrin_object_clone(&original->header));
    ASSERT_NE(copy, original);
    EXPECT_EQ(copy->sides, 9);
    EXPECT_EQ(copy->name, original->name);
    Array* copyOfInts = reinterpret_cast<Array*>(kavrin_object_clone(&ints->header));
    EXPECT_EQ(kavrin_array_length(copyOfInts), 2u);
}

// Code reads every string through the String struct, so no string, the empty one included, may be
// allocated smaller than it.
TEST_F(KavrinObjects, StringsAreNeverSmallerThanTheirStruct)
{
    const char16_t one[] = u"x";
    for (String* string : {kavrin_string_empty(), kavrin_string_new(""), kavrin_string_new_utf16(one, 1),
                           kavrin_string_new("longer than the struct")})
        EXPECT_GE(static_cast<size_t>(kavrin_object_get_size(&string->header)), sizeof(String));
    EXPECT_EQ(kavrin_object_get_size(&kavrin_string_new("abc")->header), 20 + 4 * 2) << "units and the 0 unit";
}

TEST_F(KavrinObjects, StringsRoundTripThroughUtf16)
{
    struct Case
    {
        const char* utf8;
        std::u16string units;
    } cases[] = {
        {"", u""},
        {"plain ascii", u"plain ascii"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"\xF0\x9F\x98\x80!", std::u16string{0xD83D, 0xDE00, u'!'}},   // outside the BMP: a surrogate pair
        {"\xEF\xBF\xBF", std::u16string{0xFFFF}},
        {"\xF4\x8F\xBF\xBF", std::u16string{0xDBFF, 0xDFFF}},          // U+10FFFF
    };
    Tests::KavrinLog log;
    for (const Case& c : cases)
    {
        String* s = kavrin_string_new(c.utf8);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(kavrin_object_get_class(&s->header), System_String.get());
        EXPECT_EQ(Units(s), c.units) << c.utf8;
        EXPECT_EQ(s->chars[s->length], 0) << "terminator";
        EXPECT_EQ(Utf8(s), c.utf8);
    }
    EXPECT_TRUE(log.Messages().empty()) << log.All();
    // The explicit length counts bytes and may include NULs.
    String* withNul = kavrin_string_new_len("a\0b", 3);
    EXPECT_EQ(kavrin_string_length(withNul), 3);
    EXPECT_EQ(Units(withNul), std::u16string(u"a\0b", 3));
    EXPECT_EQ(Units(kavrin_string_new_len("abcdef", 2)), u"ab");
    // Null inputs give empty strings; a null string has length 0.
    EXPECT_EQ(kavrin_string_length(kavrin_string_new(nullptr)), 0);
    EXPECT_EQ(kavrin_string_new(""), kavrin_string_empty());
    EXPECT_EQ(kavrin_string_length(nullptr), 0);
    EXPECT_EQ(kavrin_string_to_utf8(nullptr, nullptr), nullptr);
    String* fromUnits = kavrin_string_new_utf16(u"x\u00FFy", 3);
    EXPECT_EQ(Utf8(fromUnits), "x\xC3\xBFy");
    EXPECT_TRUE(kavrin_string_equal(fromUnits, kavrin_string_new("x\xC3\xBFy")));
    EXPECT_FALSE(kavrin_string_equal(fromUnits, kavrin_string_new("x")));
}

TEST_F(KavrinObjects, InvalidUtf8IsReplacedAndReported)
{
    struct Case
    {
        std::string bytes;
        std::u16string units;
        size_t bad;
        size_t firstBad;
    } cases[] = {
        {"a\x80z", u"a\uFFFDz", 1, 1},                         // lone continuation byte
        {"ab\xC3", u"ab\uFFFD", 1, 2},                         // truncated at the end
        {"\xE2\x82z", u"\uFFFDz", 1, 0},                       // truncated in the middle: one replacement
        {"\xC0\xAF", u"\uFFFD\uFFFD", 2, 0},                   // overlong form
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", 3, 0},         // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", 3, 0},         // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 4, 0},   // above U+10FFFF
        {"\xFF\xFE", u"\uFFFD\uFFFD", 2, 0},                   // bytes that never occur
        {"ok\xF0\x9F\x98", u"ok\uFFFD", 1, 2},                 // four-byte form cut short
    };
    for (const Case& c : cases)
    {
        Tests::KavrinLog log;
        String* s = kavrin_string_new_len(c.bytes.data(), c.bytes.size());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Units(s), c.units);
        ASSERT_EQ(log.Messages().size(), 1u);
        std::string expected = "invalid UTF-8 in a new string: " + std::to_string(c.bad) +
                               " bad sequence(s), the first at byte " + std::to_string(c.firstBad) + " of " +
                               std::to_string(c.bytes.size());
        EXPECT_NE(log.Messages()[0].find(expected), std::string::npos) << log.Messages()[0];
    }
    // A null text with a length is an error, not a read through null.
    Tests::KavrinLog log;
    EXPECT_EQ(kavrin_string_length(kavrin_string_new_len(nullptr, 12)), 0);
    EXPECT_EQ(log.CountContaining("null text"), 1u);
}

TEST_F(KavrinObjects, UnpairedSurrogatesBecomeReplacementCharactersInUtf8)
{
    char16_t units[] = {u'a', 0xD800, u'b', 0xDC00};
    EXPECT_EQ(Utf8(kavrin_string_new_utf16(units, 4)), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST_F(KavrinObjects, ArraysHaveTheirElementsFromByte32)
{
    Array* ints = kavrin_array_new(System_Int32, 5);
    ASSERT_NE(ints, nullptr);
    EXPECT_EQ(kavrin_array_length(ints), 5u);
    EXPECT_EQ(ints->length, 5u);
    EXPECT_EQ(kavrin_object_get_class(&ints->header), kavrin_array_class_get(System_Int32, 1));
    EXPECT_EQ(ArrayElementAddress(ints, 0, 4), reinterpret_cast<char*>(ints) + 32);
    EXPECT_EQ(ArrayElementAddress(ints, 3, 4), reinterpret_cast<char*>(ints) + 44);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(ArrayElements<int32_t>(ints)[i], 0);
    Array* vectors = kavrin_array_new(Tests_Vector3, 4);
    ArrayElements<Tests::Vector3>(vectors)[3].z = 7.0f;
    EXPECT_EQ(*reinterpret_cast<float*>(reinterpret_cast<char*>(vectors) + 32 + 3 * 12 + 8), 7.0f);
    Array* empty = kavrin_array_new(Tests_Shape, 0);
    EXPECT_EQ(kavrin_array_length(empty), 0u);
    EXPECT_EQ(kavrin_array_length(nullptr), 0u);

    Array* refs = kavrin_array_new(Tests_Shape, 2);
    Object* shape = kavrin_object_new(Tests_Shape);
    kavrin_array_set_ref(refs, 1, shape);
    EXPECT_EQ(kavrin_array_get_ref(refs, 1), shape);
    EXPECT_EQ(kavrin_array_get_ref(refs, 0), nullptr);
    try
    {
        kavrin_array_set_ref(refs, 2, shape);
        ADD_FAILURE() << "stored past the end";
    }
    catch (const ManagedException& e)
    {
        EXPECT_EQ(kavrin_object_get_class(e.exception()), System_IndexOutOfRangeException.get());
    }
}

TEST_F(KavrinObjects, ImpossibleArraySizesRaiseInsteadOfAllocating)
{
    struct Case
    {
        Class* element;
        uintptr_t length;
        Class* expected;
    } cases[] = {
        {System_Int32, uintptr_t(1) << 31, System_OverflowException},
        {System_Int32, ~uintptr_t(0), System_OverflowException},
        {Tests_Pair, uintptr_t(0x80000000u) + 5, System_OverflowException},
    };
    for (const Case& c : cases)
    {
        try
        {
            kavrin_array_new(c.element, c.length);
            ADD_FAILURE() << "allocated " << c.length;
        }
        catch (const ManagedException& e)
        {
            EXPECT_EQ(kavrin_object_get_class(e.exception()), c.expected);
        }
    }
}

TEST_F(KavrinObjects, ExceptionsByNameAndClass)
{
    Object* exception = kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "ArgumentException", "bad input");
    EXPECT_EQ(kavrin_object_get_class(exception), System_ArgumentException.get());
    EXPECT_EQ(Utf8(kavrin_exception_get_message(exception)), "bad input");
    Object* own = kavrin_exception_from_name_msg(kavrin_class_get_image(Tests_Shape), "Tests", "TestException", "x");
    EXPECT_EQ(Utf8(kavrin_exception_get_message(own)), "[test] x");

    Tests::KavrinLog log;
    Object* fallback = kavrin_exception_from_name_msg(kavrin_get_corlib(), "Nowhere", "GoneException", "lost");
    EXPECT_EQ(kavrin_object_get_class(fallback), System_Exception.get());
    EXPECT_EQ(Utf8(kavrin_exception_get_message(fallback)), "lost (exception class Nowhere.GoneException not found in mscorlib.dll)");
    EXPECT_EQ(log.CountContaining("Nowhere.GoneException"), 1u);
    Object* notException = kavrin_exception_from_class_msg(Tests_Shape, "odd");
    EXPECT_EQ(kavrin_object_get_class(notException), System_Exception.get());

    Object* nullArg = kavrin_get_exception_argument_null("_zolva_self");
    EXPECT_EQ(kavrin_object_get_class(nullArg), System_ArgumentNullException.get());
    EXPECT_EQ(Utf8(kavrin_exception_get_param_name(nullArg)), "_zolva_self");
    // The runtime's default message, with the parameter named.
    Object* messageResult = nullptr;
    Object* thrown = nullptr;
    messageResult = kavrin_runtime_invoke(kavrin_class_get_method_from_name(System_ArgumentException, "get_Message", 0),
                                          nullArg, nullptr, &thrown);
    ASSERT_EQ(thrown, nullptr);
    EXPECT_EQ(Utf8(reinterpret_cast<String*>(messageResult)), "Value cannot be null.\nParameter name: _zolva_self");
    EXPECT_EQ(kavrin_exception_get_param_name(exception), nullptr);
    EXPECT_EQ(kavrin_exception_get_message(reinterpret_cast<Object*>(kavrin_string_new("s"))), nullptr);
}

TEST_F(KavrinObjects, BaseClassLibraryMethods)
{
    Object* thrown = nullptr;
    auto call = [&](Class* klass, const char* name, int count, void* target, void** args) {
        Object* result = kavrin_runtime_invoke(kavrin_class_get_method_from_name(klass, name, count), target, args, &thrown);
        EXPECT_EQ(thrown, nullptr) << name;
        return result;
    };
    String* hello = kavrin_string_new("hello");
    String* world = kavrin_string_new(" world");
    void* concatArgs[] = {hello, world};
    EXPECT_EQ(Utf8(reinterpret_cast<String*>(call(System_String, "Concat", 2, nullptr, concatArgs))), "hello world");
    int32_t index = 1;
    void* charArgs[] = {&index};
    EXPECT_EQ(*static_cast<char16_t*>(kavrin_object_unbox(call(System_String, "get_Chars", 1, hello, charArgs))), u'e');
    index = 5;
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(System_String, "get_Chars", 1), hello, charArgs, &thrown);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(kavrin_object_get_class(thrown), System_IndexOutOfRangeException.get());
    void* eqArgs[] = {hello, kavrin_string_new("hello")};
    EXPECT_TRUE(*static_cast<bool*>(kavrin_object_unbox(call(System_String, "op_Equality", 2, nullptr, eqArgs))));
    String* empty = nullptr;
    kavrin_field_static_get_value(kavrin_class_get_field_from_name(System_String, "Empty"), &empty);
    EXPECT_EQ(empty, kavrin_string_empty());

    Object* shape = kavrin_object_new(Tests_Shape);
    EXPECT_EQ(Utf8(reinterpret_cast<String*>(call(System_Object, "ToString", 0, shape, nullptr))), "Tests.Shape");
    Tests::Vector3 a{1, 2, 3};
    Object* boxA = kavrin_value_box(Tests_Vector3, &a);
    void* sameArgs[] = {kavrin_value_box(Tests_Vector3, &a)};
    EXPECT_TRUE(*static_cast<bool*>(kavrin_object_unbox(call(System_ValueType, "Equals", 1, boxA, sameArgs))));
    a.z = 4;
    void* otherArgs[] = {kavrin_value_box(Tests_Vector3, &a)};
    EXPECT_FALSE(*static_cast<bool*>(kavrin_object_unbox(call(System_ValueType, "Equals", 1, boxA, otherArgs))));
    EXPECT_EQ(kavrin_object_get_hash_code(shape), kavrin_object_get_hash_code(shape));

    Object* type = kavrin_type_get_object(kavrin_class_get_type(Tests_Outer_Inner));
    EXPECT_EQ(Utf8(reinterpret_cast<String*>(call(System_Type, "get_Name", 0, type, nullptr))), "Inner");
    EXPECT_EQ(Utf8(reinterpret_cast<String*>(call(System_Type, "get_FullName", 0, type, nullptr))), "Tests.Outer/Inner");
    Object* baseType = call(System_Type, "get_BaseType", 0, type, nullptr);
    EXPECT_EQ(kavrin_class_from_system_type(baseType), System_Object.get());
}

TEST_F(KavrinObjects, FieldAccessByHandle)
{
    Object* shape = kavrin_object_new(Tests_Shape);
    Field* sides = kavrin_class_get_field_from_name(Tests_Shape, "sides");
    int32_t six = 6;
    kavrin_field_set_value(shape, sides, &six);
    EXPECT_EQ(reinterpret_cast<Tests::Shape*>(shape)->sides, 6);
    int32_t read = 0;
    kavrin_field_get_value(shape, sides, &read);
    EXPECT_EQ(read, 6);
    Field* name = kavrin_class_get_field_from_name(Tests_Shape, "name");
    String* text = kavrin_string_new("n");
    kavrin_field_set_value(shape, name, &text);
    EXPECT_EQ(reinterpret_cast<Tests::Shape*>(shape)->name, text);
    // Statics go to the class's static block.
    Field* count = kavrin_class_get_field_from_name(Tests_Shape, "s_Count");
    int32_t saved = 0;
    kavrin_field_static_get_value(count, &saved);
    int32_t hundred = 100;
    kavrin_field_static_set_value(count, &hundred);
    EXPECT_EQ(static_cast<Tests::ShapeStatics*>(kavrin_class_get_static_data(Tests_Shape))->s_Count, 100);
    kavrin_field_static_set_value(count, &saved);
}
}
