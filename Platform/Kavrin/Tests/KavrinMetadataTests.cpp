/*
 * Checks the metadata that the runtime builds from the registered classes: images, classes, types,
 * fields, methods, attributes, generics, arrays and virtual dispatch. The tests ask the same
 * question by more than one route, such as a registration symbol and a lookup by name, and expect
 * the same pointer, because classes, types and methods are compared by identity throughout. Lists
 * of members are read with a cursor that starts at null and is passed by address until the call
 * returns null. Lookups that find nothing are expected to return null or zero instead of raising
 * an exception. Most checks read metadata without running managed code, so objects created for
 * dispatch tests are left unconstructed.
 */
#include "Platform/Kavrin/KavrinClassChain.h"
#include "Platform/Kavrin/Tests/KavrinTestAssembly.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kavrin;

namespace
{
// The fixture keeps no state. The metadata belongs to the process and is shared by the tests,
// which read it and do not change it.
class KavrinMetadata : public ::testing::Test
{
protected:
    void SetUp() override { Tests::InitRuntime(); }

    // Opens the assembly on each call. Opening it again gives the same Image, so results from
    // separate calls can be compared by pointer.
    Image* TestImage() { return kavrin_assembly_get_image(kavrin_domain_assembly_open(kavrin_get_root_domain(), "KavrinTests.dll")); }
    // Looks in the test image alone; classes of the base library need kavrin_get_corlib. A nested
    // class is reached with a path such as "Outer/Hidden".
    Class* Get(const char* ns, const char* name) { return kavrin_class_from_name(TestImage(), ns, name); }

    // Copies the text into a std::string before freeing it, since the caller owns what
    // kavrin_type_get_name returns. A null becomes "<null>", because building a std::string from a
    // null pointer is undefined.
    static std::string Name(Type* type)
    {
        char* text = kavrin_type_get_name(type);
        std::string result = text ? text : "<null>";
        kavrin_free(text);
        return result;
    }

