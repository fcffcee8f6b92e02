/*
 * Checks the scripting layer against a live runtime and the classes of a test assembly: metadata
 * queries and method lookup first, then objects, strings, arrays, thread attachment, collection
 * and the reachability pass. Many expected values are raw metadata codes, such as 0x08 for a
 * 32-bit int, or sizes and offsets taken from native structs that mirror the managed classes. A
 * change to a managed test class therefore usually needs a matching change in those structs and in
 * the tables here. The calls are made from the main thread, which is expected to be attached to
 * the runtime; worker threads attach themselves through a scope object.
 */
#include "Runtime/Scripting/ScriptingRuntime.h"

#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threading/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using namespace ScriptingTests;

namespace
{
ScriptingImagePtr TestImage()
{
    return kavrin_image_loaded(kAssembly);
}

// Returns the search result unchecked, so a wrong name or parameter count reaches the calling test
// as null.
ScriptingMethodPtr RuntimeMethod(ScriptingClassPtr klass, const char* name, int count)
{
    return ScriptingClassFindMethod(klass, name, count, kMethodSearchAny);
}

// The caller owns the name buffer, so the text is copied into a std::string before the buffer is
// freed. A null name becomes "<null>", because constructing a std::string from a null pointer is
// undefined.
std::string TypeName(ScriptingTypePtr type)
{
    char* name = ScriptingTypeGetName(type);
    std::string text = name != nullptr ? name : "<null>";
    ScriptingFree(name);
    return text;
}
}

TEST(ScriptingRuntime, TheTestAssemblyAndTheEngineClassesBuildWithoutMetadataErrors)
{
    EXPECT_EQ(0, kavrin_startup_error_count());
    EXPECT_NE(nullptr, TestImage());
    EXPECT_NE(nullptr, EngineObjectClass());
}

TEST(ScriptingRuntime, ClassNamesNamespacesAssembliesAndNesting)
{
    ScriptingClassPtr base = ScriptingTests_Base;
    EXPECT_STREQ("Base", ScriptingClassGetName(base));
    EXPECT_STREQ("ScriptingTests", ScriptingClassGetNamespace(base));
    EXPECT_STREQ("ScriptingTests", ScriptingClassGetAssemblyName(base));
    // The class names are wrapper objects that convert to ScriptingClassPtr when passed to a
    // function. EXPECT_EQ is a template and takes its arguments as they are, so get() supplies the
    // plain pointer.
    EXPECT_EQ(System_Object.get(), ScriptingClassGetParent(base));
    EXPECT_EQ(nullptr, ScriptingClassGetParent(System_Object));
    EXPECT_EQ(nullptr, ScriptingClassGetDeclaringClass(base));
    EXPECT_EQ(TestImage(), ScriptingClassGetImage(base));
    EXPECT_EQ(base, ScriptingClassFromName(TestImage(), "ScriptingTests", "Base"));
    EXPECT_EQ(nullptr, ScriptingClassFromName(TestImage(), "ScriptingTests", "Missing"));
    EXPECT_EQ(nullptr, ScriptingClassFromName(nullptr, "ScriptingTests", "Base"));
    EXPECT_EQ(ScriptingClassGetImage(System_Object), ScriptingGetCoreLibrary());

    ScriptingClassPtr inner = ScriptingTests_Derived_Inner;
    EXPECT_STREQ("Inner", ScriptingClassGetName(inner));
    // A nested class reports an empty namespace, neither null nor the one of its declaring class.
    // Code that needs the full name has to walk outwards through the declaring classes.
    EXPECT_STREQ("", ScriptingClassGetNamespace(inner));
    EXPECT_EQ(ScriptingTests_Derived.get(), ScriptingClassGetDeclaringClass(inner));
    EXPECT_EQ(inner, ScriptingClassGetDeclaringClass(ScriptingTests_Derived_Inner_Deeper));
}

TEST(ScriptingRuntime, FindScriptingClassAsksTheScriptingManager)
{
    EXPECT_EQ(ScriptingTests_Base.get(), FindScriptingClass(kAssembly, "ScriptingTests", "Base"));
    EXPECT_EQ(System_String.get(), FindScriptingClass("mscorlib.dll", "System", "String"));
    EXPECT_EQ(nullptr, FindScriptingClass("Nowhere.dll", "ScriptingTests", "Base"));

    // The queries are global state, so ResetManager has to follow before the test ends, or lookups
    // in later tests would find no manager either.
    SetScriptingManagerQueries(nullptr);
    EXPECT_EQ(nullptr, FindScriptingClass(kAssembly, "ScriptingTests", "Base")) << "no manager, no classes";
    ResetManager();
}

