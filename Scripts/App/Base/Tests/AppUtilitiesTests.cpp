// The application's utilities that need no scene: XML reads (handler order, both readers closed
// on every way out), display names, one Euler angle replaced, the camera switches, the content
// item identifier predicate, the onboarding callback table and the input lock's registration in it.

#include "Scripts/App/Viewer/ComponentUtil.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Base/MatchesId.h"
#include "Scripts/App/Base/MathUtil.h"
#include "Scripts/App/Base/NameUtil.h"
#include "Scripts/App/Onboarding/OnboardController.h"
#include "Scripts/App/Base/ResourceUtil.h"
#include "Scripts/App/Layout/SafeArea.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Base/TransformUtil.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/UIKit/View.h"

#include <cmath>
#include <string>
#include <vector>

// Drives the utilities with small classes registered in the runtime, whose static methods become
// delegates and write to one shared log. Several utilities keep module-wide state, such as the
// published part-name table, the camera switches and the onboarding controller, so the fixture
// resets it before and after a test. Tests that need such state publish it themselves, and often
// check first that using it too early raises. Raised errors are compared by class name, with an
// empty name for a call that raises nothing.
KAVRIN_DECLARE_CLASS(Dictionary_String_String_WebRequest);

namespace AppUtilitiesTests
{
using scripttest::Utf8;

// The header has to stay the first member, since object pointers are cast to this struct and back.
struct Item
{
    kavrin::Object header;
    kavrin::String* id;
};
// Has the same layout as Item but is registered as a class of its own, so the runtime class is
// what tells the two apart.
struct OtherItem
{
    kavrin::Object header;
    kavrin::String* id;
};
// Has no data; it exists to own the static methods from which the tests make delegates.
struct ContinueRecorder
{
    kavrin::Object header;
};

// The recorder methods are static and their delegates have no target, so they write to this shared
// log. Reset empties it.
std::vector<std::string> s_Continued;
// Notes whether a completion callback arrived but does not call it, so a "done" entry would mean
// that some other code had run it.
void ContinueRecorder_First(ZolvaEngine::Events::EventCallback* done) { s_Continued.push_back(done ? "first with done" : "first"); }
void ContinueRecorder_Second(ZolvaEngine::Events::EventCallback*) { s_Continued.push_back("second"); }
void ContinueRecorder_Done() { s_Continued.push_back("done"); }
void ContinueRecorder_Element(bcl::XmlReader* reader) { s_Continued.push_back(Utf8(bcl::XmlReader_get_Name(reader))); }
}

KAVRIN_BEGIN_CLASS(AppUtilitiesTests_Item, AppUtilitiesTests::Item, "AppUtilitiesTests.dll", "public class AppUtilitiesTests.Item")
    KAVRIN_FIELD(id, "public string")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(AppUtilitiesTests_OtherItem, AppUtilitiesTests::OtherItem, "AppUtilitiesTests.dll", "public class AppUtilitiesTests.OtherItem")
    KAVRIN_FIELD(id, "public string")
KAVRIN_END_CLASS()
KAVRIN_BEGIN_CLASS(AppUtilitiesTests_ContinueRecorder, AppUtilitiesTests::ContinueRecorder, "AppUtilitiesTests.dll",
                   "public class AppUtilitiesTests.ContinueRecorder")
    KAVRIN_METHOD(AppUtilitiesTests::ContinueRecorder_First, "public static First(done)")
    KAVRIN_METHOD(AppUtilitiesTests::ContinueRecorder_Second, "public static Second(done)")
    KAVRIN_METHOD(AppUtilitiesTests::ContinueRecorder_Done, "public static Done()")
    KAVRIN_METHOD(AppUtilitiesTests::ContinueRecorder_Element, "public static Element(reader)")
KAVRIN_END_CLASS()

