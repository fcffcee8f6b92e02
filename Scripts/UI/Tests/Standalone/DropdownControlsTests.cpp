// The drop-down and the default control factory over real game objects, rect transforms, canvases
// and an event system, in their own process: the hierarchies the factory builds, the list the
// drop-down opens (items, selection, navigation, placement, blocker), its fades on a fake unscaled
// clock, its destruction after a fake real-time delay, value writes, and malformed templates and
// objects destroyed while the list is open.

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/Tests/StaticFontFixture.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/DefaultControls.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/InputField.h"
#include "Scripts/UI/Masking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Builds UI controls out of live engine objects, drives them through native calls and script
// members, and reads the results back from their fields and components. One fixture starts the
// scripting runtime once per process, swaps the clock, play-state, marker and font calls for fakes
// that read globals, and resets those globals before each test. A test sets a fake clock and then
// steps a frame, because the step runs queued work but moves no clock. Created objects are held by
// handles and torn down with roots first and handles last. A script-side listener records raised
// values, so event checks compare whole lists.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Mask);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Dropdown_DelayedDestroyDropdownList);
KAVRIN_DECLARE_CLASS(DropdownControlsTests_Listener);

namespace DropdownControlsTests
{
// Used both to register the listener class below and to start scripting in the fixture, so the two
// must keep naming the same assembly.
const char kAssembly[] = "DropdownControlsTests.dll";

using namespace ZolvaEngine::UI;
using ZolvaEngine::Color;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;
using ScriptGameObject = ZolvaEngine::GameObject;
using ScriptRect = ZolvaEngine::RectTransform;
using Obj = kavrin::Object;

// The fake clocks, the play state and the recorders of the stand-in natives.
float g_Unscaled = 0.0f;
// Seconds on the clock that the list's delayed destruction waits on. It is an absolute time,
// unlike g_Unscaled, which is the length of one frame and is returned unchanged on every step
// until a test sets it again.
float g_Realtime = 0.0f;
// Read through the fake isPlaying call. Value writes behave differently when it is false, so SetUp
// puts it back to true after a test that clears it.
bool g_Playing = true;
// Profiler marker names in the order they were added; the object passed along with each is
// dropped.
std::vector<std::string> g_Markers;
// Values passed to the listener, in order. An empty vector after a write therefore shows that no
// event was raised, and two entries would show a double raise.
std::vector<int32_t> g_Values;
// Script wrapper of the suite's font. A raw pointer here does not hold the wrapper for the
// collector; the fixture's s_FontHandle does that for as long as this is set.
Obj* g_BuiltinFont = nullptr;

float FakeUnscaledDelta() { return g_Unscaled; }
float FakeRealtime() { return g_Realtime; }
bool FakeIsPlaying() { return g_Playing; }
void FakeAddMarker(kavrin::String* name, ZolvaEngine::Object*) { g_Markers.push_back(scripttest::Utf8(name)); }
// Ignores the requested type and name and returns the one font, so the font checks can compare a
// text's font with g_BuiltinFont by pointer.
Obj* FakeBuiltinResource(Obj*, kavrin::String*) { return g_BuiltinFont; }

// Native layout of the script component that receives the drop-down's event. It adds no fields,
// since what it hears goes to g_Values.
struct Listener
{
    ZolvaEngine::MonoBehaviour base;
};
void Listener_Changed(Listener*, int32_t value) { g_Values.push_back(value); }

// Runs the call and turns a managed exception into "Full.Type.Name: message", or gives an empty
// string if nothing was raised. C++ exceptions of other types are not caught here and reach the
// test framework.
std::string Raised(std::function<void()> call)
{
    try
    {
        call();
    }
    catch (const kavrin::ManagedException& e)
    {
        return std::string(kavrin_class_get_full_name(kavrin_object_get_class(e.exception()))) + ": " +
               scripttest::Utf8(kavrin_exception_get_message(e.exception()));
    }
    return "";
}

// Asks the engine's own equality with null instead of comparing the pointer: a destroyed object's
// wrapper still has a non-null address but compares equal to null. A null pointer also counts as
// not alive, so lookups that found nothing can be passed straight in.
bool Alive(const void* object) { return !ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(const_cast<void*>(object)), nullptr); }
std::string Name(const void* object) { return scripttest::Utf8(ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(const_cast<void*>(object)))); }
ZolvaEngine::Transform* TransformOf(ScriptGameObject* gameObject) { return ZolvaEngine::GameObject_get_transform(gameObject); }
// Gives the object's transform viewed as a rect transform. The tests compare the result with null
// where a plain transform would be a failure.
ScriptRect* RectOf(ScriptGameObject* gameObject) { return UISelectableAsRect(TransformOf(gameObject)); }
ScriptGameObject* ObjectOf(const void* component)
{
    return ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(const_cast<void*>(component)));
}
// Looks up a descendant by a slash-separated path relative to the root, such as
// "Template/Viewport", and gives null when there is none. It reaches below inactive objects too,
// which the tests need because the drop-down's template is kept inactive.
ScriptGameObject* Child(ScriptGameObject* root, const char* path)
{
    ZolvaEngine::Transform* found = ZolvaEngine::Transform_Find(TransformOf(root), kavrin_string_new(path));
    return found != nullptr && Alive(found) ? ObjectOf(found) : nullptr;
}
// The cast is unchecked, so T must be the native layout of klass or of one of its bases.
// Get<Selectable> with a button's class is such a use: the selectable part comes first in the
// button's layout.
template <class T>
T* Get(ScriptGameObject* gameObject, kavrin::Class* klass)
{
    return reinterpret_cast<T*>(ZolvaEngine::GameObject_GetComponentOf(gameObject, klass));
}
// Goes through the script property, as the layer accessors here have no direct native call to use;
// SetLayer below does the same.
int32_t Layer(ScriptGameObject* gameObject) { return scripttest::Invoke<int32_t>(scripttest::M("GameObject", "get_layer", {}), gameObject); }
void SetLayer(ScriptGameObject* gameObject, int32_t layer) { scripttest::Invoke<void>(scripttest::M("GameObject", "set_layer", {"value"}), gameObject, layer); }
bool ActiveSelf(ScriptGameObject* gameObject) { return ZolvaEngine::GameObject_get_activeSelf(gameObject); }
// Opacity of the canvas group on the object, which is what the list's fade changes. The object
// must carry a canvas group, because the component found is used without a check.
float Alpha(ScriptGameObject* gameObject)
{
    Obj* group = reinterpret_cast<Obj*>(ZolvaEngine::GameObject_GetComponentOf(gameObject, ZolvaEngine_CanvasGroup));
    return scripttest::Invoke<float>(scripttest::FindMember(ZolvaEngine_CanvasGroup, "get_alpha", {}), group);
}
// Exact comparison with no tolerance. It holds because the expected sizes and anchors are numbers
// that floats represent exactly, such as -0.5 or 160.
bool Same(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }
// Also exact, so an expected colour has to be written with the same arithmetic as the factory's:
// 50.0f / 255.0f matches where a rounded 0.196f would not.
bool SameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
std::string Text(const void* text) { return scripttest::Utf8(Text_Virtual_get_text(reinterpret_cast<ZolvaEngine::UI::Text*>(const_cast<void*>(text)))); }
}