TEST(ScriptingRuntime, TypeDescriptorsAndSystemTypeObjectsBothWays)
{
    struct Case
    {
        ScriptingClassPtr klass;
        int kind;
    };
    // The codes are the element types of the metadata format. Strings and ints have codes of their
    // own, 0x0E and 0x08, instead of the general 0x12 for a class and 0x11 for a value type, and
    // an instantiated generic such as the int list gives 0x15 whatever its definition is.
    const Case cases[] = {
        {ScriptingTests_Base, 0x12}, {ScriptingTests_Point, 0x11}, {System_String, 0x0E},
        {System_Int32, 0x08},        {ScriptingTests_List_Int32, 0x15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ScriptingClassGetName(c.klass));
        ScriptingTypePtr type = ScriptingClassGetType(c.klass);
        EXPECT_EQ(c.kind, ScriptingTypeGetType(type));
        EXPECT_EQ(c.klass, ScriptingClassFromType(type));
        EXPECT_EQ(c.klass, ScriptingTypeGetClassOrElementClass(type));
        ScriptingObjectPtr systemType = ScriptingClassGetSystemTypeObject(c.klass);
        ASSERT_NE(nullptr, systemType);
        // A subclass test instead of equality, since the runtime may represent types with an
        // internal class derived from System.Type.
        EXPECT_TRUE(ScriptingClassIsSubclassOf(ScriptingObjectGetClass(systemType), System_Type));
        EXPECT_EQ(systemType, ScriptingClassGetSystemTypeObject(c.klass)) << "one Type object per class";
        EXPECT_EQ(c.klass, ScriptingClassFromSystemType(systemType));
    }
    EXPECT_EQ(nullptr, ScriptingClassGetSystemTypeObject(nullptr));
    EXPECT_EQ(nullptr, ScriptingClassFromSystemType(nullptr));

    // Parameter types of Take12: bool, int, float, string, object, Point, int[], Mode, long, nint, ulong, out object.
    ScriptingMethodPtr take12 = RuntimeMethod(ScriptingTests_Recorder, "Take12", 12);
    ASSERT_NE(nullptr, take12);
    // One code per parameter, in declaration order. The enum Mode at index 7 gives 0x11 just like
    // the struct Point at index 5, and the out object at index 11 gives 0x1C like the plain object
    // at index 4, so this code alone tells neither an enum from a struct nor an out parameter from
    // a normal one.
    const int kinds[] = {0x02, 0x08, 0x0C, 0x0E, 0x1C, 0x11, 0x1D, 0x11, 0x0A, 0x18, 0x0B, 0x1C};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(kinds[i], ScriptingTypeGetType(ScriptingMethodGetNthArgumentType(take12, i))) << "parameter " << i;
    ScriptingTypePtr intArray = ScriptingMethodGetNthArgumentType(take12, 6);
    // For an array type the two lookups differ: one gives the element class, the other does not.
    // For the types in the table above both gave the same class.
    EXPECT_EQ(System_Int32.get(), ScriptingTypeGetClassOrElementClass(intArray));
    EXPECT_NE(System_Int32.get(), ScriptingClassFromType(intArray));
    EXPECT_EQ("System.Int32[]", TypeName(intArray));
    EXPECT_EQ("ScriptingTests.Point", TypeName(ScriptingMethodGetNthArgumentType(take12, 5)));
    EXPECT_EQ("System.Int64", TypeName(ScriptingMethodGetNthArgumentType(take12, 8)));
}

