// The application's bases that need no engine objects: the layered collections (fallback, where
// writes land, visiting order, overlay pop), the plain singletons, part names, percentages, the
// narrow-screen tests, the scale rule, safe-area insets, the frame-rate meter on a fake clock and
// the input lock's event.

#include "Scripts/App/Widgets/FrameRateMeter.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Base/LayeredCollections.h"
#include "Scripts/App/Base/MathUtil.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Base/RectCache.h"
#include "Scripts/App/Base/TransformUtil.h"
#include "Scripts/App/Layout/SafeArea.h"
#include "Scripts/App/Base/ScreenConditionBehaviour.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/UI/CanvasScaler.h"
#include "Scripts/App/Base/ScreenWatcher.h"
#include "Scripts/App/Base/SingletonObject.h"
#include "Scripts/App/Base/StaticInstance.h"
#include "Scripts/App/Base/UiRegistry.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>
#include <vector>

namespace AppBasesTests
{
using scripttest::Utf8;

// Exercises the app's base helpers by calling their functions directly, with fake screen values
// and a hand-driven clock instead of a running scene. Event handlers are static methods of a
// registered recorder class; they append text to shared vectors, which the tests compare as whole
// sequences, so order matters as much as content. The fixture starts the runtime and resets the
// global screen, scale, safe-area and lock state around each test. Statics that belong to a
// template type are reset by the test that uses them.
struct LockRecorder
{
    kavrin::Object header;
};

std::vector<std::string> s_LockCalls;
// Both watcher events write to this one vector, which is what lets a test see their relative
// order.
std::vector<std::string> s_WatcherCalls;
// The cast to int keeps the text short: -1.0f is recorded as "size -1" and not with six decimals.
void WatcherRecorder_Size(float previous) { s_WatcherCalls.push_back("size " + std::to_string(static_cast<int>(previous))); }
void WatcherRecorder_Narrow(bool now) { s_WatcherCalls.push_back(now ? "narrow" : "wide"); }
void LockRecorder_First(bool allowed) { s_LockCalls.push_back(std::string("first ") + (allowed ? "on" : "off")); }
void LockRecorder_Second(bool allowed) { s_LockCalls.push_back(std::string("second ") + (allowed ? "on" : "off")); }
}

// Registration makes the handlers available by name and parameter count, which is how the tests
// find the methods to build delegates from.
KAVRIN_BEGIN_CLASS(AppBasesTests_LockRecorder, AppBasesTests::LockRecorder, "AppBasesTests.dll", "public class AppBasesTests.LockRecorder")
    KAVRIN_METHOD(AppBasesTests::LockRecorder_First, "public static First(allowed)")
    KAVRIN_METHOD(AppBasesTests::LockRecorder_Second, "public static Second(allowed)")
    KAVRIN_METHOD(AppBasesTests::WatcherRecorder_Size, "public static Size(previous)")
    KAVRIN_METHOD(AppBasesTests::WatcherRecorder_Narrow, "public static Narrow(now)")
KAVRIN_END_CLASS()

KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppBasesTests_String_Object, kavrin::String*, kavrin::Object*, "string", "object", "AppBasesTests.dll")

namespace AppBasesTests
{
// The state under test lives in globals, so each test starts from a reset and sets its own screen
// size and factor where it needs them.
class AppBases : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This comes first because the tests create managed strings and objects, which need a
        // running runtime.
        kavrin_init("KAVRIN Root Domain");
        App::ScreenMetrics_ResetForTests();
        App::ScreenScale_ResetForTests();
        App::SafeArea_ResetForTests();
        App::InputLock_ResetForTests();
        // The recorders are emptied only here, so a test that runs two sequences has to clear its
        // vector in between.
        s_LockCalls.clear();
        s_WatcherCalls.clear();
    }
    void TearDown() override
    {
        // Resetting again afterwards keeps fake metrics and an altered factor from reaching later
        // tests in the same process that do not use this fixture.
        App::ScreenMetrics_ResetForTests();
        App::ScreenScale_ResetForTests();
        App::SafeArea_ResetForTests();
        App::InputLock_ResetForTests();
    }

    // The object-keyed dictionary takes plain object references, so strings are cast on the way in
    // and back again on the way out. T may only be given a value that really is a string.
    static kavrin::Object* S(const char* text) { return reinterpret_cast<kavrin::Object*>(kavrin_string_new(text)); }
    static std::string T(kavrin::Object* value) { return Utf8(reinterpret_cast<kavrin::String*>(value)); }
};

// Turns the visiting order into comparable text, "key=value" per entry. Both casts assume strings,
// so it suits only dictionaries filled through S.
std::vector<std::string> Visit(App::LayeredObjectDictionary* d)
{
    std::vector<std::string> seen;
    App::LayeredDictionary_ForEach(d, [&](kavrin::Object* key, kavrin::Object* value) {
        seen.push_back(Utf8(reinterpret_cast<kavrin::String*>(key)) + "=" + Utf8(reinterpret_cast<kavrin::String*>(value)));
    });
    return seen;
}

TEST_F(AppBases, TheLayeredClassesRegisterWithoutErrors)
{
    // Registration problems are counted at startup and not raised, so the count is checked before
    // any class is looked up.
    EXPECT_EQ(0, kavrin_startup_error_count());
    kavrin::Image* image = kavrin_image_loaded("App.dll");
    ASSERT_NE(nullptr, image);
    // The number after the backtick is the count of generic parameters, as in .NET type names: two
    // for the dictionary's key and value, one for the list's element.
    for (const char* name : {"LayeredDictionary`2", "LayeredList`1", "SingletonBehaviour`1", "SingletonObject`1", "StaticInstance`1",
                             "ScreenConditionBehaviour`1", "ScreenWatcher", "ScreenScale", "ComponentUtil", "RectCache", "FrameRateMeter", "SafeArea", "InputLock", "NameUtil", "MathUtil"})
        EXPECT_NE(nullptr, kavrin_class_from_name(image, "App", name)) << name;
}