// Registers the listener with the script runtime so that it can be added as a component. The
// managed method name "Changed" is the one MakeDropdown looks up, together with its count of one
// parameter, to build the event callback.
KAVRIN_BEGIN_CLASS(DropdownControlsTests_Listener, DropdownControlsTests::Listener, DropdownControlsTests::kAssembly,
                   "public class DropdownControlsTests.Listener : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(DropdownControlsTests::Listener_Changed, "public Changed(value)")
KAVRIN_END_CLASS()

namespace DropdownControlsTests
{
// Shared fixture: runtime and font per suite, clean statics and clocks per test, and helpers that
// create objects already entered in the cleanup lists.
class Controls : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The framework may run the suite's set-up more than once in a process, for example when
        // tests are repeated. Starting the runtime and registering the calls must happen once,
        // while the font below is made anew each time to match the tear-down.
        static bool started = false;
        if (!started)
        {
            started = true;
            StartScriptingWithObjectLayerForTests(kAssembly, 0,
                                                  {.modules = {ZolvaEngine::kUIAssembly, "ZolvaEngine.UIModule.dll",
                                                               "ZolvaEngine.TextRenderingModule.dll", "ZolvaEngine.AnimationModule.dll"},
                                                   .tagManager = true,
                                                   .jobSystem = true});
            // The frame step reads the frame count from the time manager and runs the delayed-call
            // manager, so both must be in the context before a test calls NextFrame.
            SetManagerInContext(ManagerContext::kTimeManager, CreateObjectFromCode<TimeManager>());
            SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
            // From here on, script code that asks for these values gets the globals above, which
            // makes fades, delays and play-state branches depend on the test alone.
            kavrin::AddInternalCall("ZolvaEngine.Time::get_unscaledDeltaTime", &FakeUnscaledDelta);
            kavrin::AddInternalCall("ZolvaEngine.Time::get_realtimeSinceStartup", &FakeRealtime);
            kavrin::AddInternalCall("ZolvaEngine.Application::get_isPlaying", &FakeIsPlaying);
            kavrin::AddInternalCall("ZolvaEngine.UISystemProfilerApi::AddMarker", &FakeAddMarker);
            kavrin::AddInternalCall("ZolvaEngine.Resources::GetBuiltinResource", &FakeBuiltinResource);
            // Sprites are made over textures, which need a device.
            static RecordingGfxDevice device;
            // The device is a function-local static because the engine keeps a pointer to it after
            // this function returns.
            SetGfxDevice(&device);
            // Creates the shader state where start-up has not done so already; an existing one is
            // left alone.
            if (GetGlobalShaderRenderStatePtr() == nullptr)
                InitializeGlobalShaderRenderState();
            GetOrCreateSpriteAtlasManager();
        }
        // A failed check returns from this function before the font is made, which leaves
        // s_FontHandle at 0. The tear-down tests for that value before freeing the handle.
        ASSERT_EQ(0, kavrin_startup_error_count());
        s_Font = CreateObjectFromCode<TextRendering::Font>();
        StaticFontFixture::Fill(*s_Font);
        g_BuiltinFont = reinterpret_cast<Obj*>(ScriptingWrapperFor(s_Font));
        // Holds the font's wrapper across collections for the whole suite, since the globals
        // pointing at it are native memory.
        s_FontHandle = kavrin_gchandle_new(g_BuiltinFont, false);
    }

    // The suite's font goes, and with it the scripts AddComponent made for the script classes the
    // tests added (no scene names them; the next suite's calls make them again).
    static void TearDownTestSuite()
    {
        // Cleared before the handle is released, so the fake resource call cannot hand out a
        // wrapper that nothing holds any longer.
        g_BuiltinFont = nullptr;
        if (s_FontHandle != 0)
            kavrin_gchandle_free(s_FontHandle);
        s_FontHandle = 0;
        DestroySingleObject(s_Font);
        s_Font = nullptr;
        // The ids are collected into a list first and the objects destroyed afterwards, so the
        // search is finished before the set of live objects starts to change.
        dynamic_array<InstanceID> scripts(kMemTempAlloc);
        FindInstanceIDsOfType(TypeOf<MonoScript>(), scripts);
        for (InstanceID id : scripts)
            DestroySingleObject(Object::IDToPointer(id));
    }
    static inline TextRendering::Font* s_Font = nullptr;
    // Zero means that no handle is held.
    static inline uint32_t s_FontHandle = 0;

    void SetUp() override
    {
        // Selectables, drop-downs and the event system keep process-wide state. Without these
        // resets, objects from an earlier test could still be listed or be the current event
        // system.
        Selectable_ResetAllSelectablesForTests();
        Dropdown_ResetStaticsForTests();
        ZolvaEngine::EventSystems::EventSystem_ResetForTests();
        ZolvaEngine::EventSystems::EventSystem_set_current(nullptr);
        g_Unscaled = 0.0f;
        // Starts away from zero, so a deadline is the start plus the delay: closing at 100 with a
        // delay of 0.15 ends at 100.15. Code that compared the clock with the bare delay would
        // show up as a list closing too early.
        g_Realtime = 100.0f;
        g_Playing = true;
        g_Markers.clear();
        g_Values.clear();
    }

    void TearDown() override
    {
        // A test may have destroyed one of its roots already, as the pointing test does with its
        // event system, so each root is checked first. Immediate destruction takes the children
        // along, which is why children are not listed in m_Roots.
        for (ScriptGameObject* root : m_Roots)
            if (Alive(root))
                ZolvaEngine::Object_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(root));
        m_Roots.clear();
        // Lets work that the destruction left queued run while the handles still hold the
        // wrappers. Freeing the handles first would let that work meet collected objects.
        NextFrame();
        for (uint32_t handle : m_Handles)
            kavrin_gchandle_free(handle);
        m_Handles.clear();
    }

    // Holds a script object until TearDown and returns it, so it can wrap a creating call. It does
    // not arrange for the object's destruction: use Root for an object that has no tracked parent.
    template <class T>
    T* Keep(T* object)
    {
        m_Handles.push_back(kavrin_gchandle_new(reinterpret_cast<Obj*>(object), false));
        return object;
    }
    // Holds the object and also has TearDown destroy it. An object that will be parented under a
    // tracked root needs Keep alone, since it goes with that root.
    ScriptGameObject* Root(ScriptGameObject* root)
    {
        m_Roots.push_back(Keep(root));
        return root;
    }

    // One frame: deferred destruction and the coroutines' next steps.
    static void NextFrame()
    {
        // The count is raised before the delayed calls run, so they see themselves in a new frame.
        // Neither fake clock moves here: a test that wants time to pass adds to g_Realtime or sets
        // g_Unscaled before calling this.
        TimeManager& time = GetTimeManager();
        time.SetFrameCount(time.GetFrameCount() + 1);
        GetDelayedCallManager().Update(0xFFFF);
    }

    // A world-space canvas of 400 x 300 centred on the origin.
    ScriptGameObject* MakeCanvas()
    {
        ::GameObject* native = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        // World space leaves the canvas rect to the size set below instead of fitting it to a
        // screen. The placement test relies on that for its limits of y = -150 and y = 150.
        native->QueryComponent<::UI::Canvas>()->SetRenderMode(::UI::Canvas::kRenderModeWorld);
        auto* canvas = Root(reinterpret_cast<ScriptGameObject*>(ScriptingWrapperFor(native)));
        ZolvaEngine::RectTransform_set_sizeDelta(RectOf(canvas), Vector2{400.0f, 300.0f});
        return canvas;
    }

    // The new component becomes the current event system, which SetUp had cleared. Tests that
    // check selection call this before opening the list, since opening is when an item is
    // selected.
    ZolvaEngine::EventSystems::EventSystem* MakeEventSystem()
    {
        ScriptGameObject* holder = Root(ZolvaEngine::GameObject_New(kavrin_string_new("events")));
        return reinterpret_cast<ZolvaEngine::EventSystems::EventSystem*>(
            ZolvaEngine::GameObject_AddComponentOf(holder, ZolvaEngine_EventSystems_EventSystem));
    }

    // The factory's dropdown under a canvas, at `position` in the canvas, with its value listened to.
    Dropdown* MakeDropdown(Vector2 position = Vector2{0.0f, 100.0f})
    {
        // Each call makes its own canvas, so several drop-downs in one test do not share a
        // blocker's parent or a placement area. m_Canvas refers to the latest one.
        ScriptGameObject* canvas = MakeCanvas();
        ScriptGameObject* root = Keep(DefaultControls_CreateDropdown(DefaultControlsResources{}));
        // Parenting comes before positioning because the anchored position is measured within the
        // parent's rect.
        DefaultControls_SetParentAndAlign(root, canvas);
        ZolvaEngine::RectTransform_set_anchoredPosition(RectOf(root), position);
        auto* dropdown = Get<Dropdown>(root, ZolvaEngine_UI_Dropdown);
        m_Canvas = canvas;
        ScriptGameObject* holder = Root(ZolvaEngine::GameObject_New(kavrin_string_new("listener")));
        // The listener sits on a root of its own, outside the drop-down's hierarchy, so destroying
        // the drop-down does not take the callback's target with it.
        auto* listener = reinterpret_cast<Obj*>(ZolvaEngine::GameObject_AddComponentOf(holder, DropdownControlsTests_Listener));
        // Binds the listener object and its one-argument "Changed" method into the callback type
        // that the event stores.
        auto* call = reinterpret_cast<ZolvaEngine::Events::EventCallback1<int32_t>*>(
            kavrin_delegate_new(ZolvaEngine::Events::EventCallbackClass<int32_t>(), listener,
                                kavrin_class_get_method_from_name(DropdownControlsTests_Listener, "Changed", 1)));
        // Added after the factory has finished, so g_Values holds nothing from the control's
        // construction.
        ZolvaEngine::Events::ZolvaEvent1_AddListener<int32_t>(&dropdown->m_OnValueChanged->base, call);
        return dropdown;
    }

    // Non-null from the moment the list opens until its delayed destruction has finished, so it
    // also covers the closing phase. The blocker field, by contrast, is cleared as soon as closing
    // starts.
    static ScriptGameObject* List(Dropdown* dropdown) { return dropdown->m_Dropdown; }
    static DropdownItem* ItemAt(Dropdown* dropdown, int32_t i) { return kavrin::list_detail::GetItem(dropdown->m_Items, i); }
    static int32_t ItemCount(Dropdown* dropdown) { return kavrin::list_detail::GetCount(dropdown->m_Items); }

    // Objects for TearDown to destroy. Each is also in m_Handles, because Root passes it through
    // Keep.
    std::vector<ScriptGameObject*> m_Roots;
    std::vector<uint32_t> m_Handles;
    // Canvas of the latest MakeDropdown call, for checking where the blocker is parented.
    ScriptGameObject* m_Canvas = nullptr;
};

// ---- the default controls ----

