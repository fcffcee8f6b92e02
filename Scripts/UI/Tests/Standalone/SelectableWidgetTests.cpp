// The selectable controls over real game objects, rect transforms, canvas groups and an event
// system, in their own process: the selection-state rules and their transitions, canvas groups,
// neighbour search, the list of enabled selectables, the button's click and submit, toggles and
// their groups, the slider's and the scrollbar's values, and the scroll view's drag, rubber band,
// spring and deceleration on a fake frame clock.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptSerializationTestUtilities.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Selectable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Starts the object layer and the script runtime once for the process, then lets each test build
// live objects, attach script classes to them and call their methods directly or by looked-up
// name. What the controls do is read back from their fields and from global logs, which recording
// graphics, listeners and replaced engine calls append to. The base fixture empties those logs and
// the shared control list before each test and destroys what the test built after it; three
// derived fixtures add builders for toggles, scrollbars and scroll views. Order matters inside a
// test: a graphic goes on an object before its control, and a log is cleared just before the step
// it is to measure.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Static initialisation is left out of the boot because SetUpTestSuite calls
    // RunStaticInitCreate itself, ahead of class registration and the start of the script runtime.
    options.runStaticInit = false;
    return options;
}

using SelectableNativeRect = ::UI::RectTransform;
using SelectableNativeGroup = ::UI::CanvasGroup;

namespace SelectableTests
{
// The three class registrations below and the runtime start in SetUpTestSuite share this one name,
// so the test classes are found in the assembly that is started.
const char kAssembly[] = "SelectableWidgetTests.dll";

using ZolvaEngine::Color;
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;

// A target graphic that records the fades it is asked for instead of drawing.
struct RecordingGraphic
{
    // The base has to stay the first member: Add casts the script instance straight to this type,
    // and tests hand &graphic->base to controls as their target graphic.
    ZolvaEngine::UI::Graphic base;
};

// One request for a colour fade. The member order is the order of the braced list in
// RecordingGraphic_CrossFadeColor, so moving a member here means changing that list too.
struct Fade
{
    Color color;
    float duration;
    bool ignoreTimeScale;
    bool useAlpha;
};
// One log for every recording graphic of a test, without a note of which graphic was asked.
// Attaching or enabling a control can already add entries, so tests clear the log right before the
// step whose fades they count.
std::vector<Fade> g_Fades;
std::vector<float> g_AlphaFades;

// Does not call the base class, so no tween starts and no colour changes. A test therefore sees
// the exact target a control asked for, not a colour part of the way there.
void RecordingGraphic_CrossFadeColor(RecordingGraphic*, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
{
    g_Fades.push_back({targetColor, duration, ignoreTimeScale, useAlpha});
}
// Packs both numbers into one float: a fade to alpha 1 over 0.1 s is stored as 1 * 10 + 0.1 =
// 10.1, and a fade to alpha 0 in no time as 0. The time-scale flag is not kept.
void RecordingGraphic_CrossFadeAlpha(RecordingGraphic*, float alpha, float duration, bool) { g_AlphaFades.push_back(alpha * 10.0f + duration); }

// Listener targets: each call is written down as text.
struct Listener
{
    ZolvaEngine::MonoBehaviour base;
    // Starts each text this listener writes, so that several listeners can share g_Calls and a
    // test can check both who was called and in which order.
    int32_t tag;
    bool disableButton;
};
std::vector<std::string> g_Calls;
// Takes effect only together with a listener's disableButton flag. SetUp puts it back to null so
// that no test reaches a button destroyed by the one before.
ZolvaEngine::UI::Button* g_ButtonToDisable = nullptr;

// The call is logged before the button is disabled, so the entry is there even when the listener
// changes the control in the middle of its own click.
void Listener_Clicked(Listener* self)
{
    g_Calls.push_back("click " + std::to_string(self->tag));
    if (self->disableButton && g_ButtonToDisable != nullptr)
        ZolvaEngine::UI::Selectable_set_interactable(&g_ButtonToDisable->base, false);
}
void Listener_Toggled(Listener* self, bool value) { g_Calls.push_back(std::to_string(self->tag) + (value ? " on" : " off")); }
// std::to_string prints a float with six decimals, which is why the expected texts read like "1 =
// 7.000000".
void Listener_Valued(Listener* self, float value) { g_Calls.push_back(std::to_string(self->tag) + " = " + std::to_string(value)); }
// Only the vertical part is written down, so a change in x alone would show up as a second entry
// with the same text.
void Listener_Moved(Listener* self, Vector2 value) { g_Calls.push_back(std::to_string(self->tag) + " moved " + std::to_string(value.y)); }

// A button of older data: the click event under its former name.
struct OldButton
{
    ZolvaEngine::MonoBehaviour base;
    // Has the same type as Button's m_OnClick and differs in the field name, which is what the
    // loading test needs: the same data stored under another key.
    ZolvaEngine::UI::ButtonClickedEvent* onClick;
};
// Allocation and construction are separate steps here, so the event's own constructor is invoked
// by hand. Without it the nested listener containers that the loading test walks through would not
// have been set up by the event.
void OldButton_ctor(OldButton* self)
{
    self->onClick = reinterpret_cast<ZolvaEngine::UI::ButtonClickedEvent*>(kavrin_object_new(ZolvaEngine_UI_Button_ButtonClickedEvent));
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_UI_Button_ButtonClickedEvent, ".ctor", 0), self->onClick, nullptr, nullptr);
}

// The fake frame clock.
float g_UnscaledDelta = 0.0f;
// Stands in for the engine's unscaled frame time. A test sets g_UnscaledDelta to the length of the
// next frame; SetUp returns it to 0, so time stands still until a test moves it.
float FakeUnscaledDeltaTime() { return g_UnscaledDelta; }

// An animator runtime that records trigger calls.
std::vector<std::string> g_Triggers;
// The answer of the replaced get_hasBoundPlayables call. True is the normal case; the animation
// test sets it to false to see that no trigger is touched.
bool g_BoundPlayables = true;
// Copies a script string into a std::string by its reported length and then frees the converted
// buffer, which belongs to the caller. A null string becomes the visible text "<null>" instead of
// ending the test.
std::string SelectableTestText(kavrin::String* text)
{
    if (text == nullptr)
        return "<null>";
    size_t length = 0;
    char* utf8 = kavrin_string_to_utf8(text, &length);
    std::string result(utf8, length);
    kavrin_free(utf8);
    return result;
}
// Sets and resets go into the same list with different prefixes, so the order between them can be
// checked as well as the names.
void FakeSetTrigger(kavrin::Object*, kavrin::String* name) { g_Triggers.push_back("set " + SelectableTestText(name)); }
void FakeResetTrigger(kavrin::Object*, kavrin::String* name) { g_Triggers.push_back("reset " + SelectableTestText(name)); }
bool FakeHasBoundPlayables(kavrin::Object*) { return g_BoundPlayables; }
}