TEST_F(AppBases, ANewLayeredDictionaryReadsItsOneLayerTwiceAndRaisesKeyNotFound)
{
    App::LayeredObjectDictionary* d = App::LayeredObjectDictionary_New();
    // With no overlay open, both pointers name the same layer, so a lookup that falls back from
    // one to the other searches the same place.
    EXPECT_EQ(d->current, d->root);
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException",
              scripttest::RaisedClassName([&] { App::LayeredDictionary_get_Item(d, S("missing")); }));
    EXPECT_FALSE(App::LayeredDictionary_ContainsKey(d, S("missing")));
    // Starts non-null so that a failed lookup which left the output untouched would be caught.
    kavrin::Object* value = S("stale");
    EXPECT_FALSE(App::LayeredDictionary_TryGetValue(d, S("missing"), value));
    EXPECT_EQ(nullptr, value) << "a failed lookup gives the default value";
    App::LayeredDictionary_set_Item(d, S("a"), S("1"));
    EXPECT_EQ("1", T(App::LayeredDictionary_get_Item(d, S("a"))));
    // One entry counts once, although the current layer and the root are the same object.
    EXPECT_EQ(1, App::LayeredDictionary_get_Count(d));
}

TEST_F(AppBases, AnOverlayFallsBackToTheRootAndWritesLandWhereTheKeyIs)
{
    App::LayeredObjectDictionary* d = App::LayeredObjectDictionary_New();
    App::LayeredDictionary_Add(d, S("rootOnly"), S("r"));
    App::LayeredDictionary_Add(d, S("shared"), S("root"));
    // The new layer starts empty and sits over the root, so the two root entries stay readable
    // while the count drops from 2 to 0.
    App::LayeredCollection_PushLayer(d);
    EXPECT_NE(d->current, d->root);
    EXPECT_EQ(0, App::LayeredDictionary_get_Count(d)) << "the count is the open layer's";

    EXPECT_EQ("r", T(App::LayeredDictionary_get_Item(d, S("rootOnly")))) << "read through to the root";
    EXPECT_TRUE(App::LayeredDictionary_ContainsKey(d, S("rootOnly")));
    kavrin::Object* found = nullptr;
    EXPECT_TRUE(App::LayeredDictionary_TryGetValue(d, S("rootOnly"), found));
    EXPECT_EQ("r", T(found));

    // A write goes to the layer that already holds the key. This one therefore changes the root,
    // and only the unknown key "fresh" is added to the overlay, giving a count of 1.
    App::LayeredDictionary_set_Item(d, S("rootOnly"), S("changed"));    // held by the root only
    App::LayeredDictionary_set_Item(d, S("fresh"), S("new"));           // held by neither
    EXPECT_EQ(1, App::LayeredDictionary_get_Count(d)) << "only the new key went into the overlay";
    // Add looks for duplicates in the open layer alone. The root's "shared" does not stop the
    // first Add, but the second meets the overlay's own entry and raises.
    App::LayeredDictionary_Add(d, S("shared"), S("overlay"));            // hides the root's entry
    EXPECT_EQ("overlay", T(App::LayeredDictionary_get_Item(d, S("shared"))));
    EXPECT_EQ("System.ArgumentException", scripttest::RaisedClassName([&] { App::LayeredDictionary_Add(d, S("shared"), S("again")); }))
        << "a key already in the open layer";
    // The overlay's entry takes the write and the root's stays "root", which becomes visible after
    // the pop.
    App::LayeredDictionary_set_Item(d, S("shared"), S("overlay2"));     // held by both: the overlay's

    App::LayeredDictionary_PopLayer(d);
    EXPECT_EQ(d->current, d->root);
    EXPECT_EQ("changed", T(App::LayeredDictionary_get_Item(d, S("rootOnly")))) << "a root key's write survives the pop";
    EXPECT_FALSE(App::LayeredDictionary_ContainsKey(d, S("fresh"))) << "a new key's write went with the overlay";
    EXPECT_EQ("root", T(App::LayeredDictionary_get_Item(d, S("shared")))) << "the overlay's entries and writes are gone";
    // The two entries left are "rootOnly" and "shared"; "fresh" was stored in the overlay and went
    // with it.
    EXPECT_EQ(2, App::LayeredDictionary_get_Count(d));
}

TEST_F(AppBases, ForEachVisitsTheOverlayFirstThenTheRootAndPopWithoutOverlayKeepsTheRoot)
{
    App::LayeredObjectDictionary* d = App::LayeredObjectDictionary_New();
    App::LayeredDictionary_Add(d, S("r1"), S("a"));
    App::LayeredDictionary_Add(d, S("r2"), S("b"));
    // Visiting the current layer and then the root without noticing that they are the same would
    // list four entries here instead of two.
    EXPECT_EQ((std::vector<std::string>{"r1=a", "r2=b"}), Visit(d)) << "without overlay each entry once";

    App::LayeredDictionary_PopLayer(d);
    EXPECT_EQ(2, App::LayeredDictionary_get_Count(d)) << "a pop without overlay does nothing";

    App::LayeredCollection_PushLayer(d);
    App::LayeredDictionary_Add(d, S("o1"), S("c"));
    App::LayeredDictionary_Add(d, S("o2"), S("d"));
    EXPECT_EQ((std::vector<std::string>{"o1=c", "o2=d", "r1=a", "r2=b"}), Visit(d));

    // Pushes do not stack: the overlay holding o1 and o2 is dropped and an empty one takes its
    // place, so there is one root and at most one overlay.
    App::LayeredCollection_PushLayer(d);    // replaces the open overlay
    EXPECT_FALSE(App::LayeredDictionary_ContainsKey(d, S("o1")));
    EXPECT_EQ((std::vector<std::string>{"r1=a", "r2=b"}), Visit(d));
}

TEST_F(AppBases, AddOrVerifyAcceptsAnEqualValueAndRefusesAnother)
{
    App::LayeredObjectDictionary* d = App::LayeredObjectDictionary_New();
    // The method is fetched by name with two parameters and run through the runtime's invoke, so
    // this test also covers its registration.
    kavrin::Method* addOrVerify = kavrin_class_get_method_from_name(App_LayeredDictionary_Object_Object, "AddOrVerify", 2);
    ASSERT_NE(nullptr, addOrVerify);
    auto call = [&](const char* key, const char* value) {
        kavrin::Object* k = S(key);
        kavrin::Object* v = S(value);
        // Reference arguments go into the array as the object pointers themselves, without another
        // level of address.
        void* args[] = {k, v};
        kavrin::Object* exception = nullptr;
        // A managed exception comes back through the last parameter, which lets the helper return
        // its message; an empty string means that nothing was raised.
        kavrin_runtime_invoke(addOrVerify, d, args, &exception);
        return exception ? Utf8(kavrin_exception_get_message(exception)) : std::string();
    };
    EXPECT_EQ("", call("k", "v"));
    EXPECT_EQ("", call("k", "v")) << "an equal string value";
    EXPECT_EQ(App::kLayeredAddOrVerifyConflict, call("k", "w"));
    // The conflict has to be found before anything is written: the stored value is still "v" and
    // the count still 1.
    EXPECT_EQ("v", T(App::LayeredDictionary_get_Item(d, S("k")))) << "the refused value changed nothing";
    EXPECT_EQ(1, App::LayeredDictionary_get_Count(d));
}