TEST_F(Controls, EachControlBuildsItsHierarchyComponentsAndSizes)
{
    using Create = ScriptGameObject* (*)(DefaultControlsResources);
    // One object expected in the built hierarchy. Only the listed components are looked for, so
    // further components on the object do not fail the test.
    struct Part
    {
        const char* path;   // "" is the root
        std::vector<kavrin::Class*> components;
        // Size relative to the span of the anchors, so a stretched rect can hold zero or a
        // negative number. The drop-down's Label at (-35, -13) is 35 narrower and 13 lower than
        // the area its anchors span.
        Vector2 sizeDelta;
    };
    struct Case
    {
        const char* name;
        Create create;
        // Catches surplus children, which the part list alone would miss. For the drop-down the
        // three are Label, Arrow and Template; deeper objects are not counted.
        int32_t childCount;   // the root's direct children
        std::vector<Part> parts;
    };
    const Case cases[] = {
        {"Panel", DefaultControls_CreatePanel, 0, {{"", {ZolvaEngine_UI_Image}, {0, 0}}}},
        {"Button", DefaultControls_CreateButton, 1, {{"", {ZolvaEngine_UI_Image, ZolvaEngine_UI_Button}, {160, 30}}, {"Text", {ZolvaEngine_UI_Text}, {0, 0}}}},
        {"Text", DefaultControls_CreateText, 0, {{"", {ZolvaEngine_UI_Text}, {160, 30}}}},
        {"Image", DefaultControls_CreateImage, 0, {{"", {ZolvaEngine_UI_Image}, {100, 100}}}},
        {"RawImage", DefaultControls_CreateRawImage, 0, {{"", {ZolvaEngine_UI_RawImage}, {100, 100}}}},
        {"Slider", DefaultControls_CreateSlider, 3,
         {{"", {ZolvaEngine_UI_Slider}, {160, 20}},
          {"Background", {ZolvaEngine_UI_Image}, {0, 0}},
          {"Fill Area", {}, {-20, 0}},
          {"Fill Area/Fill", {ZolvaEngine_UI_Image}, {10, 0}},
          {"Handle Slide Area", {}, {-20, 0}},
          {"Handle Slide Area/Handle", {ZolvaEngine_UI_Image}, {20, 0}}}},
        {"Scrollbar", DefaultControls_CreateScrollbar, 1,
         {{"", {ZolvaEngine_UI_Image, ZolvaEngine_UI_Scrollbar}, {160, 20}},
          {"Sliding Area", {}, {-20, -20}},
          {"Sliding Area/Handle", {ZolvaEngine_UI_Image}, {20, 20}}}},
        {"Toggle", DefaultControls_CreateToggle, 2,
         {{"", {ZolvaEngine_UI_Toggle}, {160, 20}},
          {"Background", {ZolvaEngine_UI_Image}, {20, 20}},
          {"Background/Checkmark", {ZolvaEngine_UI_Image}, {20, 20}},
          {"Label", {ZolvaEngine_UI_Text}, {-28, -3}}}},
        {"InputField", DefaultControls_CreateInputField, 2,
         {{"", {ZolvaEngine_UI_Image, ZolvaEngine_UI_InputField}, {160, 30}},
          {"Placeholder", {ZolvaEngine_UI_Text}, {-20, -13}},
          {"Text", {ZolvaEngine_UI_Text}, {-20, -13}}}},
        {"Dropdown", DefaultControls_CreateDropdown, 3,
         {{"", {ZolvaEngine_UI_Image, ZolvaEngine_UI_Dropdown}, {160, 30}},
          {"Label", {ZolvaEngine_UI_Text}, {-35, -13}},
          {"Arrow", {ZolvaEngine_UI_Image}, {20, 20}},
          {"Template", {ZolvaEngine_UI_Image, ZolvaEngine_UI_ScrollRect}, {0, 150}},
          {"Template/Viewport", {ZolvaEngine_UI_Mask, ZolvaEngine_UI_Image}, {-18, 0}},
          {"Template/Viewport/Content", {}, {0, 28}},
          {"Template/Viewport/Content/Item", {ZolvaEngine_UI_Toggle}, {0, 20}},
          {"Template/Viewport/Content/Item/Item Background", {ZolvaEngine_UI_Image}, {0, 0}},
          {"Template/Viewport/Content/Item/Item Checkmark", {ZolvaEngine_UI_Image}, {20, 20}},
          {"Template/Viewport/Content/Item/Item Label", {ZolvaEngine_UI_Text}, {-30, -3}},
          {"Template/Scrollbar", {ZolvaEngine_UI_Image, ZolvaEngine_UI_Scrollbar}, {20, 0}},
          {"Template/Scrollbar/Sliding Area/Handle", {ZolvaEngine_UI_Image}, {20, 20}}}},
        {"Scroll View", DefaultControls_CreateScrollView, 3,
         {{"", {ZolvaEngine_UI_ScrollRect, ZolvaEngine_UI_Image}, {200, 200}},
          {"Viewport", {ZolvaEngine_UI_Mask, ZolvaEngine_UI_Image}, {0, 0}},
          {"Viewport/Content", {}, {0, 300}},
          {"Scrollbar Horizontal", {ZolvaEngine_UI_Scrollbar}, {0, 20}},
          {"Scrollbar Vertical", {ZolvaEngine_UI_Scrollbar}, {20, 0}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Tracked before the first check, so that a failed assertion still leaves the object to
        // TearDown.
        ScriptGameObject* root = Root(c.create(DefaultControlsResources{}));
        ASSERT_TRUE(Alive(root));
        EXPECT_EQ(c.name, Name(root));
        EXPECT_EQ(nullptr, ZolvaEngine::Transform_get_parent(TransformOf(root))) << "a new root has no parent";
        EXPECT_EQ(c.childCount, ZolvaEngine::Transform_get_childCount(TransformOf(root)));
        for (const Part& part : c.parts)
        {
            SCOPED_TRACE(part.path);
            ScriptGameObject* object = *part.path ? Child(root, part.path) : root;
            ASSERT_NE(nullptr, object);
            ASSERT_NE(nullptr, RectOf(object)) << "every object has a rect transform";
            // An area such as "Fill Area" has an empty component list: it exists to hold a rect
            // and gets no component check here.
            for (kavrin::Class* component : part.components)
                EXPECT_TRUE(Alive(ZolvaEngine::GameObject_GetComponentOf(object, component))) << kavrin_class_get_name(component);
            // A graphic's object carries the canvas renderer it draws through.
            const bool drawn = Alive(ZolvaEngine::GameObject_GetComponentOf(object, ZolvaEngine_UI_Graphic));
            // Checked in both directions: an image or text must have a renderer, and a plain
            // layout object must not. Asking for the graphic base class finds images and texts
            // alike.
            EXPECT_EQ(drawn, Alive(ZolvaEngine::GameObject_GetComponentOf(object, ZolvaEngine_CanvasRenderer)));
            const Vector2 size = ZolvaEngine::RectTransform_get_sizeDelta(RectOf(object));
            EXPECT_TRUE(Same(part.sizeDelta, size)) << size.x << ", " << size.y;
        }
    }
}

TEST_F(Controls, CaptionsRepeatTheRootsNameAndTextsTakeTheTextColourAndTheBuiltInFont)
{
    const Color grey{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
    struct Case
    {
        ScriptGameObject* (*create)(DefaultControlsResources);
        const char* path;
        // Null and the empty string mean different things here. Null expects the root's name, as
        // for the button's "Text" child, while "" expects a text that really is empty, as in a new
        // input field.
        const char* text;   // null: the root's name
    };
    const Case cases[] = {
        {DefaultControls_CreateButton, "Text", nullptr},
        {DefaultControls_CreateToggle, "Label", nullptr},
        {DefaultControls_CreateText, "", "New Text"},
        {DefaultControls_CreateInputField, "Text", ""},
        {DefaultControls_CreateDropdown, "Label", "First Choice"},
        {DefaultControls_CreateDropdown, "Template/Viewport/Content/Item/Item Label", "First Choice"},
    };
    for (const Case& c : cases)
    {
        ScriptGameObject* root = Root(c.create(DefaultControlsResources{}));
        SCOPED_TRACE(Name(root) + "/" + c.path);
        // Renaming the root afterwards shows the caption's text is a copy of the name it had.
        ScriptGameObject* object = *c.path ? Child(root, c.path) : root;
        ASSERT_NE(nullptr, object);
        auto* text = Get<ZolvaEngine::UI::Text>(object, ZolvaEngine_UI_Text);
        // Both sides are compared as strings, so the null case takes the name from the built root
        // and the table need not repeat it.
        EXPECT_EQ(c.text ? std::string(c.text) : Name(root), Text(text));
        EXPECT_TRUE(SameColor(grey, Graphic_get_color(&text->base.base)));
        EXPECT_EQ(reinterpret_cast<ZolvaEngine::Font*>(g_BuiltinFont), Text_get_font(text));
    }
}

TEST_F(Controls, TheSelectableControlsKeepTheDefaultColourBlock)
{
    // The factory works out greys for the controls but stores none.
    const ColorBlock defaults = ColorBlock_get_defaultColorBlock();
    // The class is stored beside its creator because the colours are read through the selectable
    // base, whichever control was built.
    struct Case
    {
        ScriptGameObject* (*create)(DefaultControlsResources);
        kavrin::Class* klass;
    };
    const Case cases[] = {{DefaultControls_CreateButton, ZolvaEngine_UI_Button},     {DefaultControls_CreateSlider, ZolvaEngine_UI_Slider},
                          {DefaultControls_CreateScrollbar, ZolvaEngine_UI_Scrollbar}, {DefaultControls_CreateToggle, ZolvaEngine_UI_Toggle},
                          {DefaultControls_CreateDropdown, ZolvaEngine_UI_Dropdown},   {DefaultControls_CreateInputField, ZolvaEngine_UI_InputField}};
    for (const Case& c : cases)
    {
        ScriptGameObject* root = Root(c.create(DefaultControlsResources{}));
        SCOPED_TRACE(Name(root));
        ColorBlock colors = Selectable_get_colors(Get<Selectable>(root, c.klass));
        // The whole block is compared first and three colours singly after it, so a failure also
        // tells which colour moved.
        EXPECT_TRUE(ColorBlock_Equals(&colors, defaults));
        EXPECT_TRUE(SameColor(defaults.m_HighlightedColor, colors.m_HighlightedColor));
        EXPECT_TRUE(SameColor(defaults.m_PressedColor, colors.m_PressedColor));
        EXPECT_TRUE(SameColor(defaults.m_DisabledColor, colors.m_DisabledColor));
    }
}

TEST_F(Controls, TheControlsAreWiredToTheirParts)
{
    ScriptGameObject* slider = Root(DefaultControls_CreateSlider(DefaultControlsResources{}));
    auto* s = Get<Slider>(slider, ZolvaEngine_UI_Slider);
    // References are compared by pointer, so a field that pointed at an equally named or equally
    // shaped object elsewhere would fail.
    EXPECT_EQ(RectOf(Child(slider, "Fill Area/Fill")), s->m_FillRect);
    EXPECT_EQ(RectOf(Child(slider, "Handle Slide Area/Handle")), s->m_HandleRect);
    EXPECT_EQ(reinterpret_cast<Graphic*>(Get<Image>(Child(slider, "Handle Slide Area/Handle"), ZolvaEngine_UI_Image)), s->base.m_TargetGraphic);
    EXPECT_EQ(SliderDirection::LeftToRight, s->m_Direction);

    ScriptGameObject* toggleRoot = Root(DefaultControls_CreateToggle(DefaultControlsResources{}));
    auto* toggle = Get<Toggle>(toggleRoot, ZolvaEngine_UI_Toggle);
    EXPECT_TRUE(Toggle_get_isOn(toggle));
    // The two images have separate jobs: the checkmark is the graphic that shows the on state, and
    // the background is the one tinted by the selectable's colour transitions.
    EXPECT_EQ(reinterpret_cast<Graphic*>(Get<Image>(Child(toggleRoot, "Background/Checkmark"), ZolvaEngine_UI_Image)), toggle->graphic);
    EXPECT_EQ(reinterpret_cast<Graphic*>(Get<Image>(Child(toggleRoot, "Background"), ZolvaEngine_UI_Image)), toggle->base.m_TargetGraphic);
    EXPECT_TRUE(Same(Vector2{10, -10}, ZolvaEngine::RectTransform_get_anchoredPosition(RectOf(Child(toggleRoot, "Background")))));

    ScriptGameObject* view = Root(DefaultControls_CreateScrollView(DefaultControlsResources{}));
    auto* scroll = Get<ScrollRect>(view, ZolvaEngine_UI_ScrollRect);
    EXPECT_EQ(RectOf(Child(view, "Viewport/Content")), scroll->m_Content);
    EXPECT_EQ(RectOf(Child(view, "Viewport")), scroll->m_Viewport);
    EXPECT_EQ(Get<Scrollbar>(Child(view, "Scrollbar Horizontal"), ZolvaEngine_UI_Scrollbar), scroll->m_HorizontalScrollbar);
    EXPECT_EQ(Get<Scrollbar>(Child(view, "Scrollbar Vertical"), ZolvaEngine_UI_Scrollbar), scroll->m_VerticalScrollbar);
    // The vertical bar runs from bottom to top, so its value grows upwards in the same sense as a
    // vertical scroll position, where the top is 1.
    EXPECT_EQ(ScrollbarDirection::BottomToTop, scroll->m_VerticalScrollbar->m_Direction);
    EXPECT_EQ(ScrollbarDirection::LeftToRight, scroll->m_HorizontalScrollbar->m_Direction);
    EXPECT_EQ(-3.0f, scroll->m_VerticalScrollbarSpacing);
    EXPECT_EQ(ScrollbarVisibility::AutoHideAndExpandViewport, scroll->m_HorizontalScrollbarVisibility);
    // The viewport's image gives the mask its shape; with this flag off, the image itself is not
    // drawn.
    EXPECT_FALSE(Get<Mask>(Child(view, "Viewport"), ZolvaEngine_UI_Mask)->m_ShowMaskGraphic);
    const Color panel{1.0f, 1.0f, 1.0f, 0.392f};
    EXPECT_TRUE(SameColor(panel, Graphic_get_color(reinterpret_cast<Graphic*>(Get<Image>(view, ZolvaEngine_UI_Image)))));
}

TEST_F(Controls, TheDropdownHasThreeOptionsShowsTheFirstAndHidesItsTemplate)
{
    ScriptGameObject* root = Root(DefaultControls_CreateDropdown(DefaultControlsResources{}));
    auto* dropdown = Get<Dropdown>(root, ZolvaEngine_UI_Dropdown);
    // The count is asserted before the loop because items 0 to 2 are then read without a range
    // check.
    ASSERT_EQ(3, kavrin::list_detail::GetCount(Dropdown_get_options(dropdown)));
    const char* expected[] = {"First Choice", "Second Choice", "Third Choice"};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(expected[i], scripttest::Utf8(kavrin::list_detail::GetItem(Dropdown_get_options(dropdown), i)->m_Text));
    EXPECT_EQ("First Choice", Text(dropdown->m_CaptionText));
    // Caption and item text are two different text objects: the first belongs to the closed
    // control, the second sits in the template and is copied with it for each item.
    EXPECT_EQ(Get<ZolvaEngine::UI::Text>(Child(root, "Label"), ZolvaEngine_UI_Text), dropdown->m_CaptionText);
    EXPECT_EQ(Get<ZolvaEngine::UI::Text>(Child(root, "Template/Viewport/Content/Item/Item Label"), ZolvaEngine_UI_Text), dropdown->m_ItemText);
    EXPECT_EQ(RectOf(Child(root, "Template")), dropdown->m_Template);
    // The template is a hidden pattern. Opening the list works from a copy of it, so the template
    // itself should be inactive between uses.
    EXPECT_FALSE(ActiveSelf(Child(root, "Template")));

    auto* templateScroll = Get<ScrollRect>(Child(root, "Template"), ZolvaEngine_UI_ScrollRect);
    // With horizontal scrolling off and clamped movement, the list scrolls vertically and stops at
    // its ends.
    EXPECT_FALSE(templateScroll->m_Horizontal);
    EXPECT_EQ(ScrollRectMovementType::Clamped, templateScroll->m_MovementType);
    EXPECT_EQ(Get<Scrollbar>(Child(root, "Template/Scrollbar"), ZolvaEngine_UI_Scrollbar), templateScroll->m_VerticalScrollbar);
    EXPECT_EQ(ScrollbarDirection::BottomToTop, templateScroll->m_VerticalScrollbar->m_Direction);
    EXPECT_TRUE(Same(Vector2{1, 1}, ZolvaEngine::RectTransform_get_pivot(RectOf(Child(root, "Template/Scrollbar")))));
    auto* item = Get<Toggle>(Child(root, "Template/Viewport/Content/Item"), ZolvaEngine_UI_Toggle);
    EXPECT_TRUE(Toggle_get_isOn(item));
    const Color itemBackground{245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f};
    EXPECT_TRUE(SameColor(itemBackground, Graphic_get_color(item->base.m_TargetGraphic)));
}

TEST_F(Controls, SetParentAndAlignGivesEveryDescendantTheParentsLayerAndANoneParentChangesNothing)
{
    ScriptGameObject* parent = Root(ZolvaEngine::GameObject_New(kavrin_string_new("parent")));
    // A new game object has a plain transform; adding the component replaces it with a rect
    // transform, so the controls get a rect parent.
    ZolvaEngine::GameObject_AddComponentOf(parent, ZolvaEngine_RectTransform);
    SetLayer(parent, 5);
    struct Case
    {
        ScriptGameObject* (*create)(DefaultControlsResources);
        // Size of the whole tree with the root included. The scroll view's 9 are the root,
        // Viewport, Content, and two scrollbars with a Sliding Area and a Handle each.
        int32_t objects;
    };
    for (const Case& c : {Case{DefaultControls_CreateDropdown, 13}, Case{DefaultControls_CreateScrollView, 9}, Case{DefaultControls_CreateInputField, 3}})
    {
        ScriptGameObject* root = Keep(c.create(DefaultControlsResources{}));
        SCOPED_TRACE(Name(root));
        // Differs from the parent's 5, so the call with a none parent can be told apart from one
        // that did pass a layer on.
        SetLayer(root, 3);
        DefaultControls_SetParentAndAlign(root, nullptr);
        EXPECT_EQ(3, Layer(root)) << "a none parent leaves the layer";
        EXPECT_EQ(nullptr, ZolvaEngine::Transform_get_parent(TransformOf(root)));

        DefaultControls_SetParentAndAlign(root, parent);
        EXPECT_EQ(TransformOf(parent), ZolvaEngine::Transform_get_parent(TransformOf(root)));
        // Every object below, the re-parented scrollbars' handles included.
        std::vector<ZolvaEngine::Transform*> pending{TransformOf(root)};
        int32_t seen = 0;
        // Depth-first walk with an explicit stack: each step takes one transform, checks its layer
        // and pushes its children. The order does not matter to the checks.
        while (!pending.empty())
        {
            ZolvaEngine::Transform* t = pending.back();
            pending.pop_back();
            ++seen;
            EXPECT_EQ(5, Layer(ObjectOf(t))) << Name(t);
            for (int32_t i = 0; i < ZolvaEngine::Transform_get_childCount(t); ++i)
                pending.push_back(ZolvaEngine::Transform_GetChild(t, i));
        }
        // Without the count, a tree that lost a branch would pass the layer checks on whatever was
        // left.
        EXPECT_EQ(c.objects, seen);
    }
}

TEST_F(Controls, TheInputFieldIsWiredToItsTextAndItsItalicHalfAlphaPlaceholder)
{
    ScriptGameObject* root = Root(DefaultControls_CreateInputField(DefaultControlsResources{}));
    auto* field = Get<InputField>(root, ZolvaEngine_UI_InputField);
    ASSERT_NE(nullptr, field);
    // The placeholder is made first, then the text.
    EXPECT_EQ("Placeholder", Name(ZolvaEngine::Transform_GetChild(TransformOf(root), 0)));
    EXPECT_EQ("Text", Name(ZolvaEngine::Transform_GetChild(TransformOf(root), 1)));
    auto* text = Get<ZolvaEngine::UI::Text>(Child(root, "Text"), ZolvaEngine_UI_Text);
    auto* placeholder = Get<ZolvaEngine::UI::Text>(Child(root, "Placeholder"), ZolvaEngine_UI_Text);
    // The field refers to the very text and placeholder objects found by path, and its own
    // background image serves as the target graphic.
    EXPECT_EQ(text, field->m_TextComponent);
    EXPECT_EQ(reinterpret_cast<Graphic*>(placeholder), field->m_Placeholder);
    EXPECT_EQ(reinterpret_cast<Graphic*>(Get<Image>(root, ZolvaEngine_UI_Image)), field->base.m_TargetGraphic);
    EXPECT_EQ(ImageType::Sliced, Get<Image>(root, ZolvaEngine_UI_Image)->m_Type);

    // Rich text off means that typed markup is shown as typed and not interpreted as styling.
    EXPECT_FALSE(text->m_FontData->m_RichText);
    EXPECT_EQ(ZolvaEngine::FontStyle::Normal, text->m_FontData->m_FontStyle);
    EXPECT_EQ("Enter text...", Text(placeholder));
    EXPECT_TRUE(placeholder->m_FontData->m_RichText) << "only the text turns rich text off";
    EXPECT_EQ(ZolvaEngine::FontStyle::Italic, placeholder->m_FontData->m_FontStyle);
    // The same grey as other texts with half the opacity, written with the same divisions so that
    // the exact comparison holds.
    const Color halfGrey{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 0.5f};
    EXPECT_TRUE(SameColor(halfGrey, Graphic_get_color(reinterpret_cast<Graphic*>(placeholder))));
    // Only the text is given the default text values: the placeholder takes its colour, not its font.
    EXPECT_EQ(reinterpret_cast<ZolvaEngine::Font*>(g_BuiltinFont), Text_get_font(text));
    EXPECT_EQ(nullptr, Text_get_font(placeholder));
    for (const char* path : {"Text", "Placeholder"})
    {
        SCOPED_TRACE(path);
        ScriptRect* rect = RectOf(Child(root, path));
        EXPECT_TRUE(Same(Vector2{0, 0}, ZolvaEngine::RectTransform_get_anchorMin(rect)));
        EXPECT_TRUE(Same(Vector2{1, 1}, ZolvaEngine::RectTransform_get_anchorMax(rect)));
        // Offsets (10, 6) and (-10, -7) about the centre pivot: the size shrinks by their spans and
        // the centre moves down by half the difference of the bottom and top insets.
        EXPECT_TRUE(Same(Vector2{-20, -13}, ZolvaEngine::RectTransform_get_sizeDelta(rect)));
        // From the offsets and a centre pivot: x is 10 + (-20 / 2) = 0 and y is 6 + (-13 / 2) =
        // -0.5.
        EXPECT_TRUE(Same(Vector2{0, -0.5f}, ZolvaEngine::RectTransform_get_anchoredPosition(rect)));
    }
}

// Calls the creators through the runtime's method lookup, by member and parameter name, instead of
// directly. This covers the registration and the passing of the resources structure as an
// argument.
TEST_F(Controls, ScriptsCallTheFactoryWithAResourcesRecord)
{
    const DefaultControlsResources none{};
    struct Case
    {
        const char* member;
        const char* name;
        kavrin::Class* component;
    };
    for (const Case& c : {Case{"CreateButton", "Button", ZolvaEngine_UI_Button}, Case{"CreateInputField", "InputField", ZolvaEngine_UI_InputField}})
    {
        SCOPED_TRACE(c.member);
        // The target is null because the creators are static, and the result comes back as a plain
        // object that has to be cast.
        auto* root = reinterpret_cast<ScriptGameObject*>(
            scripttest::Invoke<Obj*>(scripttest::FindMember(ZolvaEngine_UI_DefaultControls, c.member, {"resources"}), nullptr, none));
        Root(root);
        ASSERT_TRUE(Alive(root));
        EXPECT_EQ(c.name, Name(root));
        EXPECT_TRUE(Alive(ZolvaEngine::GameObject_GetComponentOf(root, c.component)));
    }
}

// ---- the dropdown ----

TEST_F(Controls, ShowMakesOneItemPerOptionWithTheValuesToggleOnSelectedAndLinked)
{
    auto* system = MakeEventSystem();
    Dropdown* dropdown = MakeDropdown();
    // Set before opening, because the items' toggles take their state from the value as the list
    // is built. A value other than 0 also tells "the chosen item" apart from "the first item".
    Dropdown_set_value(dropdown, 1);
    Dropdown_Show(dropdown);
    ScriptGameObject* list = List(dropdown);
    ASSERT_TRUE(Alive(list));
    EXPECT_EQ("Dropdown List", Name(list));
    // The list is placed beside the template, under the same parent, and so belongs to the
    // drop-down's own hierarchy. The blocker does not, as checked further down.
    EXPECT_EQ(ZolvaEngine::Transform_get_parent(&dropdown->m_Template->base), ZolvaEngine::Transform_get_parent(TransformOf(list)));
    EXPECT_FALSE(ActiveSelf(ObjectOf(dropdown->m_Template)));
    ASSERT_EQ(3, ItemCount(dropdown));
    const char* names[] = {"Item 0: First Choice", "Item 1: Second Choice", "Item 2: Third Choice"};
    for (int32_t i = 0; i < 3; ++i)
    {
        DropdownItem* item = ItemAt(dropdown, i);
        EXPECT_EQ(names[i], Name(item));
        // Exactly one toggle is on, the one whose index equals the value; items 0 and 2 must be
        // off.
        EXPECT_EQ(i == 1, Toggle_get_isOn(item->m_Toggle)) << i;
        EXPECT_EQ(kDropdownDefaultOptions[i], Text(item->m_Text));
    }
    // Opening moves the selection to the chosen item, so keyboard or gamepad navigation starts
    // from there.
    EXPECT_EQ(ObjectOf(ItemAt(dropdown, 1)), ZolvaEngine::EventSystems::EventSystem_get_currentSelectedGameObject(system));
    // The first option is at the top.
    const float y0 = ZolvaEngine::RectTransform_get_anchoredPosition(ItemAt(dropdown, 0)->m_RectTransform).y;
    const float y1 = ZolvaEngine::RectTransform_get_anchoredPosition(ItemAt(dropdown, 1)->m_RectTransform).y;
    const float y2 = ZolvaEngine::RectTransform_get_anchoredPosition(ItemAt(dropdown, 2)->m_RectTransform).y;
    // Each item lies one item height of 20 below the one before it, and a larger y is higher up.
    EXPECT_EQ(20.0f, y0 - y1);
    EXPECT_EQ(20.0f, y1 - y2);
    Navigation n0 = Selectable_get_navigation(&ItemAt(dropdown, 0)->m_Toggle->base);
    Navigation n1 = Selectable_get_navigation(&ItemAt(dropdown, 1)->m_Toggle->base);
    // Items are linked as a chain: down and right both lead to the next item, up and left both to
    // the previous one. Item 1 has links on both sides and so shows both directions.
    EXPECT_EQ(NavigationMode::Explicit, n0.m_Mode);
    EXPECT_EQ(&ItemAt(dropdown, 1)->m_Toggle->base, n0.m_SelectOnDown);
    EXPECT_EQ(&ItemAt(dropdown, 1)->m_Toggle->base, n0.m_SelectOnRight);
    EXPECT_EQ(&ItemAt(dropdown, 0)->m_Toggle->base, n1.m_SelectOnUp);
    EXPECT_EQ(&ItemAt(dropdown, 0)->m_Toggle->base, n1.m_SelectOnLeft);
    EXPECT_EQ(&ItemAt(dropdown, 2)->m_Toggle->base, n1.m_SelectOnDown);

    // The blocker covers the canvas one below the list's canvas.
    ScriptGameObject* blocker = dropdown->m_Blocker;
    ASSERT_TRUE(Alive(blocker));
    EXPECT_EQ("Blocker", Name(blocker));
    // The blocker hangs directly from the canvas with anchors from (0, 0) to (1, 1), so it spans
    // the canvas wherever the drop-down sits.
    EXPECT_EQ(TransformOf(m_Canvas), ZolvaEngine::Transform_get_parent(TransformOf(blocker)));
    EXPECT_TRUE(Same(Vector2{0, 0}, ZolvaEngine::RectTransform_get_anchorMin(RectOf(blocker))));
    EXPECT_TRUE(Same(Vector2{1, 1}, ZolvaEngine::RectTransform_get_anchorMax(RectOf(blocker))));
    auto sortingOrder = [](ScriptGameObject* o) {
        return scripttest::Invoke<int32_t>(scripttest::FindMember(ZolvaEngine_Canvas, "get_sortingOrder", {}),
                                           ZolvaEngine::GameObject_GetComponentOf(o, ZolvaEngine_Canvas));
    };
    // The order decides who receives a click. The list at 30000 lies above the blocker at 29999,
    // so items stay clickable while a click beside the list lands on the blocker.
    EXPECT_EQ(30000, sortingOrder(list));
    EXPECT_EQ(29999, sortingOrder(blocker));
    EXPECT_TRUE(dropdown->validTemplate);

    // Open already: a second show does nothing.
    Dropdown_Show(dropdown);
    // The same pointer shows that the list was not rebuilt, and the count shows that no second set
    // of items was appended.
    EXPECT_EQ(list, List(dropdown));
    EXPECT_EQ(3, ItemCount(dropdown));
}

TEST_F(Controls, TheListFadesOnTheUnscaledClockAndGoesAfterTheRealTimeDelay)
{
    Dropdown* dropdown = MakeDropdown();
    // The fade takes 0.15 s, so frames of 0.05 s give thirds: alpha goes 1/3, 2/3, 1.
    g_Unscaled = 0.05f;
    Dropdown_Show(dropdown);
    ScriptGameObject* list = List(dropdown);
    ASSERT_TRUE(Alive(list));
    // The fade's first step runs as it starts.
    EXPECT_NEAR(1.0f / 3.0f, Alpha(list), 1e-5f);
    NextFrame();
    EXPECT_NEAR(2.0f / 3.0f, Alpha(list), 1e-5f);
    NextFrame();
    EXPECT_NEAR(1.0f, Alpha(list), 1e-5f);

    // Kept locally because Hide clears the field while the object itself still exists until the
    // frame step.
    ScriptGameObject* blocker = dropdown->m_Blocker;
    Dropdown_Hide(dropdown);
    // The field is cleared inside Hide; the object is checked a frame later, since its destruction
    // is deferred.
    EXPECT_EQ(nullptr, dropdown->m_Blocker);
    EXPECT_NEAR(2.0f / 3.0f, Alpha(list), 1e-5f) << "fading out from where it is";
    NextFrame();
    EXPECT_FALSE(Alive(blocker)) << "the blocker goes at once";
    // 0.15 s of real time: at 0.15 exactly it waits no longer.
    g_Realtime += 0.149f;
    NextFrame();
    EXPECT_TRUE(Alive(list));
    EXPECT_EQ(list, List(dropdown)) << "still set while closing";
    // Show does nothing while the list field is set, and it stays set until the delayed
    // destruction has run.
    Dropdown_Show(dropdown);
    EXPECT_EQ(list, List(dropdown)) << "a closing list does not reopen";
    // In floats, 100 + 0.149 + 0.001 comes to the same number as 100 + 0.15, so the clock lands on
    // the end of the delay and not just past it.
    g_Realtime += 0.001f;
    NextFrame();
    NextFrame();
    // Field, items and object are checked separately: the drop-down has to forget the list and its
    // items as well as destroy the object, or the next Show would be refused.
    EXPECT_EQ(nullptr, List(dropdown));
    EXPECT_EQ(0, ItemCount(dropdown));
    EXPECT_FALSE(Alive(list));
    // Closed: it opens again.
    Dropdown_Show(dropdown);
    EXPECT_TRUE(Alive(List(dropdown)));
}

TEST_F(Controls, ValueWritesAreClampedAndRaiseTheEventOnlyOnAChangeWhilePlaying)
{
    Dropdown* dropdown = MakeDropdown();
    g_Values.clear();
    g_Markers.clear();
    // One write, with the value expected afterwards and the complete list of raised values. The
    // steps run on one drop-down, so each starts from the value the previous one left.
    struct Step
    {
        bool playing;
        int32_t write;
        int32_t value;
        std::vector<int32_t> raised;
    };
    // The unchanged test compares the number as written, before clamping. With the value at 2,
    // writing 3 differs, is clamped to 2 and raises 2; writing 2 itself stops early. When not
    // playing, the early stop does not apply, so writing 0 over 0 still raises.
    const Step steps[] = {
        {true, 7, 2, {2}},    // past the last option
        {true, 2, 2, {}},     // unchanged
        {true, 3, 2, {2}},    // one past the last: clamped, raised as a write of another number
        {true, 0, 0, {0}},
        {true, -1, 0, {0}},   // below the first
        {false, 0, 0, {0}},   // not playing: raised again
        {true, 1, 1, {1}},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.write);
        g_Playing = s.playing;
        // Cleared per step, so that each expected list covers a single write.
        g_Values.clear();
        Dropdown_set_value(dropdown, s.write);
        EXPECT_EQ(s.value, Dropdown_get_value(dropdown));
        EXPECT_EQ(s.raised, g_Values);
        EXPECT_EQ(kDropdownDefaultOptions[s.value], Text(dropdown->m_CaptionText));
    }
    EXPECT_EQ("Dropdown.value", g_Markers.empty() ? "" : g_Markers.back());

    // No options while playing: a write does nothing.
    Dropdown_ClearOptions(dropdown);
    g_Values.clear();
    Dropdown_set_value(dropdown, 0);
    // The value is still the 1 from the last step: clearing the options left it alone, and the
    // write of 0 was ignored.
    EXPECT_EQ(1, Dropdown_get_value(dropdown));
    EXPECT_TRUE(g_Values.empty());
    // Not playing, the empty range clamps as the engine's clamp does: the maximum, -1.
    g_Playing = false;
    Dropdown_set_value(dropdown, 0);
    // With no options the range is 0 to -1. The clamp tests the lower bound first, and 0 is not
    // below 0; it then tests the upper bound, and 0 is above -1, so the result is -1.
    EXPECT_EQ(-1, Dropdown_get_value(dropdown));
    EXPECT_EQ(std::vector<int32_t>{-1}, g_Values);
    EXPECT_EQ("", Text(dropdown->m_CaptionText));
}

TEST_F(Controls, ClearingTheOptionsEmptiesTheCaptionAndHidesTheCaptionImageButKeepsTheValue)
{
    Dropdown* dropdown = MakeDropdown();
    ScriptGameObject* arrow = Child(ObjectOf(dropdown), "Arrow");
    auto* image = Get<Image>(arrow, ZolvaEngine_UI_Image);
    // Borrows the arrow's image as the caption image. The options carry no sprites, so assigning
    // it disables the image at once.
    Dropdown_set_captionImage(dropdown, image);
    EXPECT_FALSE(ZolvaEngine::Behaviour_get_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(image))) << "no sprite: hidden";
    // Turned back on by hand, so that the check after ClearOptions shows the clearing itself
    // disabling the image and not the earlier assignment. The value write in between goes through
    // the caption refresh as well.
    ZolvaEngine::Behaviour_set_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(image), true);
    Dropdown_set_value(dropdown, 2);
    Dropdown_ClearOptions(dropdown);
    EXPECT_EQ("", Text(dropdown->m_CaptionText));
    EXPECT_FALSE(ZolvaEngine::Behaviour_get_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(image)));
    // Two is now outside the empty option list and is kept as it is; clamping takes place when the
    // caption is shown or the value is written.
    EXPECT_EQ(2, Dropdown_get_value(dropdown));
}