    // Collects the class's own fields in declaration order, statics and enum members included.
    // Inherited fields are not listed, although a lookup by name does find them.
    static std::vector<std::string> FieldNames(Class* klass)
    {
        std::vector<std::string> names;
        void* it = nullptr;
        while (Field* field = kavrin_class_get_fields(klass, &it))
            names.emplace_back(kavrin_field_get_name(field));
        return names;
    }
};

TEST_F(KavrinMetadata, EveryRegisteredClassBuiltWithoutErrors)
{
    // A class that failed to build at startup would make many checks below fail in confusing ways;
    // this one points at the cause.
    EXPECT_EQ(kavrin_startup_error_count(), 0);
    // Each registration block's symbol points at its class.
    EXPECT_EQ(Tests_Shape.get(), Get("Tests", "Shape"));
    EXPECT_EQ(System_Object.get(), kavrin_class_from_name(kavrin_get_corlib(), "System", "Object"));
    EXPECT_EQ(System_Collections_IEnumerator.get(), kavrin_class_from_name(kavrin_get_corlib(), "System.Collections", "IEnumerator"));
}

TEST_F(KavrinMetadata, AssembliesOpenByFileNamePathAndBareName)
{
    Domain* domain = kavrin_get_root_domain();
    Image* image = TestImage();
    // The fixture helper does not check its result, so the test stops here before the image is
    // used.
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(kavrin_image_get_filename(image), "KavrinTests.dll");
    EXPECT_STREQ(kavrin_image_get_name(image), "KavrinTests");
    // A directory in front and a missing extension are both accepted, and all three spellings must
    // lead to the same image, not to copies of it.
    for (const char* name : {"KavrinTests.dll", "KavrinTests", "Managed/KavrinTests.dll"})
        EXPECT_EQ(kavrin_assembly_get_image(kavrin_domain_assembly_open(domain, name)), image) << name;
    // An unknown name and a null name both give null, so a caller has to check before asking for
    // the image.
    EXPECT_EQ(kavrin_domain_assembly_open(domain, "Missing.dll"), nullptr);
    EXPECT_EQ(kavrin_domain_assembly_open(domain, nullptr), nullptr);
    EXPECT_STREQ(kavrin_image_get_filename(kavrin_get_corlib()), "mscorlib.dll");
    EXPECT_STREQ(kavrin_domain_get_name(domain), "KAVRIN Root Domain");
}

TEST_F(KavrinMetadata, ClassLookupByNamespaceAndName)
{
    Class* shape = Get("Tests", "Shape");
    ASSERT_NE(shape, nullptr);
    EXPECT_STREQ(kavrin_class_get_name(shape), "Shape");
    EXPECT_STREQ(kavrin_class_get_namespace(shape), "Tests");
    EXPECT_STREQ(kavrin_class_get_assemblyname(shape), "KavrinTests");
    EXPECT_EQ(kavrin_class_get_image(shape), TestImage());
    EXPECT_EQ(kavrin_class_get_parent(shape), System_Object.get());
    // System.Object ends the parent chain, and a loop that climbs parents can stop at this null.
    EXPECT_EQ(kavrin_class_get_parent(System_Object), nullptr);
    EXPECT_EQ(Get("Tests", "shape"), nullptr);      // names are case-sensitive
    // The namespace has to match as well. An empty one does not mean any namespace.
    EXPECT_EQ(Get("", "Shape"), nullptr);
    EXPECT_EQ(Get("Tests", "Missing"), nullptr);
    // A class lives in its own image only.
    EXPECT_EQ(kavrin_class_from_name(kavrin_get_corlib(), "Tests", "Shape"), nullptr);
}

TEST_F(KavrinMetadata, NestedClassesHaveDeclaringClassAndNoNamespace)
{
    Class* outer = Get("Tests", "Outer");
    Class* inner = Tests_Outer_Inner;
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(kavrin_class_get_name(inner), "Inner");
    EXPECT_STREQ(kavrin_class_get_namespace(inner), "");
    // The inner class reports no namespace of its own, so the full name takes it from the outer
    // class and joins the two names with a slash.
    EXPECT_STREQ(kavrin_class_get_full_name(inner), "Tests.Outer/Inner");
    EXPECT_EQ(kavrin_class_get_declaring_type(inner), outer);
    EXPECT_EQ(kavrin_class_get_declaring_type(outer), nullptr);
    std::vector<std::string> nested;
    void* it = nullptr;
    while (Class* k = kavrin_class_get_nested_types(outer, &it))
        nested.emplace_back(kavrin_class_get_name(k));
    // The enumeration includes the private nested class and keeps a fixed order.
    EXPECT_EQ(nested, (std::vector<std::string>{"Inner", "Hidden"}));
    // Visibility is one value stored under the mask, not a set of separate bits, so the masked
    // value is compared whole.
    EXPECT_EQ(kavrin_class_get_flags(inner) & kTypeAttrVisibilityMask, kTypeAttrNestedPublic);
    // Uses the slash path because a nested class has no namespace to look it up by.
    Class* hidden = Get("Tests", "Outer/Hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(kavrin_class_get_flags(hidden) & kTypeAttrVisibilityMask, kTypeAttrNestedPrivate);
}

TEST_F(KavrinMetadata, TypeAttributes)
{
    // set lists flags that must all be present and clear lists flags that must all be absent.
    // Flags named in neither are left unchecked, so a row states only what matters for its class.
    struct Case
    {
        Class* klass;
        uint32_t set;
        uint32_t clear;
    } cases[] = {
        {Tests_Shape, kTypeAttrPublic | kTypeAttrSerializable, kTypeAttrAbstract | kTypeAttrSealed | kTypeAttrInterface},
        {Tests_Square, kTypeAttrPublic | kTypeAttrSealed, kTypeAttrAbstract | kTypeAttrSerializable},
        {Tests_IResizable, kTypeAttrInterface | kTypeAttrAbstract, kTypeAttrSealed},
        {Tests_Thrower, kTypeAttrAbstract | kTypeAttrSealed, 0},
        {Tests_Vector3, kTypeAttrSealed | kTypeAttrSequentialLayout | kTypeAttrSerializable, kTypeAttrAbstract},
        {Tests_Mode, kTypeAttrSealed, kTypeAttrSequentialLayout},
        {System_RuntimeType, kTypeAttrSealed, kTypeAttrPublic},
    };
    for (const Case& c : cases)
    {
        uint32_t flags = kavrin_class_get_flags(c.klass);
        // Compares with the whole of c.set, since a plain non-zero test would pass with one of
        // several flags present. Where clear is 0 the next check always passes.
        EXPECT_EQ(flags & c.set, c.set) << kavrin_class_get_full_name(c.klass);
        EXPECT_EQ(flags & c.clear, 0u) << kavrin_class_get_full_name(c.klass);
    }
    // An interface carries the abstract flag as well, so code that wants abstract classes alone
    // must also ask whether the class is an interface.
    EXPECT_TRUE(kavrin_class_is_abstract(Tests_IResizable));
    EXPECT_TRUE(kavrin_class_is_interface(Tests_IResizable));
    EXPECT_FALSE(kavrin_class_is_interface(Tests_Shape));
}

TEST_F(KavrinMetadata, ElementTypeCodesOfTypeDescriptors)
{
    Class* listInt = List_Int32;
    // Points the table makes: an enum reports kTypeValueType and not the code of its underlying
    // integer, an interface reports kTypeClass, and an instantiated List has a code of its own.
    // Arrays of rank 1 and rank 2 have different codes.
    struct Case
    {
        Class* klass;
        int kind;
    } cases[] = {
        {System_Boolean, kTypeBoolean}, {System_Char, kTypeChar},   {System_SByte, kTypeI1},
        {System_Byte, kTypeU1},         {System_Int16, kTypeI2},    {System_UInt16, kTypeU2},
        {System_Int32, kTypeI4},        {System_UInt32, kTypeU4},   {System_Int64, kTypeI8},
        {System_UInt64, kTypeU8},       {System_Single, kTypeR4},   {System_Double, kTypeR8},
        {System_String, kTypeString},   {System_IntPtr, kTypeI},    {System_UIntPtr, kTypeU},
        {System_Object, kTypeObject},   {System_Void, kTypeVoid},   {Tests_Vector3, kTypeValueType},
        {Tests_Mode, kTypeValueType},   {Tests_Shape, kTypeClass},  {Tests_IResizable, kTypeClass},
        {listInt, kTypeGenericInst},    {kavrin_array_class_get(System_Int32, 1), kTypeSzArray},
        {kavrin_array_class_get(System_Int32, 2), kTypeArray},
    };
    for (const Case& c : cases)
    {
        // Stops the test at a null class, because the calls that follow use it without checking.
        ASSERT_NE(c.klass, nullptr);
        EXPECT_EQ(kavrin_type_get_type(kavrin_class_get_type(c.klass)), c.kind) << kavrin_class_get_full_name(c.klass);
        EXPECT_FALSE(kavrin_type_is_byref(kavrin_class_get_type(c.klass)));
        // A class has two descriptors, plain and by reference. They differ in the byref flag and
        // both belong to the same class.
        EXPECT_TRUE(kavrin_type_is_byref(kavrin_class_get_byref_type(c.klass)));
        // Going from class to type and back must end at the same pointer, also for arrays and
        // generic instantiations.
        EXPECT_EQ(kavrin_class_from_type(kavrin_class_get_type(c.klass)), c.klass);
    }
}

TEST_F(KavrinMetadata, SizesOfInstancesValuesAndElements)
{
    // instance is the size of the object or box with its 16-byte header. value is the room a
    // variable takes: the data itself for a value type, and an 8-byte pointer for a reference
    // type. Vector3 has 12 bytes of data, so its box is 16 + 12 = 28, not rounded up.
    struct Case
    {
        Class* klass;
        int32_t instance;
        int32_t value;
    } cases[] = {
        {Tests_Shape, sizeof(Tests::Shape), 8},  {Tests_Square, sizeof(Tests::Square), 8},
        {Tests_Vector3, 16 + 12, 12},            {Tests_Pair, 16 + 24, 24},
        {Tests_Mode, 16 + 4, 4},                 {Tests_Small, 16 + 1, 1},
        {System_Int64, 16 + 8, 8},               {System_Boolean, 16 + 1, 1},
        {System_Object, 16, 8},                  {List_Int32, 32, 8},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(kavrin_class_instance_size(c.klass), c.instance) << kavrin_class_get_full_name(c.klass);
        EXPECT_EQ(kavrin_class_value_size(c.klass), c.value) << kavrin_class_get_full_name(c.klass);
        // An array slot is as large as a variable of the type, so both sizes are checked against
        // the same column.
        EXPECT_EQ(kavrin_class_array_element_size(c.klass), c.value) << kavrin_class_get_full_name(c.klass);
    }
    EXPECT_EQ(kavrin_array_element_size(kavrin_array_class_get(Tests_Vector3, 1)), 12);
    // An array of a reference type stores pointers, so its element size is 8 and does not depend
    // on the size of Shape.
    EXPECT_EQ(kavrin_array_element_size(kavrin_array_class_get(Tests_Shape, 1)), 8);
}

TEST_F(KavrinMetadata, EnumsKnowTheirUnderlyingTypeAndMembers)
{
    EXPECT_TRUE(kavrin_class_is_enum(Tests_Mode));
    EXPECT_TRUE(kavrin_class_is_valuetype(Tests_Mode));
    EXPECT_EQ(kavrin_class_get_parent(Tests_Mode), System_Enum.get());
    EXPECT_EQ(kavrin_class_from_type(kavrin_class_enum_basetype(Tests_Mode)), System_Int32.get());
    // The underlying type differs between enums: four bytes for Mode and one for Small. Code that
    // reads an enum value has to ask for it and not assume int.
    EXPECT_EQ(kavrin_class_from_type(kavrin_class_enum_basetype(Tests_Small)), System_Byte.get());
    // Null for a type that is not an enum, even though Vector3 is a value type too.
    EXPECT_EQ(kavrin_class_enum_basetype(Tests_Vector3), nullptr);
    // value__ is the instance field that holds the number, and it comes before the members, which
    // are static literals. A loop over the member names has to skip it.
    EXPECT_EQ(FieldNames(Tests_Mode), (std::vector<std::string>{"value__", "Off", "On", "Auto"}));
    Field* value = kavrin_class_get_field_from_name(Tests_Mode, "value__");
    // The number lies directly after the header of a boxed enum.
    EXPECT_EQ(kavrin_field_get_offset(value), 16);
    EXPECT_EQ(kavrin_field_get_flags(value) & kFieldAttrStatic, 0u);
    Field* autoField = kavrin_class_get_field_from_name(Tests_Mode, "Auto");
    int64_t literal = 0;
    // The literal is returned as 64 bits whatever the underlying type, so one variable serves any
    // enum.
    ASSERT_TRUE(kavrin_field_get_literal_value(autoField, &literal));
    EXPECT_EQ(literal, 7);
    // Compares the complete flag word, so an extra flag fails as well as a missing one.
    EXPECT_EQ(kavrin_field_get_flags(autoField), kFieldAttrPublic | kFieldAttrStatic | kFieldAttrLiteral | kFieldAttrHasDefault);
    int32_t read = 0;
    // A literal can also be read like an ordinary static field. The value arrives here as the
    // four-byte underlying type, so the target variable is an int32_t.
    kavrin_field_static_get_value(autoField, &read);
    EXPECT_EQ(read, 7);
    // value__ has no constant, so the call reports false.
    EXPECT_FALSE(kavrin_field_get_literal_value(value, &literal));
}

TEST_F(KavrinMetadata, FieldsInDeclarationOrderWithStaticsOffsetsAndFlags)
{
    Class* shape = Tests_Shape;
    // Instance and static fields share one list, with the statics after the instance fields, as
    // they are declared.
    EXPECT_EQ(FieldNames(shape), (std::vector<std::string>{"sides", "area", "name", "cache", "s_Count", "s_Last", "s_CctorRuns"}));
    // An instance field's offset counts from the start of the object, while a static's counts from
    // the start of the ShapeStatics block. The two ranges can overlap, so an offset means nothing
    // without the static flag.
    struct Case
    {
        const char* name;
        int32_t offset;
        uint32_t flags;
        int kind;
    } cases[] = {
        {"sides", offsetof(Tests::Shape, sides), kFieldAttrPublic, kTypeI4},
        {"area", offsetof(Tests::Shape, area), kFieldAttrFamily, kTypeR4},
        {"name", offsetof(Tests::Shape, name), kFieldAttrPublic, kTypeString},
        {"cache", offsetof(Tests::Shape, cache), kFieldAttrPrivate | kFieldAttrNotSerialized, kTypeObject},
        {"s_Count", offsetof(Tests::ShapeStatics, s_Count), kFieldAttrPrivate | kFieldAttrStatic, kTypeI4},
        {"s_Last", offsetof(Tests::ShapeStatics, s_Last), kFieldAttrPublic | kFieldAttrStatic, kTypeClass},
        {"s_CctorRuns", offsetof(Tests::ShapeStatics, s_CctorRuns), kFieldAttrAssembly | kFieldAttrStatic, kTypeI4},
    };
    for (const Case& c : cases)
    {
        Field* field = kavrin_class_get_field_from_name(shape, c.name);
        ASSERT_NE(field, nullptr) << c.name;
        EXPECT_EQ(kavrin_field_get_offset(field), c.offset) << c.name;
        // An exact comparison: sides, for example, must have the public flag and nothing else.
        EXPECT_EQ(kavrin_field_get_flags(field), c.flags) << c.name;
        EXPECT_EQ(kavrin_type_get_type(kavrin_field_get_type(field)), c.kind) << c.name;
        EXPECT_EQ(kavrin_field_get_parent(field), shape) << c.name;
    }
    // Value-type fields are at their boxed offsets.
    Field* y = kavrin_class_get_field_from_name(Tests_Vector3, "y");
    // y follows the header and the four bytes of x, so its offset is 20. For a bare Vector3
    // without a header, 16 has to be subtracted.
    EXPECT_EQ(kavrin_field_get_offset(y), 16 + 4);
    // A field named differently from its C++ member, and lookup through a base class.
    EXPECT_NE(kavrin_class_get_field_from_name(Tests_Outer_Inner, "depth"), nullptr);
    // Lookup knows the managed name alone, so the name of the C++ member finds nothing.
    EXPECT_EQ(kavrin_class_get_field_from_name(Tests_Outer_Inner, "value"), nullptr);
    Field* inherited = kavrin_class_get_field_from_name(Tests_Square, "sides");
    // A lookup on Square returns Shape's own Field, not a copy for the derived class, and its
    // parent is therefore Shape.
    EXPECT_EQ(kavrin_field_get_parent(inherited), shape);
    // Enumeration does not climb to the base class as the lookup by name does. Code that needs all
    // fields has to walk the parents itself.
    EXPECT_EQ(FieldNames(Tests_Square), (std::vector<std::string>{"side"}));
    EXPECT_EQ(kavrin_class_get_field_from_name(shape, "nope"), nullptr);
}

TEST_F(KavrinMetadata, MethodsWithOverloadsParametersAndStaticFlag)
{
    Class* shape = Tests_Shape;
    std::vector<std::string> names;
    void* it = nullptr;
    while (Method* m = kavrin_class_get_methods(shape, &it))
        names.emplace_back(kavrin_method_get_name(m));
    // Overloads appear once each under the same name, so a name is not a key. The two Identity
    // entries are the open definition and its instantiation.
    EXPECT_EQ(names, (std::vector<std::string>{".cctor", ".ctor", ".ctor", "GetSides", "Describe", "Area", "get_Count",
                                                "Scale", "Scale", "Scale", "Identity", "Identity"}));

    Method* scale2 = kavrin_class_get_method_from_name(shape, "Scale", 2);
    ASSERT_NE(scale2, nullptr);
    EXPECT_EQ(kavrin_method_get_param_count(scale2), 2);
    EXPECT_STREQ(kavrin_method_get_param_name(scale2, 1), "b");
    // Two parameters make 0 and 1 the valid indexes. One past the end and a negative index both
    // give null.
    EXPECT_EQ(kavrin_method_get_param(scale2, 2), nullptr);
    EXPECT_EQ(kavrin_method_get_param(scale2, -1), nullptr);
    // A count of -1 accepts any number of parameters and takes the first match in declaration
    // order, so the result depends on how the overloads are ordered.
    Method* anyScale = kavrin_class_get_method_from_name(shape, "Scale", -1);
    EXPECT_EQ(kavrin_type_get_type(kavrin_method_get_param(anyScale, 0)), kTypeI4);   // first in order
    EXPECT_EQ(kavrin_type_get_type(kavrin_method_get_return_type(anyScale)), kTypeI4);

    Method* count = kavrin_class_get_method_from_name(shape, "get_Count", 0);
    EXPECT_FALSE(kavrin_method_is_instance(count));
    // The getter of a property is an ordinary method with a get_ name, marked by the special-name
    // flag.
    EXPECT_TRUE(kavrin_method_get_flags(count) & kMethodAttrSpecialName);
    EXPECT_TRUE(kavrin_method_is_instance(anyScale));
    EXPECT_EQ(kavrin_method_get_class(anyScale), shape);

    // Lookups fall back to base classes.
    Method* getSides = kavrin_class_get_method_from_name(Tests_Square, "GetSides", 0);
    EXPECT_EQ(kavrin_method_get_class(getSides), shape);
    // Neither Square nor Shape has its own ToString, so both lookups must end at the very same
    // Method of System.Object.
    EXPECT_EQ(kavrin_class_get_method_from_name(Tests_Square, "ToString", 0),
              kavrin_class_get_method_from_name(System_Object, "ToString", 0));

    // Open generic definitions and their instantiations.
    it = nullptr;
    Method* open = nullptr;
    Method* closed = nullptr;
    // Both entries have the same name and parameter count, so the generic flag decides which
    // variable receives the method.
    while (Method* m = kavrin_class_get_methods(shape, &it))
        if (std::strcmp(kavrin_method_get_name(m), "Identity") == 0)
            (kavrin_method_is_generic(m) ? open : closed) = m;
    ASSERT_NE(open, nullptr);
    ASSERT_NE(closed, nullptr);
    // The parameter of the open method is a type parameter of the method itself, not a real type,
    // which is why it has its own type code.
    EXPECT_EQ(kavrin_type_get_type(kavrin_method_get_param(open, 0)), kTypeMVar);
    EXPECT_TRUE(kavrin_method_is_inflated(closed));
    EXPECT_FALSE(kavrin_method_is_generic(closed));
    // Without type arguments there is no native code to point at. A caller has to check for null
    // before using the pointer.
    EXPECT_EQ(kavrin_method_get_pointer(open), nullptr);
}

TEST_F(KavrinMetadata, ByRefAndArrayParameterTypes)
{
    Method* take = kavrin_class_get_method_from_name(Tests_Everything, "Take12", 12);
    ASSERT_NE(take, nullptr);
    // Index 11 is the last of the twelve parameters, the out parameter.
    Type* out = kavrin_method_get_param(take, 11);
    EXPECT_TRUE(kavrin_type_is_byref(out));
    // The class lookup ignores the reference mark and gives Object. Whether the parameter is
    // passed by reference has to be asked separately.
    EXPECT_EQ(kavrin_class_from_type(out), System_Object.get());
    Type* arr = kavrin_method_get_param(take, 6);
    EXPECT_EQ(kavrin_type_get_type(arr), kTypeSzArray);
    // For an array type this call gives the element class, and for the struct parameter below it
    // gives the class itself. The caller has to know which kind of type it holds.
    EXPECT_EQ(kavrin_type_get_class_or_element_class(arr), System_Int32.get());
    EXPECT_EQ(kavrin_type_get_class_or_element_class(kavrin_method_get_param(take, 5)), Tests_Vector3.get());
    // The name does show the reference mark, as a trailing "&".
    EXPECT_EQ(Name(out), "System.Object&");
    EXPECT_EQ(Name(arr), "System.Int32[]");
}

TEST_F(KavrinMetadata, SubclassAndParentTests)
{
    EXPECT_TRUE(kavrin_class_is_subclass_of(Tests_Square, Tests_Shape, false));
    // A class counts as a subclass of itself, so a test for a strict subclass needs an extra
    // comparison.
    EXPECT_TRUE(kavrin_class_is_subclass_of(Tests_Square, Tests_Square, false));
    EXPECT_TRUE(kavrin_class_is_subclass_of(Tests_Square, System_Object, false));
    EXPECT_FALSE(kavrin_class_is_subclass_of(Tests_Shape, Tests_Square, true));
    EXPECT_TRUE(kavrin_class_is_subclass_of(Tests_Square, Tests_IResizable, true));
    // The last argument decides whether interfaces count. With false the same pair that passed
    // above is refused.
    EXPECT_FALSE(kavrin_class_is_subclass_of(Tests_Square, Tests_IResizable, false));
    EXPECT_FALSE(kavrin_class_is_subclass_of(Tests_Shape, Tests_IResizable, true));
    EXPECT_TRUE(kavrin_class_is_subclass_of(System_Collections_IEnumerator, System_Collections_IEnumerator, true));

    // The call and its inline form give the same answers.
    Class* squares = kavrin_array_class_get(Tests_Square, 1);
    // Each row is checked against both forms. An interface is not a parent, an array descends from
    // System.Array and not from its element class, and a null on either side gives false.
    const struct
    {
        Class* klass;
        Class* other;
        bool expected;
    } parents[] = {
        {Tests_Square, Tests_Shape, true},
        {Tests_Square, Tests_Square, true},
        {Tests_Shape, Tests_Square, false},
        {Tests_Square, Tests_IResizable, false},
        {Tests_Vector3, System_ValueType, true},
        {Tests_Mode, System_ValueType, true},
        {System_ArgumentNullException, System_Exception, true},
        {System_MissingMethodException, System_SystemException, true},
        {System_Exception, System_ArgumentNullException, false},
        {squares, System_Array, true},
        {squares, System_Object, true},
        {squares, Tests_Square, false},
        {System_Object, System_Object, true},
        {nullptr, Tests_Shape, false},
        {Tests_Shape, nullptr, false},
    };
    for (const auto& row : parents)
    {
        // The table contains a null class, so the label for failure messages is chosen before a
        // name is asked for.
        const std::string name = row.klass ? kavrin_class_get_full_name(row.klass) : "null";
        EXPECT_EQ(row.expected, kavrin_class_has_parent(row.klass, row.other)) << name;
        EXPECT_EQ(row.expected, kavrin_class_has_parent_inline(row.klass, row.other)) << name;
    }

    std::vector<std::string> ifaces;
    void* it = nullptr;
    while (Class* k = kavrin_class_get_interfaces(Tests_Square, &it))
        ifaces.emplace_back(kavrin_class_get_full_name(k));
    // Square lists the interface it implements, by full name and once.
    EXPECT_EQ(ifaces, (std::vector<std::string>{"Tests.IResizable"}));
}

TEST_F(KavrinMetadata, CustomAttributesOnClassesMethodsAndFields)
{
    Class* marker = Tests_MarkerAttribute;
    EXPECT_TRUE(kavrin_class_has_attribute(Tests_Shape, marker));
    EXPECT_TRUE(kavrin_class_has_attribute(Tests_Shape, System_Attribute));     // derived attribute classes count
    EXPECT_FALSE(kavrin_class_has_attribute(Tests_Square, marker));             // attributes are not inherited here
    // Arguments are kept as text whatever their type, so the number 7 comes back as "7" and the
    // caller converts it.
    EXPECT_STREQ(kavrin_class_get_attribute_argument(Tests_Shape, marker, 0), "shape-tag");
    EXPECT_STREQ(kavrin_class_get_attribute_argument(Tests_Shape, marker, 1), "7");
    // An index past the last argument gives null, which also lets a caller find the end of the
    // list.
    EXPECT_EQ(kavrin_class_get_attribute_argument(Tests_Shape, marker, 2), nullptr);

    EXPECT_TRUE(kavrin_method_has_attribute(kavrin_class_get_method_from_name(Tests_Shape, "GetSides", 0), marker));
    EXPECT_FALSE(kavrin_method_has_attribute(kavrin_class_get_method_from_name(Tests_Shape, "Area", 0), marker));

    // A method's own attributes one by one, in declaration order, with their argument texts.
    kavrin::Method* describe = kavrin_class_get_method_from_name(Tests_Shape, "Describe", 0);
    // An ASSERT, because the checks below index into these two attributes.
    ASSERT_EQ(2, kavrin_method_get_attribute_count(describe));
    EXPECT_EQ(marker, kavrin_method_get_attribute_class(describe, 0));
    // The same attribute class appears twice, so a query by class could not tell the two apart.
    // The index can.
    EXPECT_EQ(marker, kavrin_method_get_attribute_class(describe, 1));
    EXPECT_EQ(nullptr, kavrin_method_get_attribute_class(describe, 2));
    EXPECT_EQ(nullptr, kavrin_method_get_attribute_class(describe, -1));
    ASSERT_EQ(2, kavrin_method_get_attribute_argument_count(describe, 0));
    EXPECT_STREQ("first", kavrin_method_get_attribute_argument_at(describe, 0, 0));
    EXPECT_STREQ("3", kavrin_method_get_attribute_argument_at(describe, 0, 1));
    EXPECT_EQ(nullptr, kavrin_method_get_attribute_argument_at(describe, 0, 2));
    EXPECT_EQ(nullptr, kavrin_method_get_attribute_argument_at(describe, 0, -1));
    EXPECT_EQ(0, kavrin_method_get_attribute_argument_count(describe, 1));
    // An attribute index out of range counts as having no arguments, so a loop up to the count
    // needs no check of its own.
    EXPECT_EQ(0, kavrin_method_get_attribute_argument_count(describe, 2));
    EXPECT_EQ(nullptr, kavrin_method_get_attribute_argument_at(describe, 2, 0));
    EXPECT_EQ(0, kavrin_method_get_attribute_count(kavrin_class_get_method_from_name(Tests_Shape, "Area", 0)));
    // A null method has no attributes, so the result of a failed lookup may be passed straight in.
    EXPECT_EQ(0, kavrin_method_get_attribute_count(nullptr));

    Field* name = kavrin_class_get_field_from_name(Tests_Shape, "name");
    EXPECT_TRUE(kavrin_field_has_attribute(name, marker));
    EXPECT_STREQ(kavrin_field_get_attribute_argument(name, marker, 0), "field-tag");
    // Serializable and NonSerialized are flags, not custom attributes.
    Field* cache = kavrin_class_get_field_from_name(Tests_Shape, "cache");
    EXPECT_FALSE(kavrin_field_has_attribute(cache, marker));
    EXPECT_TRUE(kavrin_field_get_flags(cache) & kFieldAttrNotSerialized);
}

TEST_F(KavrinMetadata, SystemTypeObjectsBothWays)
{
    Object* shapeType = kavrin_type_get_object(kavrin_class_get_type(Tests_Shape));
    ASSERT_NE(shapeType, nullptr);
    // Callers may compare type objects by pointer to learn whether two types are the same.
    EXPECT_EQ(kavrin_type_get_object(kavrin_class_get_type(Tests_Shape)), shapeType);     // one object per type
    // The object's class may be a subclass of System.Type, so the test asks for descent and not
    // for equality.
    EXPECT_TRUE(kavrin_class_is_subclass_of(kavrin_object_get_class(shapeType), System_Type, false));
    EXPECT_EQ(kavrin_class_from_system_type(shapeType), Tests_Shape.get());
    // The by-reference type has its own object, distinct from that of the plain type, although
    // both belong to the same class.
    EXPECT_NE(kavrin_type_get_object(kavrin_class_get_byref_type(Tests_Shape)), shapeType);
    EXPECT_EQ(kavrin_class_from_system_type(nullptr), nullptr);
    // An object that is not a System.Type is not mistaken for one.
    EXPECT_EQ(kavrin_class_from_system_type(kavrin_object_new(Tests_Holder)), nullptr);
    // Object.GetType gives the same object.
    Object* square = kavrin_object_new(Tests_Square);
    Object* exception = nullptr;
    // GetType is declared on System.Object, yet it must report the class of the target. Returning
    // the declaring class would give Object here and not Square.
    Object* got = kavrin_runtime_invoke(kavrin_class_get_method_from_name(System_Object, "GetType", 0), square, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(got, kavrin_type_get_object(kavrin_class_get_type(Tests_Square)));
}

TEST_F(KavrinMetadata, TypeNames)
{
    // The rows cover the marks a name can carry: "/" before a nested class, "&" for a reference,
    // "[]" and "[,]" for arrays of rank 1 and 2, and type arguments in angle brackets.
    struct Case
    {
        Type* type;
        const char* name;
    } cases[] = {
        {kavrin_class_get_type(System_Int32), "System.Int32"},
        {kavrin_class_get_type(Tests_Outer_Inner), "Tests.Outer/Inner"},
        {kavrin_class_get_byref_type(Tests_Vector3), "Tests.Vector3&"},
        {kavrin_class_get_type(kavrin_array_class_get(Tests_Shape, 1)), "Tests.Shape[]"},
        {kavrin_class_get_type(kavrin_array_class_get(System_Single, 2)), "System.Single[,]"},
        {kavrin_class_get_type(List_Int32), "System.Collections.Generic.List`1<System.Int32>"},
        {kavrin_class_get_type(List_Shape), "System.Collections.Generic.List`1<Tests.Shape>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Name(c.type), c.name);
    // In the generic definition the field has no real type yet, so its name is that of the type
    // parameter.
    EXPECT_EQ(Name(kavrin_field_get_type(kavrin_class_get_field_from_name(Tests_Box_1, "value"))), "T");
}

TEST_F(KavrinMetadata, GenericDefinitionsAndInstantiations)
{
    // The name of a generic class ends in a backtick and the number of its type parameters, so a
    // search for "List" alone would not match.
    Class* definition = kavrin_class_from_name(kavrin_get_corlib(), "System.Collections.Generic", "List`1");
    ASSERT_NE(definition, nullptr);
    // A definition is generic and not inflated, and an instantiation is the reverse. Neither flag
    // follows from the name, which is "List`1" for both.
    EXPECT_TRUE(kavrin_class_is_generic(definition));
    EXPECT_FALSE(kavrin_class_is_inflated(definition));
    Class* listInt = List_Int32;
    EXPECT_TRUE(kavrin_class_is_inflated(listInt));
    EXPECT_FALSE(kavrin_class_is_generic(listInt));
    EXPECT_STREQ(kavrin_class_get_name(listInt), "List`1");
    EXPECT_STREQ(kavrin_class_get_namespace(listInt), "System.Collections.Generic");
    EXPECT_EQ(kavrin_class_get_image(listInt), kavrin_get_corlib());   // instantiations live with the definition
    EXPECT_EQ(kavrin_class_get_generic_type_definition(listInt), definition);
    EXPECT_EQ(kavrin_class_get_generic_argument_count(listInt), 1);
    // Type arguments are classes and are compared by pointer like other classes.
    EXPECT_EQ(kavrin_class_get_generic_argument(listInt, 0), System_Int32.get());
    EXPECT_EQ(kavrin_class_get_generic_argument(List_Shape, 0), Tests_Shape.get());
    EXPECT_NE(List_Shape.get(), listInt);
    // A second registration of the same instantiation shares the class.
    EXPECT_EQ(List_Int32_Again.get(), listInt);
    // The item array is the first field, at 16.
    void* it = nullptr;
    // A cursor of null makes the first call return the first field, so no loop is needed here.
    Field* first = kavrin_class_get_fields(listInt, &it);
    EXPECT_STREQ(kavrin_field_get_name(first), "_items");
    // The offset is fixed because C++ code reads _items through its own List struct; the two
    // layouts have to agree.
    EXPECT_EQ(kavrin_field_get_offset(first), 16);
    // In the instantiation the field's type is already an array of Int32, with the type parameter
    // replaced.
    EXPECT_EQ(kavrin_class_get_element_class(kavrin_class_from_type(kavrin_field_get_type(first))), System_Int32.get());
    // A generic class of the test assembly.
    EXPECT_TRUE(kavrin_class_is_generic(Tests_Box_1));
    EXPECT_EQ(kavrin_class_get_generic_type_definition(Tests_Box_Int32), Tests_Box_1.get());
    EXPECT_EQ(kavrin_class_get_image(Tests_Box_Int32), kavrin_class_get_image(Tests_Box_1));
}

TEST_F(KavrinMetadata, ArrayClasses)
{
    Class* ints = kavrin_array_class_get(System_Int32, 1);
    // The array class is made once and then returned again, so arrays of the same element and rank
    // can be compared by class pointer.
    EXPECT_EQ(kavrin_array_class_get(System_Int32, 1), ints);
    // The name is the element's name with the brackets added, and the namespace is taken from the
    // element as well.
    EXPECT_STREQ(kavrin_class_get_name(ints), "Int32[]");
    EXPECT_STREQ(kavrin_class_get_namespace(ints), "System");
    EXPECT_EQ(kavrin_class_get_rank(ints), 1);
    EXPECT_EQ(kavrin_class_get_element_class(ints), System_Int32.get());
    EXPECT_EQ(kavrin_class_get_parent(ints), System_Array.get());
    // This is the fixed part of an array object. The class cannot know the number of elements, so
    // they are not included.
    EXPECT_EQ(kavrin_class_instance_size(ints), 32);
    // The rank is part of the identity: int[] and int[,] are different classes.
    EXPECT_NE(kavrin_array_class_get(System_Int32, 2), ints);
    // A null element class gives null, so a failed class lookup can be passed on and checked once
    // at the end.
    EXPECT_EQ(kavrin_array_class_get(nullptr, 1), nullptr);
    // Arrays are not found as classes by name.
    EXPECT_EQ(kavrin_class_from_name(kavrin_get_corlib(), "System", "Int32[]"), nullptr);
}

TEST_F(KavrinMetadata, VirtualAndInterfaceDispatch)
{
    // Dispatch depends on the object's class alone, so neither object needs its constructor run.
    Object* square = kavrin_object_new(Tests_Square);
    Object* shape = kavrin_object_new(Tests_Shape);
    Method* describe = kavrin_class_get_method_from_name(Tests_Shape, "Describe", 0);
    Method* squareDescribe = kavrin_class_get_method_from_name(Tests_Square, "Describe", 0);
    // If Square had no Describe of its own, the lookup would fall back to Shape's and the dispatch
    // checks below would prove nothing.
    ASSERT_NE(squareDescribe, describe);
    EXPECT_TRUE(kavrin_method_is_virtual(describe));
    // The same base Method resolves to the override for a Square and to itself for a Shape.
    EXPECT_EQ(kavrin_object_get_virtual_method(square, describe), squareDescribe);
    EXPECT_EQ(kavrin_object_get_virtual_method(shape, describe), describe);
    // A sealed override is final: returned unchanged.
    Method* squareArea = kavrin_class_get_method_from_name(Tests_Square, "Area", 0);
    EXPECT_TRUE(kavrin_method_get_flags(squareArea) & kMethodAttrFinal);
    EXPECT_EQ(kavrin_object_get_virtual_method(square, squareArea), squareArea);
    // Non-virtual methods are returned unchanged.
    Method* getSides = kavrin_class_get_method_from_name(Tests_Shape, "GetSides", 0);
    EXPECT_EQ(kavrin_object_get_virtual_method(square, getSides), getSides);
    // Interface methods resolve to the implementation; Object's virtuals to overrides.
    Method* resize = kavrin_class_get_method_from_name(Tests_IResizable, "Resize", 1);
    EXPECT_EQ(kavrin_object_get_virtual_method(square, resize), kavrin_class_get_method_from_name(Tests_Square, "Resize", 1));
    // Shape does not implement the interface, so the result is null and must be checked before
    // use. In an invoke the same case raises MissingMethodException.
    EXPECT_EQ(kavrin_object_get_virtual_method(shape, resize), nullptr);
    Method* toString = kavrin_class_get_method_from_name(System_Object, "ToString", 0);
    // The cast treats the string as a plain object, which dispatch needs since it takes an Object
    // pointer.
    Object* text = reinterpret_cast<Object*>(kavrin_string_new("x"));
    // String overrides ToString, so the Method found through Object must resolve to String's own.
    EXPECT_EQ(kavrin_object_get_virtual_method(text, toString), kavrin_class_get_method_from_name(System_String, "ToString", 0));
}

TEST_F(KavrinMetadata, CommonClassesOfTheBaseClassLibraryAreFound)
{
    // Pairs of namespace and name to be found in the base library. The check is for presence only,
    // not for members or layout.
    const char* classes[][2] = {
        {"System.Collections", "IEnumerator"}, {"System", "Object"},          {"System", "Type"},
        {"System", "ValueType"},                {"System", "Attribute"},       {"System", "String"},
        {"System", "Int32"},                    {"System", "Single"},          {"System", "Double"},
        {"System", "SByte"},                    {"System", "Byte"},            {"System", "Char"},
        {"System", "IntPtr"},                   {"System", "UInt16"},          {"System", "UInt32"},
        {"System", "UInt64"},                   {"System", "Int16"},           {"System", "Int64"},
        {"System", "Boolean"},                  {"System", "MulticastDelegate"}, {"System", "AttributeUsageAttribute"},
        {"System.Collections", "Hashtable"},    {"System.Collections", "ArrayList"}, {"System.Collections", "IList"},
        {"System.Collections", "IDictionary"},  {"System", "DateTime"},
        {"System.Runtime.CompilerServices", "FixedBufferAttribute"}, {"System", "Enum"},
        {"System", "IDisposable"},              {"System.Collections.Generic", "Dictionary`2"},
    };
    for (const auto& c : classes)
        EXPECT_NE(kavrin_class_from_name(kavrin_get_corlib(), c[0], c[1]), nullptr) << c[0] << "." << c[1];
    // Interface methods can be looked up by name like those of classes. The Current property is
    // found through its getter, get_Current.
    EXPECT_NE(kavrin_class_get_method_from_name(System_Collections_IEnumerator, "MoveNext", 0), nullptr);
    EXPECT_NE(kavrin_class_get_method_from_name(System_Collections_IEnumerator, "get_Current", 0), nullptr);
    EXPECT_NE(kavrin_class_get_method_from_name(System_IDisposable, "Dispose", 0), nullptr);
}
}