// The strings declare the classes to the script runtime. The two overrides put the recorders in
// place of the base graphic's fades, and the method names given here are what the tests later look
// up by text, so a renamed method must be changed in both places. A field's declared name is also
// the name its data is stored under.
KAVRIN_BEGIN_CLASS(SelectableTests_RecordingGraphic, SelectableTests::RecordingGraphic, SelectableTests::kAssembly,
                   "public class SelectableTests.RecordingGraphic : ZolvaEngine.UI.Graphic")
    KAVRIN_METHOD(SelectableTests::RecordingGraphic_CrossFadeColor, "public override CrossFadeColor(targetColor, duration, ignoreTimeScale, useAlpha)")
    KAVRIN_METHOD(SelectableTests::RecordingGraphic_CrossFadeAlpha, "public override CrossFadeAlpha(alpha, duration, ignoreTimeScale)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SelectableTests_OldButton, SelectableTests::OldButton, SelectableTests::kAssembly,
                   "public class SelectableTests.OldButton : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(onClick, "public")
    KAVRIN_METHOD(SelectableTests::OldButton_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(SelectableTests_Listener, SelectableTests::Listener, SelectableTests::kAssembly,
                   "public class SelectableTests.Listener : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_FIELD(disableButton, "public")
    KAVRIN_METHOD(SelectableTests::Listener_Clicked, "public Clicked()")
    KAVRIN_METHOD(SelectableTests::Listener_Toggled, "public Toggled(value)")
    KAVRIN_METHOD(SelectableTests::Listener_Valued, "public Valued(value)")
    KAVRIN_METHOD(SelectableTests::Listener_Moved, "public Moved(value)")
KAVRIN_END_CLASS()

namespace SelectableTests
{
using namespace ZolvaEngine::UI;
using namespace ZolvaEngine::EventSystems;
namespace Events = ZolvaEngine::Events;
using ScriptGameObject = ZolvaEngine::GameObject;

// Both texts stay empty when nothing was raised, so comparing the type with "" is the way to
// assert that a call went through quietly.
struct Raised
{
    std::string type;
    std::string message;
};

// Runs the callable and turns a script exception into its full class name and message. Other C++
// exceptions are not caught here and go on to the test framework.
template <class F>
Raised RaisedBy(F&& f)
{
    try
    {
        f();
    }
    catch (const kavrin::ManagedException& e)
    {
        kavrin::Object* exception = e.exception();
        size_t length = 0;
        char* text = kavrin_string_to_utf8(kavrin_exception_get_message(exception), &length);
        // The message is copied by length before its buffer is freed on the next line; the order
        // of the two must stay.
        Raised raised{kavrin_class_get_full_name(kavrin_object_get_class(exception)), std::string(text, length)};
        kavrin_free(text);
        return raised;
    }
    return {};
}

// Compares exactly, without a tolerance. That works because the expected tints are copied from the
// colour block or doubled, and doubling an ordinary float adds no rounding error.
bool SameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Owns everything a test builds: root objects in m_Created and script objects held alive through
// m_Handles. Both are released in TearDown, so a test needs no clean-up of its own unless it
// destroys a root object itself.
class SelectableWidgets : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The derived suites share this process's one start-up.
        static bool started = false;
        // The framework calls this once for each suite, and the derived fixtures inherit it. The
        // static flag turns the later calls into no-ops, because the runtime and the class
        // registration are started a single time per process.
        if (started)
            return;
        started = true;
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        ASSERT_EQ(0, kavrin_startup_error_count());
        // The widget assembly as a module, so that its serialized types are read and written.
        for (const char* module : {ZolvaEngine::kUIAssembly, "ZolvaEngine.UIModule.dll", "ZolvaEngine.AnimationModule.dll"})
        {
            // The two lists run in parallel, one type entry for each name, so the pushes must stay
            // paired. They happen before PostLoadStartup, which works on the completed lists.
            manager->GetAssemblyNames().push_back(module);
            manager->GetAssemblyTypes().push_back(4);
        }
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // Captures the log during PostLoadStartup and stops at the closing brace, so messages
            // of later steps and of the tests themselves are not swallowed.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // Created only when the context has none yet, so an existing tag manager is not replaced.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        // From here on the frame time and the animator's trigger calls end in the fakes above.
        // Controls reach them through the ordinary script calls, so the code under test is the
        // same as in use.
        kavrin::AddInternalCall("ZolvaEngine.Time::get_unscaledDeltaTime", &FakeUnscaledDeltaTime);
        kavrin::AddInternalCall("ZolvaEngine.Animator::SetTriggerString", &FakeSetTrigger);
        kavrin::AddInternalCall("ZolvaEngine.Animator::ResetTriggerString", &FakeResetTrigger);
        kavrin::AddInternalCall("ZolvaEngine.Animator::get_hasBoundPlayables", &FakeHasBoundPlayables);
        // Canvas groups tell their hierarchy about changes through the job system.
        if (!IsJobSystemCreated())
            CreateJobSystem();
    }

    void SetUp() override
    {
        // The list of enabled controls is shared by the whole process and automatic navigation
        // searches it, so anything left from an earlier test could win a neighbour search in this
        // one.
        Selectable_ResetAllSelectablesForTests();
        EventSystem_ResetForTests();
        // With no current event system a test starts unselected, and the system built by
        // MakeEventSystem can become the current one.
        EventSystem_set_current(nullptr);
        g_Fades.clear();
        g_AlphaFades.clear();
        g_Calls.clear();
        g_ButtonToDisable = nullptr;
        g_UnscaledDelta = 0.0f;
        g_Triggers.clear();
        g_BoundPlayables = true;
    }

    void TearDown() override
    {
        // The objects go first and the handles after them, so event records and delegates are
        // still held while the controls run their disable and destroy steps.
        for (GameObject* gameObject : m_Created)
            DestroyObjectHighLevel(gameObject);
        m_Created.clear();
        for (uint32_t handle : m_Handles)
            kavrin_gchandle_free(handle);
        m_Handles.clear();
    }

    // Creates an object with a rect transform and, when `extra` is given, one more native
    // component by class name. Only an object without a parent is recorded for TearDown; a child
    // is destroyed along with its root, and listing it as well would destroy it twice. The
    // returned reference is good as long as the object lives.
    SelectableNativeRect& Make(const char* name, Transform* parent = nullptr, const char* extra = nullptr)
    {
        // The component names form a variable argument list that ends at the null pointer, so the
        // terminator has to stay in both forms of the call.
        GameObject* gameObject = extra ? CreateGameObject(name, "RectTransform", extra, nullptr) : CreateGameObject(name, "RectTransform", nullptr);
        SelectableNativeRect& transform = *gameObject->QueryComponent<SelectableNativeRect>();
        if (parent)
            transform.SetParent(parent, false);
        else
            m_Created.push_back(gameObject);
        return transform;
    }

    // Attaches a script component and returns its script-side instance. The script class is set
    // before the component joins the object, so the start-up steps run with the right class. The
    // cast is unchecked: T must be the struct that belongs to klass. A control picks up its target
    // graphic while it is being added, so graphics are added before controls.
    template <class T>
    T* Add(Transform& transform, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        transform.GetGameObject()->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    // Gives the script-side counterpart of a native transform, which the script functions take as
    // their argument. Asking twice for the same transform yields the same pointer, and tests
    // compare these pointers directly.
    static ZolvaEngine::RectTransform* ScriptRect(Transform& transform)
    {
        return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(&transform));
    }
    static ScriptGameObject* ScriptObject(Transform& transform)
    {
        return reinterpret_cast<ScriptGameObject*>(ScriptingWrapperFor(transform.GetGameObject()));
    }

    // A control sized `size` at `position` (its centre, pivot in the middle) under no parent.
    static void Place(Transform& transform, Vector2 position, Vector2 size)
    {
        // sizeDelta is the size itself only while the two anchors coincide. For an area whose
        // anchors span its parent it is the difference from the parent, which is why such areas
        // are placed with size {0, 0} to fill the parent exactly.
        ZolvaEngine::RectTransform_set_sizeDelta(ScriptRect(transform), size);
        ZolvaEngine::RectTransform_set_anchoredPosition(ScriptRect(transform), position);
    }

    // Has to run before the first Pointer call of a test if the records are to carry the event
    // system. The check confirms that enabling the component made it the current one; the tests
    // read the selection from the returned pointer.
    EventSystem* MakeEventSystem()
    {
        SelectableNativeRect& node = Make("events");
        EventSystem* system = Add<EventSystem>(node, ZolvaEngine_EventSystems_EventSystem);
        EXPECT_EQ(system, EventSystem_get_current());
        return system;
    }

    // Builds a pointer record, by default for the left button with no pressed object. Its position
    // and scroll delta are left for the test to fill in.
    PointerEventData* Pointer(InputButton button = InputButton::Left, GameObject* press = nullptr)
    {
        // The chain of bases leads to the object header that the constructor takes; with no
        // current event system the record is made with null instead.
        PointerEventData* data = PointerEventData_New(EventSystem_get_current() ? &EventSystem_get_current()->base.base.base.base.base.header
                                                                                : nullptr);
        data->m_Button = button;
        data->m_PointerPress = press ? reinterpret_cast<ScriptGameObject*>(ScriptingWrapperFor(press)) : nullptr;
        // The test holds the record through a plain native pointer and keeps using it over many
        // script calls, so a handle keeps it alive until TearDown.
        m_Handles.push_back(kavrin_gchandle_new(&data->base.base.header, false));
        return data;
    }

    // Each listener sits on its own root object, so switching a control's object off or destroying
    // it leaves the listener able to record.
    Listener* MakeListener(int32_t tag)
    {
        Listener* listener = Add<Listener>(Make("listener"), SelectableTests_Listener);
        listener->tag = tag;
        return listener;
    }

    // Wraps a one-argument method of the listener class as a delegate. T has to match the method's
    // parameter: bool for "Toggled", float for "Valued", Vector2 for "Moved". The delegate is held
    // by a handle like the pointer records.
    template <class T>
    Events::EventCallback1<T>* Callback1(Listener* target, const char* method)
    {
        auto* callback = reinterpret_cast<Events::EventCallback1<T>*>(kavrin_delegate_new(
            Events::EventCallbackClass<T>(), &target->base.base.base.base.header, kavrin_class_get_method_from_name(SelectableTests_Listener, method, 1)));
        m_Handles.push_back(kavrin_gchandle_new(&callback->base.header, false));
        return callback;
    }

    // Root objects only. A test that destroys one of them early has to take it out of this list
    // first, or TearDown destroys it a second time.
    std::vector<GameObject*> m_Created;
    std::vector<uint32_t> m_Handles;
};

// ---- selection states ----

TEST_F(SelectableWidgets, TheSelectionStateFollowsThePointerAndSelectionFlags)
{
    SelectableNativeRect& node = Make("control");
    Selectable* control = Add<Selectable>(node, ZolvaEngine_UI_Selectable);
    GameObject* own = node.GetGameObject();
    SelectableNativeRect& elsewhere = Make("elsewhere");

    // The kinds of event record the state rule tells apart: none at all, a record that is not a
    // pointer's, and a pointer record whose pressed object is nothing, this control or some other
    // object.
    enum class Data
    {
        None,
        Base,
        PointerPressNone,
        PointerPressOwn,
        PointerPressOther
    };
    struct Case
    {
        bool inside, down, selected;
        Data data;
        SelectionState expected;
    };
    // Read the rows as an order of precedence. Inside and down together give Pressed whatever else
    // is set. Otherwise a selected control is Highlighted, even during another object's press.
    // Only after that does the event record decide, and a pressed object other than this control
    // then leads to Normal.
    const Case cases[] = {
        {true, true, false, Data::None, SelectionState::Pressed},
        {true, true, true, Data::PointerPressOwn, SelectionState::Pressed},
        {false, true, false, Data::PointerPressOwn, SelectionState::Highlighted},   // pressed here, moved off
        {false, true, false, Data::PointerPressOther, SelectionState::Normal},
        {true, false, false, Data::PointerPressOwn, SelectionState::Highlighted},   // released over it
        {true, false, false, Data::PointerPressNone, SelectionState::Highlighted},  // hovered, nothing pressed
        {true, false, false, Data::PointerPressOther, SelectionState::Normal},      // another object's press
        {true, false, false, Data::Base, SelectionState::Highlighted},              // any other record while inside
        {true, false, false, Data::None, SelectionState::Highlighted},
        {false, false, false, Data::None, SelectionState::Normal},
        {false, false, true, Data::None, SelectionState::Highlighted},
        {false, false, true, Data::PointerPressOther, SelectionState::Highlighted},
        {false, true, false, Data::None, SelectionState::Normal},
    };
    for (const Case& c : cases)
    {
        // The three flags are written straight into the control instead of going through the
        // pointer handlers, so every row starts from exactly its own combination and nothing
        // carries over from the row before.
        control->isPointerInside = c.inside;
        control->isPointerDown = c.down;
        control->hasSelection = c.selected;
        BaseEventData* data = nullptr;
        switch (c.data)
        {
        case Data::None:
            break;
        case Data::Base:
            data = BaseEventData_New();
            break;
        case Data::PointerPressNone:
            data = &Pointer()->base;
            break;
        case Data::PointerPressOwn:
            data = &Pointer(InputButton::Left, own)->base;
            break;
        case Data::PointerPressOther:
            data = &Pointer(InputButton::Left, elsewhere.GetGameObject())->base;
            break;
        }
        Selectable_UpdateSelectionState(control, data);
        EXPECT_EQ(c.expected, control->m_CurrentSelectionState)
            << "inside " << c.inside << " down " << c.down << " selected " << c.selected << " data " << static_cast<int>(c.data);
    }
}

// The control still holds a script reference to the image after the native side is gone. The
// getter must therefore test whether the object is alive; handing back the stored pointer would
// return a dead image.
TEST_F(SelectableWidgets, ADestroyedTargetImageReadsAsNone)
{
    SelectableNativeRect& node = Make("control", nullptr, "CanvasRenderer");
    Image* image = Add<Image>(node, ZolvaEngine_UI_Image);
    // The image is already on the object, so the control takes it as its target graphic while
    // being added, and no explicit assignment is needed.
    Selectable* control = Add<Selectable>(node, ZolvaEngine_UI_Selectable);
    kavrin::Method* getImage = kavrin_class_get_method_from_name(ZolvaEngine_UI_Selectable, "get_image", 0);
    ASSERT_EQ(image, kavrin::CallVirtual<Image*>(getImage, control));
    ZolvaEngine::Object_DestroyImmediate(reinterpret_cast<ZolvaEngine::Object*>(image));
    EXPECT_EQ(nullptr, kavrin::CallVirtual<Image*>(getImage, control));
}

// Walks one control through a full pointer gesture and checks state and tint at each step. The
// states follow from the pointer flags together with the pressed object in the record.
TEST_F(SelectableWidgets, PressDragOffAndReleaseShowTheTintsOfTheirStates)
{
    SelectableNativeRect& node = Make("control");
    // Added before the control on purpose, since the control looks for a graphic on its own object
    // when it wakes.
    RecordingGraphic* graphic = Add<RecordingGraphic>(node, SelectableTests_RecordingGraphic);
    Selectable* control = Add<Selectable>(node, ZolvaEngine_UI_Selectable);
    ASSERT_EQ(&graphic->base, control->m_TargetGraphic) << "Awake takes the graphic of the same object";
    ColorBlock colors = Selectable_get_colors(control);
    // A multiplier other than 1 makes the scaling visible in the recorded colour, and 0.25 is
    // exact in binary, so the recorded duration can be compared with EXPECT_EQ.
    colors.m_ColorMultiplier = 2.0f;
    colors.m_FadeDuration = 0.25f;
    g_Fades.clear();
    Selectable_set_colors(control, colors);
    ASSERT_EQ(1u, g_Fades.size()) << "a changed colour block shows the state again";
    g_Fades.clear();
    Selectable_set_colors(control, colors);
    EXPECT_TRUE(g_Fades.empty()) << "an unchanged block runs no transition";

    GameObject* own = node.GetGameObject();
    struct Step
    {
        const char* what;
        SelectionState expected;
        Color tint;
    };
    const Color highlighted = colors.m_HighlightedColor;
    const Color pressed = colors.m_PressedColor;
    const Color normal = colors.m_NormalColor;
    auto scaled = [](Color c) { return Color{c.r * 2.0f, c.g * 2.0f, c.b * 2.0f, c.a * 2.0f}; };
    // "exit" gives Highlighted because the button is still held and the press began on this
    // object. "up" comes after the pointer has left, so neither inside nor down holds any more and
    // the state falls back to Normal.
    const Step steps[] = {
        {"enter", SelectionState::Highlighted, scaled(highlighted)},
        {"down", SelectionState::Pressed, scaled(pressed)},
        {"exit", SelectionState::Highlighted, scaled(highlighted)},
        {"up", SelectionState::Normal, scaled(normal)},
    };
    for (const Step& step : steps)
    {
        // Cleared for each step, so the count of one below means one transition for each event and
        // not a running total.
        g_Fades.clear();
        const std::string what = step.what;
        if (what == "enter")
            Selectable_OnPointerEnter(control, Pointer());
        else if (what == "down")
            Selectable_OnPointerDown(control, Pointer(InputButton::Left, own));
        else if (what == "exit")
            Selectable_OnPointerExit(control, Pointer(InputButton::Left, own));
        else
            Selectable_OnPointerUp(control, Pointer(InputButton::Left, own));
        EXPECT_EQ(step.expected, control->m_CurrentSelectionState) << step.what;
        ASSERT_EQ(1u, g_Fades.size()) << step.what;
        EXPECT_TRUE(SameColor(step.tint, g_Fades[0].color)) << step.what << ": the multiplier scales all four channels";
        EXPECT_EQ(0.25f, g_Fades[0].duration);
        EXPECT_TRUE(g_Fades[0].ignoreTimeScale);
        EXPECT_TRUE(g_Fades[0].useAlpha);
    }
}

// The press handler does two separate things, selecting the control and showing it pressed. A
// navigation mode of None stops the first and leaves the second.
TEST_F(SelectableWidgets, OnlyTheLeftButtonPressesAndANavigationModeOfNoneStillShowsPressed)
{
    EventSystem* system = MakeEventSystem();
    SelectableNativeRect& node = Make("control");
    Add<RecordingGraphic>(node, SelectableTests_RecordingGraphic);
    Selectable* control = Add<Selectable>(node, ZolvaEngine_UI_Selectable);
    // Pressed needs inside and down together. With inside set in advance, a right or middle press
    // that wrongly set the down flag would show at once as a changed state and a fade.
    control->isPointerInside = true;
    g_Fades.clear();
    for (InputButton button : {InputButton::Right, InputButton::Middle})
    {
        Selectable_OnPointerDown(control, Pointer(button));
        EXPECT_FALSE(control->isPointerDown);
        EXPECT_EQ(SelectionState::Normal, control->m_CurrentSelectionState);
    }
    EXPECT_TRUE(g_Fades.empty());

    Navigation none = Navigation_get_defaultNavigation();
    none.m_Mode = NavigationMode::None;
    Selectable_set_navigation(control, none);
    Selectable_OnPointerDown(control, Pointer());
    EXPECT_EQ(SelectionState::Pressed, control->m_CurrentSelectionState);
    EXPECT_EQ(nullptr, EventSystem_get_currentSelectedGameObject(system)) << "a control without navigation is not selected";

    Selectable_set_navigation(control, Navigation_get_defaultNavigation());
    // The same press again, now with navigation allowed, so the selection can be put down to the
    // navigation mode and not to the press itself.
    Selectable_OnPointerDown(control, Pointer());
    EXPECT_EQ(ScriptObject(node), EventSystem_get_currentSelectedGameObject(system));

    // A null record must surface as a script exception that callers can catch, and each of the
    // three handlers is checked for it.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Selectable_OnPointerDown(control, nullptr); }).type);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Selectable_OnPointerUp(control, nullptr); }).type);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { Selectable_OnMove(control, nullptr); }).type);
}

// Shows that the stored state and the shown look are two things: the disabled tint is worked out
// from the interactable flag at display time, and the stored state is not rewritten.
TEST_F(SelectableWidgets, ClearingInteractableDeselectsAndShowsDisabledWhileTheStoredStateStays)
{
    EventSystem* system = MakeEventSystem();
    SelectableNativeRect& node = Make("control");
    Add<RecordingGraphic>(node, SelectableTests_RecordingGraphic);
    Selectable* control = Add<Selectable>(node, ZolvaEngine_UI_Selectable);
    // Selecting through the event system makes it send the select event, which sets hasSelection
    // and leads to Highlighted. That gives the next steps a selection to lose.
    EventSystem_SetSelectedGameObject(system, ScriptObject(node));
    ASSERT_TRUE(control->hasSelection);
    ASSERT_EQ(SelectionState::Highlighted, control->m_CurrentSelectionState);

    g_Fades.clear();
    Selectable_set_interactable(control, true);
    EXPECT_TRUE(g_Fades.empty()) << "setting the current value does nothing";

    // The flag is cleared first and the selection dropped after it. By the time the deselect event
    // arrives the control is no longer interactable, so the state is not worked out anew and stays
    // Highlighted while the look turns to disabled.
    Selectable_set_interactable(control, false);
    EXPECT_EQ(nullptr, EventSystem_get_currentSelectedGameObject(system));
    ASSERT_FALSE(g_Fades.empty());
    EXPECT_TRUE(SameColor(Selectable_get_colors(control).m_DisabledColor, g_Fades.back().color));
    EXPECT_EQ(SelectionState::Highlighted, control->m_CurrentSelectionState)
        << "the deselect came after the flag changed, so the kept state was not evaluated again";
}

// The control asks the groups from its own level upwards. Each level counts until one that ignores
// its parents has been looked at; groups above that level have no say.
TEST_F(SelectableWidgets, CanvasGroupsAboveForbidInteractionUntilAGroupIgnoresItsParents)
{
    SelectableNativeRect& root = Make("root", nullptr, "CanvasGroup");
    SelectableNativeRect& middle = Make("middle", &root, "CanvasGroup");
    SelectableNativeRect& node = Make("control", &middle);
    Add<RecordingGraphic>(node, SelectableTests_RecordingGraphic);
    Selectable* control = Add<Selectable>(node, ZolvaEngine_UI_Selectable);
    // Set by hand to something other than Normal, so the rows that allow interaction can prove
    // that the kept state is shown again and not just the normal tint.
    control->m_CurrentSelectionState = SelectionState::Highlighted;
    auto* rootGroup = root.GetGameObject()->QueryComponent<SelectableNativeGroup>();
    auto* middleGroup = middle.GetGameObject()->QueryComponent<SelectableNativeGroup>();

    struct Case
    {
        bool rootInteractable, middleInteractable, middleIgnoresParents, allowed;
    };
    const Case cases[] = {
        {true, true, false, true},
        {false, true, false, false},
        {false, true, true, true},   // the walk stops at the middle level
        {true, false, true, false},  // but a forbidding group on that level still counts
        {true, false, false, false},
    };
    for (const Case& c : cases)
    {
        rootGroup->SetInteractable(c.rootInteractable);
        middleGroup->SetInteractable(c.middleInteractable);
        middleGroup->SetIgnoreParentGroups(c.middleIgnoresParents);
        g_Fades.clear();
        // Called directly so that the check runs now with this row's settings, whether or not the
        // groups' own notifications have reached the control.
        Selectable_OnCanvasGroupChanged(control);
        EXPECT_EQ(c.allowed, control->m_GroupsAllowInteraction)
            << c.rootInteractable << c.middleInteractable << c.middleIgnoresParents;
        EXPECT_EQ(c.allowed, Selectable_IsInteractable(control));
        EXPECT_EQ(SelectionState::Highlighted, control->m_CurrentSelectionState) << "the kept state is not changed";
        // A row with the same answer as the row before, such as the last one, may ask for no fade,
        // so the tint is compared only when one was recorded.
        if (!g_Fades.empty())
        {
            const ColorBlock colors = Selectable_get_colors(control);
            EXPECT_TRUE(SameColor(c.allowed ? colors.m_HighlightedColor : colors.m_DisabledColor, g_Fades.back().color));
        }
    }
}

// All four triggers are reset before the new one is set, so a trigger left over from a quick
// earlier change cannot fire together with the new state's.
TEST_F(SelectableWidgets, AnAnimationTransitionResetsTheFourTriggersThenSetsTheNewOne)
{
    SelectableNativeRect& node = Make("animated", nullptr, "Animator");
    Selectable* control = Add<Selectable>(node, ZolvaEngine_UI_Selectable);
    // Changing the transition type can itself show the current state, so the trigger log is
    // cleared after this line and before the measured call.
    Selectable_set_transition(control, SelectableTransition::Animation);
    g_Triggers.clear();
    Selectable_DoStateTransition_Virtual(control, SelectionState::Pressed, false);
    EXPECT_EQ((std::vector<std::string>{"reset Normal", "reset Pressed", "reset Highlighted", "reset Disabled", "set Pressed"}), g_Triggers);

    struct Case
    {
        const char* what;
        bool boundPlayables;
        bool animatorEnabled;
        const char* trigger;
    };
    // Each row breaks exactly one condition and keeps the other two good, so an empty log names
    // the condition that stopped the transition. Not even the resets may appear.
    const Case nothing[] = {
        {"no bound playables", false, true, "Pressed"},
        {"disabled animator", true, false, "Pressed"},
        {"empty trigger name", true, true, ""},
    };
    auto* animator = node.GetGameObject()->QueryComponent<::Animator>();
    for (const Case& c : nothing)
    {
        g_BoundPlayables = c.boundPlayables;
        animator->SetEnabled(c.animatorEnabled);
        // Written in every row, so the first two rows have a usable trigger name and the last one
        // really tests the empty name.
        control->m_AnimationTriggers->m_PressedTrigger = kavrin_string_new(c.trigger);
        g_Triggers.clear();
        Selectable_DoStateTransition_Virtual(control, SelectionState::Pressed, false);
        EXPECT_TRUE(g_Triggers.empty()) << c.what;
    }

    Selectable* plain = Add<Selectable>(Make("no animator"), ZolvaEngine_UI_Selectable);
    Selectable_set_transition(plain, SelectableTransition::Animation);
    g_Triggers.clear();
    Selectable_DoStateTransition_Virtual(plain, SelectionState::Highlighted, false);
    EXPECT_TRUE(g_Triggers.empty()) << "no animator: nothing, and nothing raised";
}

// An ordinary transition checks that the object is active and does nothing otherwise. The instant
// clear runs while the control is being disabled, so it must work without that check.
TEST_F(SelectableWidgets, AnInactiveObjectShowsNoTransitionButInstantClearStillApplies)
{
    SelectableNativeRect& parent = Make("parent");
    SelectableNativeRect& node = Make("control", &parent);
    Add<RecordingGraphic>(node, SelectableTests_RecordingGraphic);
    Selectable* control = Add<Selectable>(node, ZolvaEngine_UI_Selectable);
    // The parent is switched off and not the control, so the control's own active flag is still on
    // and the hierarchy is what makes it inactive.
    parent.GetGameObject()->SetActive(false);
    // Set after the deactivation, because disabling clears these flags; set earlier they would
    // already be false and the final check would show nothing.
    control->isPointerInside = control->isPointerDown = control->hasSelection = true;
    g_Fades.clear();
    Selectable_DoStateTransition_Virtual(control, SelectionState::Pressed, false);
    EXPECT_TRUE(g_Fades.empty());
    // Clears the three pointer and selection flags and sets the graphic to plain white with no
    // fade time, so the tint of the old state does not stay on the graphic.
    Selectable_InstantClearState_Virtual(control);
    ASSERT_EQ(1u, g_Fades.size());
    EXPECT_TRUE(SameColor(Color{1, 1, 1, 1}, g_Fades[0].color));
    EXPECT_EQ(0.0f, g_Fades[0].duration);
    EXPECT_FALSE(control->isPointerInside || control->isPointerDown || control->hasSelection);
}

// Follows one control through selecting, disabling and enabling again. The selection is refused in
// two different ways first, so that the success later rests on the event system being there and
// free.
TEST_F(SelectableWidgets, ReEnablingStartsFromNormalAtOnceAndSelectWaitsForAnEventSystem)
{
    SelectableNativeRect& node = Make("control");
    Add<RecordingGraphic>(node, SelectableTests_RecordingGraphic);
    Selectable* control = Add<Selectable>(node, ZolvaEngine_UI_Selectable);
    kavrin::Method* select = kavrin_class_get_method_from_name(ZolvaEngine_UI_Selectable, "Select", 0);
    kavrin::CallVirtual<void>(select, control);  // no event system: nothing, nothing raised
    EXPECT_FALSE(control->hasSelection);

    EventSystem* system = MakeEventSystem();
    // The guard is the event system's mark that a selection change is under way. Select must back
    // off while it is set, otherwise a handler could start a second change inside the first.
    system->m_SelectionGuard = true;
    kavrin::CallVirtual<void>(select, control);
    EXPECT_EQ(nullptr, EventSystem_get_currentSelectedGameObject(system)) << "no selection while one is being changed";
    system->m_SelectionGuard = false;
    kavrin::CallVirtual<void>(select, control);
    EXPECT_EQ(ScriptObject(node), EventSystem_get_currentSelectedGameObject(system));
    EXPECT_EQ(SelectionState::Highlighted, control->m_CurrentSelectionState);

    node.GetGameObject()->SetActive(false);
    EXPECT_FALSE(control->hasSelection) << "the disable cleared the flags";
    // Drops what the disable recorded, so the last entry afterwards belongs to the enable.
    g_Fades.clear();
    node.GetGameObject()->SetActive(true);
    EXPECT_EQ(SelectionState::Normal, control->m_CurrentSelectionState);
    ASSERT_FALSE(g_Fades.empty());
    EXPECT_EQ(0.0f, g_Fades.back().duration) << "the enable shows its state without a fade";
    EXPECT_TRUE(SameColor(Selectable_get_colors(control).m_NormalColor, g_Fades.back().color));
}

// An animation can change the mark's colour without the toggle's flag knowing. The handler
// compares the drawn alpha with the stored flag and acts only when they disagree.
TEST_F(SelectableWidgets, AnAnimatedToggleMarkTellsTheStateTheAnimationMeant)
{
    SelectableNativeRect& node = Make("animated toggle");
    SelectableNativeRect& mark = Make("mark", &node, "CanvasRenderer");
    // The mark carries a CanvasRenderer because the drawn state is read from the renderer's
    // colour, not from the graphic's own colour.
    RecordingGraphic* graphic = Add<RecordingGraphic>(mark, SelectableTests_RecordingGraphic);
    Toggle* toggle = Add<Toggle>(node, ZolvaEngine_UI_Toggle);
    toggle->graphic = &graphic->base;
    Events::ZolvaEvent1_AddListener<bool>(&toggle->onValueChanged->base, Callback1<bool>(MakeListener(6), "Toggled"));
    kavrin::Object* renderer = reinterpret_cast<kavrin::Object*>(Graphic_get_canvasRenderer(&graphic->base));
    ASSERT_NE(nullptr, renderer);
    kavrin::Method* setColor = kavrin_class_get_method_from_name(kavrin_object_get_class(renderer), "SetColor", 1);
    kavrin::Method* apply = kavrin_class_get_method_from_name(ZolvaEngine_UI_Toggle, "OnDidApplyAnimationProperties", 0);

    // Alpha 1 means the mark is visible while the toggle is stored as off, which is the
    // disagreement the handler looks for.
    kavrin::CallVirtual<void>(setColor, renderer, Color{1, 1, 1, 1});
    kavrin::CallVirtual<void>(apply, toggle);
    // Drawn but stored off: the stored flag takes the drawn state, then the opposite is set again.
    EXPECT_FALSE(Toggle_get_isOn(toggle));
    EXPECT_EQ((std::vector<std::string>{"6 off"}), g_Calls);
    g_Calls.clear();
    // Alpha 0 matches the stored off, so the same call now changes nothing and tells no listener.
    kavrin::CallVirtual<void>(setColor, renderer, Color{1, 1, 1, 0});
    kavrin::CallVirtual<void>(apply, toggle);
    EXPECT_TRUE(g_Calls.empty()) << "drawn state and stored flag agree: nothing";
}

// ---- navigation ----

TEST_F(SelectableWidgets, AutomaticNavigationScoresCandidatesByAngleOverDistance)
{
    SelectableNativeRect& origin = Make("origin");
    // The rectangle is 20 by 20 around the origin, so its edge points are 10 away: (10, 0) to the
    // right, (-10, 0) to the left and (0, 10) upwards. Each search measures from the edge point of
    // its own direction, so one candidate scores differently in each.
    Place(origin, {0, 0}, {20, 20});
    Selectable* from = Add<Selectable>(origin, ZolvaEngine_UI_Selectable);

    struct Candidate
    {
        const char* name;
        Vector2 position;
    };
    // Edge point of the origin facing right: (10, 0). Scores = dot / |v|^2.
    const Candidate candidates[] = {
        {"far", {110, 0}},      // 1 / 100
        {"near", {60, 30}},     // 50 / (2500 + 900) = 0.0147
        {"behind", {-60, 0}},   // dot < 0
        {"beside", {10, 50}},   // dot = 0: never chosen
        {"tie", {60, -30}},     // same score as "near", enabled later
    };
    // The order matches the candidate table: 0 is "far", 1 "near", 2 "behind", 3 "beside" and 4
    // "tie". It is also the order in which they were enabled, and that decides between equal
    // scores.
    std::vector<Selectable*> made;
    for (const Candidate& c : candidates)
    {
        SelectableNativeRect& t = Make(c.name);
        Place(t, c.position, {20, 20});
        made.push_back(Add<Selectable>(t, ZolvaEngine_UI_Selectable));
    }
    EXPECT_EQ(made[1], Selectable_FindSelectableOnRight(from)) << "on equal scores the earlier enabled stays";
    // From (-10, 0) the way to (-60, 0) is 50 long and straight along the direction, a score of 50
    // / 2500 = 0.02. The other candidates lie on the far side and have a negative dot product or
    // one that is not above zero.
    EXPECT_EQ(made[2], Selectable_FindSelectableOnLeft(from));
    // From (0, 10), "beside" lies at (10, 40), which scores 40 / 1700 = 0.0235. "near" lies at
    // (60, 20) and scores 20 / 4000 = 0.005, so the candidate that could not be reached sideways
    // wins upwards.
    EXPECT_EQ(made[3], Selectable_FindSelectableOnUp(from)) << "beside the right edge, but straight above the top edge";

    Navigation none = Navigation_get_defaultNavigation();
    none.m_Mode = NavigationMode::None;
    // Takes the best candidate out of the search. "tie" has the same 0.0147 and still beats the
    // 0.01 of "far", so the next result moves to index 4.
    Selectable_set_navigation(made[1], none);
    EXPECT_EQ(made[4], Selectable_FindSelectableOnRight(from)) << "a candidate without navigation is skipped";
    Selectable_set_interactable(made[4], false);
    EXPECT_EQ(made[0], Selectable_FindSelectableOnRight(from)) << "a candidate that is not interactable is skipped";

    EXPECT_EQ(nullptr, Selectable_FindSelectable(from, Vector3{0, 0, 0})) << "a zero direction finds nothing";

    Navigation vertical = Navigation_get_defaultNavigation();
    vertical.m_Mode = NavigationMode::Vertical;
    Selectable_set_navigation(from, vertical);
    EXPECT_EQ(nullptr, Selectable_FindSelectableOnRight(from)) << "vertical mode does not search sideways";
    EXPECT_EQ(made[3], Selectable_FindSelectableOnUp(from));

    Navigation wired{};
    wired.m_Mode = NavigationMode::Explicit;
    // made[4] was switched to not interactable above. Wiring it here shows that explicit mode
    // hands back the stored neighbour without the filters of the automatic search.
    wired.m_SelectOnRight = made[4];
    Selectable_set_navigation(from, wired);
    EXPECT_EQ(made[4], Selectable_FindSelectableOnRight(from)) << "explicit returns the wired neighbour, interactable or not";
    EXPECT_EQ(nullptr, Selectable_FindSelectableOnLeft(from));
    // Changing the returned value must not reach into the control, so a caller has to pass its
    // edited copy to Selectable_set_navigation for it to count.
    Navigation copy = Selectable_get_navigation(from);
    copy.m_SelectOnRight = nullptr;
    EXPECT_EQ(nullptr, copy.m_SelectOnRight);
    EXPECT_EQ(made[4], Selectable_get_navigation(from).m_SelectOnRight) << "the navigation is handed out as a copy";
}

// The neighbour is wired explicitly, so the search finds it even while inactive, and the refusal
// in the first half comes from the move handler itself.
TEST_F(SelectableWidgets, MovesSelectOnlyLiveActiveNeighbours)
{
    EventSystem* system = MakeEventSystem();
    SelectableNativeRect& a = Make("a");
    SelectableNativeRect& b = Make("b");
    Selectable* first = Add<Selectable>(a, ZolvaEngine_UI_Selectable);
    Selectable* second = Add<Selectable>(b, ZolvaEngine_UI_Selectable);
    Navigation wired{};
    wired.m_Mode = NavigationMode::Explicit;
    wired.m_SelectOnDown = second;
    Selectable_set_navigation(first, wired);

    AxisEventData* move = AxisEventData_New(&system->base.base.base.base.base.header);
    // The record is used across several calls with only a native pointer to it, so it is held like
    // the pointer records of the fixture.
    m_Handles.push_back(kavrin_gchandle_new(&move->base.base.header, false));
    move->moveDir = MoveDirection::Down;
    b.GetGameObject()->SetActive(false);
    Selectable_OnMove(first, move);
    EXPECT_EQ(nullptr, EventSystem_get_currentSelectedGameObject(system)) << "an inactive neighbour is not selected";
    b.GetGameObject()->SetActive(true);
    Selectable_OnMove(first, move);
    EXPECT_EQ(ScriptObject(b), EventSystem_get_currentSelectedGameObject(system));
    // A move without a direction has no neighbour to look for, so the selection from the step
    // before stays.
    move->moveDir = MoveDirection::None;
    Selectable_OnMove(second, move);
    EXPECT_EQ(ScriptObject(b), EventSystem_get_currentSelectedGameObject(system));
}

// The direction is divided by its larger component and then multiplied by half the size. {0.5,
// -0.25} becomes {1, -0.5}, and with half sizes 20 and 10 that gives {20, -5}. Length therefore
// does not matter, as {0, 3} shows, and a zero direction is left undivided and gives the centre.
TEST_F(SelectableWidgets, TheEdgePointScalesTheDirectionToTheRectangle)
{
    SelectableNativeRect& node = Make("edge");
    Place(node, {0, 0}, {40, 20});
    struct Case
    {
        Vector2 dir;
        Vector3 expected;
    };
    const Case cases[] = {
        {{1, 0}, {20, 0, 0}}, {{-1, 0}, {-20, 0, 0}}, {{0, 3}, {0, 10, 0}}, {{1, 1}, {20, 10, 0}},
        {{0.5f, -0.25f}, {20, -5, 0}}, {{0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const Vector3 p = Selectable_GetPointOnRectEdge(ScriptRect(node), c.dir);
        EXPECT_FLOAT_EQ(c.expected.x, p.x) << c.dir.x << "," << c.dir.y;
        EXPECT_FLOAT_EQ(c.expected.y, p.y) << c.dir.x << "," << c.dir.y;
        EXPECT_EQ(0.0f, p.z);
    }
    // A missing rectangle gives the zero vector instead of raising, so callers need no check of
    // their own.
    const Vector3 none = Selectable_GetPointOnRectEdge(nullptr, {1, 0});
    EXPECT_EQ(0.0f, none.x);
}

// The order of this list decides ties in the neighbour search, so an object that is disabled and
// enabled again loses its earlier place.
TEST_F(SelectableWidgets, TheEnabledListKeepsEnableOrderAndTheResetHookEmptiesIt)
{
    SelectableNativeRect& a = Make("a");
    SelectableNativeRect& b = Make("b");
    Selectable* first = Add<Selectable>(a, ZolvaEngine_UI_Selectable);
    Selectable* second = Add<Selectable>(b, ZolvaEngine_UI_Selectable);
    // Fetched once and read after each change: the same list object is updated in place, and the
    // reset empties it without putting another one in its stead.
    SelectableList* all = Selectable_get_allSelectables();
    ASSERT_EQ(2, all->_size);
    EXPECT_EQ(first, kavrin::list_detail::GetItem(all, 0));
    a.GetGameObject()->SetActive(false);
    ASSERT_EQ(1, all->_size);
    EXPECT_EQ(second, kavrin::list_detail::GetItem(all, 0));
    a.GetGameObject()->SetActive(true);
    ASSERT_EQ(2, all->_size);
    EXPECT_EQ(first, kavrin::list_detail::GetItem(all, 1)) << "re-enabled goes to the end";
    Selectable_ResetAllSelectablesForTests();
    EXPECT_EQ(0, all->_size);
}

// ---- button ----

TEST_F(SelectableWidgets, AButtonClicksOnLeftClicksAndSubmitsWhileActiveAndInteractable)
{
    SelectableNativeRect& node = Make("button");
    Add<RecordingGraphic>(node, SelectableTests_RecordingGraphic);
    Button* button = Add<Button>(node, ZolvaEngine_UI_Button);
    Listener* one = MakeListener(1);
    Listener* two = MakeListener(2);
    kavrin::Method* clicked = kavrin_class_get_method_from_name(SelectableTests_Listener, "Clicked", 0);
    // The listeners are added in the order one, two, and the expected texts rely on the event
    // calling them in that order.
    for (Listener* l : {one, two})
    {
        // The click event passes no argument, so the delegate is built here by hand; Callback1 is
        // for methods with one parameter.
        auto* callback = reinterpret_cast<Events::EventCallback*>(
            kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &l->base.base.base.base.header, clicked));
        // The vector is merely the argument array of the call. It is a temporary that lasts until
        // the end of the full expression, long enough for the invocation.
        kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1), button->m_OnClick,
                              std::vector<void*>{callback}.data(), nullptr);
    }
    kavrin::Method* onPointerClick = kavrin_class_get_method_from_name(ZolvaEngine_UI_Button, "OnPointerClick", 1);
    kavrin::Method* onSubmit = kavrin_class_get_method_from_name(ZolvaEngine_UI_Button, "OnSubmit", 1);

    kavrin::CallVirtual<void>(onPointerClick, button, Pointer(InputButton::Right));
    kavrin::CallVirtual<void>(onPointerClick, button, Pointer(InputButton::Middle));
    EXPECT_TRUE(g_Calls.empty()) << "right and middle clicks never click";
    kavrin::CallVirtual<void>(onPointerClick, button, Pointer());
    EXPECT_EQ((std::vector<std::string>{"click 1", "click 2"}), g_Calls);

    g_Calls.clear();
    Selectable_set_interactable(&button->base, false);
    // Cleared after the change, since switching interactable off shows the disabled look and would
    // otherwise count as a fade of the submit.
    g_Fades.clear();
    kavrin::CallVirtual<void>(onPointerClick, button, Pointer());
    kavrin::CallVirtual<void>(onSubmit, button, BaseEventData_New());
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_TRUE(g_Fades.empty()) << "no pressed look on a submit that does not click";

    Selectable_set_interactable(&button->base, true);
    g_Fades.clear();
    ColorBlock colors = Selectable_get_colors(&button->base);
    colors.m_FadeDuration = 0.0f;
    // Written into the field because Selectable_set_colors would show the state again and add a
    // fade of its own, which would spoil the count of two below.
    button->base.m_Colors = colors;
    kavrin::CallVirtual<void>(onSubmit, button, BaseEventData_New());
    EXPECT_EQ((std::vector<std::string>{"click 1", "click 2"}), g_Calls);
    ASSERT_EQ(2u, g_Fades.size()) << "the pressed look, then the return in the same frame for a zero fade";
    // The tints are compared unscaled, which holds while the block's colour multiplier is 1. The
    // second entry comes from the routine that ends the pressed look; with a fade time of 0 it has
    // nothing to wait for and finishes within the submit call.
    EXPECT_TRUE(SameColor(colors.m_PressedColor, g_Fades[0].color));
    EXPECT_TRUE(SameColor(colors.m_NormalColor, g_Fades[1].color));
}

// A submit first raises the click and then asks again whether the control is interactable. Only
// with a yes does it show the pressed look and start the return routine, so a listener may disable
// or change the button without a pressed tint covering its effect.
TEST_F(SelectableWidgets, AListenerThatDisablesTheButtonDuringSubmitStopsThePressedLook)
{
    SelectableNativeRect& node = Make("button");
    Add<RecordingGraphic>(node, SelectableTests_RecordingGraphic);
    Button* button = Add<Button>(node, ZolvaEngine_UI_Button);
    Listener* disabler = MakeListener(7);
    disabler->disableButton = true;
    // Both halves are needed for the listener to act: its own flag, set above, and this pointer to
    // the button.
    g_ButtonToDisable = button;
    auto* callback = reinterpret_cast<Events::EventCallback*>(kavrin_delegate_new(
        ZolvaEngine_Events_EventCallback, &disabler->base.base.base.base.header, kavrin_class_get_method_from_name(SelectableTests_Listener, "Clicked", 0)));
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1), button->m_OnClick,
                          std::vector<void*>{callback}.data(), nullptr);
    g_Fades.clear();
    kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_Button, "OnSubmit", 1), button, BaseEventData_New());
    EXPECT_EQ((std::vector<std::string>{"click 7"}), g_Calls);
    ASSERT_EQ(1u, g_Fades.size()) << "only the disabled look of the listener's change";
    EXPECT_TRUE(SameColor(Selectable_get_colors(&button->base).m_DisabledColor, g_Fades[0].color));
}