namespace AppUtilitiesTests
{
class AppUtilities : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavrin_init("KAVRIN Root Domain");
        Reset();
    }
    void TearDown() override { Reset(); }
    // Runs on both sides of a test: before it, to drop what earlier tests in the process left
    // behind, and after it, so that pointers to this test's objects do not stay published.
    static void Reset()
    {
        App::NameUtil_ResetForTests();
        App::ComponentUtil_ResetForTests();
        App::OnboardController_ResetForTests();
        App::InputLock_ResetForTests();
        App::ScreenScale_ResetForTests();
        s_Continued.clear();
    }
    static kavrin::String* S(const char* text) { return kavrin_string_new(text); }
};

// What the element walk saw: "name k" at a start (k the attribute "k" when present), "/name" at an end.
struct XmlTrail
{
    std::vector<std::string> seen;
    // The returned handler holds a pointer to this trail, so the trail has to outlive the read
    // that uses it.
    App::XmlHandlerFn Start()
    {
        return [this](bcl::XmlReader* reader) {
            std::string entry = Utf8(bcl::XmlReader_get_Name(reader));
            // A missing attribute gives null, and the entry is then the bare name, as for "deep".
            if (kavrin::String* k = bcl::XmlReader_GetAttribute(reader, kavrin_string_new("k")))
                entry += " " + Utf8(k);
            seen.push_back(entry);
        };
    }
    App::XmlHandlerFn End()
    {
        return [this](bcl::XmlReader* reader) { seen.push_back("/" + Utf8(bcl::XmlReader_get_Name(reader))); };
    }
};

// Mixes the node kinds the walk must tell apart: a declaration, an empty element, a comment, text,
// and an element with a child.
constexpr const char kUtilitiesDocument[] =
    "<?xml version=\"1.0\"?><root k=\"r\"><item k=\"x\"/><!--note-->text<item k=\"y\"><deep/></item></root>";

TEST_F(AppUtilities, TheNewClassesRegisterWithoutErrors)
{
    // Class registration happens at startup, so its errors are counted there and read here
    // afterwards.
    EXPECT_EQ(0, kavrin_startup_error_count());
    kavrin::Image* image = kavrin_image_loaded("App.dll");
    ASSERT_NE(nullptr, image);
    for (const char* name : {"ResourceUtil", "XmlReaderHandler", "TextAssetLoader", "TransformUtil", "VersionLabel", "MatchesId",
                             "ModelPart", "ModelSubPart", "OnboardController", "OnboardCallback", "SafeAreaLayout", "InputLock"})
        EXPECT_NE(nullptr, kavrin_class_from_name(image, "App", name)) << name;
}

TEST_F(AppUtilities, ElementWalksCallStartsInDocumentOrderAndEndsOnlyWhenAsked)
{
    XmlTrail both;
    // ReadXml opens the reader and hands it over once; the loop over the nodes is in WalkElements,
    // which runs inside that handler.
    App::ResourceUtil_ReadXml(S(kUtilitiesDocument), [&](bcl::XmlReader* reader) { App::ResourceUtil_WalkElements(reader, both.Start(), both.End()); });
    // The single "/item" belongs to the second item. The first item and "deep" are written as
    // empty elements and leave one entry each.
    EXPECT_EQ((std::vector<std::string>{"root r", "item x", "item y", "deep", "/item", "/root"}), both.seen)
        << "an empty element has no end node; comments and text are skipped";

    XmlTrail startsOnly;
    App::ResourceUtil_ReadXmlElements(S(kUtilitiesDocument), startsOnly.Start());
    EXPECT_EQ((std::vector<std::string>{"root r", "item x", "item y", "deep"}), startsOnly.seen);

    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([&] { App::ResourceUtil_ReadXmlElements(S("<a/>"), nullptr); }))
        << "a missing element handler fails at the first element";
    XmlTrail none;
    App::ResourceUtil_ReadXmlElements(S("<?xml version=\"1.0\"?><!--only a comment--><a>text only</a>"), none.Start());
    EXPECT_EQ((std::vector<std::string>{"a"}), none.seen);
}