TEST(ScriptingRuntime, ClassKindsFlagsAndSizes)
{
    struct Case
    {
        ScriptingClassPtr klass;
        bool valueType, isEnum, abstract, interface, generic, inflated;
    };
    // The columns are not exclusive: an enum is also a value type, and an interface also counts as
    // abstract. Generic and inflated do exclude each other in these rows: the open GenericBox is
    // generic, while GenericBox with int filled in is inflated only.
    const Case cases[] = {
        {ScriptingTests_Base, false, false, false, false, false, false},
        {ScriptingTests_Point, true, false, false, false, false, false},
        {ScriptingTests_Color, true, true, false, false, false, false},
        {ScriptingTests_AbstractShape, false, false, true, false, false, false},
        {ScriptingTests_IShape, false, false, true, true, false, false},
        {ScriptingTests_GenericBox_1, false, false, false, false, true, false},
        {ScriptingTests_GenericBox_Int32, false, false, false, false, false, true},
        {ScriptingTests_List_Int32, false, false, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ScriptingClassGetName(c.klass));
        EXPECT_EQ(c.valueType, ScriptingClassIsValueType(c.klass));
        EXPECT_EQ(c.isEnum, ScriptingClassIsEnum(c.klass));
        EXPECT_EQ(c.abstract, ScriptingClassIsAbstract(c.klass));
        EXPECT_EQ(c.interface, ScriptingClassIsInterface(c.klass));
        EXPECT_EQ(c.generic, ScriptingClassIsGeneric(c.klass));
        EXPECT_EQ(c.inflated, ScriptingClassIsInflated(c.klass));
    }

    // TypeAttributes: public 0x1, abstract 0x80, sealed 0x100, serializable 0x2000.
    EXPECT_EQ(0x2001, ScriptingClassGetFlags(ScriptingTests_Base) & 0x21FF);
    // 0x181 is sealed 0x100 + abstract 0x80 + public 0x1. The mask also keeps 0x2000, so the check
    // proves that the class is not serializable.
    EXPECT_EQ(0x181, ScriptingClassGetFlags(ScriptingTests_Recorder) & 0x21FF) << "a static class is abstract and sealed";
    // Base carries 0x2000 and Derived does not: the serializable bit describes the class that
    // declares it and is not inherited.
    EXPECT_EQ(0x1, ScriptingClassGetFlags(ScriptingTests_Derived) & 0x2187);

    // The native Base and Derived structs include the 16-byte object header, so their sizes
    // compare directly. The native Point is the bare value, which is why the header is added for
    // its boxed size and left out for its array element size.
    EXPECT_EQ((int)sizeof(Base), ScriptingClassGetInstanceSize(ScriptingTests_Base));
    EXPECT_EQ((int)sizeof(Derived), ScriptingClassGetInstanceSize(ScriptingTests_Derived));
    EXPECT_EQ(16 + (int)sizeof(Point), ScriptingClassGetInstanceSize(ScriptingTests_Point)) << "a boxed value";
    EXPECT_EQ((int)sizeof(Point), ScriptingClassGetArrayElementSize(ScriptingTests_Point));
    // An enum is stored as its underlying type, so Color takes one byte per element. The base type
    // checks below agree: Color gives 0x05, an unsigned byte, and Mode gives 0x08, the code of
    // System.Int32.
    EXPECT_EQ(1, ScriptingClassGetArrayElementSize(ScriptingTests_Color));
    EXPECT_EQ(8, ScriptingClassGetArrayElementSize(ScriptingTests_Base)) << "a reference";
    EXPECT_EQ(4, ScriptingClassGetArrayElementSize(System_Int32));

    ScriptingTypePtr colorBase = ScriptingClassGetEnumBaseType(ScriptingTests_Color);
    ASSERT_NE(nullptr, colorBase);
    EXPECT_EQ(0x05, ScriptingTypeGetType(colorBase));
    EXPECT_EQ(0x08, ScriptingTypeGetType(ScriptingClassGetEnumBaseType(ScriptingTests_Mode)));
    EXPECT_EQ(nullptr, ScriptingClassGetEnumBaseType(ScriptingTests_Base));
}

TEST(ScriptingRuntime, SubclassTestsIncludeInterfacesParentTestsDoNot)
{
    EXPECT_TRUE(ScriptingClassIsSubclassOf(ScriptingTests_Derived, ScriptingTests_Base));
    // A class counts as a subclass of itself, and below as its own parent too, so neither call
    // tests for strict derivation.
    EXPECT_TRUE(ScriptingClassIsSubclassOf(ScriptingTests_Base, ScriptingTests_Base));
    EXPECT_FALSE(ScriptingClassIsSubclassOf(ScriptingTests_Base, ScriptingTests_Derived));
    EXPECT_TRUE(ScriptingClassIsSubclassOf(ScriptingTests_AbstractShape, ScriptingTests_IShape));
    EXPECT_TRUE(ScriptingClassIsSubclassOf(ScriptingTests_EngineThing, EngineObjectClass()));

    EXPECT_TRUE(ScriptingClassHasParent(ScriptingTests_Derived, ScriptingTests_Base));
    EXPECT_TRUE(ScriptingClassHasParent(ScriptingTests_Derived, ScriptingTests_Derived));
    EXPECT_TRUE(ScriptingClassHasParent(ScriptingTests_Derived, System_Object));
    EXPECT_FALSE(ScriptingClassHasParent(ScriptingTests_Base, ScriptingTests_Derived));
    // The same pair passed the subclass test above. The parent test follows base classes only, so
    // an implemented interface does not count.
    EXPECT_FALSE(ScriptingClassHasParent(ScriptingTests_AbstractShape, ScriptingTests_IShape));
}

TEST(ScriptingRuntime, AttributesOfClassesMethodsAndFields)
{
    EXPECT_TRUE(ScriptingClassHasAttribute(ScriptingTests_Base, ScriptingTests_TagAttribute));
    EXPECT_TRUE(ScriptingClassHasAttribute(ScriptingTests_Base, System_Attribute)) << "derived attribute classes count";
    EXPECT_FALSE(ScriptingClassHasAttribute(ScriptingTests_Base, ScriptingTests_OtherAttribute));
    EXPECT_FALSE(ScriptingClassHasAttribute(ScriptingTests_Recorder, ScriptingTests_TagAttribute));

    EXPECT_TRUE(ScriptingMethodHasAttribute(RuntimeMethod(ScriptingTests_Base, "Describe", 0), ScriptingTests_TagAttribute));
    EXPECT_FALSE(ScriptingMethodHasAttribute(RuntimeMethod(ScriptingTests_Base, "BaseOnly", 0), ScriptingTests_TagAttribute));

    ScriptingFieldPtr value = ScriptingClassGetFieldFromName(ScriptingTests_Base, "value");
    ScriptingFieldPtr label = ScriptingClassGetFieldFromName(ScriptingTests_Base, "label");
    ASSERT_NE(nullptr, value);
    ASSERT_NE(nullptr, label);
    // The field handle is enough to find the attribute; the first argument may be null.
    EXPECT_TRUE(ScriptingFieldHasAttribute(nullptr, value, ScriptingTests_TagAttribute));
    EXPECT_FALSE(ScriptingFieldHasAttribute(nullptr, label, ScriptingTests_TagAttribute));
}