// Steps the return routine by hand, as a frame loop would, to check how long it waits and how it
// ends.
TEST_F(SelectableWidgets, TheSubmitReturnWaitsTheFadeOnTheUnscaledClockAndCannotRestart)
{
    SelectableNativeRect& node = Make("button");
    Add<RecordingGraphic>(node, SelectableTests_RecordingGraphic);
    Button* button = Add<Button>(node, ZolvaEngine_UI_Button);
    button->base.m_Colors.m_FadeDuration = 0.1f;
    kavrin::Method* finish = kavrin_class_get_method_from_name(ZolvaEngine_UI_Button, "OnFinishSubmit", 0);
    // Invoking the method only creates the routine object; its body runs when it is stepped. The
    // handle keeps it alive between the steps.
    auto start = [&] {
        kavrin::Object* routine = kavrin_runtime_invoke(finish, button, nullptr, nullptr);
        m_Handles.push_back(kavrin_gchandle_new(routine, false));
        return routine;
    };
    // Advances the routine to its next wait. MoveNext returns a boxed bool, so the value is read
    // from the object's data: true means it is waiting for another frame, false that it has ended.
    auto step = [](kavrin::Object* routine) {
        kavrin::Object* result = kavrin_runtime_invoke(kavrin_class_get_method_from_name(kavrin_object_get_class(routine), "MoveNext", 0), routine,
                                                       nullptr, nullptr);
        return *static_cast<bool*>(kavrin::ObjectData(result));
    };
    // Two routines are run side by side to show that each counts its own time. A shared counter
    // would reach the fade time in half the frames.
    kavrin::Object* first = start();
    kavrin::Object* second = start();
    g_UnscaledDelta = 0.04f;
    g_Fades.clear();
    // 0.04, 0.08, 0.12: three waits, then the return to the current state.
    for (int frame = 0; frame < 3; ++frame)
    {
        // The routine goes on waiting while its elapsed time is below 0.1. At the three steps it
        // has counted 0, 0.04 and 0.08 before the check, so all three wait; the fourth sees 0.12
        // and ends.
        EXPECT_TRUE(step(first)) << frame;
        EXPECT_TRUE(step(second)) << frame;
    }
    EXPECT_TRUE(g_Fades.empty());
    EXPECT_FALSE(step(first));
    EXPECT_FALSE(step(second));
    ASSERT_EQ(2u, g_Fades.size()) << "each routine ends with one transition";
    // Stepping an ended routine again is harmless: it reports false and does not show the state a
    // second time.
    EXPECT_FALSE(step(first));
    EXPECT_EQ(2u, g_Fades.size());

    // Stopped in the middle of its wait, which is the case where a final transition could still be
    // outstanding.
    kavrin::Object* stopped = start();
    EXPECT_TRUE(step(stopped));
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(kavrin_object_get_class(stopped), "Dispose", 0), stopped, nullptr, nullptr);
    // One second is far beyond the fade time, so a routine that ignored its disposal would run to
    // its final transition at this step.
    g_UnscaledDelta = 1.0f;
    EXPECT_FALSE(step(stopped));
    EXPECT_EQ(2u, g_Fades.size()) << "a disposed routine ends without the final transition";
    // The exception comes back through the last argument of the invoke call and is not thrown as a
    // C++ exception, so RaisedBy is not used here.
    kavrin::Object* raised = nullptr;
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(kavrin_object_get_class(stopped), "Reset", 0), stopped, nullptr, &raised);
    ASSERT_NE(nullptr, raised);
    EXPECT_STREQ("System.NotSupportedException", kavrin_class_get_full_name(kavrin_object_get_class(raised)));
}