TEST_F(AppUtilities, ReadXmlClosesBothReadersOnEveryWayOut)
{
    // One way out of ReadXml. An empty raised name means that the call must return normally.
    struct Case
    {
        const char* name;
        const char* text;
        bool handlerThrows;
        const char* raised;
    };
    const Case cases[] = {
        {"read to the end", "<a><b/></a>", false, ""},
        {"handler throws", "<a><b/></a>", true, "System.InvalidOperationException"},
        {"malformed document", "<a><b></a>", false, "System.Xml.XmlException"},
        {"empty text", "", false, "System.Xml.XmlException"},
    };
    for (const Case& c : cases)
    {
        // Both are declared outside the handler, so they can still be checked after an exception
        // has left ReadXml.
        bcl::XmlReader* seen = nullptr;
        int calls = 0;
        const std::string raised = scripttest::RaisedClassName([&] {
            App::ResourceUtil_ReadXml(S(c.text), [&](bcl::XmlReader* reader) {
                seen = reader;
                ++calls;
                // Raises before the first read, so this case covers closing a reader that has not
                // been advanced.
                if (c.handlerThrows)
                    kavrin_raise_invalid_operation("the handler gave up");
                // Reads to the end with no interest in the nodes. The malformed and the empty text
                // fail in this loop, not when the reader is opened, which is why one handler call
                // is expected for them too.
                while (bcl::XmlReader_Read(reader))
                {
                }
            });
        });
        EXPECT_EQ(c.raised, raised) << c.name;
        EXPECT_EQ(1, calls) << c.name << ": the handler is called once";
        ASSERT_NE(nullptr, seen) << c.name;
        EXPECT_EQ(4, seen->_state) << c.name << ": the XML reader is closed";
    }
    // A null text is refused with another exception than an empty one, which fails as XML.
    EXPECT_EQ("System.ArgumentNullException", scripttest::RaisedClassName([] { App::ResourceUtil_ReadXml(nullptr, [](bcl::XmlReader*) {}); }));
}

TEST_F(AppUtilities, ReadXmlAssetReadsNothingWhenTheLoaderFindsNothing)
{
    int loads = 0;
    int handled = 0;
    // A loader that returns null ends the read quietly, while a missing loader raises, as the last
    // check shows.
    App::ResourceUtil_ReadXmlAsset(
        [&]() -> ZolvaEngine::Object* {
            ++loads;
            return nullptr;
        },
        [&](bcl::XmlReader*) { ++handled; });
    EXPECT_EQ(1, loads);
    EXPECT_EQ(0, handled) << "no asset, no handler call";
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([] { App::ResourceUtil_ReadXmlAsset(nullptr, [](bcl::XmlReader*) {}); }));
}

TEST_F(AppUtilities, DisplayNamesCutAtTheMarkerThenReplaceInOrder)
{
    auto* table = reinterpret_cast<App::PartNameDictionary*>(kavrin_object_new(Dictionary_String_String_WebRequest));
    struct Case
    {
        const char* name;
        const char* stored;
        const char* shown;
    };
    // The stored text is cut at the first #, then underscores become spaces, then double spaces
    // become single ones. "x__y" turns into "x", two spaces, "y" and then "x y". Three spaces
    // shrink to two, because the result of a replacement is not scanned again. Text that starts
    // with # gives an empty name, not an error.
    const Case cases[] = {
        {"PT_Left_Atrium", "Left_Atrium#plural form", "Left Atrium"},
        {"a", "x__y", "x y"},        // the first pair makes two spaces, the second pair joins them
        {"b", "x   y", "x  y"},      // one pass of the second pair, left to right
        {"c", "#hidden", ""},
        {"d", "plain", "plain"},
        {"e", "one#two#three", "one"},
        {"f", "", ""},
    };
    for (const Case& c : cases)
        kavrin::dictionary_detail::Add(table, S(c.name), S(c.stored));
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, Utf8(App::NameUtil_DisplayNameIn(table, S(c.name)))) << c.name;

    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException", scripttest::RaisedClassName([&] { App::NameUtil_DisplayNameIn(table, S("unknown")); }));
    // The same name worked just above with the table passed in; this form reads the published
    // table, which the fixture's reset has left unset.
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([&] { App::NameUtil_DisplayName(S("a")); }))
        << "no part-name table published yet";
    App::NameUtil_SetPartNameTable(table);
    EXPECT_EQ("x y", Utf8(App::NameUtil_DisplayName(S("a"))));
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException", scripttest::RaisedClassName([&] { App::NameUtil_DisplayNameOf(nullptr); }))
        << "a null object's part name is empty, and the table has no empty name";
}