TEST(ScriptingRuntime, FieldsByNameWalkTheBaseChain)
{
    ScriptingFieldPtr value = ScriptingClassGetFieldFromName(ScriptingTests_Derived, "value");
    ASSERT_NE(nullptr, value);
    EXPECT_STREQ("value", ScriptingFieldGetName(value));
    // The parent is the class that declares the field, Base, even though the search began at
    // Derived.
    EXPECT_EQ(ScriptingTests_Base.get(), ScriptingFieldGetParent(value));
    EXPECT_EQ(16, ScriptingFieldGetOffset(value)) << "offsets count the object header";
    EXPECT_EQ(0x08, ScriptingTypeGetType(ScriptingFieldGetType(value)));
    EXPECT_EQ(0x6, ScriptingFieldGetFlags(value) & 0x7) << "public";

    ScriptingFieldPtr ratio = ScriptingClassGetFieldFromName(ScriptingTests_Derived, "ratio");
    ASSERT_NE(nullptr, ratio);
    // 0x84 is 0x80 for not serialized plus 0x4 for family access; the mask 0x87 keeps the three
    // access bits and that one flag.
    EXPECT_EQ(0x84, ScriptingFieldGetFlags(ratio) & 0x87) << "family, not serialized";
    // The int field value takes 4 bytes at offset 16, so ratio follows at 16 + 4 = 20.
    EXPECT_EQ(20, ScriptingFieldGetOffset(ratio));

    ScriptingFieldPtr extra = ScriptingClassGetFieldFromName(ScriptingTests_Derived, "extra");
    ASSERT_NE(nullptr, extra);
    // Ties the native Derived struct to the managed layout; other tests depend on that match when
    // they use its size.
    EXPECT_EQ((int)offsetof(Derived, extra), ScriptingFieldGetOffset(extra));
    EXPECT_EQ(nullptr, ScriptingClassGetFieldFromName(ScriptingTests_Derived, "missing"));
    EXPECT_EQ(nullptr, ScriptingClassGetFieldFromName(ScriptingTests_Base, "extra")) << "not in the base";
}

