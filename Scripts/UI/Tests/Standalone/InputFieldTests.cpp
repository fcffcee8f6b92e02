// The text entry control over real game objects in its own process, with the platform's keyboard,
// clock, platform code and font glyph test standing in: the value's cleaning, the content presets
// and the built-in filters, the limits, the editing primitives and their events, caret movement
// and word starts, the key road (escape, return, copy, cut, paste) and the on-screen keyboard road
// (activation, filtering of the keyboard's text, done and cancel).

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/Public/Tests/StaticFontFixture.h"
#include "Platform/UIKit/Pasteboard.h"
#include "PlatformDependent/iPhonePlayer/SystemCopyBuffer.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/GUIEventBindings.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/UI/InputField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

// Exercises the text entry control by calling its functions and checking the stored value, the
// caret indices, the label text and the raised events. Fakes bound once per process as internal
// calls replace the platform, clock, keyboard, displays and text layout; they work on the g_
// globals, and SetUp puts back the ones that steer a test. MakeField and MakeFieldWithText build
// the objects, a test then drives keys, keyboard text or a canvas frame, and TearDown destroys
// what was made. Platform 8 leads to the on-screen keyboard road, platform 2 or the in-place
// override to the key road.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace InputFieldTests
{
// Shared by the script classes declared below and by the startup call in SetUpTestSuite, so both
// name the same assembly.
const char kAssembly[] = "InputFieldTests.dll";

// Turns a script string into a std::string for comparison. A null reference becomes "<null>", so a
// test that expects "" also proves that the field holds an empty string and not none.
std::string Utf8(kavrin::String* text)
{
    if (text == nullptr)
        return "<null>";
    size_t length = 0;
    char* utf8 = kavrin_string_to_utf8(text, &length);
    // Built from the reported length, not up to a terminator, so a zero character inside the value
    // would still show in a comparison. The buffer is the caller's to free once it is copied.
    std::string result(utf8, length);
    kavrin_free(utf8);
    return result;
}

// Each raised event, as "changed <value>" or "ended <value>".
std::vector<std::string> g_Events;
// The events are typed on kavrin::Object*, so the argument arrives as a plain object and is cast
// back to the string it is.
void Listener_Changed(kavrin::Object* value) { g_Events.push_back("changed " + Utf8(reinterpret_cast<kavrin::String*>(value))); }
void Listener_Ended(kavrin::Object* value) { g_Events.push_back("ended " + Utf8(reinterpret_cast<kavrin::String*>(value))); }
// Validator for the custom filter test: it ignores the text and the index and maps a to z onto
// capitals by subtracting 32 (u'a' is 97 and gives 65, u'A'). Other characters pass unchanged, so
// "ab1" becomes "AB1".
char16_t Listener_Upper(kavrin::String*, int32_t, char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// ---- the platform ----
int32_t g_Platform = 8;
int32_t FakePlatform() { return g_Platform; }
// The clock in seconds. It moves only when a test assigns it, which lets the blink and drag
// coroutines be checked just before and just after a threshold.
float g_Now = 0.0f;
float FakeUnscaledTime() { return g_Now; }
// With 1 the command modifier counts as control; with 2, the default here, it does not.
// ControlKeysCopyCutAndPaste switches between them.
int32_t g_OsFamily = 2;
int32_t FakeOsFamily() { return g_OsFamily; }

// The one on-screen keyboard: what the field opened it with, its text, status and activity.
struct FakeKeyboard
{
    // Counts openings, so a test can tell that activation has been asked for but has not yet
    // reached the keyboard.
    int opened = 0;
    // Starts at -1, which neither a flag (0 or 1) nor a limit passed by the field can be, so an
    // argument that was not recorded stands out.
    int32_t keyboardType = -1, autocorrection = -1, multiline = -1, secure = -1, characterLimit = -1;
    std::u16string text;
    // Tests write this to play the user: 1 is done, 2 is cancel, and 0 is an edit still going on.
    int32_t status = 0;
    bool active = false;
};
FakeKeyboard g_Keyboard;
struct ConstructorArguments
{
    // The fake reads the caller's memory through this type, so the order and width of these
    // members must match what the caller fills in. The alert member is not recorded, but without
    // it characterLimit would be read from the wrong place.
    int32_t keyboardType, autocorrection, multiline, secure, alert, characterLimit;
};
// Records how the field opened the keyboard and makes it active with the field's value as its
// text. There is one g_Keyboard for all fields, so a second opening overwrites what the first one
// recorded.
intptr_t FakeKeyboardCreate(ConstructorArguments& arguments, kavrin::String* text, kavrin::String*)
{
    ++g_Keyboard.opened;
    g_Keyboard.keyboardType = arguments.keyboardType;
    g_Keyboard.autocorrection = arguments.autocorrection;
    g_Keyboard.multiline = arguments.multiline;
    g_Keyboard.secure = arguments.secure;
    g_Keyboard.characterLimit = arguments.characterLimit;
    g_Keyboard.text.assign(kavrin_string_chars(text), static_cast<size_t>(kavrin_string_length(text)));
    g_Keyboard.active = true;
    // A done or cancel left from an earlier edit must not carry over, or the newly opened edit
    // would end at its first update.
    g_Keyboard.status = 0;
    return 0x40;
}
// Leaves g_Keyboard.active alone, so a test that finds it false knows that the field itself
// switched the keyboard off.
void FakeKeyboardDestroy(intptr_t) {}
// Like the shell's binding, an unchanged text is answered with the string made when it was last read.
kavrin::String* g_KeyboardTextRead = nullptr;
// Keeps the string in g_KeyboardTextRead alive between reads, as a plain global is no reference
// the collector is told about. Neither is reset between tests; the comparison by content decides
// whether a leftover string can be answered again.
uint32_t g_KeyboardTextHandle = 0;
kavrin::String* FakeKeyboardGetText(kavrin::Object*)
{
    // Compares content and not identity, since tests assign g_Keyboard.text directly.
    // ASteadyFocusedFrameAllocatesNothing depends on this early return: a new string at each read
    // would count as an allocation in every frame of the keyboard road.
    if (g_KeyboardTextRead != nullptr && std::u16string(kavrin_string_chars(g_KeyboardTextRead), static_cast<size_t>(kavrin_string_length(g_KeyboardTextRead))) == g_Keyboard.text)
        return g_KeyboardTextRead;
    // The previous handle goes before a new one is made, so at most one string is held however
    // often the text changes.
    if (g_KeyboardTextHandle != 0)
        kavrin_gchandle_free(g_KeyboardTextHandle);
    g_KeyboardTextRead = kavrin_string_new_utf16(g_Keyboard.text.data(), g_Keyboard.text.size());
    g_KeyboardTextHandle = kavrin_gchandle_new(&g_KeyboardTextRead->header, false);
    return g_KeyboardTextRead;
}
// The meshes handed to the caret's canvas renderer (g_CaretRenderer; the text's own are not counted).
int g_CaretMeshesSet = 0;
// Null until a test has run a canvas frame and knows which renderer the field made for its caret.
// While it is null no mesh is counted.
kavrin::Object* g_CaretRenderer = nullptr;
// The null check matters before g_CaretRenderer is set: a call with a null renderer would
// otherwise compare equal to it and be counted.
void CountingSetMesh(kavrin::Object* renderer, kavrin::Object*) { g_CaretMeshesSet += renderer == g_CaretRenderer && renderer != nullptr ? 1 : 0; }
// What the field writes back is what the next read returns, so a test can watch a refused letter
// vanish from the keyboard.
void FakeKeyboardSetText(kavrin::Object*, kavrin::String* value)
{
    g_Keyboard.text.assign(kavrin_string_chars(value), static_cast<size_t>(kavrin_string_length(value)));
}
bool FakeKeyboardGetActive(kavrin::Object*) { return g_Keyboard.active; }
void FakeKeyboardSetActive(kavrin::Object*, bool value) { g_Keyboard.active = value; }
int32_t FakeKeyboardStatus(kavrin::Object*) { return g_Keyboard.status; }
// Only recorded. The fake does not shorten its text to the limit, so a test can offer too long a
// text and see the field cut it.
void FakeKeyboardLimit(kavrin::Object*, int32_t value) { g_Keyboard.characterLimit = value; }
// Reports an empty selection at 0 whatever the field set before, so no test here can check the
// caret through the keyboard.
void FakeKeyboardGetSelection(int32_t& start, int32_t& length) { start = length = 0; }
void FakeKeyboardSetSelection(int32_t, int32_t) {}
// The font has glyphs for codes 32 to 126. Control characters and everything from 127 on count as
// missing.
bool FakeHasCharacter(kavrin::Object*, char16_t c) { return c >= 32 && c < 127; }

// ---- a stand-in text generator laying strings out with the static test font's advances: one
// line per line feed, 18 units apart, each character at the pen with its advance as width, and the
// end-of-text character after the last one (so there is one more character than code units) ----
struct Layout
{
    // What one generator was last asked to lay out. The line and character lists are worked out
    // from the text on demand, so changing extentsX here, as the window test does, takes effect
    // without populating again.
    std::u16string text;
    float extentsX = 0, extentsY = 0;
};
// Keyed by the generator object. Reading an unknown key makes an empty layout, which reports one
// character and one line. TearDown clears the map, so a later generator at the same address cannot
// pick up old text.
std::map<kavrin::Object*, Layout> g_Layouts;
bool StandInPopulate(kavrin::Object* self, kavrin::String* str, kavrin::Object*, ZolvaEngine::Color&, int32_t, float, float, int32_t, bool, bool,
                     int32_t, int32_t, int32_t, int32_t, bool, int32_t, float extentsX, float extentsY, float, float, bool, bool, uint32_t& error)
{
    // Only the text and the extents are kept; font size, scale and wrapping are ignored, and
    // nothing is cut to the extents. Whatever part of a value a label shows is therefore the work
    // of the field's own window code.
    Layout& layout = g_Layouts[self];
    layout.text.assign(kavrin_string_chars(str), static_cast<size_t>(kavrin_string_length(str)));
    layout.extentsX = extentsX;
    layout.extentsY = extentsY;
    error = 0;
    return true;
}
void StandInRectExtents(kavrin::Object* self, ZolvaEngine::Rect& rect)
{
    const Layout& layout = g_Layouts[self];
    rect = {0, 0, layout.extentsX, layout.extentsY};
}
// One more than the code units because of the end-of-text character: "ab" gives 3 and an empty
// text gives 1. StandInCharacters adds the same number of entries.
int32_t StandInCharacterCount(kavrin::Object* self) { return static_cast<int32_t>(g_Layouts[self].text.size()) + 1; }
// Line feeds plus one: "ab\ncd" has 2 lines, and a text ending in a line feed has an empty last
// line. StandInLines must come to the same number.
int32_t StandInLineCount(kavrin::Object* self)
{
    int32_t lines = 1;
    for (char16_t c : g_Layouts[self].text)
        lines += c == u'\n';
    return lines;
}
// Raised by 16 before each use, so each generator gets its own non-zero handle. Nothing is stored
// behind these handles, which is why destroying one does nothing.
intptr_t g_NextGenerator = 0x9000;
intptr_t StandInCreate() { return g_NextGenerator += 0x10; }
void StandInDestroy(intptr_t) {}
// Walks a pen over the text. For "ab\ncd" the entries are a at x 0, b after a's advance, the line
// feed after b, then c at (0, -18), d after c, and the end character after d.
void StandInCharacters(kavrin::Object* self, kavrin::Object* list)
{
    auto* typed = reinterpret_cast<kavrin::List<ZolvaEngine::UICharInfo>*>(list);
    kavrin::list_detail::Clear(typed);
    float x = 0.0f;
    float y = 0.0f;
    for (char16_t c : g_Layouts[self].text)
    {
        // A line feed has no width, so a selection that covers it ends at the right edge of the
        // line's last letter. The geometry tests count on that.
        const float advance = c == u'\n' ? 0.0f : StaticFontFixture::Advance(c);
        // Added before the pen moves, which places a line feed at the end of the line it closes
        // and not at the start of the next.
        kavrin::list_detail::Add(typed, ZolvaEngine::UICharInfo{{x, y}, advance});
        x += advance;
        if (c == u'\n')
        {
            x = 0.0f;
            y -= 18.0f;
        }
    }
    kavrin::list_detail::Add(typed, ZolvaEngine::UICharInfo{{x, y}, 0.0f});
}
void StandInLines(kavrin::Object* self, kavrin::Object* list)
{
    auto* typed = reinterpret_cast<kavrin::List<ZolvaEngine::UILineInfo>*>(list);
    kavrin::list_detail::Clear(typed);
    const std::u16string& text = g_Layouts[self].text;
    int32_t line = 0;
    // The first line exists even for an empty text. It starts at character 0, is 18 high and has
    // its top at 0; each further line has its top 18 lower.
    kavrin::list_detail::Add(typed, ZolvaEngine::UILineInfo{0, 18, 0.0f, 2.0f});
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n')
            kavrin::list_detail::Add(typed, ZolvaEngine::UILineInfo{static_cast<int32_t>(i + 1), 18, -18.0f * static_cast<float>(++line), 2.0f});
}
// Emptied and not filled: the label's own quads play no part in these tests, which look at the
// caret and selection quads.
void StandInVertices(kavrin::Object*, kavrin::Object* list)
{
    kavrin::list_detail::Clear(reinterpret_cast<kavrin::List<ZolvaEngine::UIVertex>*>(list));
}

// ---- the screens the IME cursor is measured on: the main screen is 600 high, the second display
// (native handle kSecondDisplay) renders 900 high ----
constexpr intptr_t kSecondDisplay = 0x77;
// The height used when the canvas names no other existing display. It differs from the second
// display's 900, so the IME test can tell which one was read.
int32_t FakeScreenHeight() { return 600; }
void FakeDisplayRenderingExt(intptr_t display, int32_t& width, int32_t& height)
{
    width = 1200;
    // A display other than the second one reports -1, so asking the wrong display would show up in
    // the cursor's y.
    height = display == kSecondDisplay ? 900 : -1;
}
// Neither coordinate of -1 is an expected result, so a cursor that was never set fails the IME
// test.
ZolvaEngine::Vector2 g_CompositionCursor{-1, -1};
void FakeSetCompositionCursor(ZolvaEngine::Vector2& value) { g_CompositionCursor = value; }

// An input module that handles nothing: it gives the field the event system's input.
struct QuietModule
{
    // The base has to stay the first member: the IME test casts the script instance straight to
    // BaseInputModule.
    ZolvaEngine::EventSystems::BaseInputModule base;
};
void QuietModule_Process(QuietModule*) {}

// A screen for the camera's rays.
class InputFieldTestScreen : public ScreenManager
{
public:
    // With 800 by 600 the centre is (400, 300). The point (430, 330) of the screen-to-local test
    // lies 30 off it each way, so the camera's ray through it is slanted.
    int GetWidth() override { return 800; }
    int GetHeight() override { return 600; }
};
}

KAVRIN_BEGIN_CLASS(InputFieldTests_QuietModule, InputFieldTests::QuietModule, InputFieldTests::kAssembly,
                   "public class InputFieldTests.QuietModule : ZolvaEngine.EventSystems.BaseInputModule")
    KAVRIN_METHOD(InputFieldTests::QuietModule_Process, "public override Process()")
KAVRIN_END_CLASS()

KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);

