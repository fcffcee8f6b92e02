/*
 * Looks up script classes and methods by name and checks both the result and what is logged. The
 * Get and Find lookups answer null in silence, while the Require and corlib lookups also log an
 * error that names the missing item. Results are compared with the class handles of the test
 * support code, and the class that declares a found method shows how far up the base chain a
 * search went. The remaining tests cover the recognisers of library collections, an error text and
 * the table of common classes. That last test changes the global manager queries and resets them
 * at its end.
 */
#include "Runtime/Scripting/ScriptingClassLookup.h"

#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

using namespace ScriptingTests;

TEST(ScriptingClassLookup, NestedPathsSplitAtEverySlash)
{
    struct Case
    {
        const char* name;
        ScriptingClassPtr expected;
    };
    // Each segment must match a nested class of the one before it, case included. Two slashes in a
    // row or one at the end leave an empty segment, which matches nothing, and Base/Inner fails
    // because Inner is nested in Derived, not in Base.
    const Case cases[] = {
        {"Base", ScriptingTests_Base},
        {"Derived/Inner", ScriptingTests_Derived_Inner},
        {"Derived/Inner/Deeper", ScriptingTests_Derived_Inner_Deeper},
        {"Derived/Missing", nullptr},
        {"Derived/inner", nullptr},
        {"Derived//Inner", nullptr},
        {"Derived/", nullptr},
        {"Missing/Inner", nullptr},
        {"Base/Inner", nullptr},
    };
    // The capture starts before the lookups, so a log entry from any of the misses below counts
    // against the test.
    LogCapture log;
    log.ForbidAll();
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetScriptingClassByPath(kAssembly, "ScriptingTests", c.name)) << c.name;
    EXPECT_EQ(nullptr, GetScriptingClassByPath(kAssembly, "ScriptingTests", nullptr));
    // An assembly that cannot be found is answered like a missing class, with null.
    EXPECT_EQ(nullptr, GetScriptingClassByPath("Nowhere.dll", "ScriptingTests", "Base"));
}

TEST(ScriptingClassLookup, ReportingLookupsNameWhatIsMissing)
{
    {
        // The successful lookups have a scope of their own, so this capture ends before the one
        // that expects errors begins.
        LogCapture log;
        log.ForbidAll();
        EXPECT_EQ(ScriptingTests_Derived_Inner.get(), RequireScriptingClass(kAssembly, "ScriptingTests", "Derived/Inner"));
        EXPECT_EQ(System_String.get(), GetCorlibClass("System", "String"));
        // BaseOnly is declared in Base, so asking for it on Derived also shows that the search
        // climbs to base classes.
        EXPECT_NE(nullptr, RequireMethod(kAssembly, "ScriptingTests", "Derived", "BaseOnly"));
        EXPECT_NE(nullptr, GetCorlibMethod("System.Collections", "IEnumerator", "MoveNext"));
    }

    LogCapture log;
    EXPECT_EQ(nullptr, RequireScriptingClass(kAssembly, "ScriptingTests", "Derived/Missing"));
    // The text is built as [assembly]namespace.path, with the nested path kept whole instead of
    // only the segment that failed.
    log.Expect(kLogTypeError, "Unable to find type [ScriptingTests.dll]ScriptingTests.Derived/Missing").Mode(kLogModeError).InstanceID(0);
    EXPECT_EQ(nullptr, GetCorlibClass("System", "Nope"));
    log.Expect(kLogTypeError, "Unable to find corlib type System.Nope").Mode(kLogModeError);
    EXPECT_EQ(nullptr, RequireMethod(kAssembly, "ScriptingTests", "Base", "Missing"));
    log.Expect(kLogTypeError, "Unable to find method Missing in [ScriptingTests.dll]ScriptingTests.Base").Mode(kLogModeError);
    // Here the class itself is missing. The one expected message still names the method, with the
    // unresolved class in its path.
    EXPECT_EQ(nullptr, RequireMethod(kAssembly, "ScriptingTests", "Gone", "Describe"));
    log.Expect(kLogTypeError, "Unable to find method Describe in [ScriptingTests.dll]ScriptingTests.Gone");
    EXPECT_EQ(nullptr, GetCorlibMethod("System", "String", "Nope"));
    log.Expect(kLogTypeError, "Unable to find method Nope in corlib System.String").Mode(kLogModeError);
    // Comes after all expectations, so an extra message, such as a separate type error for Gone,
    // would be left over and fail the test.
    log.ForbidUnexpected();
}