TEST_F(AppUtilities, OtherAxesAndMissingTargetsAreRefused)
{
    // The two indices just outside the valid axes 0 to 2.
    for (int32_t axis : {-1, 3})
        EXPECT_EQ("System.IndexOutOfRangeException", scripttest::RaisedClassName([&] { App::TransformUtil_WithEulerAngle({0, 0, 0, 1}, axis, 1.0f); }))
            << axis;
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([] { App::TransformUtil_SetEulerAngle(nullptr, 0, 1.0f); }));
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([] { App::TransformUtil_SetColorChannel(nullptr, 0, 1.0f); }));
    EXPECT_EQ(7, App::MathUtil_Identity(7));
}

TEST_F(AppUtilities, CameraFlagsSetTheControllersTwoSwitchesTogether)
{
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([] { App::ComponentUtil_ClearCameraFlags(); })) << "no camera controller";
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([] { App::ComponentUtil_SetCameraFlags(); }));
    // The pair starts out mixed, so setting both has a visible effect. The neighbours are true, so
    // a clear that wrote past the pair would show in the second comparison.
    bool switches[4] = {true, false, true, true};    // the controller's pair, between two neighbours
    // The utility keeps this pointer and writes through it, as the changes in the local array
    // show. The array must therefore stay alive until the pointer is withdrawn.
    App::ComponentUtil_SetCameraSwitches(&switches[1]);
    App::ComponentUtil_SetCameraFlags();
    EXPECT_EQ((std::vector<bool>{true, true, true, true}), std::vector<bool>(switches, switches + 4));
    App::ComponentUtil_ClearCameraFlags();
    EXPECT_EQ((std::vector<bool>{true, false, false, true}), std::vector<bool>(switches, switches + 4)) << "only the pair changes";
    // Withdraws the pointer before the local array goes out of scope; from then on the setter
    // raises as it did at the start.
    App::ComponentUtil_SetCameraSwitches(nullptr);
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([] { App::ComponentUtil_SetCameraFlags(); })) << "withdrawn";
}

TEST_F(AppUtilities, MatchesIdComparesTheIdentifierOfItemsOfTheTypeOrdinally)
{
    // A null id is stored as null and not as empty text, because the cases below treat the two as
    // different.
    auto makeItem = [](kavrin::Class* klass, const char* id) {
        auto* item = reinterpret_cast<Item*>(kavrin_object_new(klass));
        item->id = id ? kavrin_string_new(id) : nullptr;
        return &item->header;
    };
    // Reads the id through Item's layout without checking the class, so it depends on the caller
    // to have tested the type first.
    auto idOf = [](kavrin::Object* item) { return reinterpret_cast<Item*>(item)->id; };
    struct Case
    {
        const char* wanted;
        bool sameType;
        const char* itemId;
        bool matches;
    };
    // Case and a trailing space count as differences. Null matches null, and empty matches empty,
    // but neither matches the other. An equal id on an object of the other class does not match.
    const Case cases[] = {
        {"heart", true, "heart", true},  {"heart", true, "Heart", false}, {"heart", true, "heart ", false},
        {"heart", false, "heart", false}, {nullptr, true, nullptr, true}, {"", true, nullptr, false},
        {nullptr, true, "", false},       {"", true, "", true},
    };
    for (const Case& c : cases)
    {
        App::MatchesId* predicate = App::MatchesId_New(c.wanted ? S(c.wanted) : nullptr);
        kavrin::Object* item = makeItem(c.sameType ? AppUtilitiesTests_Item : AppUtilitiesTests_OtherItem, c.itemId);
        EXPECT_EQ(c.matches, App::MatchesId_Invoke(predicate, item, AppUtilitiesTests_Item, idOf))
            << (c.wanted ? c.wanted : "<null>") << " vs " << (c.itemId ? c.itemId : "<null>") << (c.sameType ? "" : " of another type");
    }
    // The wanted id is null too, so a compare of ids alone could have matched. The null item has
    // to be turned away before idOf, which would read through it.
    EXPECT_FALSE(App::MatchesId_Invoke(App::MatchesId_New(nullptr), nullptr, AppUtilitiesTests_Item, idOf)) << "null is no item";
}