// Callback and the custom validator find these methods by name and parameter count (one for
// Changed and Ended, three for Upper), so a renamed method has to be renamed in those lookups too.
KAVRIN_BEGIN_CLASS(InputFieldTests_Listener, kavrin::Object, InputFieldTests::kAssembly, "public static class InputFieldTests.Listener")
    KAVRIN_METHOD(InputFieldTests::Listener_Changed, "public static Changed(value)")
    KAVRIN_METHOD(InputFieldTests::Listener_Ended, "public static Ended(value)")
    KAVRIN_METHOD(InputFieldTests::Listener_Upper, "public static Upper(text, charIndex, addedChar)")
KAVRIN_END_CLASS()

namespace InputFieldTests
{
using namespace ZolvaEngine::UI;
using ZolvaEngine::EventSystems::EventSystem_get_current;
namespace Events = ZolvaEngine::Events;
using CT = InputFieldContentType;
using CV = InputFieldCharacterValidation;

kavrin::String* S(const char* utf8) { return kavrin_string_new(utf8); }

// The base of both suites here. It owns the created objects and fonts and destroys them in
// TearDown; the scripting runtime and the bound fakes stay up until the process ends.
class UIInputField : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The geometry fixture inherits this method and is a suite of its own, so the test
        // framework calls it a second time. The flag keeps the runtime from being started twice.
        static bool started = false;
        if (started)
            return;
        started = true;
        StartScriptingWithObjectLayerForTests(kAssembly, 0,
                                              {.modules = {ZolvaEngine::kUIAssembly, "ZolvaEngine.UIModule.dll", "ZolvaEngine.TextRenderingModule.dll"},
                                               .tagManager = true,
                                               .jobSystem = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
        SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
        SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        // The natives are bound by their script names and stay bound for the whole process. What
        // differs between tests lives in the globals the fakes read, so SetUp resets those and
        // binds nothing again.
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Populate_Internal_Injected", &StandInPopulate);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_rectExtents_Injected", &StandInRectExtents);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_characterCount", &StandInCharacterCount);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::get_lineCount", &StandInLineCount);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Internal_Create", &StandInCreate);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::Internal_Destroy", &StandInDestroy);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetVerticesInternal", &StandInVertices);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetCharactersInternal", &StandInCharacters);
        kavrin::AddInternalCall("ZolvaEngine.TextGenerator::GetLinesInternal", &StandInLines);
        kavrin::AddInternalCall("ZolvaEngine.Application::get_platform", &FakePlatform);
        kavrin::AddInternalCall("ZolvaEngine.Time::get_unscaledTime", &FakeUnscaledTime);
        kavrin::AddInternalCall("ZolvaEngine.SystemInfo::GetOperatingSystemFamily", &FakeOsFamily);
        kavrin::AddInternalCall("ZolvaEngine.Font::HasCharacter", &FakeHasCharacter);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", &FakeKeyboardCreate);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::Internal_Destroy", &FakeKeyboardDestroy);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::get_text", &FakeKeyboardGetText);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::set_text", &FakeKeyboardSetText);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::get_active", &FakeKeyboardGetActive);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::set_active", &FakeKeyboardSetActive);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::get_status", &FakeKeyboardStatus);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::set_characterLimit", &FakeKeyboardLimit);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::GetSelection", &FakeKeyboardGetSelection);
        kavrin::AddInternalCall("ZolvaEngine.TouchScreenKeyboard::SetSelection", &FakeKeyboardSetSelection);
        // Takes the place of the real mesh upload; the caret tests need only the number of uploads
        // to one renderer.
        kavrin::AddInternalCall("ZolvaEngine.CanvasRenderer::SetMesh", &CountingSetMesh);
        kavrin::AddInternalCall("ZolvaEngine.Screen::get_height", &FakeScreenHeight);
        kavrin::AddInternalCall("ZolvaEngine.Display::GetRenderingExtImpl", &FakeDisplayRenderingExt);
        kavrin::AddInternalCall("ZolvaEngine.Input::INTERNAL_set_compositionCursorPos", &FakeSetCompositionCursor);
        // The real queue and pasteboard natives: the key road reads what tests push to the queue.
        kavrin::AddInternalCall("ZolvaEngine.Event::Internal_Create", &Event_Internal_Create_Native);
        kavrin::AddInternalCall("ZolvaEngine.Event::Internal_Destroy", &Event_Internal_Destroy_Native);
        kavrin::AddInternalCall("ZolvaEngine.Event::PopEvent", &Event_PopEvent_Native);
        kavrin::AddInternalCall("ZolvaEngine.Event::get_type", &Event_get_type_Native);
        kavrin::AddInternalCall("ZolvaEngine.Event::get_modifiers", &Event_get_modifiers_Native);
        kavrin::AddInternalCall("ZolvaEngine.Event::get_character", &Event_get_character_Native);
        kavrin::AddInternalCall("ZolvaEngine.Event::get_keyCode", &Event_get_keyCode_Native);
        kavrin::AddInternalCall("ZolvaEngine.Event::get_commandName", &Event_get_commandName_Native);
        kavrin::AddInternalCall("ZolvaEngine.GUIUtility::get_systemCopyBuffer", &GUIUtility_get_systemCopyBuffer_Native);
        kavrin::AddInternalCall("ZolvaEngine.GUIUtility::set_systemCopyBuffer", &GUIUtility_set_systemCopyBuffer_Native);
    }

    void SetUp() override
    {
        // The fields, the queue and the pasteboard share state across the process, so each test
        // starts by emptying it. No test takes back its in-place override itself; that is left to
        // the InputField reset here and in TearDown.
        Selectable_ResetAllSelectablesForTests();
        InputField_ResetForTests();
        // Some tests leave events behind on purpose, such as the y after an escape or the key an
        // unfocused field ignores. A later test's field would otherwise read them as its own
        // input.
        GetGUIEventManager().Clear();
        uikit::UIPasteboard::generalPasteboard().setString("");
        g_Events.clear();
        g_CaretMeshesSet = 0;
        g_CaretRenderer = nullptr;
        // Tests start on the keyboard road with a clock at 0 and command not acting as control;
        // anything else is set by the test that needs it.
        g_Platform = 8;
        g_Now = 0.0f;
        g_OsFamily = 2;
        g_Keyboard = FakeKeyboard{};
    }

    void TearDown() override
    {
        // The newest object goes first. Fields and labels under a canvas are not in the list, as
        // they go down with the canvas they belong to.
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            DestroyObjectHighLevel(*it);
        m_Created.clear();
        // Fonts are remembered by instance id and looked up again, so one that has already gone is
        // skipped and not destroyed twice.
        for (InstanceID id : m_Fonts)
            if (Object* o = Object::IDToPointer(id))
                DestroyObjectHighLevel(o);
        m_Fonts.clear();
        // Comes after the objects are destroyed, because a field that goes away while focused
        // still runs code to end its edit. The same holds for the field reset that follows.
        g_Layouts.clear();
        InputField_ResetForTests();
    }

    // Builds a field with no text component, which is enough for tests of the value, the filters
    // and the caret indices. With listen both events are written to g_Events. A passed object
    // stays the caller's business and is not added to m_Created.
    InputField* MakeField(bool listen = true, GameObject* gameObject = nullptr)
    {
        if (gameObject == nullptr)
        {
            gameObject = CreateGameObject("field", "RectTransform", nullptr);
            m_Created.push_back(gameObject);
        }
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(ZolvaEngine_UI_InputField);
        gameObject->AddComponentInternal(behaviour);
        auto* field = reinterpret_cast<InputField*>(behaviour->GetInstance());
        if (listen)
        {
            Events::ZolvaEvent1_AddListener<kavrin::Object*>(&field->m_OnValueChanged->base, Callback("Changed"));
            Events::ZolvaEvent1_AddListener<kavrin::Object*>(&field->m_OnEndEdit->base, Callback("Ended"));
        }
        return field;
    }

    // Wraps one of the listener's static methods as an event callback. The target is null because
    // the method is static, and the lookup asks for exactly one parameter.
    static Events::EventCallback1<kavrin::Object*>* Callback(const char* method)
    {
        return reinterpret_cast<Events::EventCallback1<kavrin::Object*>*>(kavrin_delegate_new(
            Events::EventCallbackClass<kavrin::Object*>(), nullptr, kavrin_class_get_method_from_name(InputFieldTests_Listener, method, 1)));
    }

    // A canvas with an event system, and a field whose text component (width x height, pivot at the
    // bottom left) uses the static test font.
    // A render mode of kNoCanvas puts the field under a plain rectangle instead.
    static constexpr int kNoCanvas = -1;
    // Builds canvas, field and label as three nested objects. Only the canvas is put in m_Created,
    // since the other two are destroyed with it; m_LastCanvas keeps it within reach of tests that
    // move it, retarget it or destroy it.
    InputField* MakeFieldWithText(float width, float height, int renderMode = UI::Canvas::kRenderModeOverlay)
    {
        GameObject* root = renderMode == kNoCanvas ? CreateGameObject("Canvas", "RectTransform", nullptr)
                                                   : CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        m_Created.push_back(root);
        m_LastCanvas = root;
        if (renderMode != kNoCanvas)
            root->QueryComponent<UI::Canvas>()->SetRenderMode(renderMode);
        // One event system serves a whole test, so a test may call this several times, as the
        // two-road tests do, without getting a second one.
        if (EventSystem_get_current() == nullptr)
        {
            GameObject* events = CreateGameObject("events", "RectTransform", nullptr);
            m_Created.push_back(events);
            MonoBehaviour* system = CreateObjectFromCode<MonoBehaviour>();
            system->SetScriptFromClass(ZolvaEngine_EventSystems_EventSystem);
            events->AddComponentInternal(system);
        }
        GameObject* fieldObject = CreateGameObject("field", "RectTransform", nullptr);
        fieldObject->QueryComponent<UI::RectTransform>()->SetParent(root->QueryComponent<UI::RectTransform>(), false);
        InputField* field = MakeField(true, fieldObject);
        GameObject* label = CreateGameObject("Label", "RectTransform", "CanvasRenderer", nullptr);
        UI::RectTransform* rect = label->QueryComponent<UI::RectTransform>();
        rect->SetParent(fieldObject->QueryComponent<UI::RectTransform>(), false);
        rect->SetSizeDelta(Vector2f(width, height));
        // With x at 0 and y at 1 the rectangle runs from 0 to width across and from 0 down to
        // -height, the same directions in which the fake layout places its characters and lines.
        rect->SetPivot(Vector2f(0.0f, 1.0f));
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(ZolvaEngine_UI_Text);
        label->AddComponentInternal(behaviour);
        auto* text = reinterpret_cast<Text*>(behaviour->GetInstance());
        TextRendering::Font* font = CreateObjectFromCode<TextRendering::Font>();
        // A font is no game object, so it cannot go into m_Created and has a list of its own.
        m_Fonts.push_back(font->GetInstanceID());
        StaticFontFixture::Fill(*font);
        // The text gets its font before it is handed to the field, because a field whose text has
        // no font neither activates nor updates its label.
        Text_set_font(text, reinterpret_cast<ZolvaEngine::Font*>(ScriptingWrapperFor(font)));
        InputField_set_textComponent(field, text);
        return field;
    }

    // What the label shows, which can be a window of the value or its mask characters. The value
    // itself is field->m_Text.
    static std::string Label(InputField* field) { return Utf8(Text_Virtual_get_text(field->m_TextComponent)); }

    // Types a string through the in-place road, one character at a time.
    static void Type(InputField* field, const char* utf8)
    {
        // Each byte is sent as one UTF-16 unit, so the string has to be ASCII. Whether a character
        // is taken is up to the field, which refuses it on the keyboard road, when read-only, or
        // when its filter says no.
        for (const char* c = utf8; *c; ++c)
            InputField_AppendChar_Virtual(field, static_cast<char16_t>(*c));
    }

    std::vector<GameObject*> m_Created;
    std::vector<InstanceID> m_Fonts;
    GameObject* m_LastCanvas = nullptr;
};

// ---- content ----

TEST_F(UIInputField, ContentTypesDriveTheFourSettings)
{
    struct Case
    {
        CT type;
        InputFieldLineType line;
        InputFieldInputType input;
        int32_t keyboard;
        CV validation;
    };
    using LT = InputFieldLineType;
    using IT = InputFieldInputType;
    // The four columns after the type are what the preset must leave behind. Standard and
    // Autocorrected expect the line type the loop sets beforehand, as these two do not touch it;
    // the others force a single line.
    const Case cases[] = {
        {CT::Standard, LT::MultiLineNewline, IT::Standard, 0, CV::None},
        {CT::Autocorrected, LT::MultiLineNewline, IT::AutoCorrect, 0, CV::None},
        {CT::IntegerNumber, LT::SingleLine, IT::Standard, 4, CV::Integer},
        {CT::DecimalNumber, LT::SingleLine, IT::Standard, 2, CV::Decimal},
        {CT::Alphanumeric, LT::SingleLine, IT::Standard, 1, CV::Alphanumeric},
        {CT::Name, LT::SingleLine, IT::Standard, 6, CV::Name},
        {CT::EmailAddress, LT::SingleLine, IT::Standard, 7, CV::EmailAddress},
        {CT::Password, LT::SingleLine, IT::Password, 0, CV::None},
        {CT::Pin, LT::SingleLine, IT::Password, 4, CV::Integer},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        InputField* field = MakeField(false);
        // Starting from Custom makes each row a real change of type, the Standard row included.
        field->m_ContentType = CT::Custom;
        // A multi-line start shows which presets leave the line type alone.
        field->m_LineType = LT::MultiLineNewline;
        field->m_InputType = IT::AutoCorrect;
        // No row expects 99, so the keyboard type that is found afterwards must have come from the
        // preset.
        field->m_KeyboardType = 99;
        field->m_CharacterValidation = CV::EmailAddress;
        InputField_set_contentType(field, c.type);
        EXPECT_EQ(c.line, field->m_LineType);
        EXPECT_EQ(c.input, field->m_InputType);
        EXPECT_EQ(c.keyboard, field->m_KeyboardType);
        EXPECT_EQ(c.validation, field->m_CharacterValidation);
    }
}