TEST(ScriptingClassLookup, MethodsByNameAndByPath)
{
    LogCapture log;
    log.ForbidAll();
    // A null class is accepted and gives null, so the result of a failed class lookup can be
    // passed on directly.
    EXPECT_EQ(nullptr, GetMethodByName(nullptr, "Describe"));
    ScriptingMethodPtr baseOnly = GetMethodByName(ScriptingTests_Derived, "BaseOnly");
    ASSERT_NE(nullptr, baseOnly);
    EXPECT_EQ(ScriptingTests_Base.get(), ScriptingMethodGetClass(baseOnly));
    // Derived has its own Describe, and the search returns that one before it reaches the base.
    EXPECT_EQ(ScriptingTests_Derived.get(), ScriptingMethodGetClass(GetMethodByName(ScriptingTests_Derived, "Describe")));

    EXPECT_EQ(baseOnly, GetMethodByPath(kAssembly, "ScriptingTests", "Derived", "BaseOnly"));
    // Inner is nested in Derived but does not inherit from it, so Derived's inherited methods are
    // not found there.
    EXPECT_EQ(nullptr, GetMethodByPath(kAssembly, "ScriptingTests", "Derived/Inner", "BaseOnly"));
    EXPECT_EQ(nullptr, GetMethodByPath(kAssembly, "ScriptingTests", "Missing", "BaseOnly"));
    // Both path lookups must arrive at the very same method handle, not just at one of the same
    // name.
    EXPECT_EQ(baseOnly, GetMethodByClassPath(kAssembly, "ScriptingTests", "Derived", "BaseOnly"));
    EXPECT_EQ(nullptr, GetMethodByClassPath("Nowhere.dll", "ScriptingTests", "Derived", "BaseOnly"));
}

TEST(ScriptingClassLookup, FilterFlagsOfTheMethodSearch)
{
    // Instance only, on a class whose only method of that name is static.
    EXPECT_EQ(nullptr, FindMethodWithFlags(ScriptingTests_Base, "StaticOnly", kMethodSearchInstanceOnly));
    // The same name is found once static methods are wanted, so the null above comes from the
    // filter and not from a missing method.
    EXPECT_NE(nullptr, FindMethodWithFlags(ScriptingTests_Base, "StaticOnly", kMethodSearchStaticOnly));
    // Parameterless: Derived's Poke(int) is skipped for Base's Poke().
    ScriptingMethodPtr poke = FindMethodWithFlags(ScriptingTests_Derived, "Poke", kMethodSearchNoArguments);
    ASSERT_NE(nullptr, poke);
    // A candidate that a filter rejects does not end the search: Derived.Poke(int) takes one
    // argument, so the walk continues to Base, whose Poke takes none.
    EXPECT_EQ(ScriptingTests_Base.get(), ScriptingMethodGetClass(poke));
    EXPECT_EQ(0, ScriptingMethodGetArgumentCount(poke));
    // Declared only: a method of the base alone is not found.
    EXPECT_EQ(nullptr, FindMethodWithFlags(ScriptingTests_Derived, "BaseOnly", kMethodSearchDeclaredOnly));
    EXPECT_EQ(nullptr, FindMethodWithFlags(nullptr, "BaseOnly", 0));
}