// Writes an object that knows the event as onClick and reads the bytes into a Button, whose field
// is m_OnClick. The reader has to match the two by the former name recorded for that field.
TEST_F(SelectableWidgets, AClickEventSavedUnderTheFormerNameOnClickLoadsItsListeners)
{
    Listener* target = MakeListener(3);
    // Data of an older button: its click event stored as "onClick".
    OldButton* old = Add<OldButton>(Make("saved"), SelectableTests_OldButton);
    // Allocated and then constructed by hand, like the event in OldButton_ctor, before its fields
    // are filled in.
    auto* listener = reinterpret_cast<Events::StoredListener*>(kavrin_object_new(ZolvaEngine_Events_StoredListener));
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_StoredListener, ".ctor", 0), listener, nullptr, nullptr);
    listener->m_TargetObject = &target->base.base.base.base;
    listener->m_Method = kavrin_string_new("Clicked");
    listener->m_ListenerMode = Events::ListenerMode::NoArgs;
    listener->m_State = 2;
    // Goes straight into the event's stored entries, the part that is serialized. A listener added
    // at run time would not be written out.
    kavrin::list_detail::Add(old->onClick->base.base.m_StoredListeners->m_Entries, listener);
    // The tree describes the old layout by field name and belongs to the bytes made on the next
    // line, so both must come from the same class.
    std::shared_ptr<TypeTree> tree = ScriptSerializationTests::BuildScriptTree(&old->base.base.base.base.header, SelectableTests_OldButton);
    std::vector<uint8_t> bytes = ScriptSerializationTests::WriteScriptObject(&old->base.base.base.base.header, SelectableTests_OldButton);

    Button* loaded = Add<Button>(Make("loaded"), ZolvaEngine_UI_Button);
    ScriptSerializationTests::ReadScriptObjectWithTree(&loaded->base.base.base.base.base.base.header, ZolvaEngine_UI_Button, *tree, bytes);
    // One entry proves that the data arrived; the click after it proves that target and method
    // name were restored well enough to be called.
    ASSERT_EQ(1, kavrin::list_detail::GetCount(loaded->m_OnClick->base.base.m_StoredListeners->m_Entries));
    Button_Press(loaded);
    EXPECT_EQ((std::vector<std::string>{"click 3"}), g_Calls);
}

// ---- toggles ----

class SelectableToggleGroups : public SelectableWidgets
{
protected:
    // Creates a toggle on its own root object, puts it in the group if there is one, and gives it
    // a listener with the same tag. The group is set before the listener is added, so joining
    // leaves nothing in the call log.
    Toggle* MakeToggle(int32_t tag, ToggleGroup* group)
    {
        SelectableNativeRect& t = Make(("toggle" + std::to_string(tag)).c_str());
        // The index is the order of creation, not the tag. The tests that use m_Nodes create their
        // toggles with tags 0, 1, 2 in that order, which makes the two agree.
        m_Nodes.push_back(&t);
        Toggle* toggle = Add<Toggle>(t, ZolvaEngine_UI_Toggle);
        if (group)
            Toggle_set_group(toggle, group);
        Events::ZolvaEvent1_AddListener<bool>(&toggle->onValueChanged->base, Callback1<bool>(MakeListener(tag), "Toggled"));
        return toggle;
    }
    std::vector<SelectableNativeRect*> m_Nodes;
};

// The steps build on each other: every row starts from the states the row before left behind, so a
// row cannot be moved or removed on its own.
TEST_F(SelectableToggleGroups, AGroupWithoutSwitchOffKeepsOneOnAndReportsEveryChange)
{
    ToggleGroup* group = Add<ToggleGroup>(Make("group"), ZolvaEngine_UI_ToggleGroup);
    std::vector<Toggle*> toggles = {MakeToggle(0, group), MakeToggle(1, group), MakeToggle(2, group)};
    Toggle* outsider = MakeToggle(3, nullptr);
    ASSERT_EQ(3, group->m_Toggles->_size);

    // `calls` is the exact sequence of reports for the step and `states` the outcome for toggles
    // 0, 1, 2 and the outsider, in that order.
    struct Step
    {
        const char* action;
        int32_t index;
        std::vector<std::string> calls;
        std::vector<bool> states;  // toggles 0..2 and the outsider
    };
    // Row two fixes an order: the group switches the others off before the new toggle reports
    // itself, hence "0 off" before "1 on". A click on the toggle that is on runs the same path as
    // "off" and also ends with "1 on". In the last row the outsider joins while on, so member 2 is
    // switched off, while the outsider, whose own value did not change, reports nothing.
    const std::vector<Step> steps = {
        {"on", 0, {"0 on"}, {true, false, false, false}},
        {"on", 1, {"0 off", "1 on"}, {false, true, false, false}},
        // Kept as designed: the only toggle on turns straight back on and still reports (true).
        {"off", 1, {"1 on"}, {false, true, false, false}},
        {"on", 1, {}, {false, true, false, false}},
        {"click", 1, {"1 on"}, {false, true, false, false}},
        {"alloff", 0, {"1 off"}, {false, false, false, false}},
        {"on", 2, {"2 on"}, {false, false, true, false}},
        {"outsider on", 3, {"3 on"}, {false, false, true, true}},
        {"outsider joins", 3, {"2 off"}, {false, false, false, true}},
    };
    for (const Step& step : steps)
    {
        g_Calls.clear();
        const std::string action = step.action;
        // Index 3 stands for the outsider. For "alloff" and "outsider joins" the target picked
        // here is not used; those two branches name the group or the outsider themselves.
        Toggle* target = step.index == 3 ? outsider : toggles[step.index];
        if (action == "on" || action == "outsider on")
            Toggle_set_isOn(target, true);
        else if (action == "off")
            Toggle_set_isOn(target, false);
        else if (action == "click")
            kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_Toggle, "OnPointerClick", 1), target, Pointer());
        else if (action == "alloff")
            ToggleGroup_SetAllTogglesOff(group);
        else
            Toggle_set_group(outsider, group);
        EXPECT_EQ(step.calls, g_Calls) << action << " " << step.index;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(step.states[i], Toggle_get_isOn(i == 3 ? outsider : toggles[i])) << action << " " << step.index << ": toggle " << i;
    }
    // Turning everything off needs the switch-off rule lifted for a moment, otherwise the group
    // would turn the last toggle on again. The flag must be back to its old value afterwards.
    EXPECT_FALSE(group->m_AllowSwitchOff) << "switch-off is allowed only during SetAllTogglesOff";
    EXPECT_EQ(4, group->m_Toggles->_size);
}

// The group works on its list of members, and that list holds active toggles. All the expectations
// here follow from who is in the list at the time of a change.
TEST_F(SelectableToggleGroups, InactiveMembersLeaveTheGroupAndComeBackWithoutSwitchingOthersOff)
{
    ToggleGroup* group = Add<ToggleGroup>(Make("group"), ZolvaEngine_UI_ToggleGroup);
    Toggle* first = MakeToggle(0, group);
    Toggle* second = MakeToggle(1, group);
    Toggle_set_isOn(second, true);
    m_Nodes[1]->GetGameObject()->SetActive(false);
    EXPECT_EQ(1, group->m_Toggles->_size) << "an inactive toggle is not in the group's list";
    g_Calls.clear();
    Toggle_set_isOn(first, true);
    EXPECT_EQ((std::vector<std::string>{"0 on"}), g_Calls) << "the inactive member is not switched off";
    // Coming back registers the toggle without telling the group that it was turned on, so both
    // stay on until the next change.
    m_Nodes[1]->GetGameObject()->SetActive(true);
    EXPECT_EQ(2, group->m_Toggles->_size);
    EXPECT_TRUE(Toggle_get_isOn(first));
    EXPECT_TRUE(Toggle_get_isOn(second)) << "re-enabled in its own group: two members on";

    Toggle* late = MakeToggle(2, nullptr);
    m_Nodes[2]->GetGameObject()->SetActive(false);
    // The toggle remembers the group in m_Group even though it is not in the list, so enabling it
    // later can register it.
    Toggle_set_group(late, group);
    EXPECT_EQ(2, group->m_Toggles->_size) << "joining while inactive does not register";
    EXPECT_EQ(group, late->m_Group);
    g_Calls.clear();
    Toggle_set_isOn(late, true);
    EXPECT_EQ((std::vector<std::string>{"2 on"}), g_Calls) << "an inactive member's change applies no group rule";
    EXPECT_TRUE(Toggle_get_isOn(first));

    ToggleGroup* other = Add<ToggleGroup>(Make("other"), ZolvaEngine_UI_ToggleGroup);
    // "second" remains as the one member of the old group; "late" belongs to it by its field but
    // is inactive and so not listed.
    Toggle_set_group(first, other);
    EXPECT_EQ(1, group->m_Toggles->_size) << "moving to another group leaves the old one";
    EXPECT_EQ(first, kavrin::list_detail::GetItem(other->m_Toggles, 0));
}