TEST_F(Controls, AValueOutsideTheOptionsIsClampedWhenShownAndAnEmptyListOpens)
{
    Dropdown* dropdown = MakeDropdown();
    // Written to the field directly, because the setter would clamp it to 2.
    dropdown->m_Value = 7;   // as stored data may hold it
    Dropdown_RefreshShownValue(dropdown);
    // The caption uses the index clamped to 2, but the stored value remains 7. That is why none of
    // the toggles checked below is on: they are compared with the 7.
    EXPECT_EQ("Third Choice", Text(dropdown->m_CaptionText));
    Dropdown_Show(dropdown);
    ASSERT_EQ(3, ItemCount(dropdown));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(Toggle_get_isOn(ItemAt(dropdown, i)->m_Toggle)) << i;
    Dropdown_Hide(dropdown);
    // Well past the 0.15 s delay, so the list is gone and the next Show can build a new one.
    g_Realtime += 1.0f;
    NextFrame();
    NextFrame();
    ASSERT_EQ(nullptr, List(dropdown));

    Dropdown_ClearOptions(dropdown);
    Dropdown_Show(dropdown);
    // Having no options does not stop the list from opening: it appears with no items.
    ASSERT_TRUE(Alive(List(dropdown)));
    EXPECT_EQ(0, ItemCount(dropdown));
}