TEST_F(UIInputField, ChangingOneSettingMakesTheContentTypeCustom)
{
    InputField* field = MakeField(false);
    InputField_set_contentType(field, CT::Pin);
    // Pin sets the input type to Password, so this is a real change and the preset no longer
    // describes the field.
    InputField_set_inputType(field, InputFieldInputType::Standard);
    EXPECT_EQ(CT::Custom, field->m_ContentType);
    // Custom keeps the settings as they are.
    EXPECT_EQ(CV::Integer, field->m_CharacterValidation);
    EXPECT_EQ(4, field->m_KeyboardType);

    InputField* standard = MakeField(false);
    // Standard puts up with another line type and stays Standard, while Name, which fixes a single
    // line, turns into Custom below.
    InputField_set_lineType(standard, InputFieldLineType::MultiLineNewline);
    EXPECT_EQ(CT::Standard, standard->m_ContentType);
    InputField* name = MakeField(false);
    InputField_set_contentType(name, CT::Name);
    InputField_set_lineType(name, InputFieldLineType::MultiLineSubmit);
    EXPECT_EQ(CT::Custom, name->m_ContentType);
    InputField* email = MakeField(false);
    InputField_set_contentType(email, CT::EmailAddress);
    // 7 is what the e-mail preset has already stored, so the setter has nothing to change and must
    // not drop the preset.
    InputField_set_keyboardType(email, 7);
    EXPECT_EQ(CT::EmailAddress, email->m_ContentType) << "an unchanged value stores nothing";
    InputField_set_characterValidation(email, CV::None);
    EXPECT_EQ(CT::Custom, email->m_ContentType);
}