TEST(ScriptingRuntime, MemberListsHoldWhatTheClassItselfDeclares)
{
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingClassGetFields(ScriptingTests_Base, fields);
    ASSERT_EQ(4u, fields.size());
    // Declaration order, with the static s_Counter listed among the instance fields. Callers that
    // want only one kind have to filter by flags.
    const char* const names[] = {"value", "ratio", "label", "s_Counter"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_STREQ(names[i], ScriptingFieldGetName(fields[i])) << i;
    // Doubling reaches exactly 4 here. A fifth field in Base would make it 8, so this number has
    // to change along with the names.
    EXPECT_EQ(4u, fields.capacity()) << "grown by doubling";

    dynamic_array<ScriptingFieldPtr> derivedFields(kMemTempAlloc);
    ScriptingClassGetFields(ScriptingTests_Derived, derivedFields);
    ASSERT_EQ(1u, derivedFields.size()) << "inherited fields are not listed";
    EXPECT_STREQ("extra", ScriptingFieldGetName(derivedFields[0]));

    dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
    ScriptingClassGetMethods(ScriptingTests_Derived, methods);
    ASSERT_EQ(4u, methods.size());
    EXPECT_STREQ("Describe", ScriptingMethodGetName(methods[0]));
    EXPECT_STREQ("Overload", ScriptingMethodGetName(methods[3]));
    for (ScriptingMethodPtr method : methods)
        EXPECT_EQ(ScriptingTests_Derived.get(), ScriptingMethodGetClass(method));

    // Appending keeps what the vector held.
    ScriptingClassGetMethods(ScriptingTests_Derived, methods);
    EXPECT_EQ(8u, methods.size());

    dynamic_array<ScriptingClassPtr> nested(kMemTempAlloc);
    ScriptingClassGetNestedTypes(ScriptingTests_Derived, nested);
    ASSERT_EQ(1u, nested.size());
    EXPECT_EQ(ScriptingTests_Derived_Inner.get(), nested[0]);
    // The list functions append, so without this clear Inner would still be in the vector and the
    // emptiness check would fail.
    nested.clear();
    ScriptingClassGetNestedTypes(ScriptingTests_Base, nested);
    EXPECT_TRUE(nested.empty());
}

TEST(ScriptingRuntime, FindMethodAppliesCountKindAndClassFilters)
{
    struct Case
    {
        const char* what;
        ScriptingClassPtr klass;
        const char* name;
        // -1 accepts any number of parameters.
        int count;
        // Bits that narrow the search: 1 instance methods only, 2 static methods only, 4
        // parameterless methods only, 8 the given class without its bases. 0 applies none of them.
        int flags;
        ScriptingClassPtr foundOn;      // null: nothing found
        int parameters;
        bool isStatic;
    };
    ScriptingClassPtr base = ScriptingTests_Base;
    ScriptingClassPtr derived = ScriptingTests_Derived;
    // The search finishes one class before it moves to the base. "Overload" on Derived with any
    // count stops at Derived's one-parameter method, while count 2 matches nothing there and goes
    // on to Base. "Shared" is an instance method in Derived and a static one in Base, so the
    // static filter passes over the nearer one, and asking for both kinds at once rejects every
    // candidate, since a method is one or the other.
    const Case cases[] = {
        {"any count: the first overload in enumeration order", base, "Overload", -1, 0, base, 0, false},
        {"exact count", base, "Overload", 2, 0, base, 2, false},
        {"the class's own overload comes before its base's", derived, "Overload", -1, 0, derived, 1, false},
        {"a count only the base has", derived, "Overload", 2, 0, base, 2, false},
        {"declared-only misses the base", derived, "Overload", 2, 8, nullptr, 0, false},
        {"a base-only method", derived, "BaseOnly", -1, 0, base, 0, false},
        {"a base-only method, declared only", derived, "BaseOnly", -1, 8, nullptr, 0, false},
        {"static only skips the instance method", derived, "Shared", -1, 2, base, 0, true},
        {"instance only", derived, "Shared", -1, 1, derived, 0, false},
        {"instance only on a static-only name", base, "Shared", -1, 1, nullptr, 0, false},
        {"instance and static together accept nothing", derived, "Shared", -1, 3, nullptr, 0, false},
        {"parameterless skips Poke(int) for the base's Poke()", derived, "Poke", -1, 4, base, 0, false},
        {"the open generic method is never taken", base, "Identity", -1, 0, base, 1, true},
        {"unknown name", derived, "Missing", -1, 0, nullptr, 0, false},
        {"names compare case-sensitively", base, "overload", -1, 0, nullptr, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScriptingMethodPtr method = ScriptingClassFindMethod(c.klass, c.name, c.count, c.flags);
        if (c.foundOn == nullptr)
        {
            EXPECT_EQ(nullptr, method);
            continue;
        }
        // The calls below need a real method. ASSERT_NE leaves the whole test, so after a failure
        // here the remaining rows are not run.
        ASSERT_NE(nullptr, method);
        EXPECT_STREQ(c.name, ScriptingMethodGetName(method));
        EXPECT_EQ(c.foundOn, ScriptingMethodGetClass(method));
        EXPECT_EQ(c.parameters, ScriptingMethodGetArgumentCount(method));
        EXPECT_EQ(!c.isStatic, ScriptingMethodIsInstance(method));
        // Matters for the Identity row: an open generic method has no concrete types to run with,
        // so the search has to pick the ordinary overload.
        EXPECT_FALSE(kavrin_method_is_generic(method));
        // The lookup by name takes no flags, so it can only be expected to agree with rows that
        // set none.
        if (c.flags == 0)
        {
            EXPECT_EQ(method, ScriptingClassGetMethodByName(c.klass, c.name, c.count));
        }
    }
}

TEST(ScriptingRuntime, MethodSignaturesAndVirtualDispatch)
{
    ScriptingMethodPtr overload = RuntimeMethod(ScriptingTests_Base, "Overload", 2);
    EXPECT_EQ(0x08, ScriptingTypeGetType(ScriptingMethodGetNthArgumentType(overload, 1)));
    // Two parameters make 0 and 1 the valid indexes; the first one past the end and a negative one
    // both give null.
    EXPECT_EQ(nullptr, ScriptingMethodGetNthArgumentType(overload, 2));
    EXPECT_EQ(nullptr, ScriptingMethodGetNthArgumentType(overload, -1));
    EXPECT_EQ(0x08, ScriptingTypeGetType(ScriptingMethodGetReturnType(overload)));
    // A method that returns nothing still has a return type descriptor, void with code 0x01, not
    // null.
    EXPECT_EQ(0x01, ScriptingTypeGetType(ScriptingMethodGetReturnType(RuntimeMethod(ScriptingTests_Recorder, "Nothing", 0))));
    EXPECT_EQ(0x0E, ScriptingTypeGetType(ScriptingMethodGetReturnType(RuntimeMethod(ScriptingTests_Base, "Describe", 0))));

    ScriptingMethodPtr describe = RuntimeMethod(ScriptingTests_Base, "Describe", 0);
    ScriptingMethodPtr baseOnly = RuntimeMethod(ScriptingTests_Base, "BaseOnly", 0);
    ScriptingObjectPtr derived = ScriptingObjectNew(ScriptingTests_Derived);
    ScriptingObjectPtr base = ScriptingObjectNew(ScriptingTests_Base);
    // The method handle comes from Base but the object is a Derived, so the lookup gives Derived's
    // override. The same handle with a Base object comes back unchanged.
    ScriptingMethodPtr resolved = ScriptingObjectGetVirtualMethod(derived, describe);
    EXPECT_EQ(ScriptingTests_Derived.get(), ScriptingMethodGetClass(resolved));
    EXPECT_EQ(describe, ScriptingObjectGetVirtualMethod(base, describe));
    EXPECT_EQ(baseOnly, ScriptingObjectGetVirtualMethod(derived, baseOnly)) << "not virtual: unchanged";
}

TEST(ScriptingRuntime, NewObjectsAreZeroFilledAndFailuresAreNull)
{
    ScriptingObjectPtr object = ScriptingObjectNew(ScriptingTests_Base);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(ScriptingTests_Base.get(), ScriptingObjectGetClass(object));
    // The cast works because the native struct starts with the object header, which puts value at
    // offset 16 as in the managed class.
    Base* base = reinterpret_cast<Base*>(object);
    EXPECT_EQ(0, base->value) << "no constructor runs";
    EXPECT_EQ(nullptr, base->label);
    // Unboxing only steps over the 16-byte header. Base is not a value type and is accepted all
    // the same, so callers have to check the class themselves.
    EXPECT_EQ(reinterpret_cast<char*>(object) + 16, ScriptingObjectUnbox(object));

    // The runtime refuses these allocations; the refusal must not escape as an exception.
    EXPECT_EQ(nullptr, ScriptingObjectNew(ScriptingTests_AbstractShape));
    EXPECT_EQ(nullptr, ScriptingObjectNew(ScriptingTests_IShape));
    EXPECT_EQ(nullptr, ScriptingObjectNew(ScriptingTests_GenericBox_1));
    EXPECT_EQ(nullptr, ScriptingObjectNew(nullptr));
}

TEST(ScriptingRuntime, StringsBetweenUtf8AndUtf16)
{
    // Ten bytes of UTF-8 become 7 UTF-16 units: the accented letter takes two bytes and the euro
    // sign three, but each is a single unit, at index 1 and index 6.
    ScriptingStringPtr text = ScriptingStringNew("h\xC3\xA9llo \xE2\x82\xAC");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(7, ScriptingStringGetLength(text));
    EXPECT_EQ(0x00E9, ScriptingStringGetChars(text).chars[1]);
    EXPECT_EQ(0x20AC, ScriptingStringGetChars(text).chars[6]);
    EXPECT_EQ(7, ScriptingStringGetChars(text).length);

    core::string back = ScriptingStringToCoreString(text);
    EXPECT_EQ(std::string("h\xC3\xA9llo \xE2\x82\xAC"), std::string(back.c_str(), back.size()));
    EXPECT_EQ(68, back.get_memory_label().identifier);

    EXPECT_EQ("abc", Utf8(ScriptingStringNewWithLength("abcdef", 3)));
    // Both sides need an explicit length, since a plain C string would end at the embedded zero.
    EXPECT_EQ(std::string("a\0b", 3), Utf8(ScriptingStringNewWithLength("a\0bc", 3))) << "exactly that many bytes";
    // A null C string makes an empty script string instead of a null one, so the result can be
    // used without a check.
    ScriptingStringPtr empty = ScriptingStringNew(nullptr);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, ScriptingStringGetLength(empty));
    EXPECT_EQ(0, ScriptingStringGetLength(nullptr));

    EXPECT_TRUE(ScriptingStringToCoreString(empty).empty());
    core::string none = ScriptingStringToCoreString(nullptr);
    EXPECT_TRUE(none.empty());
    // The empty string made from null carries the same memory label as a converted one, so callers
    // need not treat its allocation differently.
    EXPECT_EQ(68, none.get_memory_label().identifier);

    // An unpaired surrogate converts leniently (encoded as it is) instead of failing.
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b'};
    // The lone 0xD800 comes out as the three bytes ED A0 80, 5 bytes in all. Strict UTF-8 does not
    // allow surrogates, so a strict decoder would reject this result.
    core::string surrogate = ScriptingStringToCoreString(FromRuntimeString(kavrin_string_new_utf16(lone, 3)));
    EXPECT_EQ(std::string("a\xED\xA0\x80" "b"), std::string(surrogate.c_str(), surrogate.size()));
}

TEST(ScriptingRuntime, InvalidUtf8BecomesReplacementCharactersAndAnErrorEntry)
{
    // The capture has to exist before the conversion, which is what logs the error.
    LogCapture log;
    // The literal is split because a b right after \xFF would be read as part of the hex escape.
    // FF never occurs in UTF-8, and C3 starts a two-byte sequence that the end of the string cuts
    // off, so each gives one U+FFFD and the length is 4.
    ScriptingStringPtr text = ScriptingStringNew("a\xFF" "b\xC3");
    ASSERT_NE(nullptr, text);
    ASSERT_EQ(4, ScriptingStringGetLength(text));
    EXPECT_EQ(u'a', ScriptingStringGetChars(text).chars[0]);
    EXPECT_EQ(0xFFFD, ScriptingStringGetChars(text).chars[1]);
    EXPECT_EQ(u'b', ScriptingStringGetChars(text).chars[2]);
    EXPECT_EQ(0xFFFD, ScriptingStringGetChars(text).chars[3]);
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("invalid UTF-8"));
}