TEST_F(AppBases, TheColourKeyedDictionaryFindsAColourThroughTheOverlay)
{
    App::LayeredColorDictionary* d = App::LayeredColorDictionary_New();
    // Vector keys match by component values. The components used are exact in binary, so equal
    // literals give equal keys.
    App::LayeredDictionary_Add(d, ZolvaEngine::Vector3{1.0f, 0.5f, 0.25f}, S("main"));
    App::LayeredCollection_PushLayer(d);
    App::LayeredDictionary_Add(d, ZolvaEngine::Vector3{0.0f, 0.5f, 0.25f}, S("added"));
    EXPECT_EQ("main", T(App::LayeredDictionary_get_Item(d, ZolvaEngine::Vector3{1.0f, 0.5f, 0.25f})));
    EXPECT_EQ("added", T(App::LayeredDictionary_get_Item(d, ZolvaEngine::Vector3{0.0f, 0.5f, 0.25f})));
    // Differs from the root's key in the third component alone, so a match that ignored one
    // component would show up.
    EXPECT_FALSE(App::LayeredDictionary_ContainsKey(d, ZolvaEngine::Vector3{1.0f, 0.5f, 0.5f}));
    App::LayeredDictionary_PopLayer(d);
    EXPECT_FALSE(App::LayeredDictionary_ContainsKey(d, ZolvaEngine::Vector3{0.0f, 0.5f, 0.25f}));
    EXPECT_EQ(1, App::LayeredDictionary_get_Count(d));
}

TEST_F(AppBases, LayeredListAddsIntoTheOverlayAndPopReturnsToTheRoot)
{
    kavrin::Class* gameObjectClass = scripttest::CoreClass("GameObject");
    ASSERT_NE(nullptr, gameObjectClass);
    std::vector<ZolvaEngine::GameObject*> made;
    // These objects serve only as distinct references; the test compares their pointers and never
    // uses them as live scene objects.
    for (int i = 0; i < 3; ++i)
        made.push_back(reinterpret_cast<ZolvaEngine::GameObject*>(kavrin_object_new(gameObjectClass)));
    App::LayeredGameObjectList* list = App::LayeredGameObjectList_New();
    App::LayeredList_Add(list, made[0]);
    App::LayeredCollection_PushLayer(list);
    auto* items = reinterpret_cast<kavrin::List<ZolvaEngine::GameObject*>*>(kavrin_object_new(List_UIGameObject));
    kavrin::list_detail::Add(items, made[1]);
    kavrin::list_detail::Add(items, made[2]);
    // AddRange puts both items into the open overlay, so the count is 2 and leaves out the root's
    // one item.
    App::LayeredList_AddRange(list, &items->header);
    EXPECT_EQ(2, App::LayeredList_get_Count(list)) << "the open layer's count";
    std::vector<ZolvaEngine::GameObject*> seen;
    App::LayeredList_ForEach(list, [&](ZolvaEngine::GameObject* item) { seen.push_back(item); });
    EXPECT_EQ((std::vector<ZolvaEngine::GameObject*>{made[1], made[2], made[0]}), seen) << "overlay first, then root";
    App::LayeredList_PopLayer(list);
    EXPECT_EQ(1, App::LayeredList_get_Count(list));
    // The visitor appends, so the earlier three entries have to be cleared before the second pass.
    seen.clear();
    App::LayeredList_ForEach(list, [&](ZolvaEngine::GameObject* item) { seen.push_back(item); });
    EXPECT_EQ((std::vector<ZolvaEngine::GameObject*>{made[0]}), seen);
    App::LayeredList_PopLayer(list);
    EXPECT_EQ(1, App::LayeredList_get_Count(list)) << "a pop without overlay keeps the root";
}

// A type used only here gets its own copy of the template statics, so the test cannot disturb the
// instance of another service.
struct Service
{
    int made;
};

TEST_F(AppBases, SingletonObjectStoresTheLatestConstructionAndStaticInstanceIsMadeOnce)
{
    // The fixture does not reset per-type statics, so the test does it both before and after. The
    // second reset matters because the stored pointers refer to local variables that end with the
    // test.
    App::SingletonObject_ResetForTests<Service>();
    EXPECT_EQ(nullptr, App::SingletonObject_get_Instance<Service>());
    Service first{1}, second{2};
    // The constructor only stores the address and takes no ownership, so stack objects will do.
    // The second call replaces the first without any check.
    App::SingletonObject_ctor(&first);
    EXPECT_EQ(&first, App::SingletonObject_get_Instance<Service>());
    App::SingletonObject_ctor(&second);
    EXPECT_EQ(&second, App::SingletonObject_get_Instance<Service>());
    App::SingletonObject_ResetForTests<Service>();

    App::StaticInstance_ResetForTests<Service>();
    int creations = 0;
    Service made{7};
    // Counts how often the factory runs. The first request marks the type initialised and calls
    // it; the second returns the stored pointer, so the count stays 1.
    auto create = [&] {
        ++creations;
        return &made;
    };
    EXPECT_EQ(&made, App::StaticInstance_get_Instance<Service>(create));
    EXPECT_EQ(&made, App::StaticInstance_get_Instance<Service>(create));
    EXPECT_EQ(1, creations) << "type initialisation runs once";
    // Clears both the pointer to the local object and the initialised flag, so that a later
    // request would create an instance again.
    App::StaticInstance_ResetForTests<Service>();
}