TEST_F(UIInputField, AssignedValuesAreCleanedAndFiltered)
{
    struct Case
    {
        const char* name;
        CT type;
        InputFieldLineType line;
        const char* assigned;
        const char* stored;
    };
    using LT = InputFieldLineType;
    // A refused character is left out and the following ones are still tried: in "-12-3" the
    // second minus goes and the 3 stays, giving "-123". In "ann  lee" the second space is refused
    // and the l after the kept space becomes a capital.
    const Case cases[] = {
        {"single line drops line feeds and tabs", CT::Standard, LT::SingleLine, "a\nb\tc\r", "abc\r"},
        {"multi-line keeps them", CT::Standard, LT::MultiLineNewline, "a\nb\tc", "a\nb\tc"},
        {"integer: a second minus is refused", CT::IntegerNumber, LT::SingleLine, "-12-3", "-123"},
        {"integer: a point is refused", CT::IntegerNumber, LT::SingleLine, "1.5", "15"},
        {"decimal: a second point is refused", CT::DecimalNumber, LT::SingleLine, "1.2.3", "1.23"},
        {"alphanumeric refuses underscore and space", CT::Alphanumeric, LT::SingleLine, "a_b c9", "abc9"},
        {"name capitalises words", CT::Name, LT::SingleLine, "john o'neil", "John O'neil"},
        {"name refuses a second apostrophe", CT::Name, LT::SingleLine, "o'ne'il", "O'neil"},
        {"name refuses two spaces in a row", CT::Name, LT::SingleLine, "ann  lee", "Ann Lee"},
        {"name lowers capitals inside a word", CT::Name, LT::SingleLine, "JOHN", "John"},
        // Letters and case of every script count, not only Latin, Greek and Cyrillic.
        {"name capitalises Armenian words", CT::Name, LT::SingleLine, "\u0561\u0576 \u056C\u056B", "\u0531\u0576 \u053C\u056B"},
        {"name lowers Armenian capitals inside a word", CT::Name, LT::SingleLine, "\u0531\u0546", "\u0531\u0576"},
        {"name keeps caseless letters", CT::Name, LT::SingleLine, "\u674E \u05D0\u05D1", "\u674E \u05D0\u05D1"},
        {"name refuses digits and signs of other scripts", CT::Name, LT::SingleLine, "a\u0663\u00D7b", "Ab"},
        {"e-mail takes one at-sign first, then as a special", CT::EmailAddress, LT::SingleLine, "a@b@c", "a@b@c"},
        {"e-mail refuses a second point in a row", CT::EmailAddress, LT::SingleLine, "a..b", "a.b"},
        {"e-mail refuses a space", CT::EmailAddress, LT::SingleLine, "a b", "ab"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InputField* field = MakeField(false);
        InputField_set_contentType(field, c.type);
        // Written to the member and not through the setter, because the setter can turn a preset
        // into Custom, and the row's filter has to stay as it is.
        field->m_LineType = c.line;
        InputField_set_text(field, S(c.assigned));
        EXPECT_EQ(c.stored, Utf8(field->m_Text));
    }
}

TEST_F(UIInputField, TheCharacterLimitCutsBeforeTheFilterSeesTheValue)
{
    InputField* plain = MakeField(false);
    InputField_set_characterLimit(plain, 3);
    // No filter is at work here, so the first three characters are simply kept.
    InputField_set_text(plain, S("abcdef"));
    EXPECT_EQ("abc", Utf8(plain->m_Text));
    InputField_set_text(plain, S("xyz"));
    EXPECT_EQ("xyz", Utf8(plain->m_Text)) << "a value at the limit is kept whole";

    // With a filter only the first three characters are offered: "1a2" gives "12", not "123".
    InputField* filtered = MakeField(false);
    InputField_set_characterLimit(filtered, 3);
    InputField_set_contentType(filtered, CT::IntegerNumber);
    // The limit of 3 leaves "1a2", of which the filter drops the a. Filtering first would have
    // given "123".
    InputField_set_text(filtered, S("1a23"));
    EXPECT_EQ("12", Utf8(filtered->m_Text));

    // A caller's filter replaces the built-in one.
    InputField* custom = MakeField(false);
    InputField_set_contentType(custom, CT::IntegerNumber);
    custom->m_OnValidateInput = reinterpret_cast<InputFieldInputValidator*>(kavrin_delegate_new(
        ZolvaEngine_UI_InputField_InputValidator, nullptr, kavrin_class_get_method_from_name(InputFieldTests_Listener, "Upper", 3)));
    // The built-in integer filter would have refused the letters and left "1". "AB1" shows that
    // only the caller's filter ran.
    InputField_set_text(custom, S("ab1"));
    EXPECT_EQ("AB1", Utf8(custom->m_Text));
}

TEST_F(UIInputField, ANegativeLimitIsStoredAsNoLimitAndLoweringItKeepsTheValue)
{
    InputField* field = MakeField(false);
    InputField_set_characterLimit(field, 5);
    // Goes from a real limit to a negative one, so the 0 found next is a stored result and not the
    // starting value.
    InputField_set_characterLimit(field, -1);
    EXPECT_EQ(0, field->m_CharacterLimit);
    InputField_set_characterLimit(field, 1);
    InputField_set_characterLimit(field, 0);
    EXPECT_EQ(0, field->m_CharacterLimit);
    InputField_set_text(field, S("abcdef"));
    // The new limit is applied by the next assignment only: "abcdef" stays whole under a limit of
    // 2, then "ghijk" is cut to "gh".
    InputField_set_characterLimit(field, 2);
    EXPECT_EQ("abcdef", Utf8(field->m_Text)) << "kept as designed: the held value is not shortened";
    InputField_set_text(field, S("ghijk"));
    EXPECT_EQ("gh", Utf8(field->m_Text));
}

TEST_F(UIInputField, AssigningTheHeldValueRaisesNothingAndNoneRaisesOnce)
{
    InputField* field = MakeField();
    InputField_set_text(field, S("abc"));
    // Equal content is enough to count as unchanged, so one event is expected for the two
    // assignments.
    InputField_set_text(field, S("abc"));
    EXPECT_EQ((std::vector<std::string>{"changed abc"}), g_Events);
    g_Events.clear();
    InputField_set_text(field, nullptr);
    EXPECT_EQ((std::vector<std::string>{"changed "}), g_Events);
    EXPECT_EQ("", Utf8(field->m_Text));
    g_Events.clear();
    // Even on an empty value, none is compared before it becomes the empty string.
    InputField_set_text(field, nullptr);
    EXPECT_EQ((std::vector<std::string>{"changed "}), g_Events);
}

TEST_F(UIInputField, TheIntegerFilterGuardsALeadingMinus)
{
    InputField* field = MakeField(false);
    InputField_set_contentType(field, CT::IntegerNumber);
    InputField_set_text(field, S("-5"));
    InputField_set_caretPosition(field, 0);
    // The filter answers 0 for a refused character and the character itself for an accepted one. A
    // 7 before the minus would turn "-5" into "7-5".
    EXPECT_EQ(0, InputField_Validate(field, field->m_Text, 0, u'7')) << "nothing may go before the minus";
    // The indices are set directly to select character 0, the minus. As the selection is replaced
    // by what is typed, the result would be "75", which is a valid integer.
    field->m_AnchorIndex = 0;
    field->m_FocusIndex = 1;
    EXPECT_EQ(u'7', InputField_Validate(field, field->m_Text, 0, u'7')) << "the minus is selected and will be replaced";
    field->m_AnchorIndex = field->m_FocusIndex = 2;
    // Position 2 is the end of "-5", and a minus is refused there.
    EXPECT_EQ(0, InputField_Validate(field, field->m_Text, 2, u'-'));
    // A disabled component passes everything.
    Behaviour_set_enabled(&field->base.base.base.base, false);
    EXPECT_EQ(u'x', InputField_Validate(field, field->m_Text, 2, u'x'));
}

// ---- typing (in place) ----

TEST_F(UIInputField, TypingANameCharacterByCharacter)
{
    // Platform 8 would refuse in-place typing, so the override is needed for the characters to
    // arrive at all.
    InputField_SetEditsInPlaceOverrideForTests(1);
    InputField* field = MakeField(false);
    InputField_set_contentType(field, CT::Name);
    Type(field, "john o'neil");
    EXPECT_EQ("John O'neil", Utf8(field->m_Text));
    Type(field, "'");
    // Of the two spaces the second is refused, and the x after the kept one becomes a capital,
    // which gives "John O'neil X".
    Type(field, "  x");
    EXPECT_EQ("John O'neil X", Utf8(field->m_Text));
}

TEST_F(UIInputField, TypingStopsPastTheTypingCapButAssignmentDoesNot)
{
    InputField_SetEditsInPlaceOverrideForTests(1);
    InputField* field = MakeField(false);
    // Tries a value exactly at the cap and one a character past it, to fix the side on which the
    // comparison falls.
    for (int32_t length : {kInputFieldTypingLimit, kInputFieldTypingLimit + 1})
    {
        SCOPED_TRACE(length);
        InputField_set_text(field, kavrin_string_new(std::string(static_cast<size_t>(length), 'a').c_str()));
        // The caret goes to the end without selecting. With a selection the typed character would
        // replace text, and the length would no longer show whether it was taken.
        InputField_MoveTextEnd(field, false);
        InputField_AppendChar_Virtual(field, u'b');
        // At the cap one more is still taken (the value holds no more than the cap yet); past it, none.
        EXPECT_EQ(length == kInputFieldTypingLimit ? length + 1 : length, kavrin_string_length(field->m_Text));
    }
    InputField_set_text(field, kavrin_string_new(std::string(20000, 'c').c_str()));
    EXPECT_EQ(20000, kavrin_string_length(field->m_Text)) << "kept as designed: assigned values are not capped";
}

TEST_F(UIInputField, TheCharacterLimitStopsTypingAtItAndASelectionStillGoes)
{
    InputField_SetEditsInPlaceOverrideForTests(1);
    InputField* field = MakeField(false);
    InputField_set_characterLimit(field, 3);
    Type(field, "ab");
    Type(field, "c");
    EXPECT_EQ("abc", Utf8(field->m_Text));
    // The value already holds three characters and nothing is selected, so the d is dropped.
    Type(field, "d");
    EXPECT_EQ("abc", Utf8(field->m_Text));
    // A selection is deleted first, so typing over it works at the limit.
    field->m_AnchorIndex = 0;
    // Selects the a. Deleting it first leaves "bc", so there is room under the limit of 3 for the
    // z, which goes in at 0 and gives "zbc".
    field->m_FocusIndex = 1;
    Type(field, "z");
    EXPECT_EQ("zbc", Utf8(field->m_Text));
}

TEST_F(UIInputField, TheKeyboardPlatformRefusesInPlaceTyping)
{
    InputField* field = MakeField(false);
    // Without an override the platform decides: 8 drops the typed characters, and the same call
    // takes them once the platform is 2.
    Type(field, "ab");
    EXPECT_EQ("", Utf8(field->m_Text));
    g_Platform = 2;
    Type(field, "ab");
    EXPECT_EQ("ab", Utf8(field->m_Text));
}

TEST_F(UIInputField, BackspaceAndDeleteAtTheEdgesChangeNothing)
{
    InputField_SetEditsInPlaceOverrideForTests(1);
    InputField* field = MakeField();
    InputField_set_text(field, S("abc"));
    // Drops the event raised by the assignment, so the list that follows holds the deletions
    // alone.
    g_Events.clear();
    InputField_set_caretPosition(field, 0);
    InputField_Backspace(field);
    InputField_set_caretPosition(field, 3);
    InputField_DeleteForward(field);
    EXPECT_EQ("abc", Utf8(field->m_Text));
    EXPECT_TRUE(g_Events.empty());
    // The caret is still at 3 after the refused forward delete. Backspace removes the c and takes
    // the caret back to 2.
    InputField_Backspace(field);
    EXPECT_EQ("ab", Utf8(field->m_Text));
    EXPECT_EQ(2, field->m_AnchorIndex);
    InputField_set_caretPosition(field, 0);
    // Removes the a after the caret, which stays at 0 because nothing before it has changed.
    InputField_DeleteForward(field);
    EXPECT_EQ("b", Utf8(field->m_Text));
    EXPECT_EQ(0, field->m_AnchorIndex);
    EXPECT_EQ((std::vector<std::string>{"changed ab", "changed b"}), g_Events);
    // A read-only field refuses them silently.
    field->m_ReadOnly = true;
    InputField_Backspace(field);
    Type(field, "x");
    EXPECT_EQ("b", Utf8(field->m_Text));
}

// ---- caret and selection ----

TEST_F(UIInputField, CaretPositionIsClampedToTheValue)
{
    InputField* field = MakeField(false);
    InputField_set_text(field, S("abc"));
    struct Case
    {
        int32_t set, stored;
    };
    // The value has three characters, so 3, the place after the last one, is still allowed, while
    // 4 and 5 come back as 3 and -1 as 0.
    for (Case c : {Case{5, 3}, Case{3, 3}, Case{4, 3}, Case{-1, 0}, Case{0, 0}, Case{2, 2}})
    {
        SCOPED_TRACE(c.set);
        InputField_set_caretPosition(field, c.set);
        EXPECT_EQ(c.stored, field->m_AnchorIndex);
        // Both ends are set together, so placing the caret also drops a selection.
        EXPECT_EQ(c.stored, field->m_FocusIndex);
        EXPECT_FALSE(InputField_get_hasSelection(field));
    }
}

TEST_F(UIInputField, HasSelectionIsTheFieldsOwnAndLeavesSelectablesFlag)
{
    InputField* field = MakeField(false);
    InputField_set_text(field, S("abc"));
    // The selectable base has a member of the same name for a different purpose. The two are set
    // to disagree here, so reading the wrong one would be noticed.
    field->base.hasSelection = false;
    field->m_AnchorIndex = 1;
    field->m_FocusIndex = 2;
    EXPECT_TRUE(InputField_get_hasSelection(field));
    EXPECT_FALSE(field->base.hasSelection);
    // Through the script member too.
    kavrin::Method* getter = kavrin_class_get_method_from_name(ZolvaEngine_UI_InputField, "get_hasSelection", 0);
    ASSERT_NE(nullptr, getter);
    EXPECT_TRUE(kavrin::CallVirtual<bool>(getter, field));
    // The reverse case: the base's flag is on while both ends are at 1, so the field must still
    // answer false.
    field->base.hasSelection = true;
    field->m_FocusIndex = 1;
    EXPECT_FALSE(kavrin::CallVirtual<bool>(getter, field));
}

TEST_F(UIInputField, MovesByCharactersAndWords)
{
    InputField* field = MakeField(false);
    // Separators at 4 (space) and 9 (point).
    InputField_set_text(field, S("abcd efgh.ij"));
    struct Case
    {
        const char* name;
        int32_t anchor, focus;
        bool right, shift, ctrl;
        int32_t anchorAfter, focusAfter;
    };
    // In "abcd efgh.ij" the words start at 0, 5 and 10 and the text ends at 12. From 0 the next
    // word start is 5, past the space at 4; from 10 no separator follows, so the answer is 12.
    const Case cases[] = {
        {"left collapses a selection to its left end", 2, 6, false, false, false, 2, 2},
        {"right collapses it to its right end", 6, 2, true, false, false, 6, 6},
        {"shift left extends", 6, 6, false, true, false, 6, 5},
        {"shift right extends", 6, 6, true, true, false, 6, 7},
        {"ctrl right goes past the next separator", 0, 0, true, false, true, 5, 5},
        {"ctrl right from the last word goes to the end", 10, 10, true, false, true, 12, 12},
        {"ctrl left goes to the word start", 8, 8, false, false, true, 5, 5},
        {"ctrl left from 1 goes to 0", 1, 1, false, false, true, 0, 0},
        {"left at 0 stays", 0, 0, false, false, false, 0, 0},
        {"right at the end stays", 12, 12, true, false, false, 12, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Written to the members directly, so a row can begin with a selection in either
        // direction.
        field->m_AnchorIndex = c.anchor;
        field->m_FocusIndex = c.focus;
        if (c.right)
            InputField_MoveRight(field, c.shift, c.ctrl);
        else
            InputField_MoveLeft(field, c.shift, c.ctrl);
        EXPECT_EQ(c.anchorAfter, field->m_AnchorIndex);
        EXPECT_EQ(c.focusAfter, field->m_FocusIndex);
    }
    // The range ends for the word searches: from 1 and 2 the search backwards must stop at 0, and
    // from 11 and 12 the search forwards must stop at 12, the length.
    field->m_FocusIndex = 1;
    EXPECT_EQ(0, InputField_PreviousWordStart(field));
    field->m_FocusIndex = 2;
    EXPECT_EQ(0, InputField_PreviousWordStart(field));
    field->m_FocusIndex = 11;
    EXPECT_EQ(12, InputField_NextWordStart(field));
    field->m_FocusIndex = 12;
    EXPECT_EQ(12, InputField_NextWordStart(field));
}

TEST_F(UIInputField, SingleLineUpAndDownGoToTheEnds)
{
    InputField* field = MakeField(false);
    InputField_set_text(field, S("abcdef"));
    field->m_AnchorIndex = 2;
    field->m_FocusIndex = 4;
    // A single line has no line above, so the caret goes to the start. Without shift both ends
    // follow and the selection from 2 to 4 is gone.
    InputField_MoveUp(field, false, true);
    EXPECT_EQ(0, field->m_AnchorIndex);
    EXPECT_EQ(0, field->m_FocusIndex);
    field->m_AnchorIndex = 3;
    field->m_FocusIndex = 3;
    // With shift the anchor holds at 3 and only the focus goes to the end at 6, which selects
    // "def".
    InputField_MoveDown(field, true, true);
    EXPECT_EQ(3, field->m_AnchorIndex);
    EXPECT_EQ(6, field->m_FocusIndex);
    EXPECT_EQ("def", Utf8(InputField_SelectedText(field)));
    // The anchor is put at the end and the caret at the start. Other tests rely on that direction,
    // for instance when they expect the caret at 0 after an in-place activation.
    InputField_SelectAll(field);
    EXPECT_EQ(6, field->m_AnchorIndex);
    EXPECT_EQ(0, field->m_FocusIndex);
}

// ---- the key road ----

TEST_F(UIInputField, KeysEditMoveAndFinish)
{
    InputField_SetEditsInPlaceOverrideForTests(1);
    InputField* field = MakeField(false);
    InputField_set_text(field, S("hello"));
    InputField_set_caretPosition(field, 5);
    // HandleKeyPress only reports that the edit should finish. It does not end it, so the same
    // field can be given further keys here. Keys 13 and 271 both finish a single-line edit without
    // marking it as cancelled.
    EXPECT_EQ(InputFieldEditState::Finish, InputField_HandleKeyPress(field, {13, 0, u'\n'}));
    EXPECT_EQ(InputFieldEditState::Finish, InputField_HandleKeyPress(field, {271, 0, u'\n'}));
    EXPECT_FALSE(field->m_Canceled);
    EXPECT_EQ(InputFieldEditState::Finish, InputField_HandleKeyPress(field, {27, 0, 0}));
    EXPECT_TRUE(field->m_Canceled);
    // A single-line field drops a typed tab; a multi-line newline field inserts return as a line feed.
    EXPECT_EQ(InputFieldEditState::Continue, InputField_HandleKeyPress(field, {0, 0, u'\t'}));
    EXPECT_EQ("hello", Utf8(field->m_Text));
    field->m_LineType = InputFieldLineType::MultiLineNewline;
    // The key carries a carriage return, but the value stores a line feed.
    EXPECT_EQ(InputFieldEditState::Continue, InputField_HandleKeyPress(field, {13, 0, u'\r'}));
    EXPECT_EQ("hello\n", Utf8(field->m_Text));
    // Key 8 removes the line feed again and leaves the caret at 5. Key 278 with the shift modifier
    // then moves the focus to the start while the anchor stays, so the whole of "hello" is
    // selected.
    InputField_HandleKeyPress(field, {8, 0, 0});
    InputField_HandleKeyPress(field, {278, 1, 0});
    EXPECT_EQ(5, field->m_AnchorIndex);
    EXPECT_EQ(0, field->m_FocusIndex);
}

TEST_F(UIInputField, ControlKeysCopyCutAndPaste)
{
    InputField_SetEditsInPlaceOverrideForTests(1);
    InputField* field = MakeField();
    InputField_set_text(field, S("hello"));
    // From 1 to 3 of "hello" is "el". The copies leave this selection in place, so the cut further
    // down still removes the same two letters.
    field->m_AnchorIndex = 1;
    field->m_FocusIndex = 3;
    InputField_HandleKeyPress(field, {99, 2, u'c'});
    EXPECT_EQ("el", Utf8(InputField_get_clipboard()));
    // Command is control only on macOS.
    InputField_set_clipboard(S("none"));
    InputField_HandleKeyPress(field, {99, 8, u'c'});
    EXPECT_EQ("none", Utf8(InputField_get_clipboard()));
    g_OsFamily = 1;
    InputField_HandleKeyPress(field, {99, 8, u'c'});
    EXPECT_EQ("el", Utf8(InputField_get_clipboard()));
    g_OsFamily = 2;
    g_Events.clear();
    InputField_HandleKeyPress(field, {120, 2, u'x'});
    EXPECT_EQ("hlo", Utf8(field->m_Text));
    EXPECT_EQ((std::vector<std::string>{"changed hlo"}), g_Events);
    // Paste keeps tabs, line feeds, carriage returns and everything from the space on.
    field->m_LineType = InputFieldLineType::MultiLineNewline;
    // The literal is split before the e because a hex escape takes in all hex digits that follow,
    // and \x1f with e would become one character. The length of 10 counts the two control
    // characters that the paste drops.
    InputField_set_clipboard(kavrin_string_new_utf16(u"a\tb\nc\rd\x01\x1f" u"e", 10));
    InputField_set_caretPosition(field, 3);
    InputField_HandleKeyPress(field, {118, 2, u'v'});
    EXPECT_EQ(std::u16string(u"hloa\tb\nc\rde"),
              std::u16string(kavrin_string_chars(field->m_Text), static_cast<size_t>(kavrin_string_length(field->m_Text))));
}

// The key road as the event system drives it: events pushed to the GUI queue, read by the
// selected field's OnUpdateSelected; the clipboard is the shell's pasteboard.
void PushKeyForInputFieldTests(int32_t keyCode, int32_t modifiers, char16_t character, int32_t type = InputEvent::kKeyDown)
{
    // Builds one record and pushes it at the back of the queue. The type is a key press unless the
    // caller says otherwise. The event is read when a field's OnUpdateSelected runs, not here.
    InputEvent event;
    event.type = type;
    event.keycode = keyCode;
    event.modifiers = modifiers;
    event.character = character;
    GetGUIEventManager().PushEvent(event);
}

std::u16string InputFieldTestUnits(kavrin::String* s)
{
    // Compares UTF-16 units with no conversion in between, so dropped or kept control characters
    // show exactly.
    return s ? std::u16string(kavrin_string_chars(s), static_cast<size_t>(kavrin_string_length(s))) : std::u16string(u"<null>");
}

TEST_F(UIInputField, TheFieldIsAnUpdateSelectedHandler)
{
    // The last argument includes interfaces in the search. The event system reaches the field
    // through this interface, so losing it would cut the key road off even though direct calls
    // still work.
    EXPECT_TRUE(kavrin_class_is_subclass_of(ZolvaEngine_UI_InputField, ZolvaEngine_EventSystems_IUpdateSelectedHandler, true));
    EXPECT_NE(nullptr, kavrin_class_get_method_from_name(ZolvaEngine_UI_InputField, "OnUpdateSelected", 1));
    EXPECT_NE(nullptr, kavrin_class_get_method_from_name(ZolvaEngine_UI_InputField, "HandleKey", 1));
    EXPECT_NE(nullptr, kavrin_class_get_method_from_name(ZolvaEngine_UI_InputField, "ProcessEvent", 1));
}

TEST_F(UIInputField, QueuedEscapeRestoresTheValueFromBeforeTheEdit)
{
    InputField_SetEditsInPlaceOverrideForTests(1);
    InputField* field = MakeFieldWithText(200, 60);
    InputField_set_text(field, S("old"));
    // Starts the edit at once, without the wait for LateUpdate that ActivateInputField has.
    InputField_ActivateNow(field);
    ASSERT_TRUE(field->m_Focused);
    // In-place activation selects the whole value, and an x typed then would replace it. With the
    // caret at 3 the value becomes "oldx" before the escape puts "old" back.
    InputField_set_caretPosition(field, 3);
    PushKeyForInputFieldTests(0, 0, u'x');
    PushKeyForInputFieldTests(27, 0, 0);
    PushKeyForInputFieldTests(0, 0, u'y');   // after the edit ended: stays queued
    InputField_OnUpdateSelected(field, nullptr);
    EXPECT_FALSE(field->m_Focused);
    EXPECT_TRUE(field->m_Canceled);
    EXPECT_EQ("old", Utf8(field->m_Text));
    // The y is the one event left, so reading stopped at the escape and did not empty the queue.
    EXPECT_EQ(1, GetGUIEventManager().GetCount());
}

TEST_F(UIInputField, QueuedReturnInsertsOnlyInAMultiLineNewlineField)
{
    InputField_SetEditsInPlaceOverrideForTests(1);
    InputField* multi = MakeFieldWithText(200, 60);
    multi->m_LineType = InputFieldLineType::MultiLineNewline;
    InputField_ActivateNow(multi);
    PushKeyForInputFieldTests(0, 0, u'a');
    PushKeyForInputFieldTests(13, 0, u'\r');
    PushKeyForInputFieldTests(0, 0, u'b');
    InputField_OnUpdateSelected(multi, nullptr);
    EXPECT_TRUE(multi->m_Focused);
    // The return came in as a carriage return between the two letters and is stored as a line
    // feed, and the edit goes on to take the b.
    EXPECT_EQ("a\nb", Utf8(multi->m_Text));
    EXPECT_EQ(0, GetGUIEventManager().GetCount());

    InputField* single = MakeFieldWithText(200, 60);
    InputField_ActivateNow(single);
    PushKeyForInputFieldTests(0, 0, u'a');
    PushKeyForInputFieldTests(13, 0, u'\r');
    InputField_OnUpdateSelected(single, nullptr);
    EXPECT_FALSE(single->m_Focused) << "return finishes a single-line edit";
    EXPECT_FALSE(single->m_Canceled);
    // Finishing with return is no cancel, so the typed a is kept.
    EXPECT_EQ("a", Utf8(single->m_Text));
}

TEST_F(UIInputField, QueuedControlCCopiesToThePasteboardAndControlShiftCTypes)
{
    InputField_SetEditsInPlaceOverrideForTests(1);
    InputField* field = MakeFieldWithText(200, 60);
    InputField_set_text(field, S("hello"));
    InputField_ActivateNow(field);
    field->m_AnchorIndex = 1;
    field->m_FocusIndex = 3;
    PushKeyForInputFieldTests(99, 2, u'c');
    InputField_OnUpdateSelected(field, nullptr);
    EXPECT_EQ("el", uikit::UIPasteboard::generalPasteboard().string());
    EXPECT_EQ("hello", Utf8(field->m_Text));
    // Adds shift (1) to control (2). The chord is then no copy but a typed C, which replaces the
    // selected "el" and gives "hClo".
    PushKeyForInputFieldTests(99, 2 | 1, u'C');
    InputField_OnUpdateSelected(field, nullptr);
    EXPECT_EQ("hClo", Utf8(field->m_Text)) << "shift makes it a typed letter over the selection";
    EXPECT_EQ("el", uikit::UIPasteboard::generalPasteboard().string());
    // Key releases are not key presses.
    PushKeyForInputFieldTests(0, 0, u'z', InputEvent::kKeyUp);
    InputField_OnUpdateSelected(field, nullptr);
    EXPECT_EQ("hClo", Utf8(field->m_Text));
}

TEST_F(UIInputField, GUIUtilityIsAScriptClassOverThePasteboard)
{
    // What script code reaches by name: the copy buffer both ways (non-ASCII kept), and the end of
    // a GUI frame after an exception that is not the exit signal.
    auto invoke = [](const char* name, int32_t params, void** args) {
        // Looks the method up by name and parameter count and calls it through the runtime, so a
        // raised exception lands in a variable and fails the test where it happened. A missing
        // method gives null and is not called.
        kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_GUIUtility, name, params);
        EXPECT_NE(nullptr, method) << name;
        kavrin::Object* exception = nullptr;
        kavrin::Object* result = method ? kavrin_runtime_invoke(method, nullptr, args, &exception) : nullptr;
        EXPECT_EQ(nullptr, exception) << name;
        return result;
    };
    kavrin::String* value = S("Herz \xE2\x99\xA5");
    void* setArgs[] = {value};
    invoke("set_systemCopyBuffer", 1, setArgs);
    EXPECT_EQ("Herz \xE2\x99\xA5", uikit::UIPasteboard::generalPasteboard().string());
    // An empty pasteboard has to come back as an empty string. Were it none, Utf8 would give
    // "<null>".
    uikit::UIPasteboard::generalPasteboard().setString("");
    EXPECT_EQ("", Utf8(reinterpret_cast<kavrin::String*>(invoke("get_systemCopyBuffer", 0, nullptr))));
    uikit::UIPasteboard::generalPasteboard().setString("lungs");
    EXPECT_EQ("lungs", Utf8(reinterpret_cast<kavrin::String*>(invoke("get_systemCopyBuffer", 0, nullptr))));
    kavrin::Object* failure = kavrin_exception_from_class_msg(System_InvalidOperationException, "not the exit signal");
    void* endArgs[] = {failure};
    kavrin::Object* ended = invoke("EndGUIFromException", 1, endArgs);
    ASSERT_NE(nullptr, ended);
    // The result is a boxed bool, so it has to be unboxed, and only after the check above that
    // there is a result.
    EXPECT_FALSE(*static_cast<bool*>(kavrin_object_unbox(ended)));
    // None in place of an exception has to be accepted and must not count as the exit signal.
    void* noneArgs[] = {nullptr};
    kavrin::Object* none = invoke("IsExitSignal", 1, noneArgs);
    ASSERT_NE(nullptr, none);
    EXPECT_FALSE(*static_cast<bool*>(kavrin_object_unbox(none)));
}

TEST_F(UIInputField, QueuedPasteKeepsTabsLineBreaksAndCharactersFromTheSpaceOn)
{
    InputField_SetEditsInPlaceOverrideForTests(1);
    InputField* field = MakeFieldWithText(200, 60);
    field->m_LineType = InputFieldLineType::MultiLineNewline;
    InputField_ActivateNow(field);
    // 0x1F is the last control below the space, 0x20 the space itself.
    uikit::UIPasteboard::generalPasteboard().setString("a\tb\nc\rd\x01\x1f e\xC3\xA9");
    PushKeyForInputFieldTests(118, 2, u'v');
    InputField_OnUpdateSelected(field, nullptr);
    EXPECT_EQ(std::u16string(u"a\tb\nc\rd e\u00E9"), InputFieldTestUnits(field->m_Text));
}

TEST_F(UIInputField, QueuedSelectAllCommandSelectsEverything)
{
    InputField_SetEditsInPlaceOverrideForTests(1);
    InputField* field = MakeFieldWithText(200, 60);
    InputField_set_text(field, S("abc"));
    InputField_ActivateNow(field);
    InputField_set_caretPosition(field, 1);
    struct Case { int32_t type; const char* command; bool selects; };
    const Case cases[] = {
        {InputEvent::kValidateCommand, "SelectAll", true},
        {InputEvent::kExecuteCommand, "SelectAll", true},
        {InputEvent::kExecuteCommand, "Copy", false},
        {InputEvent::kMouseDown, "SelectAll", false},
    };
    // Both command types select everything, but only with the right command name, and the name on
    // an event of another type does nothing.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        // Each row starts from a bare caret at 1. Without this a row that should do nothing would
        // still see the selection of the row before.
        InputField_set_caretPosition(field, 1);
        InputEvent event;
        event.type = c.type;
        event.SetCommandName(c.command);
        GetGUIEventManager().PushEvent(event);
        InputField_OnUpdateSelected(field, nullptr);
        // Select-all anchors at the end and puts the caret at the start.
        EXPECT_EQ(c.selects ? 3 : 1, field->m_AnchorIndex);
        EXPECT_EQ(c.selects ? 0 : 1, field->m_FocusIndex);
    }
}