TEST_F(Controls, AListThatWouldLeaveTheCanvasAtTheBottomOpensUpwards)
{
    struct Case
    {
        float y;
        bool flipped;
    };
    // The control is 30 high; its list (three 20-high items and the content's margins) hangs below it.
    const Case cases[] = {{100.0f, false}, {-130.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.y);
        Dropdown* dropdown = MakeDropdown(Vector2{0.0f, c.y});
        Dropdown_Show(dropdown);
        ScriptRect* list = RectOf(List(dropdown));
        // Hanging down, the list's top edge (pivot 1) is tied to the bottom of the control (anchor
        // 0). Flipped, both change together: its bottom edge (pivot 0) is tied to the top (anchor
        // 1).
        EXPECT_EQ(c.flipped ? 0.0f : 1.0f, ZolvaEngine::RectTransform_get_pivot(list).y);
        EXPECT_EQ(c.flipped ? 1.0f : 0.0f, ZolvaEngine::RectTransform_get_anchorMin(list).y);
        // After placement every corner lies inside the canvas (-150 to 150).
        auto* corners = reinterpret_cast<kavrin::ArrayOf<Vector3>*>(kavrin_array_new(ZolvaEngine_Vector3, 4));
        UISelectableGetWorldCorners(list, corners);
        for (int32_t i = 0; i < 4; ++i)
        {
            const float y = kavrin::ArrayElements<Vector3>(corners)[i].y;
            EXPECT_GE(y, -150.0f) << i;
            EXPECT_LE(y, 150.0f) << i;
        }
    }
}