// With switch-off allowed the group does not turn its last toggle on again, so the off is kept and
// reported as off.
TEST_F(SelectableToggleGroups, SwitchOffAllowedLetsTheLastToggleGoOffAndStrangersAreRefused)
{
    ToggleGroup* group = Add<ToggleGroup>(Make("group"), ZolvaEngine_UI_ToggleGroup);
    Toggle* only = MakeToggle(0, group);
    group->m_AllowSwitchOff = true;
    Toggle_set_isOn(only, true);
    g_Calls.clear();
    Toggle_set_isOn(only, false);
    EXPECT_FALSE(Toggle_get_isOn(only));
    EXPECT_EQ((std::vector<std::string>{"0 off"}), g_Calls);

    Toggle* stranger = MakeToggle(5, nullptr);
    // The group refuses a toggle that is not in its list. The message is built from the object
    // names and types, so the expected text depends on the name "toggle5" made from the tag and on
    // the name given to the group's object.
    const Raised raised = RaisedBy([&] { ToggleGroup_NotifyToggleOn(group, stranger); });
    EXPECT_EQ("System.ArgumentException", raised.type);
    EXPECT_EQ("Toggle toggle5 (ZolvaEngine.UI.Toggle) is not part of ToggleGroup group (ZolvaEngine.UI.ToggleGroup)", raised.message);
    EXPECT_EQ("System.NullReferenceException",
              RaisedBy([&] { kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_Toggle, "OnPointerClick", 1), only,
                                                       static_cast<PointerEventData*>(nullptr)); })
                  .type);
}

// A member destroyed while still in the list (registered by hand while inactive, so no OnDisable
// took it out) reads as none: it is not a toggle that is on, and it is not part of the group.
TEST_F(SelectableToggleGroups, ADestroyedMemberCountsAsNone)
{
    // Sets up a list that holds a dead entry in front of a live one, because the first toggle
    // found on is the one that decides the answer below.
    ToggleGroup* group = Add<ToggleGroup>(Make("group"), ZolvaEngine_UI_ToggleGroup);
    Toggle* doomed = MakeToggle(0, nullptr);
    m_Nodes[0]->GetGameObject()->SetActive(false);
    ToggleGroup_RegisterToggle(group, doomed);
    Toggle* alive = MakeToggle(1, group);
    // Both flags are written directly. Going through Toggle_set_isOn would let the group switch
    // one of them off and fill the call log.
    doomed->m_IsOn = true;
    alive->m_IsOn = true;
    ASSERT_TRUE(ToggleGroup_AnyTogglesOn(group));
    GameObject* doomedObject = m_Nodes[0]->GetGameObject();
    // Taken out of the fixture's list before it is destroyed, so that TearDown does not destroy
    // the same object again.
    m_Created.erase(std::find(m_Created.begin(), m_Created.end(), doomedObject));
    DestroyObjectHighLevel(doomedObject);
    // These two checks guard the setup: the dead toggle must still be in the list at index 0, or
    // the expectations after them would hold for the wrong reason.
    ASSERT_EQ(2, group->m_Toggles->_size);
    ASSERT_EQ(doomed, kavrin::list_detail::GetItem(group->m_Toggles, 0));
    EXPECT_FALSE(ToggleGroup_AnyTogglesOn(group)) << "the first toggle on, tested against none, is destroyed";
    g_Calls.clear();
    // Membership is checked before any other toggle is touched, so a refused call leaves the live
    // member on and raises no event.
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { ToggleGroup_NotifyToggleOn(group, doomed); }).type);
    EXPECT_TRUE(Toggle_get_isOn(alive)) << "nothing was switched off for it";
    EXPECT_TRUE(g_Calls.empty());
}

// The mark is a child with its own recording graphic, assigned to the toggle by hand. The
// transition setting changes how long the fade takes, not whether the mark is told to change.
TEST_F(SelectableToggleGroups, TheMarkFadesInAndOutAndNoneShowsTheChangeAtOnce)
{
    SelectableNativeRect& node = Make("marked");
    SelectableNativeRect& mark = Make("mark", &node);
    RecordingGraphic* graphic = Add<RecordingGraphic>(mark, SelectableTests_RecordingGraphic);
    Toggle* toggle = Add<Toggle>(node, ZolvaEngine_UI_Toggle);
    toggle->graphic = &graphic->base;
    g_AlphaFades.clear();
    Toggle_set_isOn(toggle, true);
    Toggle_set_isOn(toggle, true);
    toggle->toggleTransition = ToggleTransition::None;
    Toggle_set_isOn(toggle, false);
    // alpha * 10 + duration: on over 0.1 s, then off at once; the repeated value plays nothing.
    ASSERT_EQ(2u, g_AlphaFades.size());
    EXPECT_FLOAT_EQ(10.1f, g_AlphaFades[0]);
    EXPECT_FLOAT_EQ(0.0f, g_AlphaFades[1]);
}

// ---- slider ----

TEST_F(SelectableWidgets, SliderValuesClampRoundHalvesToEvenAndNotifyOnChange)
{
    SelectableNativeRect& node = Make("slider");
    Slider* slider = Add<Slider>(node, ZolvaEngine_UI_Slider);
    Events::ZolvaEvent1_AddListener<float>(&slider->m_OnValueChanged->base, Callback1<float>(MakeListener(1), "Valued"));
    slider->m_MaxValue = 10.0f;
    Slider_set_wholeNumbers(slider, true);
    struct Case
    {
        float input;
        float stored;
    };
    // Halves go to the even neighbour: 2.5 to 2 and 0.5 to 0, but 3.5 to 4 and 9.5 to 10. Values
    // outside the range 0 to 10 end on its limits, as -1 and 10.4 show.
    const Case whole[] = {{2.5f, 2.0f}, {3.5f, 4.0f}, {-1.0f, 0.0f}, {10.4f, 10.0f}, {9.5f, 10.0f}, {0.5f, 0.0f}};
    for (const Case& c : whole)
    {
        Slider_set_value_Virtual(slider, c.input);
        EXPECT_EQ(c.stored, slider->m_Value) << c.input;
    }
    EXPECT_EQ(1.0f, Slider_get_stepSize(slider));

    g_Calls.clear();
    Slider_set_value_Virtual(slider, 7.0f);
    Slider_set_value_Virtual(slider, 7.0f);
    EXPECT_EQ((std::vector<std::string>{"1 = 7.000000"}), g_Calls) << "the same value twice notifies once";

    g_Calls.clear();
    // The stored value is 7 at this point, so the new maximum of 5 cuts it down, and the setter
    // has to run the whole path with the notification.
    Slider_set_maxValue(slider, 5.0f);
    EXPECT_EQ(5.0f, slider->m_Value);
    EXPECT_EQ((std::vector<std::string>{"1 = 5.000000"}), g_Calls) << "a new maximum re-clamps and notifies";

    // A minimum above the maximum: below the minimum gives the minimum, above the maximum the maximum.
    slider->m_WholeNumbers = false;
    slider->m_MinValue = 8.0f;
    slider->m_MaxValue = 2.0f;
    // The test against the minimum comes first and ends the choice. 5 is below 8 and becomes 8,
    // although it is above the maximum as well. 8 is not below 8 but is above 2, so it becomes 2.
    // Swapping the two tests in the clamp would change the answers for 5, 7.9 and 2.5 alike.
    const Case crossed[] = {{1.0f, 8.0f}, {5.0f, 8.0f}, {9.0f, 2.0f}, {8.0f, 2.0f}, {2.0f, 8.0f}, {7.9f, 8.0f}};
    for (const Case& c : crossed)
        EXPECT_EQ(c.stored, Slider_ClampValue(slider, c.input)) << c.input;
    slider->m_MinValue = 3.0f;
    slider->m_MaxValue = 3.0f;
    EXPECT_EQ(0.0f, Slider_get_normalizedValue(slider)) << "equal ends give 0";
    // The ends now differ by a few float steps. An exact comparison would take them for a real
    // range and divide by that tiny difference; the approximate one still gives 0.
    slider->m_MaxValue = 3.0f + 1e-6f;
    EXPECT_EQ(0.0f, Slider_get_normalizedValue(slider)) << "approximately equal ends give 0";
}

// The value 1 in a range of 0 to 4 is 0.25 of the track. The fill spans from the start of the
// track to that point, and the handle has both anchors at the point along the axis while it spans
// the other axis fully. Reversed directions measure from the far end, so the point lies at 0.75.
TEST_F(SelectableWidgets, SliderFillAndHandleAnchorsFollowTheNormalizedValueAndDirection)
{
    SelectableNativeRect& node = Make("slider");
    SelectableNativeRect& fillArea = Make("fill area", &node);
    SelectableNativeRect& fill = Make("fill", &fillArea);
    SelectableNativeRect& handleArea = Make("handle area", &node);
    SelectableNativeRect& handle = Make("handle", &handleArea);
    Slider* slider = Add<Slider>(node, ZolvaEngine_UI_Slider);
    Slider_set_fillRect(slider, ScriptRect(fill));
    Slider_set_handleRect(slider, ScriptRect(handle));
    slider->m_MaxValue = 4.0f;
    Slider_set_value_Virtual(slider, 1.0f);
    struct Case
    {
        SliderDirection direction;
        Vector2 fillMin, fillMax, handleMin, handleMax;
    };
    const Case cases[] = {
        {SliderDirection::LeftToRight, {0, 0}, {0.25f, 1}, {0.25f, 0}, {0.25f, 1}},
        {SliderDirection::RightToLeft, {0.75f, 0}, {1, 1}, {0.75f, 0}, {0.75f, 1}},
        {SliderDirection::BottomToTop, {0, 0}, {1, 0.25f}, {0, 0.25f}, {1, 0.25f}},
        {SliderDirection::TopToBottom, {0, 0.75f}, {1, 1}, {0, 0.75f}, {1, 0.75f}},
    };
    for (const Case& c : cases)
    {
        // Changing the direction has to place fill and handle at once; the test reads the anchors
        // without running a frame in between.
        Slider_set_direction(slider, c.direction);
        const Vector2 fMin = ZolvaEngine::RectTransform_get_anchorMin(ScriptRect(fill));
        const Vector2 fMax = ZolvaEngine::RectTransform_get_anchorMax(ScriptRect(fill));
        const Vector2 hMin = ZolvaEngine::RectTransform_get_anchorMin(ScriptRect(handle));
        const Vector2 hMax = ZolvaEngine::RectTransform_get_anchorMax(ScriptRect(handle));
        const int d = static_cast<int>(c.direction);
        EXPECT_FLOAT_EQ(c.fillMin.x, fMin.x) << d;
        EXPECT_FLOAT_EQ(c.fillMin.y, fMin.y) << d;
        EXPECT_FLOAT_EQ(c.fillMax.x, fMax.x) << d;
        EXPECT_FLOAT_EQ(c.fillMax.y, fMax.y) << d;
        EXPECT_FLOAT_EQ(c.handleMin.x, hMin.x) << d;
        EXPECT_FLOAT_EQ(c.handleMin.y, hMin.y) << d;
        EXPECT_FLOAT_EQ(c.handleMax.x, hMax.x) << d;
        EXPECT_FLOAT_EQ(c.handleMax.y, hMax.y) << d;
    }

    // Keys along the axis step by a tenth of the range, reversed for TopToBottom.
    AxisEventData* move = AxisEventData_New(nullptr);
    m_Handles.push_back(kavrin_gchandle_new(&move->base.base.header, false));
    move->moveDir = MoveDirection::Up;
    kavrin::Method* onMove = kavrin_class_get_method_from_name(ZolvaEngine_UI_Slider, "OnMove", 1);
    // The slider still points TopToBottom from the last row and holds 1. A step is 0.1 of the
    // range 4, so 0.4, and up is the lower side here: 1 - 0.4 = 0.6. After the change to
    // BottomToTop the same key adds 0.4 and leads back to 1.
    kavrin::CallVirtual<void>(onMove, slider, move);
    EXPECT_FLOAT_EQ(0.6f, slider->m_Value);
    Slider_set_direction(slider, SliderDirection::BottomToTop);
    kavrin::CallVirtual<void>(onMove, slider, move);
    EXPECT_FLOAT_EQ(1.0f, slider->m_Value);
}

// For a filled image the slider drives the fill amount, 3 / 4 = 0.75, and leaves the rectangle
// spanning its container. Moving the anchors as well would shrink the picture twice.
TEST_F(SelectableWidgets, AFilledFillImageTakesTheValueAsItsAmountAndSpansTheContainer)
{
    SelectableNativeRect& node = Make("slider");
    SelectableNativeRect& fillArea = Make("fill area", &node);
    SelectableNativeRect& fill = Make("fill", &fillArea, "CanvasRenderer");
    Image* image = Add<Image>(fill, ZolvaEngine_UI_Image);
    // Set before the slider gets the rectangle and a value, so the slider treats the image as
    // filled from its first update.
    Image_set_type(image, ImageType::Filled);
    Slider* slider = Add<Slider>(node, ZolvaEngine_UI_Slider);
    Slider_set_fillRect(slider, ScriptRect(fill));
    ASSERT_EQ(image, slider->m_FillImage);
    slider->m_MaxValue = 4.0f;
    Slider_set_value_Virtual(slider, 3.0f);
    EXPECT_FLOAT_EQ(0.75f, Image_get_fillAmount(image));
    EXPECT_FLOAT_EQ(0.0f, ZolvaEngine::RectTransform_get_anchorMin(ScriptRect(fill)).x);
    EXPECT_FLOAT_EQ(1.0f, ZolvaEngine::RectTransform_get_anchorMax(ScriptRect(fill)).x) << "the rectangle stays full";

    // Re-enabling re-applies the stored value without telling listeners.
    Events::ZolvaEvent1_AddListener<float>(&slider->m_OnValueChanged->base, Callback1<float>(MakeListener(2), "Valued"));
    node.GetGameObject()->SetActive(false);
    // Spoils the amount while the slider is off. Finding 0.75 again afterwards shows that enabling
    // wrote it anew from the stored value.
    Image_set_fillAmount(image, 0.1f);
    node.GetGameObject()->SetActive(true);
    EXPECT_FLOAT_EQ(0.75f, Image_get_fillAmount(image));
    EXPECT_TRUE(g_Calls.empty());
}