TEST(ScriptingClassLookup, FindMethodBetweenStopsBeforeTheStopClass)
{
    // The walk starts at the second argument and ends before the third; a null stop class lets it
    // run through the whole base chain.
    ScriptingMethodPtr baseOnly = FindMethodBetween("BaseOnly", ScriptingTests_Derived, nullptr);
    ASSERT_NE(nullptr, baseOnly);
    EXPECT_EQ(ScriptingTests_Base.get(), ScriptingMethodGetClass(baseOnly));
    EXPECT_EQ(nullptr, FindMethodBetween("BaseOnly", ScriptingTests_Derived, ScriptingTests_Base));
    // With start and stop equal the range is empty, so even a method that Derived declares itself
    // is not found.
    EXPECT_EQ(nullptr, FindMethodBetween("Describe", ScriptingTests_Derived, ScriptingTests_Derived));
    ScriptingMethodPtr describe = FindMethodBetween("Describe", ScriptingTests_Derived, ScriptingTests_Base);
    ASSERT_NE(nullptr, describe);
    EXPECT_EQ(ScriptingTests_Derived.get(), ScriptingMethodGetClass(describe));
    // Each class is searched alone with any parameter count: the class's own overload wins.
    ScriptingMethodPtr overload = FindMethodBetween("Overload", ScriptingTests_Derived, nullptr);
    ASSERT_NE(nullptr, overload);
    EXPECT_EQ(ScriptingTests_Derived.get(), ScriptingMethodGetClass(overload));
    EXPECT_EQ(nullptr, FindMethodBetween("Missing", ScriptingTests_Derived, nullptr));
}

TEST(ScriptingClassLookup, SkipGenericBaseClassesWalksPastGenericDefinitions)
{
    // The walk starts at the class itself: GenericBase_1 is a generic definition, so its base
    // class Base is the answer.
    EXPECT_EQ(ScriptingTests_Base.get(), SkipGenericBaseClasses(ScriptingTests_GenericBase_1, nullptr));
    // Reaching the stop class ends the walk even when that class is a generic definition, so it is
    // returned itself.
    EXPECT_EQ(ScriptingTests_GenericBase_1.get(), SkipGenericBaseClasses(ScriptingTests_GenericBase_1, ScriptingTests_GenericBase_1));
    EXPECT_EQ(System_Object.get(), SkipGenericBaseClasses(ScriptingTests_GenericBox_1, nullptr));
    // A class that is not generic is returned unchanged, even though it has base classes.
    EXPECT_EQ(ScriptingTests_Derived.get(), SkipGenericBaseClasses(ScriptingTests_Derived, nullptr));
    EXPECT_EQ(ScriptingTests_GenericBox_Int32.get(), SkipGenericBaseClasses(ScriptingTests_GenericBox_Int32, nullptr))
        << "a constructed type is not a definition";
}

TEST(ScriptingClassLookup, RecognisersOfBaseClassLibraryCollections)
{
    ScriptingClassPtr corlibList = ScriptingClassFromName(ScriptingGetCoreLibrary(), "System.Collections.Generic", "List`1");
    ScriptingClassPtr corlibDictionary =
        ScriptingClassFromName(ScriptingGetCoreLibrary(), "System.Collections.Generic", "Dictionary`2");
    ASSERT_NE(nullptr, corlibList);
    ASSERT_NE(nullptr, corlibDictionary);
    EXPECT_TRUE(IsCorlibList(corlibList));
    EXPECT_TRUE(IsCorlibList(ScriptingTests_List_Int32)) << "an instantiation lives in the definition's image";
    EXPECT_TRUE(IsCorlibDictionary(corlibDictionary));
    EXPECT_FALSE(IsCorlibDictionary(corlibList));
    EXPECT_FALSE(IsCorlibList(corlibDictionary));
    // The name is confirmed first, so the refusal below must come from the assembly the class
    // lives in and not from its name.
    ASSERT_STREQ("List`1", ScriptingClassGetName(ScriptingTests_List_1));
    EXPECT_FALSE(IsCorlibList(ScriptingTests_List_1)) << "the same name in another assembly";
    EXPECT_FALSE(IsCorlibList(nullptr));
    EXPECT_FALSE(IsCorlibDictionary(nullptr));

    ScriptingFieldPtr items = GetListItemsField(ScriptingTests_List_Int32);
    ASSERT_NE(nullptr, items);
    EXPECT_STREQ("_items", ScriptingFieldGetName(items));
    EXPECT_EQ(16, ScriptingFieldGetOffset(items));
    EXPECT_EQ(0x1D, ScriptingTypeGetType(ScriptingFieldGetType(items)));
    // A class that is not the library's list gives null, whether it is an ordinary class or a list
    // of the same name from the test assembly.
    EXPECT_EQ(nullptr, GetListItemsField(ScriptingTests_Base));
    EXPECT_EQ(nullptr, GetListItemsField(ScriptingTests_List_1));
}