TEST_F(AppBases, GetEntryAsTypesTheNamedEntry)
{
    // The registry's entries are a string-to-object dictionary, so an instance registered by this
    // test program can stand in for them.
    auto* entries = reinterpret_cast<App::UiRegistryEntries*>(kavrin_object_new(Dictionary_AppBasesTests_String_Object));
    kavrin::Object* text = S("a text");
    kavrin::dictionary_detail::Add(entries, kavrin_string_new("text"), text);
    // A key stored with a null value is different from an absent key: the first gives null for any
    // requested type, the second raises KeyNotFoundException.
    kavrin::dictionary_detail::Add(entries, kavrin_string_new("none"), static_cast<kavrin::Object*>(nullptr));
    kavrin::Class* stringClass = kavrin_object_get_class(text);
    EXPECT_EQ(text, App::UiRegistry_GetEntryAs(entries, kavrin_string_new("text"), stringClass));
    EXPECT_EQ(text, App::UiRegistry_GetEntryAs(entries, kavrin_string_new("text"), System_Object)) << "a base class";
    EXPECT_EQ(nullptr, App::UiRegistry_GetEntryAs(entries, kavrin_string_new("none"), stringClass));
    // The entry exists but is a string, which is unrelated to the recorder class, so the failure
    // comes from the cast and not from the lookup.
    EXPECT_EQ("System.InvalidCastException",
              scripttest::RaisedClassName([&] { App::UiRegistry_GetEntryAs(entries, kavrin_string_new("text"), AppBasesTests_LockRecorder); }));
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException",
              scripttest::RaisedClassName([&] { App::UiRegistry_GetEntryAs(entries, kavrin_string_new("missing"), stringClass); }));
}

TEST_F(AppBases, StripQualifierAndAfterSeparatorKeepThePartPrefix)
{
    struct Case
    {
        const char* name;
        const char* stripped;
        const char* afterSeparator;
    };
    // Stripping keeps what follows the last "~", while the other function keeps what follows the
    // first ".", so "a~b~c" gives "c" but "a.b.c" gives "b.c". A leading "PT_" is carried over to
    // the result and not doubled when the remainder already has it. Without a ".", the second
    // result is empty.
    const Case cases[] = {
        {"a~b~c", "c", ""},
        {"abc", "abc", ""},
        {"a~b~", "", ""},
        {"~", "", ""},
        {"", "", ""},
        {"PT_Heart~Valve", "PT_Valve", ""},
        {"PT_Heart~PT_Valve", "PT_Valve", ""},
        {"Heart~PT_Valve", "PT_Valve", ""},
        {"Heart~Valve", "Valve", ""},
        {"Heart.Valve", "Heart.Valve", "Valve"},
        {"PT_Heart.Valve", "PT_Heart.Valve", "PT_Valve"},
        {"PT_Heart.PT_Valve", "PT_Heart.PT_Valve", "PT_Valve"},
        {"a.b.c", "a.b.c", "b.c"},
        {"a.", "a.", ""},
        {"pt_x~y", "y", ""},    // the prefix is case-sensitive
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.stripped, Utf8(App::NameUtil_StripQualifier(kavrin_string_new(c.name)))) << c.name;
        EXPECT_EQ(c.afterSeparator, Utf8(App::NameUtil_AfterSeparator(kavrin_string_new(c.name)))) << c.name;
    }
    // Null is treated differently by the two functions: the part name of null is an empty string,
    // while stripping null raises.
    EXPECT_EQ("", Utf8(App::NameUtil_PartName(nullptr)));
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([] { App::NameUtil_StripQualifier(nullptr); }));
}

TEST_F(AppBases, PercentsRoundHalvesToEvenAndAZeroDivisorGivesZero)
{
    struct Case
    {
        float x;
        int32_t percent;
    };
    // Eighths are exact in binary, so these inputs give true halves: 12.5 goes to 12, 37.5 to 38
    // and 62.5 to 62. The value 0.126 gives about 12.6 and rounds normally to 13.
    const Case cases[] = {{0.125f, 12}, {0.375f, 38}, {0.625f, 62}, {0.5f, 50}, {0.0f, 0}, {-0.125f, -12}, {1.0f, 100}, {0.126f, 13}};
    for (const Case& c : cases)
        EXPECT_EQ(c.percent, App::MathUtil_Percent(c.x)) << c.x;
    // The integers have to be divided as floating-point numbers; an integer division of 1 by 3
    // would give 0 percent instead of 33.
    EXPECT_EQ(33, App::MathUtil_PercentOfInts(1, 3));
    EXPECT_EQ(67, App::MathUtil_PercentOfInts(2, 3));
    EXPECT_EQ(25, App::MathUtil_PercentOf(1.0f, 4.0f));
    // Plain float division would give infinity here and NaN for 0 / 0, neither of which converts
    // to a usable integer, so a zero divisor is answered with 0.
    EXPECT_EQ(0, App::MathUtil_PercentOf(1.0f, 0.0f));
    EXPECT_EQ(0, App::MathUtil_PercentOf(0.0f, 0.0f));
    EXPECT_EQ(0, App::MathUtil_PercentOfInts(5, 0));
}

TEST_F(AppBases, NarrowAndVeryNarrowHoldUpToTheScaledLimitOnPhonesOnly)
{
    struct Case
    {
        float factor;
        float width;
        bool narrow;
        bool veryNarrow;
    };
    // Each limit is tested at its exact value and one unit above. The second row repeats this with
    // factor 2, where 650 becomes 1300 and 450 becomes 900.
    const Case cases[] = {
        {1.0f, 650.0f, true, false}, {1.0f, 651.0f, false, false}, {1.0f, 450.0f, true, true},   {1.0f, 451.0f, true, false},
        {2.0f, 1300.0f, true, false}, {2.0f, 1301.0f, false, false}, {2.0f, 900.0f, true, true}, {2.0f, 901.0f, true, false},
    };
    for (const Case& c : cases)
    {
        App::ScreenScale_set_Factor(c.factor);
        EXPECT_EQ(c.narrow, App::ScreenWatcher_IsNarrow(c.width)) << c.factor << " x " << c.width;
        EXPECT_EQ(c.veryNarrow, App::ScreenWatcher_IsVeryNarrow(c.width)) << c.factor << " x " << c.width;
    }
    App::ScreenScale_set_Factor(1.0f);
    // The height is irrelevant to these tests, and the safe area can stay empty because the width
    // checks never read it.
    App::ScreenMetrics_SetForTests({651, 2000, {}});
    EXPECT_FALSE(App::ScreenWatcher_IsNarrow(-1.0f)) << "a negative width reads the screen";
    App::ScreenMetrics_SetForTests({650, 2000, {}});
    EXPECT_TRUE(App::ScreenWatcher_IsNarrow(-1.0f));
    // A width of 100 is far below both limits, so only the tablet flag can make the answers false.
    App::ScreenMetrics_SetIsTablet(true);
    EXPECT_FALSE(App::ScreenWatcher_IsNarrow(100.0f)) << "never on a tablet";
    EXPECT_FALSE(App::ScreenWatcher_IsVeryNarrow(100.0f));
}