TEST(ScriptingRuntime, CollectionMarkerIsRegisteredInTheGCCategory)
{
    int found = 0;
    // Walks the whole chain instead of stopping at the first match, so a marker registered twice
    // fails the count below.
    for (ProfilerMarker* marker = ProfilerMarker::GetFirstMarker(); marker != nullptr; marker = marker->GetNext())
    {
        if (std::strcmp(marker->GetName(), "GC.Collect") != 0)
            continue;
        ++found;
        EXPECT_EQ(15, marker->GetCategory());
    }
    EXPECT_EQ(1, found);
}

TEST(ScriptingRuntime, ArraysOfValuesAndTheirElementAddresses)
{
    ScriptingArrayPtr numbers = ScriptingArrayNew(System_Int32, 4, 3);
    ASSERT_NE(nullptr, numbers);
    EXPECT_EQ(3u, ScriptingArrayGetLength(numbers));
    EXPECT_EQ(3u, ScriptingArrayGetLengthOrZero(numbers));
    EXPECT_EQ(0u, ScriptingArrayGetLengthOrZero(nullptr));
    // Elements start 32 bytes into the array object, so index 2 of 4-byte elements lies at 32 + 2
    // * 4 = 40. The caller passes the element size, and a wrong one would give a wrong address.
    EXPECT_EQ(reinterpret_cast<char*>(numbers) + 32, ScriptingArrayElementPtr(numbers, 0, 4));
    EXPECT_EQ(reinterpret_cast<char*>(numbers) + 40, ScriptingArrayElementPtr(numbers, 2, 4));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, *static_cast<int32_t*>(ScriptingArrayElementPtr(numbers, i, 4))) << "zero-filled";
    *static_cast<int32_t*>(ScriptingArrayElementPtr(numbers, 2, 4)) = 42;
    // Reads back through the runtime's own accessor what was written through the computed address,
    // so both have to agree on the layout.
    EXPECT_EQ(42, kavrin::ArrayElements<int32_t>(numbers)[2]);
    EXPECT_EQ(numbers, ScriptingObjectToArray(ArrayAsObject(numbers)));

    ScriptingClassPtr arrayClass = ScriptingArrayClassOf(System_Int32, 1);
    ASSERT_NE(nullptr, arrayClass);
    EXPECT_EQ(arrayClass, ScriptingObjectGetClass(ArrayAsObject(numbers)));
    EXPECT_EQ(4, ScriptingArrayClassGetElementSize(arrayClass));
    EXPECT_EQ((int)sizeof(Point), ScriptingArrayClassGetElementSize(ScriptingArrayClassOf(ScriptingTests_Point, 1)));

    ScriptingArrayPtr points = ScriptingArrayNew(ScriptingTests_Point, sizeof(Point), 2);
    ASSERT_NE(nullptr, points);
    // Index 1 rather than 0, because only a later element shows whether the stride is right.
    static_cast<Point*>(ScriptingArrayElementPtr(points, 1, sizeof(Point)))->y = 2.5f;
    EXPECT_EQ(2.5f, kavrin::ArrayElements<Point>(points)[1].y);
}