// Makes an onboarding callback from a recorder method with one parameter. The target is null
// because the method is static.
kavrin::Object* UtilitiesContinueHandler(const char* name)
{
    return kavrin_delegate_new(App_OnboardCallback, nullptr, kavrin_class_get_method_from_name(AppUtilitiesTests_ContinueRecorder, name, 1));
}

TEST_F(AppUtilities, TheOnboardingCallbackTableRefusesASecondNameAndKeepsTheFirst)
{
    auto* controller = reinterpret_cast<App::OnboardController*>(kavrin_object_new(App_OnboardController));
    App::OnboardController_ctor(controller);
    App::OnboardController_RegisterCallback(controller, S("Next"), reinterpret_cast<App::OnboardCallback*>(UtilitiesContinueHandler("First")));
    // The duplicate name raises and must leave the existing entry alone; the run below shows which
    // handler is still in the table.
    EXPECT_EQ("System.ArgumentException", scripttest::RaisedClassName([&] {
        App::OnboardController_RegisterCallback(controller, S("Next"), reinterpret_cast<App::OnboardCallback*>(UtilitiesContinueHandler("Second")));
    }));
    auto* done = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, nullptr, kavrin_class_get_method_from_name(AppUtilitiesTests_ContinueRecorder, "Done", 0)));
    // Returns true because the name is found. The handler receives this callback as its argument,
    // and the log shows that running the entry does not call the callback as well.
    EXPECT_TRUE(App::OnboardController_RunCallback(controller, S("Next"), done));
    EXPECT_FALSE(App::OnboardController_RunCallback(controller, S("Other"), done)) << "an unknown name runs nothing";
    // A null name is answered like an unknown one, with false and no exception.
    EXPECT_FALSE(App::OnboardController_RunCallback(controller, nullptr, done));
    EXPECT_EQ((std::vector<std::string>{"first with done"}), s_Continued) << "the first handler stayed";
    EXPECT_EQ("System.NullReferenceException",
              scripttest::RaisedClassName([&] { App::OnboardController_RegisterCallback(nullptr, S("x"), nullptr); }));
}

TEST_F(AppUtilities, TheInputLockRegistersItsRatePromptCallbackOnceWithTheController)
{
    auto* lock = reinterpret_cast<App::InputLock*>(kavrin_object_new(App_InputLock));
    // Start looks for the current controller to register with, and none has been made current yet.
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([&] { App::InputLock_Start(lock); })) << "no onboarding controller";

    auto* controller = reinterpret_cast<App::OnboardController*>(kavrin_object_new(App_OnboardController));
    App::OnboardController_ctor(controller);
    // Awake makes this controller the current instance. It has to come before the lock's Start,
    // and the constructor before it, since the callbacks are kept in the controller's own table.
    App::OnboardController_Awake(controller);
    ASSERT_EQ(controller, App::OnboardController_get_Instance());
    App::InputLock_Start(lock);
    App::OnboardCallback* registered = nullptr;
    // Looks into the controller's table directly, so the callback can be examined without running
    // it.
    ASSERT_TRUE(kavrin::dictionary_detail::TryGetValue(controller->callbacks, S(App::kRatePromptCallbackName), registered));
    ASSERT_NE(nullptr, registered);
    // The delegate's target must be this very lock object; its header lies four base levels down.
    EXPECT_EQ(&lock->base.base.base.base.header, registered->base.m_target) << "bound to the component";
    EXPECT_STREQ("ContinueWithRatePrompt", kavrin_method_get_name(registered->base.method));
    EXPECT_EQ(1, kavrin::dictionary_detail::GetCount(controller->callbacks));
    // A second Start registers the same name again, and the controller's refusal of duplicates
    // comes through to the caller.
    EXPECT_EQ("System.ArgumentException", scripttest::RaisedClassName([&] { App::InputLock_Start(lock); })) << "one input lock starts per run";
    // The Awake meant here is the lock's own. This test calls its Start but not its Awake, so the
    // query still fails.
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([] { App::InputLock_IsInputBlocked(); })) << "before Awake";
}