TEST_F(UIInputField, ScriptEventsCopyTheQueuesFrontAndRefuseAReleasedRecord)
{
    // One script event is used for all pops. Each pop must overwrite all its values, which the
    // empty command name of the second event checks.
    ZolvaEngine::Event* evt = ZolvaEngine::Event_New();
    EXPECT_FALSE(ZolvaEngine::Event_PopEvent(evt)) << "an empty queue";
    InputEvent first;
    first.type = InputEvent::kExecuteCommand;
    first.modifiers = 6;
    first.character = 0x05D0;
    first.keycode = 279;
    first.SetCommandName("Paste");
    GetGUIEventManager().PushEvent(first);
    PushKeyForInputFieldTests(8, 0, 0);
    // Events leave in the order they were pushed: the command first, then key 8, then the queue is
    // empty and the pop answers false.
    ASSERT_TRUE(ZolvaEngine::Event_PopEvent(evt));
    EXPECT_EQ(ZolvaEngine::EventType::ExecuteCommand, ZolvaEngine::Event_get_type(evt));
    EXPECT_EQ(6, ZolvaEngine::Event_get_modifiers(evt));
    EXPECT_EQ(char16_t(0x05D0), ZolvaEngine::Event_get_character(evt));
    EXPECT_EQ(279, ZolvaEngine::Event_get_keyCode(evt));
    EXPECT_EQ("Paste", Utf8(ZolvaEngine::Event_get_commandName(evt)));
    ASSERT_TRUE(ZolvaEngine::Event_PopEvent(evt));
    EXPECT_EQ(8, ZolvaEngine::Event_get_keyCode(evt));
    EXPECT_EQ("", Utf8(ZolvaEngine::Event_get_commandName(evt))) << "the second event has no command";
    EXPECT_FALSE(ZolvaEngine::Event_PopEvent(evt));
    // A record whose native event is gone raises rather than reading freed memory.
    Event_Internal_Destroy_Native(evt->m_Ptr);
    // The zero pointer is what the getter can recognise. Had the old value stayed, it would point
    // at the record just released.
    evt->m_Ptr = 0;
    bool raised = false;
    try
    {
        ZolvaEngine::Event_get_keyCode(evt);
    }
    catch (const kavrin::ManagedException& e)
    {
        // The type is compared by name and noted in a flag, so a getter that raises nothing fails
        // the test as well.
        raised = std::string(kavrin_class_get_full_name(kavrin_object_get_class(e.exception()))) == "System.NullReferenceException";
    }
    EXPECT_TRUE(raised);
}

TEST_F(UIInputField, AnUnfocusedFieldLeavesTheQueue)
{
    InputField* field = MakeField(false);
    PushKeyForInputFieldTests(0, 0, u'a');
    // The key must still be in the queue afterwards: an unfocused field may not take events away
    // from the one that is being edited.
    InputField_OnUpdateSelected(field, nullptr);
    EXPECT_EQ(1, GetGUIEventManager().GetCount());
    EXPECT_EQ("", Utf8(field->m_Text));
}

TEST_F(UIInputField, PasswordsAreNeverCopiedAndReadOnlyCutStillReports)
{
    InputField_SetEditsInPlaceOverrideForTests(1);
    InputField* field = MakeField();
    InputField_set_contentType(field, CT::Password);
    InputField_set_text(field, S("secret"));
    InputField_SelectAll(field);
    // A known text is put in first, because copying a password does not leave the clipboard alone:
    // it replaces the content with an empty string.
    InputField_set_clipboard(S("before"));
    InputField_HandleKeyPress(field, {99, 2, u'c'});
    EXPECT_EQ("", Utf8(InputField_get_clipboard()));
    InputField_set_clipboard(S("before"));
    InputField_HandleKeyPress(field, {120, 2, u'x'});
    EXPECT_EQ("", Utf8(InputField_get_clipboard()));
    EXPECT_EQ("", Utf8(field->m_Text)) << "cut still deletes the selection";

    InputField* readOnly = MakeField();
    InputField_set_text(readOnly, S("keep"));
    readOnly->m_ReadOnly = true;
    InputField_SelectAll(readOnly);
    g_Events.clear();
    // On a read-only field the text is copied and stays in place, yet the change event is raised.
    InputField_HandleKeyPress(readOnly, {120, 2, u'x'});
    EXPECT_EQ("keep", Utf8(InputField_get_clipboard()));
    EXPECT_EQ("keep", Utf8(readOnly->m_Text));
    EXPECT_EQ((std::vector<std::string>{"changed keep"}), g_Events) << "kept as designed: cut reports a change on a read-only field";
}

// ---- lone surrogates and bad input ----

TEST_F(UIInputField, LoneSurrogatesAndLongValuesDoNotBreakTheFilters)
{
    InputField* field = MakeField(false);
    InputField_set_contentType(field, CT::Name);
    // A high and a low surrogate, each without its partner. The name filter takes neither for a
    // letter and gives "Ab"; with no filter all four units stay, and the length is compared to
    // show it.
    const char16_t odd[] = {0xD800, u'a', 0xDC00, u'b'};
    InputField_set_text(field, kavrin_string_new_utf16(odd, 4));
    EXPECT_EQ("Ab", Utf8(field->m_Text));
    InputField_set_contentType(field, CT::Standard);
    InputField_set_text(field, kavrin_string_new_utf16(odd, 4));
    EXPECT_EQ(4, kavrin_string_length(field->m_Text));
}

// ---- the on-screen keyboard road ----

TEST_F(UIInputField, ATapOpensTheKeyboardNextLateUpdateWithTheCaretAtTheEnd)
{
    InputField* field = MakeFieldWithText(200, 20);
    InputField_set_contentType(field, CT::IntegerNumber);
    InputField_set_characterLimit(field, 6);
    InputField_set_text(field, S("42"));
    g_Events.clear();
    auto* tap = ZolvaEngine::EventSystems::PointerEventData_New(reinterpret_cast<kavrin::Object*>(EventSystem_get_current()));
    // A tap only marks the activation as pending. The keyboard is opened by the LateUpdate that
    // follows.
    InputField_OnPointerClick(field, tap);
    EXPECT_EQ(0, g_Keyboard.opened) << "activation waits for LateUpdate";
    EXPECT_TRUE(field->m_ActivatePending);
    InputField_LateUpdate(field);
    EXPECT_EQ(1, g_Keyboard.opened);
    EXPECT_TRUE(InputField_get_isFocused(field));
    EXPECT_EQ(u"42", g_Keyboard.text);
    // 4 is the keyboard type the integer preset stored, so the presets reach the keyboard through
    // the field's own settings.
    EXPECT_EQ(4, g_Keyboard.keyboardType);
    EXPECT_EQ(0, g_Keyboard.autocorrection);
    EXPECT_EQ(0, g_Keyboard.multiline);
    EXPECT_EQ(0, g_Keyboard.secure);
    EXPECT_EQ(6, g_Keyboard.characterLimit);
    // On the keyboard road the caret goes behind the last character. The in-place road selects the
    // whole value instead.
    EXPECT_EQ(2, field->m_AnchorIndex);
    EXPECT_EQ(2, field->m_FocusIndex);
    EXPECT_TRUE(g_Events.empty());
}

TEST_F(UIInputField, TheKeyboardsTextIsFilteredAndWrittenBack)
{
    InputField* field = MakeFieldWithText(200, 20);
    InputField_set_contentType(field, CT::IntegerNumber);
    InputField_ActivateInputField(field);
    InputField_LateUpdate(field);
    g_Events.clear();
    // Plays the user typing in the keyboard. The field notices at its next LateUpdate, filters the
    // text, and writes the filtered text back because it differs.
    g_Keyboard.text = u"12a";
    InputField_LateUpdate(field);
    EXPECT_EQ("12", Utf8(field->m_Text));
    EXPECT_EQ(u"12", g_Keyboard.text) << "the letter disappears from the keyboard";
    EXPECT_EQ((std::vector<std::string>{"changed 12"}), g_Events);
    // An unchanged keyboard raises nothing.
    InputField_LateUpdate(field);
    EXPECT_EQ(1u, g_Events.size());
    // Done keeps the value and ends the edit.
    g_Keyboard.status = 1;
    InputField_LateUpdate(field);
    EXPECT_EQ((std::vector<std::string>{"changed 12", "ended 12"}), g_Events);
    EXPECT_FALSE(InputField_get_isFocused(field));
    EXPECT_FALSE(g_Keyboard.active);
    EXPECT_EQ(nullptr, field->m_Keyboard);
}