TEST(ScriptingRuntime, ImpossibleArraysAreNullWithAnError)
{
    LogCapture log;
    // One more than 2147483647, the largest 32-bit signed length. The cast comes first so that the
    // shift is done in size_t and not in int.
    EXPECT_EQ(nullptr, ScriptingArrayNew(System_Int32, 4, (size_t)1 << 31));
    log.Expect(kLogTypeError, "Failed to create a script array of 2147483648 elements of System.Int32.");
    EXPECT_EQ(nullptr, ScriptingArrayNew(nullptr, 4, 1));
    log.Expect(kLogTypeError, "Failed to create a script array: no element class.");
}

TEST(ScriptingRuntime, ThreadsAttachForTheScopeOfAnAttachScope)
{
    EXPECT_TRUE(ScriptingThreadIsAttached()) << "the main thread";
    EXPECT_EQ(kavrin_get_root_domain(), GetScriptingRootDomain());
    EXPECT_NE(nullptr, GetScriptingRootDomain());
    // Generation 0 is the highest, so a collection up to the maximum generation covers everything.
    EXPECT_EQ(0, ScriptingGCMaxGeneration());

    // Each flag starts with the opposite of its expected value, so a worker that did not get that
    // far fails the checks.
    bool before = true, during = false, after = true, stringMade = false;
    std::thread worker([&] {
        before = ScriptingThreadIsAttached();
        {
            ScriptingThreadAttachScope scope;
            during = ScriptingThreadIsAttached();
            stringMade = Utf8(ScriptingStringNew("from a worker")) == "from a worker";
        }
        after = ScriptingThreadIsAttached();
    });
    // The flags are plain bools; joining first orders the worker's writes before the reads below.
    worker.join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(during);
    EXPECT_TRUE(stringMade);
    EXPECT_FALSE(after);

    // A scope on an attached thread leaves it attached.
    {
        // Leaving the scope must detach only a thread that the scope itself attached, or the main
        // thread would lose the runtime for the rest of the run.
        ScriptingThreadAttachScope scope;
    }
    EXPECT_TRUE(ScriptingThreadIsAttached());
}