TEST_F(AppUtilities, TheCanvasSizeNeedsTheCanvasAndVariantNamesAreAlwaysUsed)
{
    // The fixture's reset leaves no canvas set, so asking for its size raises instead of returning
    // zero.
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([] { App::ScreenScale_GetCanvasSize(); }));
    EXPECT_TRUE(App::ScreenScale_get_UseVariantNames());
}

TEST_F(AppUtilities, TheScriptFormsCallTheirDelegates)
{
    // Wraps the static Element method, which logs element names, in the script-side delegate type.
    auto* onElement = reinterpret_cast<App::XmlReaderHandler*>(
        kavrin_delegate_new(App_XmlReaderHandler, nullptr, kavrin_class_get_method_from_name(AppUtilitiesTests_ContinueRecorder, "Element", 1)));
    // Element names arrive in document order, with the nested "c" after its parent "b".
    App::ResourceUtil_ReadXmlElementsScript(S("<list><a/><b><c/></b></list>"), onElement);
    EXPECT_EQ((std::vector<std::string>{"list", "a", "b", "c"}), s_Continued);
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([&] { App::ResourceUtil_ReadXmlElementsScript(S("<a/>"), nullptr); }));
    EXPECT_EQ("System.NullReferenceException", scripttest::RaisedClassName([&] { App::ResourceUtil_ReadXmlAssetScript(nullptr, onElement); }));
}

TEST_F(AppUtilities, TheNativeSafeAreaIsTheKeyWindowsInPixels)
{
    float x = -1, y = -1, width = -1, height = -1;
    // Runs when there is no key window at this point. The variables start at -1, so a zero proves
    // that the query wrote its result.
    if (uikit::Window::KeyWindow() == nullptr)
    {
        App::SafeArea_QueryNativeSafeArea(x, y, width, height);
        EXPECT_EQ(0.0f, x);
        EXPECT_EQ(0.0f, width) << "no window, no area";
    }
    uikit::Window window(uikit::Rect{{0, 0}, {375, 812}});
    // The query reports pixels, so point sizes are multiplied by this scale: 375 x 812 points
    // become 1125 x 2436.
    window.SetContentScaleFactor(3.0);
    window.MakeKeyAndVisible();
    App::SafeArea_QueryNativeSafeArea(x, y, width, height);
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(0.0f, y);
    EXPECT_EQ(1125.0f, width) << "without insets the whole view";
    EXPECT_EQ(2436.0f, height);
    // Four different insets, so that mixing up two sides would change the expected numbers.
    uikit::EdgeInsets insets;
    insets.top = 44;
    insets.left = 10;
    insets.bottom = 34;
    insets.right = 20;
    window.SetSafeAreaInsets(insets);
    App::SafeArea_QueryNativeSafeArea(x, y, width, height);
    // The left inset of 10 points times 3.
    EXPECT_EQ(30.0f, x);
    // The bottom inset decides y: 34 x 3 = 102. Measured from the top it would be 44 x 3 = 132.
    EXPECT_EQ(102.0f, y) << "the origin is at the bottom";
    // Left and right insets both come off the width: 345 points, or 1035 pixels.
    EXPECT_EQ((375.0f - 30.0f) * 3.0f, width);
    // Top and bottom insets take 78 points off the height, which leaves 734 points, or 2202
    // pixels.
    EXPECT_EQ((812.0f - 78.0f) * 3.0f, height);
}
}