TEST_F(UIInputField, CancelRestoresTheOldValueBeforeEndEdit)
{
    InputField* field = MakeFieldWithText(200, 20);
    InputField_set_text(field, S("old"));
    InputField_ActivateInputField(field);
    InputField_LateUpdate(field);
    g_Events.clear();
    g_Keyboard.text = u"new";
    // This update takes "new" into the value before the cancel arrives, so the restoring that
    // follows is a second change with an event of its own.
    InputField_LateUpdate(field);
    g_Keyboard.status = 2;
    InputField_LateUpdate(field);
    EXPECT_TRUE(InputField_get_wasCanceled(field));
    // The order matters to a listener: by the time the end is reported, the value is already the
    // old one.
    EXPECT_EQ((std::vector<std::string>{"changed new", "changed old", "ended old"}), g_Events);
    EXPECT_EQ("old", Utf8(field->m_Text));
}

TEST_F(UIInputField, ALineFeedEndsAMultiLineSubmitEdit)
{
    InputField* field = MakeFieldWithText(200, 60);
    InputField_set_lineType(field, InputFieldLineType::MultiLineSubmit);
    InputField_ActivateInputField(field);
    InputField_LateUpdate(field);
    EXPECT_EQ(1, g_Keyboard.multiline);
    g_Events.clear();
    // A carriage return from the keyboard counts as a line break. The text is cut at the first
    // break, so "cd" is dropped, and the edit is submitted with "ab".
    g_Keyboard.text = u"ab\rcd";
    InputField_LateUpdate(field);
    EXPECT_EQ(u"ab", g_Keyboard.text);
    EXPECT_FALSE(InputField_get_isFocused(field));
    EXPECT_EQ((std::vector<std::string>{"ended ab"}), g_Events);
}

TEST_F(UIInputField, HugeKeyboardTextIsTakenAndCutToTheLimit)
{
    InputField* field = MakeFieldWithText(200, 20);
    InputField_ActivateInputField(field);
    InputField_LateUpdate(field);
    g_Keyboard.text = std::u16string(100000, u'x');
    InputField_LateUpdate(field);
    // Without a character limit the whole text is taken; the cap on typing does not apply to what
    // the keyboard delivers.
    EXPECT_EQ(100000, kavrin_string_length(field->m_Text));
    InputField_set_characterLimit(field, 5);
    // A limit changed during an edit is passed on to the open keyboard. The held value is
    // shortened only when the keyboard's text next changes.
    EXPECT_EQ(5, g_Keyboard.characterLimit);
    g_Keyboard.text = std::u16string(6, u'y');
    InputField_LateUpdate(field);
    EXPECT_EQ("yyyyy", Utf8(field->m_Text));
    EXPECT_EQ(u"yyyyy", g_Keyboard.text);
}

// ---- the display window ----

TEST_F(UIInputField, TheSingleLineWindowFollowsTypingAndReturnsAtTheStart)
{
    InputField_SetEditsInPlaceOverrideForTests(1);
    g_Platform = 2;
    // Narrow enough that the typed text outgrows it, so the label has to drop characters on the
    // left.
    const float width = 40.0f;
    InputField* field = MakeFieldWithText(width, 20);
    InputField_ActivateInputField(field);
    InputField_LateUpdate(field);
    ASSERT_TRUE(InputField_get_isFocused(field));
    const std::string typed = "abcdefghMij";
    std::string value;
    for (char c : typed)
    {
        InputField_AppendChar_Virtual(field, static_cast<char16_t>(c));
        // Brings the window in line with the new caret, as the key road does after each key. The
        // label is compared only after that.
        InputField_UpdateLabel(field);
        value.push_back(c);
        // Reference: as many characters left of the caret as fit in the width.
        std::string expected;
        float sum = 0.0f;
        // Works out the expected label independently: it adds advances from the caret leftwards
        // and stops at the first character that would pass the width. A character that fits
        // exactly is still shown.
        for (size_t i = value.size(); i-- > 0;)
        {
            sum += StaticFontFixture::Advance(value[i]);
            if (sum > width)
                break;
            expected.insert(expected.begin(), value[i]);
        }
        SCOPED_TRACE(value);
        EXPECT_EQ(expected, Label(field));
        // The window's end is exclusive, so with the caret behind the last character it equals the
        // value's length.
        EXPECT_EQ(static_cast<int32_t>(value.size()), field->m_DrawEnd);
    }
    // A backspace at the end, with text hidden on the left: the caret stands at the window's end,
    // and the window refits leftwards from it ("fghMi", where holding its start gives "ghMi").
    const int32_t startBefore = field->m_DrawStart;
    ASSERT_GT(startBefore, 0);
    InputField_Backspace(field);
    InputField_UpdateLabel(field);
    value.pop_back();
    ASSERT_EQ(static_cast<int32_t>(value.size()), field->m_DrawEnd);
    EXPECT_EQ("fghMi", Label(field));
    // Without the j the value has 10 characters. The window runs from 5 to 10, one further left
    // than before, which shows that the freed room was filled from the hidden side.
    EXPECT_EQ(startBefore - 1, field->m_DrawStart);

    // From the start the fit runs the other way: it fills rightwards from character 0. The label
    // is expected to be current without a separate update.
    InputField_MoveTextStart(field, false);
    std::string expected;
    float sum = 0.0f;
    for (char c : value)
    {
        sum += StaticFontFixture::Advance(c);
        if (sum > width)
            break;
        expected.push_back(c);
    }
    EXPECT_EQ(expected, Label(field));
    EXPECT_EQ(0, field->m_DrawStart);

    // The caret at the window's end with nothing hidden on the left (start 0) is no cause to refit
    // from the caret: one fit of the layout narrowed to 32 keeps the start and holds "abcd" (the
    // next fit, with the caret now past the end, moves the window to it).
    for (int i = 0; i < 5; ++i)
        InputField_MoveRight(field, false, false);
    InputField_UpdateLabel(field);
    ASSERT_EQ("abcde", Label(field));
    ASSERT_EQ(5, field->m_DrawEnd);
    ASSERT_EQ(5, field->m_FocusIndex);
    // Changes the width behind the field's back, in the layout its measuring generator last
    // produced. The fit can then be called alone, with no label update in between.
    g_Layouts[reinterpret_cast<kavrin::Object*>(field->m_InputTextGenerator)].extentsX = 32;
    InputField_FitDrawRangeToCaret(field, 5);
    EXPECT_EQ(0, field->m_DrawStart);
    EXPECT_EQ(4, field->m_DrawEnd);
    // The caret at 5 is now past the window's end at 4, so this fit starts from the caret: four
    // characters back gives 1 to 5.
    InputField_FitDrawRangeToCaret(field, 5);
    EXPECT_EQ(1, field->m_DrawStart);
    EXPECT_EQ(5, field->m_DrawEnd);
    // One character hidden on the left (start 1) is cause: widened back to 40, the window refits
    // from the caret to "abcde" rather than running on from its start to "bcdef".
    g_Layouts[reinterpret_cast<kavrin::Object*>(field->m_InputTextGenerator)].extentsX = 40;
    InputField_FitDrawRangeToCaret(field, 5);
    EXPECT_EQ(0, field->m_DrawStart);
    EXPECT_EQ(5, field->m_DrawEnd);
}

TEST_F(UIInputField, APasswordLabelShowsMaskCharacters)
{
    InputField* field = MakeFieldWithText(200, 20);
    InputField_set_contentType(field, CT::Password);
    InputField_set_text(field, S("abc"));
    // One mask character stands for each character of the value, and changing the mask refreshes
    // the label at once.
    EXPECT_EQ("***", Label(field));
    InputField_set_asteriskChar(field, u'#');
    EXPECT_EQ("###", Label(field));
}

// ---- caret and selection geometry, hit testing ----

class UIInputFieldGeometry : public UIInputField
{
protected:
    // A focused multi-line field whose label and drawing generator hold `value`, at one font pixel
    // per canvas unit.
    InputField* MakeDrawnField(const char* value)
    {
        // Sets up the field without activating it, so no keyboard opens and nothing is selected.
        // Meant to be called once in a test, as the helper's handle is kept in a single member.
        InputField* field = MakeFieldWithText(200, 60);
        Text* text = field->m_TextComponent;
        // At size 16 the text has one font pixel per unit, so the expected positions below are
        // plain sums of advances. The check after it guards that assumption.
        kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_Text, "set_fontSize", 1), text, int32_t{16});
        EXPECT_EQ(1.0f, Text_get_pixelsPerUnit(text));
        // Has to come before the value is assigned, because a single-line field would strip the
        // line feeds and leave one line.
        InputField_set_lineType(field, InputFieldLineType::MultiLineNewline);
        InputField_set_text(field, S(value));
        field->m_Focused = true;
        field->m_CaretShown = true;
        const ZolvaEngine::TextGenerationSettings settings = Text_GetGenerationSettings(text, ZolvaEngine::Vector2{200, 60});
        // Fills the generator that drawing reads. No canvas frame runs in these tests, so it would
        // otherwise hold no layout for the quads to be built from.
        kavrin::CallVirtual<bool>(kavrin_class_get_method_from_name(ZolvaEngine_TextGenerator, "PopulateWithErrors", 3), Text_get_cachedTextGenerator(text),
                                  S(value), settings, static_cast<kavrin::Object*>(nullptr));
        m_Helper = VertexHelper_New();
        // Keeps the helper alive for the test, as it is only held in a fixture member. TearDown
        // releases it before the base class destroys the objects.
        m_HelperHandle = kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(m_Helper), false);
        return field;
    }
    void TearDown() override
    {
        if (m_HelperHandle != 0)
            kavrin_gchandle_free(m_HelperHandle);
        m_HelperHandle = 0;
        UIInputField::TearDown();
    }
    std::vector<ZolvaEngine::UIVertex> Drawn()
    {
        // Copies the vertices out, so the result stays valid after the helper is cleared and
        // filled again.
        std::vector<ZolvaEngine::UIVertex> out;
        for (int32_t i = 0; i < VertexHelper_get_currentVertCount(m_Helper); ++i)
        {
            ZolvaEngine::UIVertex v{};
            VertexHelper_PopulateUIVertex(m_Helper, v, i);
            out.push_back(v);
        }
        return out;
    }
    // The quad of a line: from the first to past the last selected character, 18 units a line.
    static void ExpectQuad(const std::vector<ZolvaEngine::UIVertex>& v, size_t quad, float left, float right, int line)
    {
        SCOPED_TRACE(quad);
        const float top = -18.0f * static_cast<float>(line), bottom = top - 18.0f;
        const float xs[4] = {left, right, right, left}, ys[4] = {bottom, bottom, top, top};
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(xs[i], v[4 * quad + i].position.x);
            EXPECT_EQ(ys[i], v[4 * quad + i].position.y);
            // Red and alpha of the selection colour a new field starts with; no test here sets
            // another one.
            EXPECT_EQ(168, v[4 * quad + i].color.r);
            EXPECT_EQ(192, v[4 * quad + i].color.a);
        }
    }
    VertexHelper* m_Helper = nullptr;
    uint32_t m_HelperHandle = 0;
};

TEST_F(UIInputFieldGeometry, ASelectionOverThreeLinesDrawsThreeQuads)
{
    InputField* field = MakeDrawnField("ab\ncd\nef");
    field->m_AnchorIndex = 0;
    // 8 is the length of "ab\ncd\nef", so everything is selected. Three lines give 3 × 4 = 12
    // vertices and 3 × 6 = 18 indices.
    field->m_FocusIndex = 8;
    InputField_BuildSelectionQuads(field, m_Helper, ZolvaEngine::Vector2{0, 0});
    const std::vector<ZolvaEngine::UIVertex> v = Drawn();
    ASSERT_EQ(12u, v.size());
    EXPECT_EQ(18, VertexHelper_get_currentIndexCount(m_Helper));
    const float ab = StaticFontFixture::Advance('a') + StaticFontFixture::Advance('b');
    ExpectQuad(v, 0, 0.0f, ab, 0);
    ExpectQuad(v, 1, 0.0f, StaticFontFixture::Advance('c') + StaticFontFixture::Advance('d'), 1);
    ExpectQuad(v, 2, 0.0f, StaticFontFixture::Advance('e') + StaticFontFixture::Advance('f'), 2);
}

TEST_F(UIInputFieldGeometry, ASelectionEndingAtALinesEndDrawsNoQuadForTheNextLine)
{
    InputField* field = MakeDrawnField("ab\ncd\nef");
    // Index 3 is the c, the first character after the line feed. The selection covers a, b and the
    // line feed, so the second line has nothing selected and gets no quad.
    field->m_AnchorIndex = 3; // reversed ends give the same quads
    field->m_FocusIndex = 0;
    InputField_BuildSelectionQuads(field, m_Helper, ZolvaEngine::Vector2{0, 0});
    const std::vector<ZolvaEngine::UIVertex> v = Drawn();
    ASSERT_EQ(4u, v.size());
    ExpectQuad(v, 0, 0.0f, StaticFontFixture::Advance('a') + StaticFontFixture::Advance('b'), 0);
    // One character further reaches into the next line.
    VertexHelper_Clear(m_Helper);
    // Now the c is covered as well, so a second quad appears, as wide as that one letter.
    field->m_AnchorIndex = 4;
    InputField_BuildSelectionQuads(field, m_Helper, ZolvaEngine::Vector2{0, 0});
    ASSERT_EQ(8u, Drawn().size());
    ExpectQuad(Drawn(), 1, 0.0f, StaticFontFixture::Advance('c'), 1);
}

TEST_F(UIInputFieldGeometry, TheCaretQuadStandsAtTheCharactersPen)
{
    InputField* field = MakeDrawnField("ab\ncd");
    // Makes the caret use its own colour and not the text's, so the red of 50 and the full alpha
    // below are the caret colour a new field starts with.
    InputField_set_customCaretColor(field, true);
    InputField_set_caretWidth(field, 2);
    field->m_AnchorIndex = field->m_FocusIndex = 4; // between c and d on the second line
    InputField_BuildCaretQuad(field, m_Helper, ZolvaEngine::Vector2{0, 0});
    const std::vector<ZolvaEngine::UIVertex> v = Drawn();
    ASSERT_EQ(4u, v.size());
    const float x = StaticFontFixture::Advance('c');
    // Index 4 is the d, whose pen stands after the c. The quad is as wide as the caret, 2, and
    // covers the second line from -18 to -36.
    const float xs[4] = {x, x + 2, x + 2, x}, ys[4] = {-36, -36, -18, -18};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(xs[i], v[i].position.x);
        EXPECT_EQ(ys[i], v[i].position.y);
        EXPECT_EQ(50, v[i].color.r);
        EXPECT_EQ(255, v[i].color.a);
    }
    // In the hidden phase of the blink nothing is drawn.
    VertexHelper_Clear(m_Helper);
    field->m_CaretShown = false;
    InputField_BuildCaretQuad(field, m_Helper, ZolvaEngine::Vector2{0, 0});
    EXPECT_EQ(0, VertexHelper_get_currentVertCount(m_Helper));
}