// A collection stops the other attached threads with a signal. A thread holding an engine lock
// may collect (the preload thread holds the loading lock while it builds script objects), so an
// attached thread waiting for that lock must still answer the stop signal: under ThreadSanitizer,
// which hands a thread its signals only at intercepted calls, a wait in pthread_mutex_lock never
// did, and the collection aborted ("Signals delivery fails constantly").
TEST(ScriptingRuntime, AThreadWaitingForALockTheCollectorHoldsAnswersTheCollection)
{
    Mutex lock;
    std::atomic<bool> attached{false}, locked{false};
    // Taken before the worker starts, so the worker is certain to find the lock held.
    lock.Lock();
    std::thread worker([&] {
        ScriptingThreadAttachScope scope;
        attached = true;
        Mutex::AutoLock hold(lock);
        locked = true;
    });
    // The flag is set just before the worker asks for the lock, so it proves the attachment but
    // not yet the wait.
    while (!attached)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // the worker is waiting for the lock
    // Several collections in a row, so the worker also has to answer again after it was stopped
    // and resumed in the middle of its wait.
    for (int i = 0; i < 3; ++i)
        ScriptingGCCollect(ScriptingGCMaxGeneration());
    // Being interrupted must not end the wait early: the main thread still holds the lock here.
    EXPECT_FALSE(locked);
    // Must come before the join, since the worker cannot finish without the lock.
    lock.Unlock();
    worker.join();
    EXPECT_TRUE(locked);
}

namespace
{
struct LivenessResult
{
    std::vector<ScriptingObjectPtr> found;
    int batches = 0;
};
// Globals, because the world callbacks take no arguments and capture nothing, so they have no
// other place to count.
int g_WorldStops = 0;
int g_WorldStarts = 0;

// Called once per batch with the pointer that was given to ScriptingLivenessBegin. It appends, so
// the batches add up in one vector.
void CollectFound(ScriptingObjectPtr* objects, int count, void* userData)
{
    LivenessResult* result = static_cast<LivenessResult*>(userData);
    ++result->batches;
    result->found.insert(result->found.end(), objects, objects + count);
}
}

TEST(ScriptingRuntime, ReachabilityPassReportsObjectsOfTheFilterClassOnce)
{
    ScriptingObjectPtr items[4] = {ScriptingObjectNew(ScriptingTests_Base), ScriptingObjectNew(ScriptingTests_Derived),
                                   ScriptingObjectNew(ScriptingTests_Point), nullptr};
    // The first object appears twice in the root array, so reporting each array slot would give it
    // twice.
    items[3] = items[0];
    // The element class is System.Object, so that one array can hold Base, Derived and the boxed
    // Point.
    ScriptingArrayPtr root = ScriptingArrayFromObjects(items, 4, System_Object);
    ASSERT_NE(nullptr, root);

    LivenessResult result;
    g_WorldStops = g_WorldStarts = 0;
    // The 1 is the largest batch size. The callback that restarts the world is passed before the
    // one that stops it; swapping them would still compile, as both have the same form.
    void* state = ScriptingLivenessBegin(ScriptingTests_Base, 1, &CollectFound, &result, [] { ++g_WorldStarts; },
                                         [] { ++g_WorldStops; });
    EXPECT_EQ(1, g_WorldStops);
    ScriptingLivenessFromRoot(ArrayAsObject(root), state);
    // The same root again within one pass: objects already reached are remembered in the state, so
    // nothing is reported a second time.
    ScriptingLivenessFromRoot(ArrayAsObject(root), state);
    ScriptingLivenessEnd(state);
    EXPECT_EQ(1, g_WorldStarts);
    ASSERT_EQ(2u, result.found.size()) << "Base and Derived, each once; not the boxed Point";
    EXPECT_EQ(2, result.batches) << "batches of at most one object";
    // The order in which objects are reached is left open, so either order passes.
    EXPECT_TRUE((result.found[0] == items[0] && result.found[1] == items[1]) ||
                (result.found[0] == items[1] && result.found[1] == items[0]));
}