TEST_F(Controls, ContentShorterThanTheTemplateShrinksTheListToIt)
{
    Dropdown* dropdown = MakeDropdown();
    // The precondition of this test: the template is taller than the content of three items, or
    // there would be nothing to shrink.
    EXPECT_EQ(150.0f, ZolvaEngine::RectTransform_get_rect(dropdown->m_Template).m_Height);
    Dropdown_Show(dropdown);
    ScriptRect* list = RectOf(List(dropdown));
    // The content is reached through an item's parent, so this is the open list's copy and not the
    // template's.
    ScriptRect* content = UISelectableAsRect(ZolvaEngine::Transform_get_parent(&ItemAt(dropdown, 0)->m_RectTransform->base));
    const float contentHeight = ZolvaEngine::RectTransform_get_rect(content).m_Height;
    // Three items of 20 and the template content's margins around its item (28 - 20).
    EXPECT_EQ(68.0f, contentHeight);
    // The list takes the content's 68 in place of the template's 150; the template is not meant to
    // supply the height when the content is shorter.
    EXPECT_EQ(contentHeight, ZolvaEngine::RectTransform_get_rect(list).m_Height);
}

TEST_F(Controls, ChoosingAnItemSetsTheValueRaisesTheEventAndCloses)
{
    MakeEventSystem();
    Dropdown* dropdown = MakeDropdown();
    g_Values.clear();
    Dropdown_Show(dropdown);
    ScriptGameObject* list = List(dropdown);
    // Turning a toggle on is what a click amounts to, and its callback runs the whole choice
    // before this call returns: it sets the value, raises the event and starts closing.
    Toggle_set_isOn(ItemAt(dropdown, 2)->m_Toggle, true);
    EXPECT_EQ(2, Dropdown_get_value(dropdown));
    EXPECT_EQ(std::vector<int32_t>{2}, g_Values);
    EXPECT_EQ(nullptr, dropdown->m_Blocker);
    // Selection returns from the item to the drop-down itself; otherwise it would stay on an
    // object that is about to be destroyed.
    EXPECT_EQ(ObjectOf(dropdown), ZolvaEngine::EventSystems::EventSystem_get_currentSelectedGameObject(ZolvaEngine::EventSystems::EventSystem_get_current()));
    g_Realtime += 0.15f;
    NextFrame();
    NextFrame();
    EXPECT_FALSE(Alive(list));

    // The item already on: clicked, it turns itself back on; the value stays, nothing is raised.
    Dropdown_Show(dropdown);
    // Asserted because the items below belong to this second list; the toggles of the first are
    // gone.
    ASSERT_TRUE(Alive(List(dropdown)));
    g_Values.clear();
    Toggle* on = ItemAt(dropdown, 2)->m_Toggle;
    ASSERT_TRUE(Toggle_get_isOn(on));
    auto* click = ZolvaEngine::EventSystems::PointerEventData_New(nullptr);
    // Sent through the script method, since a real click flips the toggle. The flip turns it off,
    // and the item's callback turns it on again; the value was 2 already, so writing it raises
    // nothing.
    scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_Toggle, "OnPointerClick", {"eventData"}), on, click);
    EXPECT_TRUE(Toggle_get_isOn(on));
    EXPECT_EQ(2, Dropdown_get_value(dropdown));
    EXPECT_TRUE(g_Values.empty());
    EXPECT_EQ(nullptr, dropdown->m_Blocker) << "the list closes";
}

TEST_F(Controls, TouchingTheBlockerOrCancellingAnItemHides)
{
    Dropdown* dropdown = MakeDropdown();
    Dropdown_Show(dropdown);
    ScriptGameObject* blocker = dropdown->m_Blocker;
    auto* button = Get<Button>(blocker, ZolvaEngine_UI_Button);
    // Pressing the button raises its click event without any pointer position, so the path from
    // the blocker to Hide is tested apart from hit testing.
    Button_Press(button);
    EXPECT_EQ(nullptr, dropdown->m_Blocker);
    NextFrame();
    EXPECT_FALSE(Alive(blocker));
    g_Realtime += 0.15f;
    NextFrame();
    NextFrame();
    EXPECT_EQ(nullptr, List(dropdown));

    Dropdown_Show(dropdown);
    ASSERT_NE(nullptr, dropdown->m_Blocker);
    // The item handles the cancel itself and passes it on to its drop-down. The event data may be
    // null here because the handler does not depend on it.
    scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_Dropdown_DropdownItem, "OnCancel", {"eventData"}), ItemAt(dropdown, 1),
                             static_cast<Obj*>(nullptr));
    EXPECT_EQ(nullptr, dropdown->m_Blocker);
}