// The handle's pivot stands 10 right of its anchor, so a press that wrongly moved the value to the
// pointer (less the grab point) would land at 0.6, not at the 0.5 it keeps.
TEST_F(SelectableWidgets, APressOnTheHandleKeepsTheValueAndTheDragKeepsTheGrabPoint)
{
    SelectableNativeRect& node = Make("slider");
    Place(node, {0, 0}, {100, 20});
    SelectableNativeRect& handleArea = Make("handle area", &node);
    // Anchors over the full parent together with the zero size below make the handle area exactly
    // as wide as the slider, so a value maps to x as value * 100 - 50.
    ZolvaEngine::RectTransform_set_anchorMin(ScriptRect(handleArea), {0, 0});
    ZolvaEngine::RectTransform_set_anchorMax(ScriptRect(handleArea), {1, 1});
    Place(handleArea, {0, 0}, {0, 0});
    SelectableNativeRect& handle = Make("handle", &handleArea);
    Slider* slider = Add<Slider>(node, ZolvaEngine_UI_Slider);
    // The value is set after the handle is known, so the handle's anchor moves to the middle of
    // the track before the handle is shifted off it by hand.
    Slider_set_handleRect(slider, ScriptRect(handle));
    Slider_set_value_Virtual(slider, 0.5f);
    // Anchored at x 0 (the value on the track from -50 to 50), 20 wide around a pivot at x 10.
    Place(handle, {10, 0}, {20, 0});
    kavrin::Method* down = kavrin_class_get_method_from_name(ZolvaEngine_UI_Slider, "OnPointerDown", 1);
    kavrin::Method* drag = kavrin_class_get_method_from_name(ZolvaEngine_UI_Slider, "OnDrag", 1);

    PointerEventData* pointer = Pointer();
    // The handle reaches from x 0 to 20, so 15 is on it, and 15 - 10 = 5 is the distance from its
    // pivot that the slider keeps as the grab point.
    pointer->m_Position = Vector2{15, 0};
    kavrin::CallVirtual<void>(down, slider, pointer);
    EXPECT_FLOAT_EQ(0.5f, slider->m_Value) << "a press on the handle leaves the value";
    EXPECT_FLOAT_EQ(5.0f, slider->m_Offset.x) << "the grab point, from the handle's pivot";
    pointer->m_Position = Vector2{25, 0};
    kavrin::CallVirtual<void>(drag, slider, pointer);
    EXPECT_NEAR(0.7f, slider->m_Value, 1e-6f) << "(25 + 50 - 5) / 100: the grab point stays under the pointer";

    PointerEventData* beside = Pointer();
    // After the drag the handle covers 20 to 40, so -30 is well beside it. The grab point is set
    // to zero and the value becomes (-30 + 50) / 100 = 0.2.
    beside->m_Position = Vector2{-30, 0};
    kavrin::CallVirtual<void>(down, slider, beside);
    EXPECT_FLOAT_EQ(0.0f, slider->m_Offset.x);
    EXPECT_NEAR(0.2f, slider->m_Value, 1e-6f) << "a press beside the handle jumps to the pointer";
}

// ---- scrollbar ----

TEST_F(SelectableWidgets, ScrollbarStepsRoundHalvesToTheEvenStepAndZeroOrOneStepIsContinuous)
{
    SelectableNativeRect& node = Make("bar");
    Scrollbar* bar = Add<Scrollbar>(node, ZolvaEngine_UI_Scrollbar);
    struct Case
    {
        int32_t steps;
        float stored;
        float value;
        float stepSize;
    };
    // With more than one step the value is stored * (steps - 1), rounded, divided by (steps - 1)
    // again. For 11 steps, 0.35 is 3.5 and 0.45 is 4.5, and both round to 4 and read as 0.4. The
    // step size is 1 / (steps - 1), or 0.1 for a continuous bar.
    const Case cases[] = {
        {0, 0.37f, 0.37f, 0.1f},
        {1, 0.37f, 0.37f, 0.1f},     // one step: still continuous
        {2, 0.37f, 0.0f, 1.0f},      // two steps: the first one past the limit
        {2, 0.5f, 0.0f, 1.0f},       // half-way between 0 and 1: the even index, 0
        {3, 0.25f, 0.0f, 0.5f},      // half-way between steps 0 and 1: step 0
        {3, 0.75f, 1.0f, 0.5f},      // half-way between steps 1 and 2: step 2
        {11, 0.35f, 0.4f, 0.1f},     // 3.5 steps: the even 4
        {11, 0.45f, 0.4f, 0.1f},     // 4.5 steps: the even 4
        {11, 1.0f, 1.0f, 0.1f},
    };
    for (const Case& c : cases)
    {
        bar->m_NumberOfSteps = c.steps;
        // Written to the field so that the raw number stays stored; the getter then does the
        // rounding that is under test.
        bar->m_Value = c.stored;
        EXPECT_FLOAT_EQ(c.value, Scrollbar_get_value(bar)) << c.steps << " steps, stored " << c.stored;
        EXPECT_FLOAT_EQ(c.stepSize, Scrollbar_get_stepSize(bar)) << c.steps << " steps";
    }
}

TEST_F(SelectableWidgets, ScrollbarMovesAlongItsAxisStepTheValueAndOthersLeaveIt)
{
    SelectableNativeRect& node = Make("bar");
    Place(node, {0, 0}, {20, 20});
    Scrollbar* bar = Add<Scrollbar>(node, ZolvaEngine_UI_Scrollbar);
    // A neighbour on every side: along the bar's axis automatic navigation must still step the value.
    const Vector2 sides[] = {{-60, 0}, {0, 60}, {60, 0}, {0, -60}};
    // Filled in the order of `sides`: 0 left, 1 up, 2 right, 3 down.
    std::vector<Selectable*> neighbours;
    for (const Vector2& at : sides)
    {
        SelectableNativeRect& t = Make("neighbour");
        Place(t, at, {20, 20});
        neighbours.push_back(Add<Selectable>(t, ZolvaEngine_UI_Selectable));
    }
    Scrollbar_set_direction(bar, ScrollbarDirection::LeftToRight);
    // Along its axis the bar reports no neighbour under automatic navigation, and that is what
    // tells the move handler to change the value instead of moving the selection. Across the axis
    // the normal search applies.
    EXPECT_EQ(nullptr, Selectable_FindSelectableOnLeft_Virtual(&bar->base));
    EXPECT_EQ(nullptr, Selectable_FindSelectableOnRight_Virtual(&bar->base));
    EXPECT_EQ(neighbours[1], Selectable_FindSelectableOnUp_Virtual(&bar->base));
    EXPECT_EQ(neighbours[3], Selectable_FindSelectableOnDown_Virtual(&bar->base));
    Scrollbar_set_direction(bar, ScrollbarDirection::TopToBottom);
    EXPECT_EQ(neighbours[0], Selectable_FindSelectableOnLeft_Virtual(&bar->base));
    EXPECT_EQ(neighbours[2], Selectable_FindSelectableOnRight_Virtual(&bar->base));
    EXPECT_EQ(nullptr, Selectable_FindSelectableOnUp_Virtual(&bar->base));
    EXPECT_EQ(nullptr, Selectable_FindSelectableOnDown_Virtual(&bar->base));

    AxisEventData* move = AxisEventData_New(nullptr);
    m_Handles.push_back(kavrin_gchandle_new(&move->base.base.header, false));
    kavrin::Method* onMove = kavrin_class_get_method_from_name(ZolvaEngine_UI_Scrollbar, "OnMove", 1);
    // Value after one move from 0.5 (step 0.1): left, up, right, down.
    struct Case
    {
        ScrollbarDirection direction;
        float after[4];
    };
    // The columns are left, up, right and down. Moves across the axis keep 0.5, and the two
    // reversed directions swap the signs of the two moves along it.
    const Case cases[] = {
        {ScrollbarDirection::LeftToRight, {0.4f, 0.5f, 0.6f, 0.5f}},
        {ScrollbarDirection::RightToLeft, {0.6f, 0.5f, 0.4f, 0.5f}},
        {ScrollbarDirection::BottomToTop, {0.5f, 0.6f, 0.5f, 0.4f}},
        {ScrollbarDirection::TopToBottom, {0.5f, 0.4f, 0.5f, 0.6f}},
    };
    const MoveDirection moves[] = {MoveDirection::Left, MoveDirection::Up, MoveDirection::Right, MoveDirection::Down};
    for (const Case& c : cases)
    {
        Scrollbar_set_direction(bar, c.direction);
        for (int i = 0; i < 4; ++i)
        {
            // Set back before every move, so each expected number is one step away from 0.5 and
            // not the sum of earlier moves.
            bar->m_Value = 0.5f;
            move->moveDir = moves[i];
            kavrin::CallVirtual<void>(onMove, bar, move);
            EXPECT_FLOAT_EQ(c.after[i], bar->m_Value) << "direction " << static_cast<int>(c.direction) << ", move " << i;
        }
    }
    bar->m_Value = 0.5f;
    move->moveDir = MoveDirection::None;
    kavrin::CallVirtual<void>(onMove, bar, move);
    EXPECT_EQ(0.5f, bar->m_Value);

    Navigation wired{};
    wired.m_Mode = NavigationMode::Explicit;
    wired.m_SelectOnUp = neighbours[1];
    // The bar still points TopToBottom from the last row, so up lies along its axis. A neighbour
    // wired by hand wins there over stepping the value.
    Selectable_set_navigation(&bar->base, wired);
    EXPECT_EQ(neighbours[1], Selectable_FindSelectableOnUp_Virtual(&bar->base)) << "explicit navigation keeps its neighbour along the axis";
}

// The change check compares the raw number stored before with the rounded number read after. The
// two can differ while the visible step is the same.
TEST_F(SelectableWidgets, ScrollbarNotifiesWhenTheUnsteppedOldValueDiffersFromTheSteppedNewOne)
{
    SelectableNativeRect& node = Make("bar");
    Scrollbar* bar = Add<Scrollbar>(node, ZolvaEngine_UI_Scrollbar);
    Events::ZolvaEvent1_AddListener<float>(&bar->m_OnValueChanged->base, Callback1<float>(MakeListener(4), "Valued"));
    bar->m_NumberOfSteps = 3;
    bar->m_Value = 0.3f;  // reads as 0.5
    // Before, 0.3 * 2 = 0.6 rounds to step 1; after, 0.55 * 2 = 1.1 rounds to step 1 as well. Both
    // read as 0.5, and the listener is still told because 0.3 is not 0.5.
    Scrollbar_set_value(bar, 0.55f);
    // Kept as designed: the stepped value stays 0.5 but the old stored 0.3 differs from it.
    EXPECT_EQ((std::vector<std::string>{"4 = 0.500000"}), g_Calls);
    g_Calls.clear();
    bar->m_Value = 0.5f;
    // 0.6 * 2 = 1.2 rounds to step 1, which is 0.5 and equal to the number stored before, so no
    // listener is called.
    Scrollbar_set_value(bar, 0.6f);
    EXPECT_TRUE(g_Calls.empty()) << "an old stored value equal to the new stepped one raises nothing";
    Scrollbar_set_value(bar, 7.0f);
    EXPECT_EQ(1.0f, bar->m_Value) << "clamped to [0, 1]";
}

// The handle covers `size` of the area and travels over the rest. With size 0.25 and value 0.5 it
// starts at 0.5 * 0.75 = 0.375 and ends at 0.625. At one half the two horizontal directions agree,
// so the uneven value 0.2 is used further down to tell a reversed axis apart.
TEST_F(SelectableWidgets, ScrollbarHandleSpansSizeAndTravelsTheRest)
{
    SelectableNativeRect& node = Make("bar");
    SelectableNativeRect& area = Make("sliding area", &node);
    SelectableNativeRect& handle = Make("handle", &area);
    Scrollbar* bar = Add<Scrollbar>(node, ZolvaEngine_UI_Scrollbar);
    Scrollbar_set_handleRect(bar, ScriptRect(handle));
    Scrollbar_set_size(bar, 0.25f);
    Scrollbar_set_value(bar, 0.5f);
    struct Case
    {
        ScrollbarDirection direction;
        Vector2 min, max;
    };
    const Case cases[] = {
        {ScrollbarDirection::LeftToRight, {0.375f, 0}, {0.625f, 1}},
        {ScrollbarDirection::RightToLeft, {0.375f, 0}, {0.625f, 1}},
        {ScrollbarDirection::BottomToTop, {0, 0.375f}, {1, 0.625f}},
    };
    for (const Case& c : cases)
    {
        Scrollbar_set_direction(bar, c.direction);
        const Vector2 min = ZolvaEngine::RectTransform_get_anchorMin(ScriptRect(handle));
        const Vector2 max = ZolvaEngine::RectTransform_get_anchorMax(ScriptRect(handle));
        EXPECT_FLOAT_EQ(c.min.x, min.x);
        EXPECT_FLOAT_EQ(c.min.y, min.y);
        EXPECT_FLOAT_EQ(c.max.x, max.x);
        EXPECT_FLOAT_EQ(c.max.y, max.y);
    }
    Scrollbar_set_value(bar, 0.2f);
    Scrollbar_set_direction(bar, ScrollbarDirection::TopToBottom);
    // movement 0.2 * 0.75 = 0.15 from the top.
    EXPECT_FLOAT_EQ(0.6f, ZolvaEngine::RectTransform_get_anchorMin(ScriptRect(handle)).y);
    EXPECT_FLOAT_EQ(0.85f, ZolvaEngine::RectTransform_get_anchorMax(ScriptRect(handle)).y);
    Scrollbar_set_size(bar, 3.0f);
    EXPECT_EQ(1.0f, bar->m_Size) << "the size is clamped";
}

class SelectableScrollbarDrags : public SelectableWidgets
{
protected:
    // A 100 x 20 bar at the origin; its sliding area fills it; the handle is placed by the bar.
    Scrollbar* MakeBar()
    {
        SelectableNativeRect& node = Make("bar");
        Place(node, {0, 0}, {100, 20});
        SelectableNativeRect& area = Make("sliding area", &node);
        // The same stretched setup as for the slider: the area fills the bar, so a position x
        // corresponds to (x + 50) / 100 of its width.
        ZolvaEngine::RectTransform_set_anchorMin(ScriptRect(area), {0, 0});
        ZolvaEngine::RectTransform_set_anchorMax(ScriptRect(area), {1, 1});
        Place(area, {0, 0}, {0, 0});
        SelectableNativeRect& handle = Make("handle", &area);
        // With a zero size the handle is exactly as large as the span between the anchors the bar
        // gives it. The bar sets those anchors when the handle is assigned below, so the handle's
        // width in units is its size times 100.
        Place(handle, {0, 0}, {0, 0});
        Scrollbar* bar = Add<Scrollbar>(node, ZolvaEngine_UI_Scrollbar);
        Scrollbar_set_handleRect(bar, ScriptRect(handle));
        return bar;
    }
    // Looks the handler up by name on the scrollbar class. The fixed parameter count of 1 limits
    // it to handlers that take just the event record.
    static void Call(const char* name, Scrollbar* bar, PointerEventData* data)
    {
        kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_Scrollbar, name, 1), bar, data);
    }
};

TEST_F(SelectableScrollbarDrags, ADragBesideTheHandleCentresItOnThePointerOverTheRemainingTravel)
{
    Scrollbar* bar = MakeBar();
    // Handle 20 wide at the left; the remaining travel is 80. Value = (x + 50 - 10) / 80.
    struct Case
    {
        float x;
        float value;
    };
    // For x = -20 this gives (-20 + 40) / 80 = 0.25. At 40 the handle touches the right end, at
    // -40 the left one, and positions beyond them are held at 1 and 0.
    const Case cases[] = {{0, 0.5f}, {-20, 0.25f}, {40, 1.0f}, {60, 1.0f}, {-40, 0.0f}, {-45, 0.0f}};
    for (const Case& c : cases)
    {
        PointerEventData* pointer = Pointer();
        pointer->m_Position = Vector2{30, 0};  // beside the handle: no grab offset
        // Puts the handle back to the left end, from -50 to -30, before the drag begins. Left
        // where the row before had moved it, the handle could lie under the pointer's 30 and give
        // a grab offset.
        Scrollbar_set_value(bar, 0.0f);
        Call("OnBeginDrag", bar, pointer);
        pointer->m_Position = Vector2{c.x, 0};
        Call("OnDrag", bar, pointer);
        EXPECT_NEAR(c.value, bar->m_Value, 1e-5f) << c.x;
    }
    // A handle as large as its area leaves 0 to divide by, so the drag has to stop early and keep
    // the value.
    Scrollbar_set_size(bar, 1.0f);
    Scrollbar_set_value(bar, 0.0f);
    PointerEventData* pointer = Pointer();
    Call("OnBeginDrag", bar, pointer);
    pointer->m_Position = Vector2{30, 0};
    Call("OnDrag", bar, pointer);
    EXPECT_EQ(0.0f, bar->m_Value) << "a size of 1 leaves no travel";
}