TEST(ScriptingClassLookup, UnsupportedEnumTypeMessage)
{
    ScriptingFieldPtr color = ScriptingClassGetFieldFromName(ScriptingTests_Settings, "color");
    ASSERT_NE(nullptr, color);
    core::string message = FormatUnsupportedEnumTypeError(color);
    // The enum is written with its namespace but the declaring class without one:
    // ScriptingTests.Color beside plain Settings.
    EXPECT_STREQ("Unsupported enum type 'ScriptingTests.Color' used for field 'color' in class 'Settings'", message.c_str());
}

TEST(ScriptingClassLookup, CommonClassesComeFromTheBaseClassLibrary)
{
    // Zeroed first, so a member that the fill leaves out stays null and is caught by the loop
    // below.
    CommonScriptingClasses classes = {};
    ScriptingImagePtr marker = kavrin_image_loaded(kAssembly);
    // Any non-null image will do as a marker. It shows that the fill leaves this member alone, and
    // it lets the loop below pass for it.
    classes.engineImage = marker;
    {
        LogCapture log;
        log.ForbidAll();
        FillCommonScriptingClasses(classes);
    }
    EXPECT_EQ(marker, classes.engineImage) << "the manager's to set";
    EXPECT_EQ(System_Collections_IEnumerator.get(), classes.iEnumerator);
    EXPECT_EQ(System_Object.get(), classes.systemObject);
    EXPECT_EQ(System_Type.get(), classes.systemType);
    EXPECT_EQ(System_ValueType.get(), classes.valueType);
    EXPECT_EQ(System_Enum.get(), classes.enumClass);
    EXPECT_EQ(System_String.get(), classes.string);
    EXPECT_EQ(System_Int32.get(), classes.int32);
    EXPECT_EQ(System_UInt64.get(), classes.uInt64);
    EXPECT_EQ(System_Single.get(), classes.floatSingle);
    EXPECT_EQ(System_Double.get(), classes.floatDouble);
    EXPECT_EQ(System_Boolean.get(), classes.boolean);
    EXPECT_EQ(System_IntPtr.get(), classes.intPtr);
    EXPECT_EQ(ScriptingArrayClassOf(System_Single, 1), classes.floatSingleArray);
    EXPECT_STREQ("FixedBufferAttribute", ScriptingClassGetName(classes.fixedBufferAttribute));
    EXPECT_STREQ("System.Runtime.CompilerServices", ScriptingClassGetNamespace(classes.fixedBufferAttribute));
    EXPECT_STREQ("DateTime", ScriptingClassGetName(classes.dateTime));
    EXPECT_STREQ("Hashtable", ScriptingClassGetName(classes.hashtable));
    EXPECT_STREQ("IDictionary", ScriptingClassGetName(classes.iDictionary));
    EXPECT_STREQ("MoveNext", ScriptingMethodGetName(classes.iEnumeratorMoveNext));
    EXPECT_STREQ("get_Current", ScriptingMethodGetName(classes.iEnumeratorGetCurrent));
    EXPECT_STREQ("Dispose", ScriptingMethodGetName(classes.iDisposableDispose));
    // Reads the struct as an array of pointers, which works only while every member is
    // pointer-sized. A member of another type would break this loop, while a new pointer member is
    // covered without a change.
    const void* const* fields = reinterpret_cast<const void* const*>(&classes);
    for (size_t i = 0; i < sizeof(classes) / sizeof(void*); ++i)
        EXPECT_NE(nullptr, fields[i]) << "field " << i;

    EXPECT_NE(nullptr, GetCommonScriptingClasses());
    // The common classes are reached through the manager queries, so without those the accessor
    // returns null.
    SetScriptingManagerQueries(nullptr);
    EXPECT_EQ(nullptr, GetCommonScriptingClasses());
    // The queries are global, so they are reset here for the tests that follow.
    ResetManager();
}