TEST_F(Controls, MalformedTemplatesLogTheirErrorAtEveryShowAndNeverOpen)
{
    // Each case damages a fresh drop-down in one way and names the error expected. The lambdas
    // capture nothing, which is what lets them convert to the plain function pointer.
    struct Case
    {
        const char* name;
        void (*spoil)(Dropdown*);
        const char* error;
        bool contextIsDropdown;
    };
    const Case cases[] = {
        {"no template", [](Dropdown* d) { d->m_Template = nullptr; },
         "The dropdown template is not assigned. The template needs to be assigned and must have a child GameObject with a Toggle "
         "component serving as the item.",
         true},
        {"no toggle below",
         [](Dropdown* d) {
             ScriptGameObject* item = Child(ObjectOf(d->m_Template), "Viewport/Content/Item");
             // Destroyed immediately, since an ordinary deferred destruction would leave the
             // toggle to be found by the Show calls in this same frame.
             ZolvaEngine::Object_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(Get<Toggle>(item, ZolvaEngine_UI_Toggle)));
         },
         "The dropdown template is not valid. The template must have a child GameObject with a Toggle component serving as the item.", false},
        {"the toggle on the template itself",
         [](Dropdown* d) {
             ScriptGameObject* item = Child(ObjectOf(d->m_Template), "Viewport/Content/Item");
             ZolvaEngine::Object_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(Get<Toggle>(item, ZolvaEngine_UI_Toggle)));
             // A toggle does exist now, but on the template object itself. It has to be on a child
             // to serve as the item, so the error is the same as for no toggle at all.
             ZolvaEngine::GameObject_AddComponentOf(ObjectOf(d->m_Template), ZolvaEngine_UI_Toggle);
         },
         "The dropdown template is not valid. The template must have a child GameObject with a Toggle component serving as the item.", false},
        {"the item under a plain transform",
         [](Dropdown* d) {
             ScriptGameObject* content = Child(ObjectOf(d->m_Template), "Viewport/Content");
             ScriptGameObject* plain = ZolvaEngine::GameObject_New(kavrin_string_new("plain"));
             ZolvaEngine::Transform_SetParent(TransformOf(plain), TransformOf(content), false);
             // The item keeps its own rect transform; what is wrong is its new parent, which has a
             // plain transform. Items are laid out inside their parent's rect, so that parent
             // needs one.
             ZolvaEngine::Transform_SetParent(TransformOf(Child(content, "Item")), TransformOf(plain), false);
         },
         "The dropdown template is not valid. The child GameObject with a Toggle component (the item) must have a RectTransform on "
         "its parent.",
         false},
        {"item text outside the item",
         [](Dropdown* d) { d->m_ItemText = d->m_CaptionText; },
         "The dropdown template is not valid. The Item Text must be on the item GameObject or children of it.", false},
        {"item image outside the item",
         [](Dropdown* d) { d->m_ItemImage = Get<Image>(ObjectOf(d), ZolvaEngine_UI_Image); },
         "The dropdown template is not valid. The Item Image must be on the item GameObject or children of it.", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Dropdown* dropdown = MakeDropdown();
        c.spoil(dropdown);
        // The object an error refers to is the template where there is one. With the template
        // missing, the drop-down stands in for it, and its id has to be used.
        const int32_t context = c.contextIsDropdown ? ZolvaEngine::Object_GetInstanceID(reinterpret_cast<ZolvaEngine::Object*>(dropdown))
                                                    : ZolvaEngine::Object_GetInstanceID(reinterpret_cast<ZolvaEngine::Object*>(dropdown->m_Template));
        LogCapture log;
        // Two errors for two calls: a failed preparation leaves validTemplate false, so the second
        // Show checks the template again and reports again.
        log.Expect(kLogTypeError, c.error).InstanceID(context).Times(2);
        Dropdown_Show(dropdown);
        Dropdown_Show(dropdown);
        EXPECT_EQ(nullptr, List(dropdown));
        EXPECT_EQ(nullptr, dropdown->m_Blocker);
        EXPECT_FALSE(dropdown->validTemplate);
        // In the first case the template field is null, so there is no object whose state could be
        // read.
        if (!c.contextIsDropdown)
        {
            EXPECT_FALSE(ActiveSelf(ObjectOf(dropdown->m_Template))) << "the template is hidden again";
        }
    }
}

TEST_F(Controls, ADropdownWithoutACanvasDoesNotOpen)
{
    // Made directly by the factory and given no parent, so no canvas lies above it.
    ScriptGameObject* root = Root(DefaultControls_CreateDropdown(DefaultControlsResources{}));
    auto* dropdown = Get<Dropdown>(root, ZolvaEngine_UI_Dropdown);
    Dropdown_Show(dropdown);
    // The template is prepared before the canvas is looked for, which is why the next check finds
    // validTemplate set although nothing was opened.
    EXPECT_EQ(nullptr, List(dropdown));
    EXPECT_TRUE(dropdown->validTemplate) << "the template was prepared";
}

TEST_F(Controls, ObjectsDestroyedWhileTheListIsOpenCrashNothing)
{
    MakeEventSystem();
    // The selected item destroyed: closing still destroys the rest.
    Dropdown* dropdown = MakeDropdown();
    Dropdown_Show(dropdown);
    ScriptGameObject* list = List(dropdown);
    Toggle* selected = ItemAt(dropdown, 0)->m_Toggle;
    // The item list still holds this item although its object is gone, so closing has to step over
    // it.
    ZolvaEngine::Object_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(ObjectOf(selected)));
    // Closes through the drop-down's own cancel handler, a different route from Hide, the blocker
    // or an item.
    scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_Dropdown, "OnCancel", {"eventData"}), dropdown, static_cast<Obj*>(nullptr));
    g_Realtime += 0.15f;
    NextFrame();
    NextFrame();
    EXPECT_FALSE(Alive(list));
    EXPECT_EQ(0, ItemCount(dropdown));

    // The dropdown destroyed: its list goes with it and the blocker's touch does nothing.
    Dropdown* other = MakeDropdown();
    Dropdown_Show(other);
    // Taken before the destruction. The blocker is a child of the canvas and not of the drop-down,
    // so it is outside the hierarchy that is destroyed next.
    ScriptGameObject* blocker = other->m_Blocker;
    ZolvaEngine::Object_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(ObjectOf(other)));
    {
        LogCapture log;
        Button_Press(Get<Button>(blocker, ZolvaEngine_UI_Button));
        // Stepped inside the capture, so that an exception from work queued by the press is
        // counted together with one from the press itself.
        NextFrame();
        EXPECT_EQ(0u, log.Count(kLogTypeException)) << "nothing raised";
    }
    EXPECT_FALSE(Alive(blocker));
}

TEST_F(Controls, TheDelayedDestructionWaitsOnTheRealClockAndCannotBeReset)
{
    Dropdown* dropdown = MakeDropdown();
    // Fetches the coroutine object without starting it, and the test then steps it by hand. No
    // list is open, so the part after the wait runs with nothing to destroy.
    auto* routine = Keep(scripttest::Invoke<Obj*>(scripttest::FindMember(ZolvaEngine_UI_Dropdown, "DelayedDestroyDropdownList", {"delay"}), dropdown, 0.15f));
    kavrin::Class* klass = ZolvaEngine_UI_Dropdown_DelayedDestroyDropdownList;
    EXPECT_EQ("System.NotSupportedException", scripttest::RaisedBy([&] { scripttest::Invoke<void>(scripttest::FindMember(klass, "Reset", {}), routine); }).type);
    // The first step stops at the wait and offers it as Current.
    EXPECT_TRUE(scripttest::Invoke<bool>(scripttest::FindMember(klass, "MoveNext", {}), routine));
    Obj* wait = scripttest::Invoke<Obj*>(scripttest::FindMember(klass, "get_Current", {}), routine);
    ASSERT_NE(nullptr, wait);
    EXPECT_STREQ("WaitForRealTime", kavrin_class_get_name(kavrin_object_get_class(wait)));
    // The second step finishes although g_Realtime has not moved: the routine does not look at the
    // clock itself, but leaves the waiting to whoever runs the object it yielded.
    EXPECT_FALSE(scripttest::Invoke<bool>(scripttest::FindMember(klass, "MoveNext", {}), routine));
}
}

// The script class of a list of strings; the test below creates its text options list from it.
KAVRIN_DECLARE_CLASS(List_WWWFormFieldNames);

namespace DropdownControlsTests
{
TEST_F(Controls, OptionsAddedAsTextsSpritesOrRecordsAppendInOrderAndRefreshTheCaption)
{
    Dropdown* dropdown = MakeDropdown();
    Dropdown_ClearOptions(dropdown);
    auto* texts = Keep(reinterpret_cast<OptionTextList*>(kavrin_object_new(List_WWWFormFieldNames)));
    // Strings and records are added to script lists made here, as a caller would pass them; Keep
    // holds each list while the test uses it through a native pointer.
    kavrin::list_detail::Add(texts, kavrin_string_new("north"));
    kavrin::list_detail::Add(texts, kavrin_string_new("south"));
    Dropdown_AddOptions(dropdown, texts);
    EXPECT_EQ("north", Text(dropdown->m_CaptionText)) << "the caption follows at once";

    auto* sprites = Keep(reinterpret_cast<OptionSpriteList*>(kavrin_object_new(List_UISprite)));
    // A null sprite still makes an option. It keeps its place in the order and has neither text
    // nor image.
    kavrin::list_detail::Add(sprites, static_cast<ZolvaEngine::Sprite*>(nullptr));
    Dropdown_AddOptions(dropdown, sprites);

    auto* records = Keep(reinterpret_cast<OptionDataItems*>(kavrin_object_new(List_UIOptionData)));
    kavrin::list_detail::Add(records, OptionData_New(kavrin_string_new("west"), nullptr));
    scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_Dropdown, "AddOptions", {"options"}), dropdown, records);

    OptionDataItems* options = Dropdown_get_options(dropdown);
    // Two texts, one sprite and one record make four. The order of the calls is the order of the
    // options, with nothing replaced.
    ASSERT_EQ(4, kavrin::list_detail::GetCount(options));
    EXPECT_EQ("north", scripttest::Utf8(kavrin::list_detail::GetItem(options, 0)->m_Text));
    EXPECT_EQ("south", scripttest::Utf8(kavrin::list_detail::GetItem(options, 1)->m_Text));
    EXPECT_EQ(nullptr, kavrin::list_detail::GetItem(options, 2)->m_Text) << "an image-only option has no text";
    EXPECT_EQ("west", scripttest::Utf8(kavrin::list_detail::GetItem(options, 3)->m_Text));

    // An option without text shows an empty caption and names its item without the separator.
    Dropdown_set_value(dropdown, 2);
    EXPECT_EQ("", Text(dropdown->m_CaptionText));
    Dropdown_Show(dropdown);
    ASSERT_EQ(4, ItemCount(dropdown));
    // Compare "Item 3: west" below: the colon and the text are added only where the option has a
    // text.
    EXPECT_EQ("Item 2", Name(ItemAt(dropdown, 2)));
    EXPECT_EQ("Item 3: west", Name(ItemAt(dropdown, 3)));

    // Replacing the list shows its option.
    Dropdown_set_options(dropdown, records);
    // The value was 2, but the new list has one option. The caption clamps the index to 0 and
    // shows "west".
    EXPECT_EQ("west", Text(dropdown->m_CaptionText));
}