// The first page comes with the press itself, before any frame has passed. While the button is
// held the flag isPointerDownAndNotDragging stays set, and the release clears it and so ends the
// paging.
TEST_F(SelectableScrollbarDrags, PressingBesideTheHandlePagesByItsSizeTowardsThePointer)
{
    Scrollbar* bar = MakeBar();
    PointerEventData* right = Pointer();
    right->m_Position = Vector2{20, 0};
    // The handle covers -50 to -30 and the pointer is to its right, so the value grows by the
    // handle's size: 0 + 0.2.
    Call("OnPointerDown", bar, right);
    EXPECT_TRUE(bar->isPointerDownAndNotDragging);
    EXPECT_FLOAT_EQ(0.2f, bar->m_Value) << "the first page at the press";
    Call("OnPointerUp", bar, right);
    EXPECT_FALSE(bar->isPointerDownAndNotDragging);

    Scrollbar_set_direction(bar, ScrollbarDirection::RightToLeft);
    Scrollbar_set_value(bar, 0.5f);
    PointerEventData* left = Pointer();
    left->m_Position = Vector2{-48, 0};  // left of the handle, which now sits at 0.4 to 0.6 of the width
    Call("OnPointerDown", bar, left);
    // The pointer is at 0.02 of the width, below the handle's start at 0.4. For a reversed bar the
    // low side is the high end of the value, so the page is added: 0.5 + 0.2.
    EXPECT_FLOAT_EQ(0.7f, bar->m_Value) << "reversed: the low side adds";
    Call("OnPointerUp", bar, left);

    Scrollbar_set_value(bar, 0.5f);
    PointerEventData* secondary = Pointer(InputButton::Right);
    secondary->m_Position = Vector2{-48, 0};
    // The pointer is in the same place that paged a moment ago, so the missing change can only be
    // due to the button.
    Call("OnPointerDown", bar, secondary);
    EXPECT_FLOAT_EQ(0.5f, bar->m_Value) << "only the primary button pages";
    EXPECT_FALSE(bar->isPointerDownAndNotDragging);
}

TEST_F(SelectableWidgets, SetColorStoresOnAnyChannelDifferenceWithoutTolerance)
{
    struct Case
    {
        Color stored, incoming;
        bool changed;
    };
    // The smallest float above 0.5. A comparison with any tolerance would take it for equal, so it
    // shows that the check is exact.
    const float tiny = std::nextafter(0.5f, 1.0f);
    // The last two rows follow from float comparison: -0 equals 0 and is no change, while NaN
    // differs from everything including itself and so counts as a change every time.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, false},
        {{0.5f, 0.5f, 0.5f, 0.5f}, {tiny, 0.5f, 0.5f, 0.5f}, true},
        {{0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, tiny}, true},
        {{0.0f, 0.0f, 0.0f, 0.0f}, {-0.0f, 0.0f, 0.0f, 0.0f}, false},
        {{NAN, 0.0f, 0.0f, 0.0f}, {NAN, 0.0f, 0.0f, 0.0f}, true},
    };
    for (const Case& c : cases)
    {
        Color current = c.stored;
        EXPECT_EQ(c.changed, SetPropertyUtility_SetColor(current, c.incoming));
        if (c.changed)
        {
            // Alpha is checked because the red of the NaN row would not equal itself even after a
            // correct store.
            EXPECT_EQ(c.incoming.a, current.a);
        }
    }
}

// ---- scroll view ----

float SelectableTestRubber(float o, float s) { return (1.0f - 1.0f / (std::fabs(o) * 0.55f / s + 1.0f)) * s * (o >= 0 ? 1.0f : -1.0f); }

// The critically damped spring step, written out here as the reference.
float SelectableTestSmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime)
{
    // Keeps omega finite for a smoothing time of 0.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * deltaTime;
    // Uses temp, which was worked out from the old velocity, so the two lines must keep their
    // order. Starting at -40 with no velocity, temp is -16, the new velocity is 20 * 16 * 0.6703 =
    // 214.5 and the output is -56 * 0.6703 = -37.5.
    velocity = (velocity - omega * temp) * decay;
    float output = (current - change) + (change + temp) * decay;
    // True when the result has passed the target from either side. It is then held on the target
    // and the velocity dropped, so the spring does not swing over.
    if ((target - current > 0.0f) == (output > target))
    {
        output = target;
        velocity = 0.0f;
    }
    return output;
}

// The result grows with the stretch but stays below the view size: a stretch of 100 over a view of
// 100 gives about 35.5, and a million still gives less than 100. The sign follows the direction of
// the stretch.
TEST_F(SelectableWidgets, TheRubberBandApproachesTheViewSizeWithoutReachingIt)
{
    struct Case
    {
        float overStretch, viewSize;
    };
    const Case cases[] = {{0, 100}, {100, 100}, {-100, 100}, {1e6f, 100}, {37, 250}, {-1, 1}};
    for (const Case& c : cases)
    {
        const float got = ScrollRect_RubberDelta(c.overStretch, c.viewSize);
        EXPECT_FLOAT_EQ(SelectableTestRubber(c.overStretch, c.viewSize), got) << c.overStretch << " of " << c.viewSize;
        EXPECT_LT(std::fabs(got), c.viewSize);
    }
    EXPECT_FLOAT_EQ(100.0f * (1.0f - 1.0f / 1.55f), ScrollRect_RubberDelta(100, 100));
}

class SelectableScrollViews : public SelectableWidgets
{
protected:
    // A 100 x 100 view at the origin with a 100 x 300 content pivoted at its top, top edges aligned.
    ScrollRect* MakeView(ScrollRectMovementType movement)
    {
        SelectableNativeRect& view = Make("view");
        Place(view, {0, 0}, {100, 100});
        SelectableNativeRect& content = Make("content", &view);
        // Pivot and anchors at the top centre make the content's anchored y read as the distance
        // scrolled: 0 has the top edges aligned, 200 the bottom edges, and a negative y leaves a
        // gap at the top.
        ZolvaEngine::RectTransform_set_pivot(ScriptRect(content), {0.5f, 1.0f});
        ZolvaEngine::RectTransform_set_anchorMin(ScriptRect(content), {0.5f, 1.0f});
        ZolvaEngine::RectTransform_set_anchorMax(ScriptRect(content), {0.5f, 1.0f});
        Place(content, {0, 0}, {100, 300});
        ScrollRect* scroll = Add<ScrollRect>(view, ZolvaEngine_UI_ScrollRect);
        scroll->m_Content = ScriptRect(content);
        scroll->m_Horizontal = false;
        scroll->m_MovementType = movement;
        // Marks the layout as done, so LateUpdate goes straight to the movement under test instead
        // of first running the pending canvas rebuilds.
        scroll->m_HasRebuiltLayout = true;
        // Points at the content of the latest view. ContentPosition and SetContentPosition follow
        // it, so a test that builds several views reads the one made last.
        m_Content = &content;
        return scroll;
    }
    Vector2 ContentPosition() { return ZolvaEngine::RectTransform_get_anchoredPosition(ScriptRect(*m_Content)); }
    void SetContentPosition(Vector2 p) { ZolvaEngine::RectTransform_set_anchoredPosition(ScriptRect(*m_Content), p); }
    static void LateUpdate(ScrollRect* scroll)
    {
        kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "LateUpdate", 0), scroll);
    }
    SelectableNativeRect* m_Content = nullptr;
};

TEST_F(SelectableScrollViews, AnElasticViewSpringsBackAndAClampedOneDoesNotOverStretch)
{
    ScrollRect* scroll = MakeView(ScrollRectMovementType::Elastic);
    SetContentPosition({0, -40});  // pulled down: 40 above the view's top is missing
    scroll->m_Velocity = Vector2{0, 0};
    g_UnscaledDelta = 0.02f;
    float position = -40.0f;
    // The reference keeps its own velocity between frames, and its position is taken again from
    // the view after each frame, so small rounding differences do not add up.
    float velocity = 0.0f;
    for (int frame = 0; frame < 5; ++frame)
    {
        const float expected = SelectableTestSmoothDamp(position, 0.0f, velocity, 0.1f, 0.02f);
        LateUpdate(scroll);
        // The view sets speeds below one unit to zero after each step. The reference does the
        // same, or the two would drift apart near the end.
        if (std::fabs(velocity) < 1.0f)
            velocity = 0.0f;
        EXPECT_NEAR(expected, ContentPosition().y, 1e-3f) << frame;
        EXPECT_NEAR(velocity, scroll->m_Velocity.y, 1e-2f) << frame;
        position = ContentPosition().y;
    }
    // After five frames the content must be on its way and not there yet. A clamp, or a jump to
    // the edge, would fail the second check.
    EXPECT_GT(position, -40.0f);
    EXPECT_LT(position, 0.0f);

    // The new view also redirects the position helpers, so the lines below place and read the
    // clamped view's content.
    ScrollRect* clamped = MakeView(ScrollRectMovementType::Clamped);
    SetContentPosition({0, -40});
    LateUpdate(clamped);
    EXPECT_FLOAT_EQ(0.0f, ContentPosition().y) << "a clamped view snaps back at once";
}

TEST_F(SelectableScrollViews, InertiaDeceleratesByTheRatePerSecondAndStopsBelowOneUnit)
{
    struct Case
    {
        float rate;
        float startVelocity;
    };
    // The unrestricted view has no edge to interfere. The last row covers the stop: 1.5 * 0.7071 =
    // 1.06 is still above one unit after the first frame, and 0.75 after the second is cut to 0.
    const Case cases[] = {{0.135f, 200.0f}, {0.0f, 200.0f}, {1.0f, 200.0f}, {0.5f, 1.5f}};
    for (const Case& c : cases)
    {
        ScrollRect* scroll = MakeView(ScrollRectMovementType::Unrestricted);
        scroll->m_DecelerationRate = c.rate;
        scroll->m_Velocity = Vector2{0, c.startVelocity};
        g_UnscaledDelta = 0.5f;
        float velocity = c.startVelocity;
        float position = 0.0f;
        for (int frame = 0; frame < 3; ++frame)
        {
            // Slow down, cut, then move, in this order. For a rate of 0.135 and half a second the
            // factor is 0.3674, so the first frame leaves 73.5 units a second and moves the
            // content by 36.7.
            velocity *= std::pow(c.rate, 0.5f);
            if (std::fabs(velocity) < 1.0f)
                velocity = 0.0f;
            position += velocity * 0.5f;
            LateUpdate(scroll);
            EXPECT_FLOAT_EQ(velocity, scroll->m_Velocity.y) << c.rate << " frame " << frame;
            EXPECT_NEAR(position, ContentPosition().y, 1e-3f) << c.rate << " frame " << frame;
        }
        if (c.rate == 0.0f)
        {
            EXPECT_EQ(0.0f, scroll->m_Velocity.y) << "a rate of 0 stops on the first frame";
        }
        if (c.rate == 1.0f)
        {
            EXPECT_EQ(200.0f, scroll->m_Velocity.y) << "a rate of 1 never slows";
        }
    }
}

// The vertical delta of 1 is negated first and then loses to the horizontal 3 by size. The
// horizontal delta goes over with its sign unchanged: -3 * 10 = -30.
TEST_F(SelectableScrollViews, TheWheelScrollsAVerticalOnlyViewWithTheLargerAxis)
{
    ScrollRect* scroll = MakeView(ScrollRectMovementType::Unrestricted);
    PointerEventData* wheel = Pointer();
    wheel->m_ScrollDelta = Vector2{-3, 1};
    scroll->m_ScrollSensitivity = 10.0f;
    kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "OnScroll", 1), scroll, wheel);
    EXPECT_FLOAT_EQ(-30.0f, ContentPosition().y) << "the horizontal delta is larger and is used";
    EXPECT_FLOAT_EQ(0.0f, ContentPosition().x);
    EXPECT_EQ(0.0f, scroll->m_Velocity.y) << "the wheel sets no velocity";
}

TEST_F(SelectableScrollViews, NormalizedPositionsMapTheContentEdgesAndIgnoreTinyMoves)
{
    ScrollRect* scroll = MakeView(ScrollRectMovementType::Elastic);
    kavrin::Method* getVertical = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "get_verticalNormalizedPosition", 0);
    // The second argument is the axis, 1 for vertical. The view hides 200 units of content, so a
    // position p stands for an anchored y of (1 - p) * 200.
    kavrin::Method* setVertical = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "SetNormalizedPosition", 2);
    EXPECT_FLOAT_EQ(1.0f, kavrin::CallVirtual<float>(getVertical, scroll)) << "top edges aligned";
    kavrin::CallVirtual<void>(setVertical, scroll, 0.0f, 1);
    EXPECT_FLOAT_EQ(200.0f, ContentPosition().y) << "bottom edges aligned";
    EXPECT_FLOAT_EQ(0.0f, kavrin::CallVirtual<float>(getVertical, scroll));
    // A velocity to watch: a move that is carried out sets it to zero, so it tells an ignored move
    // from one that was applied but rounded away.
    scroll->m_Velocity = Vector2{0, 5};
    kavrin::CallVirtual<void>(setVertical, scroll, 0.00005f, 1);  // 0.01 of 200: ignored
    EXPECT_FLOAT_EQ(200.0f, ContentPosition().y);
    EXPECT_EQ(5.0f, scroll->m_Velocity.y) << "an ignored move keeps the velocity";
    kavrin::CallVirtual<void>(setVertical, scroll, 0.0001f, 1);  // 0.02: moves
    EXPECT_FLOAT_EQ(199.98f, ContentPosition().y);
    EXPECT_EQ(0.0f, scroll->m_Velocity.y);
}

// For the elastic view the content may go 40 too far, and the band lets 100 * (1 - 1 / 1.22),
// about 18, of it show. The clamped view is held at the edge, and the unrestricted one follows the
// pointer.
TEST_F(SelectableScrollViews, DraggingPastAnEdgeFollowsTheRubberBandTheClampOrThePointer)
{
    struct Case
    {
        ScrollRectMovementType movement;
        float expected;
    };
    // Dragged down by 40 from the top-aligned start: 40 too far.
    const Case cases[] = {
        {ScrollRectMovementType::Elastic, -SelectableTestRubber(40.0f, 100.0f)},
        {ScrollRectMovementType::Clamped, 0.0f},
        {ScrollRectMovementType::Unrestricted, -40.0f},
    };
    kavrin::Method* begin = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "OnBeginDrag", 1);
    kavrin::Method* drag = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "OnDrag", 1);
    for (const Case& c : cases)
    {
        // A new view for each row, so the drag begins at the top-aligned position and nothing of
        // the earlier movement type remains.
        ScrollRect* scroll = MakeView(c.movement);
        PointerEventData* pointer = Pointer();
        pointer->m_Position = Vector2{0, 0};
        kavrin::CallVirtual<void>(begin, scroll, pointer);
        EXPECT_TRUE(scroll->m_Dragging);
        pointer->m_Position = Vector2{0, -40};
        kavrin::CallVirtual<void>(drag, scroll, pointer);
        EXPECT_NEAR(c.expected, ContentPosition().y, 1e-3f) << static_cast<int>(c.movement);
        PointerEventData* right = Pointer(InputButton::Right);
        // Far from the first pointer's position, so a secondary drag that got through would move
        // the content clearly.
        right->m_Position = Vector2{0, -90};
        kavrin::CallVirtual<void>(drag, scroll, right);
        EXPECT_NEAR(c.expected, ContentPosition().y, 1e-3f) << "a secondary-button drag changes nothing";
    }
}

TEST_F(SelectableScrollViews, TheScrollbarFollowsTheViewAndMovesIt)
{
    ScrollRect* scroll = MakeView(ScrollRectMovementType::Unrestricted);
    SelectableNativeRect& barNode = Make("bar");
    Scrollbar* bar = Add<Scrollbar>(barNode, ZolvaEngine_UI_Scrollbar);
    // Goes through the property setter because that is where the view adds its listener to the
    // bar. Assigning the field would let the bar follow the view but not the view follow the bar,
    // which the last step checks.
    kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "set_verticalScrollbar", 1), scroll, bar);
    Events::ZolvaEvent1_AddListener<Vector2>(&scroll->m_OnValueChanged->base, Callback1<Vector2>(MakeListener(8), "Moved"));
    SetContentPosition({0, 100});
    g_UnscaledDelta = 0.02f;
    // The view writes size and value to the bar and reports its own position once: 100 of 300 is
    // visible, and with 100 of the hidden 200 scrolled the position is 0.5.
    LateUpdate(scroll);
    EXPECT_NEAR(100.0f / 300.0f, bar->m_Size, 1e-6f);
    EXPECT_NEAR(0.5f, bar->m_Value, 1e-6f) << "half of the hidden 200 scrolled";
    EXPECT_EQ((std::vector<std::string>{"8 moved 0.500000"}), g_Calls);
    g_Calls.clear();
    LateUpdate(scroll);
    EXPECT_TRUE(g_Calls.empty()) << "an unchanged frame reports nothing";

    // Bar value 0 is the bottom of the content, so the content moves up by the whole hidden 200.
    Scrollbar_set_value(bar, 0.0f);
    EXPECT_NEAR(200.0f, ContentPosition().y, 1e-3f) << "the bar's listener places the content";
}