TEST_F(UIInputFieldGeometry, PointsMapToTheNearestCharacterBoundary)
{
    InputField* field = MakeDrawnField("ab\ncd\nef");
    // Comparisons with NaN are false, so a search written with them could run through without a
    // match. The two NaN rows pin down an index within the value for that case.
    const float nan = std::nanf("");
    struct Case
    {
        const char* name;
        float x, y;
        int32_t index;
    };
    // A y of -20 lies in the second line, whose characters are c at 3, d at 4 and the line feed at
    // 5. A point past its end gives 5 and not 6, since 6 would put the caret on the line below.
    const Case cases[] = {
        {"nearer the left edge of d", 9.0f, -20.0f, 4},
        {"nearer the right edge of c", 7.0f, -20.0f, 4},
        {"nearer the left edge of c", 3.0f, -20.0f, 3},
        {"past the end of a line: its end", 100.0f, -20.0f, 5},
        {"below the last line: the last index", 3.0f, -100.0f, 8},
        {"above the first line: 0", 9.0f, 5.0f, 0},
        {"a NaN x: the line's end", nan, -20.0f, 5},
        {"a NaN y: the last index", 3.0f, nan, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.index, InputField_CharacterIndexFromLocalPosition(field, ZolvaEngine::Vector2{c.x, c.y}));
    }
}

// ---- blinking on the fake clock ----

TEST_F(UIInputField, TheCaretBlinksAtItsRate)
{
    InputField* field = MakeField(false);
    field->m_Focused = true;
    struct Step
    {
        float now;
        bool shown;
    };
    struct Case
    {
        float rate;
        std::vector<Step> steps;
    };
    // Shown while the time since the restart, modulo the period 1 / rate, is below half the period.
    const Case cases[] = {
        {2.0f, {{0.1f, true}, {0.2499f, true}, {0.25f, false}, {0.49f, false}, {0.5f, true}, {0.76f, false}}},
        {0.85f, {{0.58f, true}, {0.59f, false}, {1.17f, false}, {1.18f, true}}},
    };
    // At a rate of 0.85 the period is about 1.176 and half of it 0.588: 0.58 is shown, 0.59 and
    // 1.17 are hidden, and 1.18 lies 0.004 into the next period and is shown. At a rate of 2, 0.76
    // is 0.26 into a period, past 0.25, and hidden.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        field->m_CaretBlinkRate = c.rate;
        field->m_BlinkStartTime = 0.0f;
        // Starts hidden, so the first step has to switch the caret on itself.
        field->m_CaretShown = false;
        // The coroutine is stepped by hand through its MoveNext, each call standing for one frame.
        // The handle keeps it alive, because nothing else holds it here.
        kavrin::IEnumerator* blink = InputField_CaretBlink(field);
        const uint32_t handle = kavrin_gchandle_new(&blink->header, false);
        kavrin::Method* moveNext = kavrin_class_get_method_from_name(kavrin_object_get_class(&blink->header), "MoveNext", 0);
        ASSERT_NE(nullptr, moveNext);
        // In the second row the clock still reads 0.76 from the first, which would be in the
        // hidden half of a 1.176 period. The caret must show all the same, so the first step does
        // not go by the phase.
        EXPECT_TRUE(kavrin::CallVirtual<bool>(moveNext, blink));
        EXPECT_TRUE(field->m_CaretShown) << "the first frame shows the caret";
        for (const Step& step : c.steps)
        {
            SCOPED_TRACE(step.now);
            g_Now = step.now;
            EXPECT_TRUE(kavrin::CallVirtual<bool>(moveNext, blink));
            EXPECT_EQ(step.shown, field->m_CaretShown);
        }
        // Losing focus ends the coroutine, which forgets itself.
        field->m_Focused = false;
        EXPECT_FALSE(kavrin::CallVirtual<bool>(moveNext, blink));
        EXPECT_EQ(nullptr, field->m_BlinkRoutine);
        // The next row needs a focused field again, or its coroutine would end at once.
        field->m_Focused = true;
        kavrin_gchandle_free(handle);
    }
    // A rate of 0 shows a steady caret and starts nothing.
    field->m_CaretBlinkRate = 0.0f;
    field->m_CaretShown = false;
    InputField_RestartCaretBlink(field);
    EXPECT_TRUE(field->m_CaretShown);
    EXPECT_EQ(nullptr, field->m_BlinkRoutine);
}

// ---- dragging outside ----

TEST_F(UIInputField, DraggingPastTheLeftEdgeExtendsTheSelectionEveryFiftyMilliseconds)
{
    InputField* field = MakeFieldWithText(200, 20);
    InputField_set_text(field, S("abcdefgh"));
    // Puts the field in the middle of a drag by its members alone, with the caret at 5 and the
    // pointer outside. No keyboard or real pointer events are involved.
    field->m_Focused = true;
    field->m_AnchorIndex = field->m_FocusIndex = 5;
    field->m_Dragging = true;
    field->m_DragOutside = true;
    auto* pointer = ZolvaEngine::EventSystems::PointerEventData_New(reinterpret_cast<kavrin::Object*>(EventSystem_get_current()));
    const uint32_t pointerHandle = kavrin_gchandle_new(&pointer->base.base.header, false);
    // Far to the left, so the pointer is outside the text wherever the canvas puts it.
    pointer->m_Position = ZolvaEngine::Vector2{-100000.0f, 0.0f};
    kavrin::IEnumerator* scroll = InputField_ScrollWhileDraggingOutside(field, pointer);
    const uint32_t handle = kavrin_gchandle_new(&scroll->header, false);
    kavrin::Method* moveNext = kavrin_class_get_method_from_name(kavrin_object_get_class(&scroll->header), "MoveNext", 0);
    ASSERT_NE(nullptr, moveNext);
    struct Step
    {
        float now;
        int32_t focus;
    };
    // One character at once, then one each time 0.05 s of real time have passed since the last.
    const Step steps[] = {{0.0f, 4}, {0.0f, 4}, {0.0499f, 4}, {0.05f, 3}, {0.0999f, 3}, {0.1f, 2}, {0.2f, 1}, {0.3f, 0}, {0.4f, 0}};
    // A longer gap still moves by one character: between 0.1 and 0.2 the focus goes from 2 to 1
    // only. At 0 it stays put and the coroutine keeps running, since the drag has not ended. The
    // anchor remains at 5 throughout.
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.now);
        g_Now = step.now;
        EXPECT_TRUE(kavrin::CallVirtual<bool>(moveNext, scroll));
        EXPECT_EQ(step.focus, field->m_FocusIndex);
        EXPECT_EQ(5, field->m_AnchorIndex);
    }
    // Coming back inside ends the coroutine at its next step, and it clears the field's reference
    // to itself.
    field->m_DragOutside = false;
    g_Now = 1.0f;
    EXPECT_FALSE(kavrin::CallVirtual<bool>(moveNext, scroll));
    EXPECT_EQ(nullptr, field->m_DragScrollRoutine);
    kavrin_gchandle_free(handle);
    kavrin_gchandle_free(pointerHandle);
}

// ---- objects going away ----

TEST_F(UIInputField, AFieldDestroyedWhileFocusedEndsItsEditAndClosesTheKeyboard)
{
    InputField* field = MakeFieldWithText(200, 20);
    InputField_set_text(field, S("kept"));
    InputField_ActivateInputField(field);
    InputField_LateUpdate(field);
    ASSERT_TRUE(g_Keyboard.active);
    g_Events.clear();
    // The field's object is the canvas's child: destroying the canvas takes it along.
    m_Created.erase(std::find(m_Created.begin(), m_Created.end(), m_LastCanvas));
    DestroyObjectHighLevel(m_LastCanvas);
    EXPECT_FALSE(g_Keyboard.active);
    // The end of the edit is still reported while the objects go down, with the value as it was
    // and no change event.
    EXPECT_EQ((std::vector<std::string>{"ended kept"}), g_Events);
}

TEST_F(UIInputField, WithoutATextComponentOrFontNothingActivatesOrDraws)
{
    InputField* bare = MakeField(false);
    InputField_ActivateInputField(bare);
    // The request is refused at once and not left pending, so no later update can start an edit
    // that has nowhere to show text.
    EXPECT_FALSE(bare->m_ActivatePending);
    EXPECT_EQ(0.0f, InputField_get_preferredWidth(bare));
    EXPECT_EQ(0.0f, InputField_get_preferredHeight(bare));
    InputField* field = MakeFieldWithText(200, 20);
    Text_set_font(field->m_TextComponent, nullptr);
    InputField_ActivateInputField(field);
    EXPECT_FALSE(field->m_ActivatePending);
    InputField_set_text(field, S("abc"));
    EXPECT_EQ("", Label(field)) << "no font: the label is left alone";
}

// ---- the key road on a focused field ----

TEST_F(UIInputField, EscapeRestoresTheValueAndControlShiftCTypes)
{
    g_Platform = 2;
    InputField* field = MakeFieldWithText(200, 20);
    InputField_set_text(field, S("old"));
    InputField_ActivateInputField(field);
    InputField_LateUpdate(field);
    ASSERT_TRUE(InputField_get_isFocused(field));
    EXPECT_EQ(3, field->m_AnchorIndex) << "in place, activation selects everything";
    EXPECT_EQ(0, field->m_FocusIndex);
    g_Events.clear();
    // Control and shift with c go on as the character; it replaces the selection.
    const InputFieldKeyPress typed[] = {{99, 3, u'C'}, {0, 0, u'x'}};
    InputField_ProcessKeyPresses(field, typed, 2);
    EXPECT_EQ("Cx", Utf8(field->m_Text));
    EXPECT_EQ("Cx", Label(field));
    // Escape ends the edit; keys after it in the same frame are left alone.
    const InputFieldKeyPress escape[] = {{27, 0, 0}, {0, 0, u'y'}};
    InputField_ProcessKeyPresses(field, escape, 2);
    EXPECT_FALSE(InputField_get_isFocused(field));
    EXPECT_EQ("old", Utf8(field->m_Text));
    // Each key raises its own change. Escape restores first and reports the end last, the same
    // order as a cancel on the keyboard.
    EXPECT_EQ((std::vector<std::string>{"changed C", "changed Cx", "changed old", "ended old"}), g_Events);
    // Return ends an edit and keeps the value.
    InputField_ActivateInputField(field);
    InputField_LateUpdate(field);
    g_Events.clear();
    // The second activation selects "old" again, so the exclamation mark replaces it and return
    // then ends the edit with that value.
    const InputFieldKeyPress confirm[] = {{0, 0, u'!'}, {13, 0, u'\n'}};
    InputField_ProcessKeyPresses(field, confirm, 2);
    EXPECT_EQ((std::vector<std::string>{"changed !", "ended !"}), g_Events);
}

TEST_F(UIInputField, TheMultiLineWindowShowsTheCaretsLineAsItsBottomLine)
{
    g_Platform = 2;
    // Two lines of 18 fit in 36.
    InputField* field = MakeFieldWithText(200, 36);
    InputField_set_lineType(field, InputFieldLineType::MultiLineNewline);
    // The lines start at 0, 3, 6, 9 and 12. Activation in place leaves the caret at 0, so the
    // first two lines show.
    InputField_set_text(field, S("aa\nbb\ncc\ndd\nee"));
    InputField_ActivateInputField(field);
    InputField_LateUpdate(field);
    ASSERT_TRUE(InputField_get_isFocused(field));
    EXPECT_EQ("aa\nbb", Label(field));
    // Below the last shown line: the caret's line (the fourth) becomes the bottom line.
    InputField_set_caretPosition(field, 10);
    InputField_UpdateLabel(field);
    EXPECT_EQ("cc\ndd", Label(field));
    EXPECT_EQ(6, field->m_DrawStart);
    EXPECT_EQ(11, field->m_DrawEnd);
    // Within the window nothing moves; back at the start the first lines show again.
    InputField_set_caretPosition(field, 7);
    InputField_UpdateLabel(field);
    EXPECT_EQ("cc\ndd", Label(field));
    InputField_MoveTextStart(field, false);
    EXPECT_EQ("aa\nbb", Label(field));
}

TEST_F(UIInputField, TheCaretObjectIsMadeOnceBesideTheTextAtTheLatePreRenderStage)
{
    g_Platform = 2;
    InputField* field = MakeFieldWithText(200, 20);
    InputField_set_text(field, S("ab"));
    InputField_Rebuild(field, ZolvaEngine::UI::CanvasUpdate::PreRender);
    EXPECT_EQ(nullptr, field->m_CaretRenderer) << "only the late pre-render stage builds the caret";
    {
        // The test process has no UI shader; the default material's notice about it is not ours.
        LogCapture quiet;
        InputField_Rebuild(field, ZolvaEngine::UI::CanvasUpdate::LatePreRender);
    }
    ASSERT_NE(nullptr, field->m_CaretRenderer);
    ASSERT_NE(nullptr, field->m_CaretRect);
    // Goes from the script object through its instance id to the native transform, which has the
    // name and the order among the siblings.
    auto* caretRect = static_cast<UI::RectTransform*>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(field->m_CaretRect))));
    ASSERT_NE(nullptr, caretRect);
    EXPECT_EQ(std::string("field Input Caret"), caretRect->GetGameObject()->GetName());
    EXPECT_EQ(0, caretRect->GetSiblingIndex()) << "drawn behind the text";
    auto* renderer = field->m_CaretRenderer;
    InputField_Rebuild(field, ZolvaEngine::UI::CanvasUpdate::LatePreRender);
    EXPECT_EQ(renderer, field->m_CaretRenderer) << "made once";
}