TEST_F(Controls, AnInactiveOrNonInteractableDropdownDoesNotOpenAndOneDisabledWhileClosingKeepsItsList)
{
    Dropdown* dropdown = MakeDropdown();
    // Two separate conditions are tried one after the other: not interactable while enabled, then
    // disabled while interactable. Each is undone before the next, so a refusal has one cause.
    Selectable_set_interactable(&dropdown->base, false);
    Dropdown_Show(dropdown);
    EXPECT_EQ(nullptr, List(dropdown));
    Selectable_set_interactable(&dropdown->base, true);
    auto* behaviour = reinterpret_cast<ZolvaEngine::Behaviour*>(dropdown);
    ZolvaEngine::Behaviour_set_enabled(behaviour, false);
    Dropdown_Show(dropdown);
    EXPECT_EQ(nullptr, List(dropdown));
    ZolvaEngine::Behaviour_set_enabled(behaviour, true);

    Dropdown_Show(dropdown);
    ScriptGameObject* list = List(dropdown);
    ASSERT_TRUE(Alive(list));
    // Disabled between opening and closing. Hide then cannot start the delayed destruction, which
    // runs as a coroutine of this component, so the list and the field that refers to it both
    // stay.
    ZolvaEngine::Behaviour_set_enabled(behaviour, false);
    Dropdown_Hide(dropdown);
    // Far beyond the 0.15 s delay, so the list's survival is not a matter of too little time
    // having passed.
    g_Realtime += 1.0f;
    NextFrame();
    NextFrame();
    EXPECT_TRUE(Alive(list)) << "no coroutine runs on a disabled dropdown";
    EXPECT_EQ(list, List(dropdown));
}

TEST_F(Controls, PointingAtAnItemSelectsIt)
{
    auto* system = MakeEventSystem();
    Dropdown* dropdown = MakeDropdown();
    Dropdown_Show(dropdown);
    // The value is 0, so opening selects item 0. Pointing at item 2 below is therefore a visible
    // change.
    EXPECT_EQ(ObjectOf(ItemAt(dropdown, 0)), ZolvaEngine::EventSystems::EventSystem_get_currentSelectedGameObject(system));
    auto* enter = ZolvaEngine::EventSystems::PointerEventData_New(nullptr);
    scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_Dropdown_DropdownItem, "OnPointerEnter", {"eventData"}), ItemAt(dropdown, 2), enter);
    EXPECT_EQ(ObjectOf(ItemAt(dropdown, 2)), ZolvaEngine::EventSystems::EventSystem_get_currentSelectedGameObject(system));

    // Without an event system pointing selects nothing and raises nothing.
    ZolvaEngine::Object_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(ObjectOf(system)));
    // An empty string from Raised means that the handler returned without an exception.
    EXPECT_EQ("", Raised([&] {
                  scripttest::Invoke<void>(scripttest::FindMember(ZolvaEngine_UI_Dropdown_DropdownItem, "OnPointerEnter", {"eventData"}),
                                           ItemAt(dropdown, 1), enter);
              }));
}
}

namespace DropdownControlsTests
{
TEST_F(Controls, EachImageTakesTheSpriteOfItsResourceAndItsType)
{
    // Seven sprites over one texture, one per resource.
    Texture2D* texture = CreateObjectFromCode<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, -1));
    std::vector<::Sprite*> natives;
    DefaultControlsResources resources{};
    // Addresses of the record's fields, so that one loop can fill each of them with a sprite of
    // its own.
    ZolvaEngine::Sprite** slots[] = {&resources.standard, &resources.background, &resources.inputField, &resources.knob,
                                     &resources.checkmark, &resources.dropdown, &resources.mask};
    for (ZolvaEngine::Sprite** slot : slots)
    {
        ::Sprite* sprite = CreateObjectFromCode<::Sprite>();
        sprite->SetupFromTexture(texture, Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), false, 100, -1,
                                 false);
        // The native sprites are remembered because holding a wrapper does not destroy the engine
        // object; they are destroyed by hand at the end.
        natives.push_back(sprite);
        *slot = Keep(reinterpret_cast<ZolvaEngine::Sprite*>(ScriptingWrapperFor(sprite)));
    }
    // The enumerators index the array below, so both must keep the same order. NoSprite is 6, the
    // position of the null at the end.
    enum Resource
    {
        Standard,
        Background,
        Knob,
        Checkmark,
        Arrow,
        MaskSprite,
        NoSprite
    };
    ZolvaEngine::Sprite* const sprites[] = {resources.standard, resources.background, resources.knob, resources.checkmark,
                                            resources.dropdown, resources.mask, nullptr};
    // An image expected in a built control, with its sprite and the way it is drawn: sliced keeps
    // the borders of a stretched frame, simple stretches the whole picture.
    struct Drawn
    {
        const char* path;
        Resource sprite;
        ImageType type;
    };
    struct Case
    {
        ScriptGameObject* (*create)(DefaultControlsResources);
        std::vector<Drawn> images;
    };
    const Case cases[] = {
        {DefaultControls_CreatePanel, {{"", Background, ImageType::Sliced}}},
        {DefaultControls_CreateButton, {{"", Standard, ImageType::Sliced}}},
        {DefaultControls_CreateImage, {{"", NoSprite, ImageType::Simple}}},
        {DefaultControls_CreateSlider,
         {{"Background", Background, ImageType::Sliced},
          {"Fill Area/Fill", Standard, ImageType::Sliced},
          {"Handle Slide Area/Handle", Knob, ImageType::Simple}}},
        {DefaultControls_CreateScrollbar, {{"", Background, ImageType::Sliced}, {"Sliding Area/Handle", Standard, ImageType::Sliced}}},
        {DefaultControls_CreateToggle, {{"Background", Standard, ImageType::Sliced}, {"Background/Checkmark", Checkmark, ImageType::Simple}}},
        {DefaultControls_CreateDropdown,
         {{"", Standard, ImageType::Sliced},
          {"Arrow", Arrow, ImageType::Simple},
          {"Template", Standard, ImageType::Sliced},
          {"Template/Viewport", MaskSprite, ImageType::Sliced},
          {"Template/Viewport/Content/Item/Item Background", NoSprite, ImageType::Simple},
          {"Template/Viewport/Content/Item/Item Checkmark", Checkmark, ImageType::Simple},
          {"Template/Scrollbar", Background, ImageType::Sliced},
          {"Template/Scrollbar/Sliding Area/Handle", Standard, ImageType::Sliced}}},
        {DefaultControls_CreateScrollView,
         {{"", Background, ImageType::Sliced}, {"Viewport", MaskSprite, ImageType::Sliced}, {"Scrollbar Vertical", Background, ImageType::Sliced}}},
    };
    for (const Case& c : cases)
    {
        // The full record is passed to each creator, so an image listed with NoSprite is one that
        // takes no sprite even though sprites are on offer.
        ScriptGameObject* root = Root(c.create(resources));
        for (const Drawn& d : c.images)
        {
            SCOPED_TRACE(Name(root) + "/" + d.path);
            ScriptGameObject* object = *d.path ? Child(root, d.path) : root;
            ASSERT_NE(nullptr, object);
            auto* image = Get<Image>(object, ZolvaEngine_UI_Image);
            ASSERT_TRUE(Alive(image));
            // Compares wrapper pointers, so two parts whose sprites were swapped would fail
            // although the pictures are alike.
            EXPECT_EQ(sprites[d.sprite], Image_get_sprite(image));
            EXPECT_EQ(d.type, Image_get_type(image));
        }
    }

    // An option's sprite shows in the caption image, enabled exactly while it has one.
    Dropdown* dropdown = MakeDropdown();
    auto* caption = Get<Image>(Child(ObjectOf(dropdown), "Arrow"), ZolvaEngine_UI_Image);
    Dropdown_set_captionImage(dropdown, caption);
    auto* records = Keep(reinterpret_cast<OptionDataItems*>(kavrin_object_new(List_UIOptionData)));
    kavrin::list_detail::Add(records, OptionData_New(kavrin_string_new("knob"), resources.knob));
    kavrin::list_detail::Add(records, OptionData_New(kavrin_string_new("plain"), nullptr));
    // The value is 0, so replacing the options refreshes the caption with the first record, the
    // one with the knob sprite.
    Dropdown_set_options(dropdown, records);
    EXPECT_EQ(resources.knob, Image_get_sprite(caption));
    EXPECT_TRUE(ZolvaEngine::Behaviour_get_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(caption)));
    Dropdown_set_value(dropdown, 1);
    EXPECT_EQ(nullptr, Image_get_sprite(caption));
    // Disabled and not just left without a sprite, since an enabled image with no sprite is drawn
    // as a plain filled rectangle. The write of 0 below shows that the image comes back on.
    EXPECT_FALSE(ZolvaEngine::Behaviour_get_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(caption)));
    Dropdown_set_value(dropdown, 0);
    EXPECT_TRUE(ZolvaEngine::Behaviour_get_enabled(reinterpret_cast<ZolvaEngine::Behaviour*>(caption)));

    // Order matters: the controls whose images use the sprites go first, then the sprites, then
    // the texture the sprites are made over. The list is cleared afterwards, so TearDown has no
    // roots left to destroy.
    for (ScriptGameObject* root : m_Roots)
        ZolvaEngine::Object_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(root));
    m_Roots.clear();
    for (::Sprite* sprite : natives)
        DestroyObjectHighLevel(sprite);
    DestroyObjectHighLevel(texture);
}
}