TEST_F(AppBases, MatchesScreenIsInvertXorThePhoneTest)
{
    App::ScreenScale_set_Factor(1.0f);
    App::ScreenConditionBehaviour component{};
    // The size stays the same for all four cases, so the answer depends on the tablet flag and on
    // invert alone.
    App::ScreenMetrics_SetForTests({600, 1000, {}});
    // The wake-up test of the screen filter answers the same as the match test in every case.
    struct Case { bool tablet; bool invert; bool matches; const char* what; };
    const Case cases[] = {
        {false, false, true, "phone-sized"},
        {false, true, false, "inverted on a phone"},
        {true, true, true, "inverted on a tablet"},
        {true, false, false, "a tablet"},
    };
    for (const Case& c : cases)
    {
        App::ScreenMetrics_SetIsTablet(c.tablet);
        component.invert = c.invert;
        EXPECT_EQ(c.matches, App::ScreenConditionBehaviour_get_MatchesScreen(&component)) << c.what;
        // The wake-up call answers with the match result, so it is compared with the same expected
        // value.
        EXPECT_EQ(c.matches, App::SingletonBehaviour2_Awake(&component)) << c.what;
    }
}

TEST_F(AppBases, VeryNarrowChangedReportsCrossingsOnly)
{
    App::ScreenScale_set_Factor(1.0f);
    bool now = true;
    App::ScreenMetrics_SetForTests({450, 800, {}});
    EXPECT_TRUE(App::ScreenWatcher_VeryNarrowChanged(-1.0f, now)) << "no earlier width";
    EXPECT_TRUE(now);
    // 451 is one unit over the limit and the current 450 is on it, so the limit was crossed.
    EXPECT_TRUE(App::ScreenWatcher_VeryNarrowChanged(451.0f, now));
    EXPECT_TRUE(now);
    // 400 and 450 are both very narrow, so there is no crossing, and the output is false even
    // though the screen is very narrow now.
    EXPECT_FALSE(App::ScreenWatcher_VeryNarrowChanged(400.0f, now));
    EXPECT_FALSE(now);
    App::ScreenMetrics_SetForTests({451, 800, {}});
    // Set to true again so that the following check proves the function writes false, and does not
    // merely leave an old false in place.
    now = true;
    EXPECT_TRUE(App::ScreenWatcher_VeryNarrowChanged(450.0f, now)) << "it stopped being very narrow";
    EXPECT_FALSE(now);
    // Having no earlier width counts as "not very narrow before", so a first look at a wider
    // screen reports no change.
    EXPECT_FALSE(App::ScreenWatcher_VeryNarrowChanged(-1.0f, now));
}

TEST_F(AppBases, WideLayoutDependsOnOrientationAndTheScaledSizes)
{
    App::ScreenScale_set_Factor(1.0f);
    struct Case
    {
        int32_t width;
        int32_t height;
        bool wide;
    };
    // Each failing size misses by a single unit: 1023 wide in landscape, 767 wide in portrait, and
    // 1023 high in portrait with a sufficient width.
    const Case cases[] = {{1024, 700, true}, {1023, 700, false}, {768, 1024, true}, {767, 1024, false}, {800, 1023, false}};
    for (const Case& c : cases)
    {
        App::ScreenMetrics_SetForTests({c.width, c.height, {}});
        EXPECT_EQ(c.wide, App::ScreenWatcher_IsWideLayout()) << c.width << " x " << c.height;
    }
    // The last size set, 800 x 1023, has just failed as a phone, so the flag alone turns the
    // answer to true.
    App::ScreenMetrics_SetIsTablet(true);
    EXPECT_TRUE(App::ScreenWatcher_IsWideLayout());
}

TEST_F(AppBases, TheScaleRuleFollowsTheLongerSide)
{
    // 1024 is the last longer side at which a phone keeps its own 1.5; from 1025 on it gets 2,
    // whatever the minimum and maximum say.
    EXPECT_EQ(1.5f, App::ScreenScale_ChooseScale(false, 1024, 1.0f, 3.0f, 1.5f)) << "a phone keeps the authored scale";
    EXPECT_EQ(2.0f, App::ScreenScale_ChooseScale(false, 1025, 1.0f, 3.0f, 1.5f));
    EXPECT_EQ(2.0f, App::ScreenScale_ChooseScale(false, 1136, 1.0f, 3.0f, 1.5f));
    EXPECT_EQ(1.0f, App::ScreenScale_ChooseScale(true, 1334, 1.0f, 3.0f, 1.5f)) << "a tablet under 1335 gets the minimum";
    // From 1335 on, the scale is the minimum plus the side's share of 2436 times the range. Here
    // that is 1 + 0.548 * 2, about 2.1, so the value jumps from 1 at this point and reaches 3 at
    // 2436.
    EXPECT_FLOAT_EQ(1.0f + (1335.0f / 2436.0f) * 2.0f, App::ScreenScale_ChooseScale(true, 1335, 1.0f, 3.0f, 1.5f));
    EXPECT_FLOAT_EQ(3.0f, App::ScreenScale_ChooseScale(true, 2436, 1.0f, 3.0f, 1.5f));
    // A zero factor is replaced by a tiny positive one, so callers that divide by the result do
    // not divide by zero.
    EXPECT_EQ(0.0001f, App::ScreenScale_FactorInUse(0.0f));
    EXPECT_EQ(0.5f, App::ScreenScale_FactorInUse(0.5f));
}