TEST_F(UIInputField, DisablingClearsTheCaretAndDestroysItsMeshWhichComesBackOnDemand)
{
    g_Platform = 2;
    InputField* field = MakeFieldWithText(200, 20);
    InputField_set_text(field, S("ab"));
    InputField_ActivateInputField(field);
    InputField_LateUpdate(field);
    ASSERT_TRUE(InputField_get_isFocused(field));
    {
        LogCapture quiet;
        InputField_Rebuild(field, ZolvaEngine::UI::CanvasUpdate::LatePreRender);
    }
    ASSERT_NE(nullptr, field->m_CaretMesh);
    g_Events.clear();
    Behaviour_set_enabled(&field->base.base.base.base, false);
    // The mesh must go together with the component. InputField_get_mesh makes a new one when it is
    // next asked for, and answers the same one after that.
    EXPECT_EQ(nullptr, field->m_CaretMesh);
    EXPECT_FALSE(InputField_get_isFocused(field));
    EXPECT_EQ((std::vector<std::string>{"ended ab"}), g_Events) << "disabling ends the edit";
    EXPECT_EQ(0, field->m_AnchorIndex);
    Behaviour_set_enabled(&field->base.base.base.base, true);
    // Disabling dropped the window along with the caret, so enabling has to set its end to the
    // value's length, 2 for "ab".
    EXPECT_EQ(2, field->m_DrawEnd) << "enabling shows the whole value";
    ZolvaEngine::Mesh* mesh = InputField_get_mesh(field);
    EXPECT_NE(nullptr, mesh);
    EXPECT_EQ(mesh, InputField_get_mesh(field));
}

// ---- per-frame cost ----

// The canvases' frame: the update registry's layout and graphic passes.
void InputFieldCanvasFrame()
{
    // Looked up once for the process. The call is the same one for every canvas, so all fields
    // waiting for a rebuild are handled in one go.
    static kavrin::Method* send = kavrin_class_get_method_from_name(ZolvaEngine_Canvas, "SendWillRenderCanvases", 0);
    kavrin::Object* exception = nullptr;
    // The test process has no UI shader; the default material's notice about it is not ours.
    LogCapture quiet;
    kavrin_runtime_invoke(send, nullptr, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
}

// A focused field with a steady, shown caret, on the keyboard road (its edit box hidden) or, with
// platform 2, on the in-place key road.
struct InputFieldRoadCase
{
    const char* name;
    int32_t platform;
};
const InputFieldRoadCase kInputFieldRoads[] = {{"keyboard road", 8}, {"key road", 2}};

TEST_F(UIInputField, TheCaretMeshIsBuiltAtMostOnceAFrame)
{
    for (const InputFieldRoadCase& road : kInputFieldRoads)
    {
        SCOPED_TRACE(road.name);
        g_Platform = road.platform;
        InputField* field = MakeFieldWithText(200, 20);
        // With the keyboard's own edit box hidden the field draws the caret itself, so the
        // keyboard road builds a caret mesh too.
        field->m_HideMobileInput = true;
        // A blinking caret would rebuild its mesh on its own and spoil the count; a rate of 0
        // keeps it steady.
        InputField_set_caretBlinkRate(field, 0.0f);
        InputField_set_text(field, S("Hear"));
        InputField_ActivateInputField(field);
        InputField_LateUpdate(field);
        ASSERT_TRUE(InputField_get_isFocused(field));
        InputFieldCanvasFrame();
        ASSERT_NE(nullptr, field->m_CaretRenderer) << "the first frame makes the caret";
        // The renderer exists only after the first canvas frame, so counting can begin no earlier.
        // The counter is cleared to leave out what that frame may have built.
        g_CaretRenderer = reinterpret_cast<kavrin::Object*>(field->m_CaretRenderer);
        g_CaretMeshesSet = 0;
        // A move is drawn once the label is brought up to date, as the key road does after each key.
        InputField_MoveLeft(field, false, false);
        InputField_UpdateLabel(field);
        InputFieldCanvasFrame();
        ASSERT_EQ(1, g_CaretMeshesSet) << "a caret move is drawn";
        g_CaretMeshesSet = 0;

        // Five changes of the caret or the value in one frame: one build at the frame's end.
        if (road.platform == 8)
        {
            // The keyboard road gets the longer text from the keyboard at LateUpdate. The key road
            // goes to the end first, since the caret is not there, and types the missing t; both
            // arrive at "Heart".
            g_Keyboard.text = u"Heart";
            InputField_LateUpdate(field);
        }
        else
        {
            InputField_MoveTextEnd(field, false);
            Type(field, "t");
        }
        ASSERT_EQ("Heart", Utf8(field->m_Text));
        InputField_MoveLeft(field, false, false);
        InputField_UpdateLabel(field);
        InputField_SelectAll(field);
        InputField_UpdateLabel(field);
        InputField_MoveTextStart(field, true);
        InputField_UpdateLabel(field);
        InputField_MoveTextEnd(field, false);
        InputField_UpdateLabel(field);
        // The changes so far may only mark the caret as out of date. Building it at each change
        // would show here as a count above 0.
        EXPECT_EQ(0, g_CaretMeshesSet) << "nothing is built before the frame's graphic pass";
        InputFieldCanvasFrame();
        EXPECT_EQ(1, g_CaretMeshesSet);
        // A frame without a change builds nothing.
        InputField_LateUpdate(field);
        InputFieldCanvasFrame();
        EXPECT_EQ(1, g_CaretMeshesSet);
        // Ends the edit and lets a frame run, so that work still waiting for this field is not
        // counted against the next road.
        InputField_DeactivateInputField(field);
        InputFieldCanvasFrame();
        g_CaretMeshesSet = 0;
    }
}

TEST_F(UIInputField, ASteadyFocusedFrameAllocatesNothing)
{
    for (const InputFieldRoadCase& road : kInputFieldRoads)
    {
        SCOPED_TRACE(road.name);
        g_Platform = road.platform;
        InputField* field = MakeFieldWithText(200, 20);
        field->m_HideMobileInput = true;
        InputField_set_caretBlinkRate(field, 0.0f);
        InputField_ActivateInputField(field);
        InputField_LateUpdate(field);
        ASSERT_TRUE(InputField_get_isFocused(field));
        // Set after the LateUpdate that opens the keyboard, because opening replaces the
        // keyboard's text with the field's value. On the key road the text is typed below instead.
        g_Keyboard.text = u"Heart";
        // One whole frame of the road: the field's late update, the reading of the queue where
        // keys are used, and the canvas pass.
        auto frame = [&] {
            InputField_LateUpdate(field);
            if (road.platform == 2)
                InputField_OnUpdateSelected(field, nullptr);
            InputFieldCanvasFrame();
        };
        if (road.platform == 2)
            Type(field, "Heart");
        // Two frames to settle: the keyboard's text taken, the caret built with its mesh.
        frame();
        frame();
        ASSERT_EQ("Heart", Utf8(field->m_Text));
        ASSERT_NE(nullptr, field->m_CaretMesh);
        // Taken after the settling frames, so the strings, the mesh and the caret objects made
        // there are not counted. The queue is empty in the frames measured, so this is the cost of
        // being focused alone.
        const uint64_t before = kavrin_thread_allocation_count();
        for (int i = 0; i < 5; ++i)
            frame();
        EXPECT_EQ(before, kavrin_thread_allocation_count()) << "managed allocations in five steady frames";
        // A frame that changes the value does allocate (the count is live).
        g_Keyboard.text = u"Hearts";
        if (road.platform == 2)
            Type(field, "s");
        frame();
        EXPECT_GT(kavrin_thread_allocation_count(), before);
        InputField_DeactivateInputField(field);
    }
}

// The IME cursor's y is measured from the top of the screen the text's canvas shows on: the
// target display's rendering height when it names another existing display (1 of 2), the main
// screen's otherwise (0, and 2, one past the last).
TEST_F(UIInputFieldGeometry, TheImeCursorIsMeasuredOnTheCanvasesTargetDisplay)
{
    InputField* field = MakeDrawnField("ab\ncd");
    field->m_AnchorIndex = field->m_FocusIndex = 4;  // on the second line: its top is 18 down
    GameObject* moduleObject = CreateGameObject("module", "RectTransform", nullptr);
    m_Created.push_back(moduleObject);
    MonoBehaviour* module = CreateObjectFromCode<MonoBehaviour>();
    module->SetScriptFromClass(InputFieldTests_QuietModule);
    moduleObject->AddComponentInternal(module);
    // The field reaches the input, and through it the IME cursor, by the event system's current
    // module. The module is set by hand because no event system update runs here.
    EventSystem_get_current()->m_CurrentInputModule = reinterpret_cast<ZolvaEngine::EventSystems::BaseInputModule*>(module->GetInstance());

    // The display list is process-wide. It is swapped for one with the real main display and a
    // second one, and put back at the end so that later tests see the list they expect.
    ZolvaEngine::DisplayStatics* displays = ZolvaEngine::Display_Statics();
    kavrin::ArrayOf<ZolvaEngine::Display*>* saved = displays->displays;
    auto* two = reinterpret_cast<kavrin::ArrayOf<ZolvaEngine::Display*>*>(kavrin_array_new(ZolvaEngine_Display, 2));
    (*two)[0] = (*saved)[0];
    (*two)[1] = reinterpret_cast<ZolvaEngine::Display*>(kavrin_object_new(ZolvaEngine_Display));
    (*two)[1]->nativeDisplay = kSecondDisplay;
    displays->displays = two;
    struct Case
    {
        int targetDisplay;
        float screenHeight;
    };
    // With two displays, 1 is the only index that names another one. 0 is the main screen, and 2
    // is out of range and must fall back to it without reading past the array.
    for (const Case& c : {Case{0, 600}, Case{1, 900}, Case{2, 600}})
    {
        m_LastCanvas->QueryComponent<UI::Canvas>()->SetTargetDisplay(c.targetDisplay);
        // Cleared for each row, so a row in which no cursor is set cannot pass on the value of the
        // one before.
        g_CompositionCursor = ZolvaEngine::Vector2{-1, -1};
        VertexHelper_Clear(m_Helper);
        InputField_BuildCaretQuad(field, m_Helper, ZolvaEngine::Vector2{0, 0});
        EXPECT_EQ(StaticFontFixture::Advance('c'), g_CompositionCursor.x) << c.targetDisplay;
        // The caret's line has its top at y -18, and the height minus that gives 618 on the main
        // screen and 918 on the second display.
        EXPECT_EQ(c.screenHeight + 18.0f, g_CompositionCursor.y) << c.targetDisplay;
    }
    displays->displays = saved;
    EventSystem_get_current()->m_CurrentInputModule = nullptr;
}

// Screen points map into the text's space by its canvas: unchanged without one; through the text's
// transform on an overlay; along the world camera's ray onto the text's plane otherwise, and to
// (0, 0) without a camera (a camera-space canvas without one reads as an overlay).
TEST_F(UIInputField, ScreenToLocalFollowsTheTextsCanvas)
{
    // Lives on the stack, so the saved manager has to be put back before the test returns.
    InputFieldTestScreen screen;
    ScreenManager* savedScreen = GetScreenManagerPtr();
    SetScreenManager(&screen);
    GameObject* cameraObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
    m_Created.push_back(cameraObject);
    cameraObject->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -10));
    auto* camera = reinterpret_cast<ZolvaEngine::Camera*>(ScriptingWrapperFor(cameraObject->QueryComponent<Camera>()));
    kavrin::Method* screenToLocal = kavrin_class_get_method_from_name(ZolvaEngine_UI_InputField, "ScreenToLocal", 1);
    const ZolvaEngine::Vector2 point{430, 330};
    struct Case
    {
        const char* what;
        int renderMode;
        bool withCamera;
    };
    const Case cases[] = {
        {"no canvas", kNoCanvas, false},
        {"overlay", UI::Canvas::kRenderModeOverlay, false},
        {"world space with a camera", UI::Canvas::kRenderModeWorld, true},
        {"world space without a camera", UI::Canvas::kRenderModeWorld, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InputField* field = MakeFieldWithText(40, 20, c.renderMode);
        // Moves the canvas off the origin, so that leaving out the text's position gives a wrong
        // result. In world space this also puts the text's plane away from the camera, which
        // stands at z -10.
        m_LastCanvas->QueryComponent<Transform>()->SetPosition(Vector3f(3, 2, 5));
        if (c.withCamera)
            m_LastCanvas->QueryComponent<UI::Canvas>()->SetCamera(cameraObject->QueryComponent<Camera>()->GetInstanceID());
        // Read back from the transform after the move and not assumed, since the canvas has a say
        // in where the text ends up.
        const ZolvaEngine::Vector3 text = ZolvaEngine::Transform_get_position(&Graphic_get_rectTransform(&field->m_TextComponent->base.base)->base);
        // Starts at (0, 0), which is already the expected result for the world canvas without a
        // camera; that case leaves the switch early.
        ZolvaEngine::Vector2 expected{};
        switch (c.renderMode)
        {
        case kNoCanvas:
            expected = point;
            break;
        case UI::Canvas::kRenderModeOverlay:
            expected = ZolvaEngine::Vector2{point.x - text.x, point.y - text.y};
            break;
        case UI::Canvas::kRenderModeWorld:
        {
            if (!c.withCamera)
                break;
            const ZolvaEngine::Ray ray = ZolvaEngine::Camera_ScreenPointToRay_Vector3(camera, ZolvaEngine::Vector3{point.x, point.y, 0});
            // How far along the ray the text's plane lies: the distance in z from the ray's origin
            // to the text, divided by the ray's z direction. The same factor then gives x and y of
            // the hit, from which the text's position is subtracted.
            const float along = (text.z - ray.m_Origin.z) / ray.m_Direction.z;
            expected = ZolvaEngine::Vector2{ray.m_Origin.x + ray.m_Direction.x * along - text.x, ray.m_Origin.y + ray.m_Direction.y * along - text.y};
            // Off the camera's axis the ray's slant shows: the straight drop would differ.
            EXPECT_GT(std::fabs(expected.x - (point.x - text.x)), 1.0f);
            break;
        }
        default:
            break;
        }
        // Called by name through the runtime. The small tolerance below allows for rounding in the
        // camera and transform arithmetic.
        const ZolvaEngine::Vector2 got = kavrin::CallVirtual<ZolvaEngine::Vector2>(screenToLocal, field, point);
        EXPECT_NEAR(expected.x, got.x, 1e-3f);
        EXPECT_NEAR(expected.y, got.y, 1e-3f);
    }
    SetScreenManager(savedScreen);
}
}