// Opposite to the other scroll tests, the layout is marked as not done. LateUpdate then has to
// bring the canvases up to date before it can rely on the content's bounds.
TEST_F(SelectableScrollViews, AViewWithoutAFinishedLayoutRunsThePendingRebuildsFirst)
{
    ScrollRect* scroll = MakeView(ScrollRectMovementType::Unrestricted);
    scroll->m_HasRebuiltLayout = false;
    LateUpdate(scroll);
    EXPECT_TRUE(scroll->m_HasRebuiltLayout) << "the canvases were updated at once, which ran the post-layout pass";
}

// The second argument says whether the rectangle turns with the direction. It matters only when
// the axis changes: LeftToRight to RightToLeft keeps it, and the step to BottomToTop swaps 100 by
// 20 into 20 by 100.
TEST_F(SelectableScrollbarDrags, ChangingTheAxisWithRectLayoutsFlipsTheRectangle)
{
    Scrollbar* bar = MakeBar();
    ZolvaEngine::RectTransform* rect = reinterpret_cast<ZolvaEngine::RectTransform*>(
        ZolvaEngine::Component_get_transform(&bar->base.base.base.base.base));
    kavrin::Method* setDirection = kavrin_class_get_method_from_name(ZolvaEngine_UI_Scrollbar, "SetDirection", 2);
    kavrin::CallVirtual<void>(setDirection, bar, ScrollbarDirection::RightToLeft, false);
    EXPECT_FLOAT_EQ(100.0f, ZolvaEngine::RectTransform_get_sizeDelta(rect).x) << "without rect layouts only the direction changes";
    kavrin::CallVirtual<void>(setDirection, bar, ScrollbarDirection::BottomToTop, true);
    EXPECT_EQ(ScrollbarDirection::BottomToTop, bar->m_Direction);
    EXPECT_FLOAT_EQ(20.0f, ZolvaEngine::RectTransform_get_sizeDelta(rect).x) << "the axes were flipped";
    EXPECT_FLOAT_EQ(100.0f, ZolvaEngine::RectTransform_get_sizeDelta(rect).y);
}

// The layout runs in stages that depend on each other: the pre-layout rebuild stores which bars
// expand and how thick they are, the horizontal pass sizes the viewport from that, and the
// vertical pass fits the bars.
TEST_F(SelectableScrollViews, ExpandingViewportsMakeRoomForTheBarsThatShow)
{
    SelectableNativeRect& root = Make("scroll view");
    Place(root, {0, 0}, {200, 200});
    SelectableNativeRect& viewport = Make("viewport", &root);
    SelectableNativeRect& content = Make("content", &viewport);
    // At 300 by 300 the content is larger than the 200 by 200 view in both directions, and still
    // larger once the viewport has shrunk, so both bars have to show.
    Place(content, {0, 0}, {300, 300});
    SelectableNativeRect& hNode = Make("horizontal bar", &root);
    Place(hNode, {0, 0}, {200, 20});
    SelectableNativeRect& vNode = Make("vertical bar", &root);
    Place(vNode, {0, 0}, {20, 200});
    Scrollbar* hBar = Add<Scrollbar>(hNode, ZolvaEngine_UI_Scrollbar);
    Scrollbar* vBar = Add<Scrollbar>(vNode, ZolvaEngine_UI_Scrollbar);
    ScrollRect* scroll = Add<ScrollRect>(root, ZolvaEngine_UI_ScrollRect);
    scroll->m_Content = ScriptRect(content);
    scroll->m_Viewport = ScriptRect(viewport);
    scroll->m_HorizontalScrollbar = hBar;
    scroll->m_VerticalScrollbar = vBar;
    scroll->m_HorizontalScrollbarVisibility = ScrollbarVisibility::AutoHideAndExpandViewport;
    scroll->m_VerticalScrollbarVisibility = ScrollbarVisibility::AutoHideAndExpandViewport;
    // The two spacings differ so that a mix-up of the axes shows in the results: 20 + 3 = 23 for
    // the width and 20 + 5 = 25 for the height.
    scroll->m_HorizontalScrollbarSpacing = 5.0f;
    scroll->m_VerticalScrollbarSpacing = 3.0f;

    kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "Rebuild", 1), scroll, CanvasUpdate::Prelayout);
    EXPECT_TRUE(scroll->m_HSliderExpand);
    EXPECT_TRUE(scroll->m_VSliderExpand);
    EXPECT_FLOAT_EQ(20.0f, scroll->m_HSliderHeight);
    EXPECT_FLOAT_EQ(20.0f, scroll->m_VSliderWidth);

    kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "SetLayoutHorizontal", 0), scroll);
    const Vector2 viewSize = ZolvaEngine::RectTransform_get_sizeDelta(ScriptRect(viewport));
    // The viewport's anchors now span its parent, so the negative numbers are insets: the viewport
    // ends up 177 wide and 175 high.
    EXPECT_FLOAT_EQ(-23.0f, viewSize.x) << "room for the vertical bar and its spacing";
    EXPECT_FLOAT_EQ(-25.0f, viewSize.y) << "room for the horizontal bar and its spacing";
    EXPECT_FLOAT_EQ(1.0f, ZolvaEngine::RectTransform_get_anchorMax(ScriptRect(viewport)).x);

    kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "SetLayoutVertical", 0), scroll);
    // Both bars give up the same strip at the shared corner. Each keeps its thickness and is
    // stretched along its own axis, with the room for the other bar taken off.
    EXPECT_FLOAT_EQ(-23.0f, ZolvaEngine::RectTransform_get_sizeDelta(ScriptRect(hNode)).x) << "the horizontal bar leaves the vertical one room";
    EXPECT_FLOAT_EQ(20.0f, ZolvaEngine::RectTransform_get_sizeDelta(ScriptRect(hNode)).y);
    EXPECT_FLOAT_EQ(-25.0f, ZolvaEngine::RectTransform_get_sizeDelta(ScriptRect(vNode)).y);
    EXPECT_FLOAT_EQ(0.0f, ZolvaEngine::RectTransform_get_anchorMin(ScriptRect(vNode)).y);
    EXPECT_FLOAT_EQ(1.0f, ZolvaEngine::RectTransform_get_anchorMax(ScriptRect(vNode)).y);
}

TEST_F(SelectableScrollViews, AViewWhoseContentWasDestroyedIsInactiveAndIgnoresEveryEvent)
{
    ScrollRect* scroll = MakeView(ScrollRectMovementType::Elastic);
    // Gives LateUpdate a reason to move the content. With a view at rest the quiet frames below
    // would prove little.
    SetContentPosition({0, -40});  // a spring is pending
    kavrin::Method* isActive = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "IsActive", 0);
    ASSERT_TRUE(kavrin::CallVirtual<bool>(isActive, scroll));
    DestroyObjectHighLevel(m_Content->GetGameObject());
    // The content was a child, so TearDown has no entry for it; clearing the pointer keeps the
    // helpers away from the dead transform.
    m_Content = nullptr;
    ASSERT_NE(nullptr, scroll->m_Content) << "the field still holds the destroyed object's script counterpart";

    EXPECT_FALSE(kavrin::CallVirtual<bool>(isActive, scroll)) << "destroyed content counts as none";
    PointerEventData* pointer = Pointer();
    pointer->m_ScrollDelta = Vector2{0, 3};
    // An empty type from RaisedBy means that nothing was raised. The same check is made for every
    // entry point below, since each may reach for the content on its own.
    EXPECT_EQ("", RaisedBy([&] { kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "OnScroll", 1), scroll, pointer); }).type);
    EXPECT_EQ("", RaisedBy([&] { kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "OnBeginDrag", 1), scroll, pointer); }).type);
    EXPECT_FALSE(scroll->m_Dragging);
    EXPECT_EQ("", RaisedBy([&] { kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "OnDrag", 1), scroll, pointer); }).type);
    g_UnscaledDelta = 0.02f;
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ("", RaisedBy([&] { LateUpdate(scroll); }).type) << "frame " << frame;
    EXPECT_EQ("", RaisedBy([&] {
                  kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "Rebuild", 1), scroll, CanvasUpdate::PostLayout);
              }).type);
    EXPECT_EQ(0.0f, scroll->m_ContentBounds.m_Extents.y) << "no content: a zero box";
    // Set by hand to send SetLayoutHorizontal into the branch that works on the content, which it
    // would otherwise skip.
    scroll->m_VSliderExpand = true;  // the layout pass rebuilds the content's layout
    EXPECT_EQ("", RaisedBy([&] { kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "SetLayoutHorizontal", 0), scroll); }).type);
    EXPECT_EQ("", RaisedBy([&] { kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "SetLayoutVertical", 0), scroll); }).type);
}

// The view's rectangle is looked up again when asked for, so a viewport destroyed after its first
// use must not be handed out from the field.
TEST_F(SelectableScrollViews, ADestroyedViewportFallsBackToTheViewsOwnRectangle)
{
    ScrollRect* scroll = MakeView(ScrollRectMovementType::Unrestricted);
    // The content's parent is the view itself, so the viewport becomes a second child beside the
    // content.
    SelectableNativeRect& viewport = Make("viewport", m_Content->GetParent());
    scroll->m_Viewport = ScriptRect(viewport);
    kavrin::Method* viewRect = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "get_viewRect", 0);
    EXPECT_EQ(ScriptRect(viewport), kavrin::CallVirtual<ZolvaEngine::RectTransform*>(viewRect, scroll));
    DestroyObjectHighLevel(viewport.GetGameObject());
    EXPECT_EQ(ScriptRect(*m_Content->GetParent()), kavrin::CallVirtual<ZolvaEngine::RectTransform*>(viewRect, scroll))
        << "the cached viewport reads as none once destroyed";
}

// Moves of exactly 0.01 are ignored and the next float above moves: the view's bottom and the
// content's bottom both sit at 0, so the move is the value times the hidden 200 with nothing else
// rounding it.
TEST_F(SelectableScrollViews, AMoveOfExactlyOneHundredthIsIgnoredAndTheNextFloatAboveMoves)
{
    SelectableNativeRect& view = Make("view");
    // With the pivot at the lower left and the object at the origin, the view's bottom edge is
    // exactly 0. The content gets its bottom edge there in the same way, so no subtraction of
    // large numbers blurs the limit.
    ZolvaEngine::RectTransform_set_pivot(ScriptRect(view), {0.0f, 0.0f});
    Place(view, {0, 0}, {100, 100});
    SelectableNativeRect& content = Make("content", &view);
    ZolvaEngine::RectTransform_set_pivot(ScriptRect(content), {0.5f, 0.0f});
    ZolvaEngine::RectTransform_set_anchorMin(ScriptRect(content), {0.5f, 0.0f});
    ZolvaEngine::RectTransform_set_anchorMax(ScriptRect(content), {0.5f, 0.0f});
    Place(content, {0, 0}, {100, 300});
    ScrollRect* scroll = Add<ScrollRect>(view, ZolvaEngine_UI_ScrollRect);
    scroll->m_Content = ScriptRect(content);
    scroll->m_HasRebuiltLayout = true;
    kavrin::Method* setNormalized = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "SetNormalizedPosition", 2);
    // Whether 0.01 / 200 * 200 gives 0.01 again depends on float rounding, so it is asserted
    // before use. The same goes for the next float: its product must really be above the limit.
    const float atLimit = 0.01f / 200.0f;
    ASSERT_EQ(0.01f, atLimit * 200.0f);
    const float past = std::nextafter(atLimit, 1.0f);
    ASSERT_GT(past * 200.0f, 0.01f);

    scroll->m_Velocity = Vector2{0, 5};
    kavrin::CallVirtual<void>(setNormalized, scroll, atLimit, 1);
    EXPECT_EQ(0.0f, ZolvaEngine::Transform_get_localPosition(&ScriptRect(content)->base).y) << "a move of exactly 0.01 is ignored";
    EXPECT_EQ(5.0f, scroll->m_Velocity.y);
    kavrin::CallVirtual<void>(setNormalized, scroll, past, 1);
    // A larger normalized position shows more of the top, so the content moves down and its local
    // position is negative.
    EXPECT_EQ(-(past * 200.0f), ZolvaEngine::Transform_get_localPosition(&ScriptRect(content)->base).y);
    EXPECT_EQ(0.0f, scroll->m_Velocity.y);
}

// The horizontal part of the wheel keeps its sign and the vertical one is turned round, each times
// the sensitivity of 10. A view that scrolls along one axis takes whichever delta is larger, after
// the sign change, as {0, 2} on the horizontal view shows.
TEST_F(SelectableScrollViews, TheWheelsVerticalAxisIsNegated)
{
    struct Case
    {
        bool horizontal, vertical;
        Vector2 wheel, moved;
    };
    const Case cases[] = {
        {false, true, {0, 2}, {0, -20}},  // wheel up: the content moves down
        {true, false, {0, 2}, {-20, 0}},  // a horizontal-only view takes the negated vertical axis
        {true, true, {3, 2}, {30, -20}},
    };
    for (const Case& c : cases)
    {
        ScrollRect* scroll = MakeView(ScrollRectMovementType::Unrestricted);
        scroll->m_Horizontal = c.horizontal;
        scroll->m_Vertical = c.vertical;
        scroll->m_ScrollSensitivity = 10.0f;
        PointerEventData* wheel = Pointer();
        wheel->m_ScrollDelta = c.wheel;
        kavrin::CallVirtual<void>(kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "OnScroll", 1), scroll, wheel);
        EXPECT_FLOAT_EQ(c.moved.x, ContentPosition().x) << c.horizontal << c.vertical;
        EXPECT_FLOAT_EQ(c.moved.y, ContentPosition().y) << c.horizontal << c.vertical;
    }
}

// While dragging, the velocity moves a tenth per 0.01 s of frame time towards the finger's speed
// since the last notification; after the release the content glides on with it.
TEST_F(SelectableScrollViews, TheFingerSpeedIsSmoothedWhileDraggingAndTheGlideFollowsIt)
{
    ScrollRect* scroll = MakeView(ScrollRectMovementType::Unrestricted);
    g_UnscaledDelta = 0.02f;
    // Without this frame the first speed would be measured from whatever position the view had
    // recorded before, and the first expected velocity would not hold.
    LateUpdate(scroll);  // at rest: the notification records the start
    kavrin::Method* begin = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "OnBeginDrag", 1);
    kavrin::Method* drag = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "OnDrag", 1);
    kavrin::Method* end = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "OnEndDrag", 1);
    PointerEventData* pointer = Pointer();
    pointer->m_Position = Vector2{0, 0};
    kavrin::CallVirtual<void>(begin, scroll, pointer);
    struct Step
    {
        float fingerY, velocity;
    };
    // 10 per 0.02 s is 500 per second; the factor is 0.02 x 10 = 0.2.
    const Step steps[] = {{10, 100}, {20, 180}, {20, 144}};
    for (const Step& step : steps)
    {
        pointer->m_Position = Vector2{0, step.fingerY};
        kavrin::CallVirtual<void>(drag, scroll, pointer);
        // The drag moves the content and the frame update measures how far it went, so each drag
        // has to be followed by its own update.
        LateUpdate(scroll);
        EXPECT_FLOAT_EQ(step.fingerY, ContentPosition().y);
        EXPECT_NEAR(step.velocity, scroll->m_Velocity.y, 1e-3f) << step.fingerY;
    }
    kavrin::CallVirtual<void>(end, scroll, pointer);
    LateUpdate(scroll);
    // The release keeps 144, and the next frame slows it before moving: 144 * 0.9607 is about
    // 138.3, and over 0.02 s that carries the content from 20 to about 22.8. The 0.135 is the
    // view's deceleration rate, which this test leaves as it was created.
    const float glide = 144.0f * std::pow(0.135f, 0.02f);
    EXPECT_NEAR(glide, scroll->m_Velocity.y, 1e-3f);
    EXPECT_NEAR(20.0f + glide * 0.02f, ContentPosition().y, 1e-4f) << "the glide carries the smoothed speed";
}
}