TEST_F(AppBases, FitToSetsTheChosenScaleOnTheScaler)
{
    App::ScreenScale screen{};
    screen.tabletMinScale = 1.0f;
    screen.tabletMaxScale = 3.0f;
    ZolvaEngine::UI::CanvasScaler scaler{};
    // The authored scale is whatever the scaler holds when it is called, so it has to be set
    // before the first fit.
    scaler.m_ScaleFactor = 1.5f;
    App::ScreenMetrics_SetForTests({640, 1024, {}});
    EXPECT_EQ(1.5f, App::ScreenScale_FitTo(&screen, &scaler, 0.0f)) << "a 1024-pixel phone keeps the authored scale";
    // This fit overwrites the authored 1.5 on the scaler. The later cases do not depend on it,
    // because they use the tablet limits or a given factor.
    App::ScreenMetrics_SetForTests({640, 1025, {}});
    EXPECT_EQ(2.0f, App::ScreenScale_FitTo(&screen, &scaler, 0.0f));
    EXPECT_EQ(2.0f, scaler.m_ScaleFactor);
    App::ScreenMetrics_SetIsTablet(true);
    // Setting new metrics leaves the tablet flag as it was, so the flag set above still applies.
    // The longer side is now the width.
    App::ScreenMetrics_SetForTests({2436, 1700, {}});
    EXPECT_FLOAT_EQ(3.0f, App::ScreenScale_FitTo(&screen, &scaler, 0.0f)) << "the tablet maximum";
    App::ScreenMetrics_SetForTests({1334, 1000, {}});
    EXPECT_EQ(1.0f, App::ScreenScale_FitTo(&screen, &scaler, 0.0f)) << "the tablet minimum";
    // A third argument of 0 asks for the rule; any other value tried here bypasses it, even one
    // below the tablet minimum.
    EXPECT_EQ(0.75f, App::ScreenScale_FitTo(&screen, &scaler, 0.75f)) << "a given factor is set as it is";
}

TEST_F(AppBases, SafeAreaInsetsMeasureEachEdgeAndDivideByTheScale)
{
    App::SafeArea area{};
    App::SafeArea_Awake(&area);
    EXPECT_EQ(0.0f, area.safeRect.m_Width) << "zero until first read";
    struct Case
    {
        App::ScreenMetricsValues screen;
        App::SafeAreaInsets pixels;
    };
    // The far edges are what remains of the screen. In the first case the right inset is 2436 -
    // 132 - 2172 = 132 and the top inset 1125 - 63 - 1062 = 0. Expected values are listed as left,
    // bottom, right, top.
    const Case cases[] = {
        {{2436, 1125, {132.0f, 63.0f, 2172.0f, 1062.0f}}, {132.0f, 63.0f, 132.0f, 0.0f}},
        {{2436, 1125, {132.0f, 63.0f, 2304.0f, 1062.0f}}, {132.0f, 63.0f, 0.0f, 0.0f}},    // housing on the left only
        {{2436, 1125, {0.0f, 0.0f, 2304.0f, 1125.0f}}, {0.0f, 0.0f, 132.0f, 0.0f}},        // and on the right only
        {{1125, 2436, {0.0f, 102.0f, 1125.0f, 2202.0f}}, {0.0f, 102.0f, 0.0f, 132.0f}},
        {{640, 1136, {0.0f, 0.0f, 640.0f, 1136.0f}}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        App::ScreenMetrics_SetForTests(c.screen);
        const App::SafeAreaInsets got = App::SafeArea_GetInsets(&area);
        EXPECT_EQ(c.pixels.left, got.left);
        EXPECT_EQ(c.pixels.bottom, got.bottom);
        EXPECT_EQ(c.pixels.right, got.right) << "right inset of a " << c.screen.safeArea.m_XMin << "+" << c.screen.safeArea.m_Width << " area";
        EXPECT_EQ(c.pixels.top, got.top);
        // Reading the insets has a side effect: the area just read replaces the zero rectangle
        // left by Awake.
        EXPECT_EQ(c.screen.safeArea.m_Width, area.safeRect.m_Width) << "the query stored the engine's area";
        // This variant takes no component and works from the current metrics. The inputs are whole
        // numbers, so halving them is exact and equality can be tested directly.
        const App::SafeAreaInsets canvas = App::SafeArea_CanvasInsetsAt(2.0f);
        EXPECT_EQ(c.pixels.left / 2.0f, canvas.left);
        EXPECT_EQ(c.pixels.bottom / 2.0f, canvas.bottom);
        EXPECT_EQ(c.pixels.right / 2.0f, canvas.right);
        EXPECT_EQ(c.pixels.top / 2.0f, canvas.top);
    }
}

TEST_F(AppBases, TheNativeSafeAreaIsTheViewLessItsInsetsInPixels)
{
    // View sizes and insets are in points and the result is in pixels: without insets, 375 x 812
    // at a scale of 3 gives 1125 x 2436.
    const ZolvaEngine::Rect whole = App::SafeArea_NativeSafeAreaFor(375, 812, uikit::EdgeInsets{}, 3.0);
    EXPECT_EQ(0.0f, whole.m_XMin);
    EXPECT_EQ(0.0f, whole.m_YMin);
    EXPECT_EQ(1125.0f, whole.m_Width);
    EXPECT_EQ(2436.0f, whole.m_Height);
    uikit::EdgeInsets insets;
    insets.top = 44;
    insets.left = 10;
    insets.bottom = 34;
    insets.right = 20;
    // The insets are subtracted before scaling: (375 - 10 - 20) * 3 = 1035 wide and (812 - 44 -
    // 34) * 3 = 2202 high. The vertical origin comes from the bottom inset, 34 * 3 = 102, and not
    // from the top one.
    const ZolvaEngine::Rect inset = App::SafeArea_NativeSafeAreaFor(375, 812, insets, 3.0);
    EXPECT_EQ(30.0f, inset.m_XMin) << "the left inset";
    EXPECT_EQ(102.0f, inset.m_YMin) << "the bottom inset: the origin is at the bottom";
    EXPECT_EQ((375.0f - 30.0f) * 3.0f, inset.m_Width);
    EXPECT_EQ((812.0f - 78.0f) * 3.0f, inset.m_Height);
}

TEST_F(AppBases, SensorHousingScreensAreRecognisedInBothOrientations)
{
    // Recognition goes by exact pixel pairs, and each pair is tried in both orders because
    // rotation swaps width and height.
    for (auto [w, h] : {std::pair{1125, 2436}, {2436, 1125}, {2688, 1242}, {1242, 2688}, {1792, 828}, {828, 1792}})
        EXPECT_TRUE(App::SafeArea_HasSensorHousingAt(w, h)) << w << " x " << h;
    // These are near misses: one side off by a pixel, a known short side with another long side,
    // and a known long side used twice. Both sides have to match together.
    for (auto [w, h] : {std::pair{1242, 2208}, {1126, 2436}, {1125, 2437}, {2436, 2436}})
        EXPECT_FALSE(App::SafeArea_HasSensorHousingAt(w, h)) << w << " x " << h;
    EXPECT_TRUE(App::SafeArea_IsLargeSensorHousingPhoneAt(2688, 1242));
    EXPECT_TRUE(App::SafeArea_IsLargeSensorHousingPhoneAt(1242, 2688));
    // This size does have a sensor housing, so the large-phone test has to be stricter than the
    // general one.
    EXPECT_FALSE(App::SafeArea_IsLargeSensorHousingPhoneAt(1125, 2436));
}

TEST_F(AppBases, FrameRateMeterGivesTheMeanPerFrameRateOfEachInterval)
{
    App::FrameRateMeter meter{};
    App::FrameRateMeter_ctor(&meter);
    float clock = 10.0f;
    // The clock starts at 10 and not at 0, so the meter has to measure from its start time and not
    // from the absolute value.
    App::FrameRateMeter_StartAt(&meter, clock);
    auto frame = [&](float seconds) {
        clock += seconds;
        App::FrameRateMeter_UpdateAt(&meter, clock);
    };
    // Frame times that are exact in binary, so the interval ends exactly where intended.
    frame(0.5f);
    // Only 0.75 s have passed, so the meter still shows the 15 it was constructed with.
    frame(0.25f);
    EXPECT_EQ(15.0f, App::FrameRateMeter_get_Fps(&meter)) << "until the first interval completes";
    frame(0.25f);    // exactly 1 s: completes
    EXPECT_FLOAT_EQ((2.0f + 4.0f + 4.0f) / 3.0f, App::FrameRateMeter_get_Fps(&meter)) << "the mean of 2, 4 and 4, not 3 frames / 1 s";
    EXPECT_FALSE(App::FrameRateMeter_get_IsSettled(&meter));

    frame(0.75f);
    // The interval ends at 1.25 s with two frames, of rates 1.33 and 2, so the reading becomes
    // about 1.67.
    frame(0.5f);     // overshoots by 0.25 s
    EXPECT_FLOAT_EQ((1.0f / 0.75f + 2.0f) / 2.0f, App::FrameRateMeter_get_Fps(&meter));
    EXPECT_FALSE(App::FrameRateMeter_get_IsSettled(&meter)) << "after two intervals";

    frame(0.5f);
    // If the 0.25 s of overshoot had been carried over, this frame would have completed the
    // interval and changed the reading.
    frame(0.25f);    // 0.75 s into the next interval: not complete, the overshoot was not carried over
    EXPECT_FLOAT_EQ((1.0f / 0.75f + 2.0f) / 2.0f, App::FrameRateMeter_get_Fps(&meter));
    frame(0.25f);
    EXPECT_FLOAT_EQ((2.0f + 4.0f + 4.0f) / 3.0f, App::FrameRateMeter_get_Fps(&meter));
    EXPECT_TRUE(App::FrameRateMeter_get_IsSettled(&meter)) << "after the third interval";
}

TEST_F(AppBases, FrameRateMeterAtASteady30FramesPerSecondReads30)
{
    App::FrameRateMeter meter{};
    App::FrameRateMeter_ctor(&meter);
    // The time is added up in double and narrowed only for the call, so the rounding error of 1/30
    // does not build up in float over the frames.
    double clock = 0.0;
    App::FrameRateMeter_StartAt(&meter, 0.0f);
    int frames = 0;
    // The frame limit ends the loop if no interval ever completes; the check on the frame count
    // then fails instead of the test hanging.
    while (meter.intervals == 0 && frames < 100)
    {
        clock += 1.0 / 30.0;
        App::FrameRateMeter_UpdateAt(&meter, static_cast<float>(clock));
        ++frames;
    }
    // 30 times 1/30 may land just under one second after rounding, in which case the interval
    // closes one frame later.
    EXPECT_NEAR(30, frames, 1) << "about one second";
    EXPECT_NEAR(30.0f, App::FrameRateMeter_get_Fps(&meter), 0.01f);
}

// The handlers are static, so the delegate gets no target object. The method must take a single
// bool to fit the event's signature.
kavrin::Object* LockHandler(const char* name)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(AppBasesTests_LockRecorder, name, 1);
    return kavrin_delegate_new(App_LockChangedHandler, nullptr, method);
}

TEST_F(AppBases, InputLockRaisesItsEventOnEveryWriteInSubscriptionOrder)
{
    EXPECT_FALSE(App::InputLock_get_InputAllowed()) << "input starts ignored";
    auto* first = reinterpret_cast<App::LockChangedHandler*>(LockHandler("First"));
    auto* second = reinterpret_cast<App::LockChangedHandler*>(LockHandler("Second"));
    // The write itself takes effect without subscribers, so input is already allowed when the
    // handlers are added.
    App::InputLock_set_InputAllowed(true);    // no handlers: nothing raised
    App::InputLock_add_LockChanged(first);
    App::InputLock_add_LockChanged(second);
    App::InputLock_set_InputAllowed(true);
    // Writing the same value raises the event again: the lock does not compare old and new, so a
    // handler may be told the state it already knows.
    App::InputLock_set_InputAllowed(true);
    // Removal takes out this handler alone, which is why the final write is recorded by the second
    // handler only.
    App::InputLock_remove_LockChanged(first);
    App::InputLock_set_InputAllowed(false);
    EXPECT_EQ((std::vector<std::string>{"first on", "second on", "first on", "second on", "second off"}), s_LockCalls);
    EXPECT_FALSE(App::InputLock_get_InputAllowed());
}

TEST_F(AppBases, InputIsBlockedByTheEventSystemTheSideMenuOrATouchOverUi)
{
    struct Case
    {
        bool eventSystem, sideMenu, overUi, blocked;
    };
    // Input gets through only with an event system, a closed side menu and no touch over the UI.
    // The first case shows that a missing event system blocks even when nothing else does.
    const Case cases[] = {{false, false, false, true}, {false, true, true, true}, {true, true, false, true},
                          {true, false, true, true},   {true, false, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.blocked, App::InputLock_IsInputBlockedFor(c.eventSystem, c.sideMenu, c.overUi))
            << c.eventSystem << c.sideMenu << c.overUi;
}

TEST_F(AppBases, WithColorChannelReplacesOneChannelAndRefusesOthers)
{
    // The four channels differ from each other, so a value written to the wrong channel cannot
    // pass. The replacement 9 lies outside the usual 0 to 1 range and has to come back unclamped.
    const ZolvaEngine::Color base{0.1f, 0.2f, 0.3f, 0.4f};
    const ZolvaEngine::Color expected[] = {{9, 0.2f, 0.3f, 0.4f}, {0.1f, 9, 0.3f, 0.4f}, {0.1f, 0.2f, 9, 0.4f}, {0.1f, 0.2f, 0.3f, 9}};
    for (int32_t channel = 0; channel < 4; ++channel)
    {
        const ZolvaEngine::Color got = App::TransformUtil_WithColorChannel(base, channel, 9.0f);
        EXPECT_EQ(expected[channel].r, got.r) << channel;
        EXPECT_EQ(expected[channel].g, got.g) << channel;
        EXPECT_EQ(expected[channel].b, got.b) << channel;
        EXPECT_EQ(expected[channel].a, got.a) << channel;
    }
    // These are the nearest indices outside 0 to 3 on either side.
    for (int32_t channel : {-1, 4})
        EXPECT_EQ("System.IndexOutOfRangeException", scripttest::RaisedClassName([&] { App::TransformUtil_WithColorChannel(base, channel, 1.0f); }))
            << channel;
}

TEST_F(AppBases, SetIfChangedWritesOnlyAChangedRecord)
{
    App::RectCacheValues stored{1, 2, 3, 4};
    EXPECT_FALSE(App::RectCache_SetIfChanged(stored, 1, 2, 3, 4));
    // Changes one field at a time, because a comparison that skipped a field would miss exactly
    // one of the four rounds.
    for (int changed = 0; changed < 4; ++changed)
    {
        float v[4] = {1, 2, 3, 4};
        v[changed] = 7;
        // A fresh record is needed each round, since the call overwrites it with the changed
        // values.
        App::RectCacheValues record{1, 2, 3, 4};
        EXPECT_TRUE(App::RectCache_SetIfChanged(record, v[0], v[1], v[2], v[3])) << changed;
        EXPECT_EQ(v[0], record.a);
        EXPECT_EQ(v[1], record.b);
        EXPECT_EQ(v[2], record.c);
        EXPECT_EQ(v[3], record.d);
    }
    // The two zeros have different bit patterns but compare equal as floats, so a bytewise
    // comparison would report a change here.
    App::RectCacheValues zero{0.0f, 0, 0, 0};
    EXPECT_FALSE(App::RectCache_SetIfChanged(zero, -0.0f, 0, 0, 0)) << "exact float comparison: -0 equals 0";
}

TEST_F(AppBases, TheWatcherRaisesNarrowChangesThenTheSizeWithThePreviousWidth)
{
    App::ScreenScale_set_Factor(1.0f);
    // A zero-initialised watcher is enough, because Check touches only its stored size and the two
    // handler chains, not the component base.
    App::ScreenWatcher watcher{};
    App::ScreenWatcher_Awake(&watcher);
    EXPECT_EQ(-1.0f, watcher.lastWidth);
    // The method found by name has to take the float that the size event passes; the narrow
    // handler below takes a bool.
    auto* onSize = reinterpret_cast<App::ScreenSizeHandler*>(
        kavrin_delegate_new(App_ScreenSizeHandler, nullptr, kavrin_class_get_method_from_name(AppBasesTests_LockRecorder, "Size", 1)));
    auto* onNarrow = reinterpret_cast<App::NarrowChangedHandler*>(
        kavrin_delegate_new(App_NarrowChangedHandler, nullptr, kavrin_class_get_method_from_name(AppBasesTests_LockRecorder, "Narrow", 1)));
    App::ScreenWatcher_add_SizeChanged(&watcher, onSize);
    App::ScreenWatcher_add_NarrowChanged(&watcher, onNarrow);

    // 650 is exactly the narrow limit at factor 1, and one pixel more, used further down, is the
    // first width beyond it.
    App::ScreenMetrics_SetForTests({650, 1000, {}});
    App::ScreenWatcher_Check(&watcher);    // first check on a narrow phone
    App::ScreenWatcher_Check(&watcher);    // unchanged: nothing
    App::ScreenMetrics_SetForTests({640, 1000, {}});
    App::ScreenWatcher_Check(&watcher);    // still narrow: only the size
    App::ScreenMetrics_SetForTests({651, 1000, {}});
    App::ScreenWatcher_Check(&watcher);    // left the narrow state
    // The size event still carries the previous width when only the height changes, so it reports
    // 651, the same as the current width.
    App::ScreenMetrics_SetForTests({651, 900, {}});
    App::ScreenWatcher_Check(&watcher);    // the height alone changed
    // The first check gives "narrow" and "size -1", the unchanged one nothing, 640 only "size
    // 650", 651 both "wide" and "size 640", and the new height "size 651".
    EXPECT_EQ((std::vector<std::string>{"narrow", "size -1", "size 650", "wide", "size 640", "size 651"}), s_WatcherCalls);

    s_WatcherCalls.clear();
    App::ScreenMetrics_SetIsTablet(true);
    // 300 differs from the stored 651 and would be narrow on a phone; the flag set just before
    // makes the check skip the width.
    App::ScreenMetrics_SetForTests({300, 900, {}});
    App::ScreenWatcher_Check(&watcher);
    EXPECT_TRUE(s_WatcherCalls.empty()) << "a tablet's width does not count";
    App::ScreenMetrics_SetForTests({300, 800, {}});
    App::ScreenWatcher_Check(&watcher);
    // The check at 300 x 900 returned before storing anything, so the previous width is still 651.
    // No narrow event precedes the size, because on a tablet both the old and the new width test
    // as not narrow.
    EXPECT_EQ((std::vector<std::string>{"size 651"}), s_WatcherCalls) << "never narrow on a tablet";
}
}
