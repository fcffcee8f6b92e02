// OnGUI called through the scripting bridge: a script component's OnGUI method runs once per pass
// with its display pushed and its id list current, a use it makes reaches the dispatcher, an
// exception ends the frame through GUIUtility.EndGUIFromException (the GUI's exit signal quietly,
// anything else logged against the component), and the display mask comes from the script layer's
// GUITargetAttribute on the OnGUI method.

#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleMeasure.h"
#include "Modules/IMGUI/GUITextureClip.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptableObjectsOfTest.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <functional>
#include <string>
#include <vector>

// Registers small script classes whose methods are C++ functions, runs them through the module's
// CallOnGUI, its event dispatcher and its native bindings, and checks what they saw and what was
// left behind. Control goes from a dispatched event to a component node's callback and on to the
// OnGUI function, which appends a snapshot to a global list that the test reads afterwards.
// IMGUIScriptCall starts the managed runtime once and makes the module and a default skin for each
// test; IMGUIWindows adds a live current skin, and IMGUIMeasure a text generator of fixed sizes.
// The call lists outlive a test, so the fixtures clear them in SetUp.
KAVRIN_DECLARE_CLASS(IMGUIScriptCallTests_Probe);
KAVRIN_DECLARE_CLASS(IMGUIScriptCallTests_BadTarget);
KAVRIN_DECLARE_CLASS(IMGUIScriptCallTests_Content);
KAVRIN_DECLARE_CLASS(IMGUIScriptCallTests_TipFirstContent);
// The engine's own skin class stands where the resource file's skin would be loaded.
KAVRIN_DECLARE_CLASS(ZolvaEngine_GUISkin);

namespace IMGUIScriptCallTests
{
// The class registrations below file the test classes under this name and SetUpTestSuite appends
// the same name to the manager's assembly list. Both use the constant, so a change here keeps them
// in step.
constexpr const char kProbeAssembly[] = "IMGUIScriptCallTests.dll";

// Chooses what Probe_OnGUI does once it has recorded the call. The value travels as a plain
// int32_t in Probe::behaviour; a value without a case of its own, kProbeRecord included, reaches
// the switch's default and does nothing more than record.
enum ProbeBehaviour : int32_t
{
    kProbeRecord = 0,
    kProbeUse = 1,
    kProbeRaise = 2,
    kProbeExit = 3,
    // Pushes a clip and raises without popping it, so the end of the frame has to unwind the clip
    // stack itself.
    kProbeLeaveClip = 4,
    kProbeRaiseWrapped = 5,
    kProbeExitWrapped = 6,
    // A wrapper with a null inner exception. There is nothing to unwrap, so the wrapper's own text
    // is what has to be logged.
    kProbeRaiseBareWrapper = 7,
};

// Native layout of the script class registered under the same name below. The header has to stay
// the first member: object pointers are cast to Probe* and &probe->header is passed wherever an
// object is wanted.
struct Probe
{
    kavrin::Object header;
    int32_t behaviour;
    int32_t mask;
};

// The fields native conversion reads from a script GUIContent.
struct Content
{
    kavrin::Object header;
    kavrin::String* m_Text;
    // NewContent does not assign this one; the conversion tests expect it to come out as image id
    // 0.
    kavrin::Object* m_Image;
    kavrin::String* m_Tooltip;
};

// A content class of another layout: the tooltip first, then the text, and no image field.
struct TipFirstContent
{
    kavrin::Object header;
    kavrin::String* m_Tooltip;
    // In the opposite order from Content, so a conversion that kept using Content's field offsets
    // for this class would hand back the tooltip as the text.
    kavrin::String* m_Text;
};

// Snapshot of the GUI state on entry to Probe_OnGUI. The values are copied because the frame
// resets the state when it ends, while the test reads them only after the call has returned.
// Probe_OnGUI fills the struct by position, so a field that is added or moved here must be moved
// in that initialiser too; many neighbours are integers and a mix-up could compile.
struct ProbeCall
{
    int32_t type;
    int32_t onGUIDepth;
    int32_t depth;
    int display;
    bool componentStateSet;
    int32_t enabled;
    size_t clipDepth;
    // An address and not a copy: the master event test compares it with the record that the script
    // event points at. It says nothing about the event's contents once the call is over.
    const InputEvent* current;
    float mouseX;
    int32_t skinMode;
    int32_t ownerId;
    ZolvaEngine::GUISkin* skin;
};
// One entry for each probe call, in call order. SetUp clears it, and tests that loop over cases
// clear it again in each round because they index from 0.
std::vector<ProbeCall> g_ProbeCalls;

// Reads the script side's statics, where the frame's skin mode and owner id are kept while OnGUI
// runs; the native GUIState is not asked for them.
ZolvaEngine::GUIUtilityStatics* ProbeFrameStatics()
{
    return kavrin::ClassStatics<ZolvaEngine::GUIUtilityStatics>(ZolvaEngine_GUIUtility);
}

// Puts inner into a TargetInvocationException by writing the inner-exception field directly; inner
// may be null. Used on its own result it nests: wrapping a fault with "inner wrapper" and then
// with "outer wrapper" gives outer, inner, fault from the outside in.
kavrin::Object* ProbeWrapInvocation(kavrin::Object* inner, const char* message)
{
    kavrin::Object* wrapper = kavrin_exception_from_class_msg(System_Reflection_TargetInvocationException, message);
    reinterpret_cast<kavrin::corlib::Exception*>(wrapper)->_innerException = reinterpret_cast<kavrin::corlib::Exception*>(inner);
    return wrapper;
}

// Records first and acts second, so the entry shows the state that the frame handed over even when
// the function goes on to raise. A raise leaves as a C++ exception: nothing after it in this
// function runs, and whatever was changed before it stays changed for the end of the frame to deal
// with.
void Probe_OnGUI(Probe* self)
{
    GUIState& state = GetGUIState();
    g_ProbeCalls.push_back({state.GetCurrentEvent().type, state.m_OnGUIDepth, state.m_Depth, state.m_DisplayIndex,
                            state.m_ComponentGUIState != nullptr, state.m_Enabled,
                            state.m_CanvasGUIState.m_ClipState.GetDepth(), &state.GetCurrentEvent(),
                            state.GetCurrentEvent().mousePosition[0], ProbeFrameStatics()->s_SkinMode,
                            ProbeFrameStatics()->s_OwnerId, ZolvaEngine::GUI_get_currentSkin()});
    switch (self->behaviour)
    {
        case kProbeUse:
            // A use is nothing more than a change of the current event's type. The entry recorded
            // above still holds the type from before the change, and the dispatcher test expects
            // kGUIUsed to show up in the event its caller passed in.
            state.GetCurrentEvent().type = kGUIUsed;
            break;
        case kProbeRaise:
            // There is no break because the raise throws and does not come back; the other raising
            // cases end in the same way.
            kavrin_raise_invalid_operation("probe failed");
        case kProbeExit:
        {
            // Only the class of this object matters: it is the exit signal, and it gets no message
            // because nothing is to be logged for it.
            auto* exit = reinterpret_cast<ZolvaEngine::GUIExitException*>(kavrin_object_new(ZolvaEngine_GUIExitException));
            kavrin_raise_exception(&exit->base.header);
        }
        case kProbeLeaveClip:
            // This clip stays on the stack when the next line raises. The test then expects depth
            // 0 and exactly one log entry, so the unwinding must not add a complaint about
            // unbalanced clips.
            state.m_CanvasGUIState.m_ClipState.Push(state.GetCurrentEvent(), Rectf(0.0f, 0.0f, 10.0f, 10.0f),
                                                    Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false);
            kavrin_raise_invalid_operation("left a clip");
        case kProbeRaiseWrapped:
        case kProbeExitWrapped:
        case kProbeRaiseBareWrapper:
        {
            // What a call through reflection raises: the fault inside one or two wrappers, with
            // per-call GUI state left behind for the end of the frame to release.
            state.m_PendingControlName = new std::string("pending");
            // The state holds raw pointers to heap strings here. The raise below skips any
            // clean-up in this function, so the end of the frame has to release them, and the test
            // expects all three pointers to be null afterwards.
            state.m_HoverTooltip = new std::u16string(u"hover");
            state.m_FocusTooltip = new std::u16string(u"focus");
            // Left at 0 so that the next component of the same dispatch shows whether its frame
            // starts enabled again.
            state.m_Enabled = 0;
            state.m_CanvasGUIState.m_ClipState.Push(state.GetCurrentEvent(), Rectf(0.0f, 0.0f, 10.0f, 10.0f),
                                                    Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false);
            // Stays null for kProbeRaiseBareWrapper, which then raises a single wrapper with
            // nothing inside.
            kavrin::Object* fault = nullptr;
            if (self->behaviour == kProbeRaiseWrapped)
                fault = kavrin_exception_from_class_msg(System_InvalidOperationException, "deep-down fault");
            else if (self->behaviour == kProbeExitWrapped)
                fault = kavrin_object_new(ZolvaEngine_GUIExitException);
            kavrin::Object* wrapped = ProbeWrapInvocation(fault, "outer wrapper");
            // With a fault the single wrapper is replaced by two nested ones. A handler that took
            // off just one layer would log the text "inner wrapper" and fail the test's check that
            // "wrapper" does not appear.
            if (fault != nullptr)
                wrapped = ProbeWrapInvocation(ProbeWrapInvocation(fault, "inner wrapper"), "outer wrapper");
            kavrin_raise_exception(wrapped);
        }
        default:
            break;
    }
}

// A component class whose OnGUI names a display that does not exist.
void BadTarget_OnGUI(kavrin::Object*) {}

// A component as the script bridge makes one: the node calls the module's CallOnGUI.
struct ScriptComponent
{
    GUIBehaviourNode node;
    // CallOnGUI gets this by reference and the node's state callback returns its address, so both
    // work on the same id lists and the control ids carry over from one pass to the next.
    ComponentGUIState ids;
    // Keeps the script object alive: native memory holds no other reference to it that the
    // collector is told about. The object is fetched through the handle again for each call, and
    // the destructor frees the handle.
    uint32_t handle = 0;
    int32_t instanceID = 0;

    // usesLayout decides how many calls one event makes. With true the dispatcher runs a layout
    // pass before the event's own, so a click is recorded twice; with false it is recorded once.
    explicit ScriptComponent(int32_t behaviour, bool usesLayout = false)
    {
        auto* probe = reinterpret_cast<Probe*>(kavrin_object_new(IMGUIScriptCallTests_Probe));
        probe->behaviour = behaviour;
        handle = kavrin_gchandle_new(&probe->header, false);
        // The node keeps this address and the captureless lambdas below cast it back, so a
        // component must stay where it is, neither moved nor copied, while its node is in use.
        node.owner = this;
        node.usesLayout = usesLayout;
        node.call = [](void* owner, int32_t layoutType, int32_t skinMode, int32_t display) {
            auto* self = static_cast<ScriptComponent*>(owner);
            ScriptingObjectPtr target = kavrin_gchandle_get_target(self->handle);
            ScriptingMethodPtr method = GetMethodByName(IMGUIScriptCallTests_Probe, "OnGUI");
            // The order of the arguments changes here. The callback receives layout type, skin
            // mode and display, while CallOnGUI wants the display first and the id state second.
            // They are all int32_t, so the compiler would not notice a swap.
            return GetIMGUIInterface()->CallOnGUI(display, self->ids, layoutType, skinMode, target, method, self->instanceID);
        };
        node.state = [](void* owner) { return &static_cast<ScriptComponent*>(owner)->ids; };
    }
    ~ScriptComponent() { kavrin_gchandle_free(handle); }
};

// The table's instance id of the built-in default skin (the table must be registered).
InstanceID BuiltinSkinInstanceID()
{
    // An entry has to match by type as well as by name. When none does, as with an empty table,
    // the result is kInstanceIDNone, which the default skin test rules out before it makes a skin.
    for (const BuiltinResourceManager::Resource& entry : GetBuiltinResourceManager().GetResources())
        if (entry.type == TypeOf<MonoBehaviour>() && std::string(entry.name) == "GameSkin/GameSkin.guiskin")
            return entry.instanceID;
    return kInstanceIDNone;
}

// A skin object standing where the resource file's skin would be loaded.
MonoBehaviour* MakeBuiltinSkin(InstanceID id)
{
    // The object is created under the id that the caller took from the resource table, so a lookup
    // by that id meets this object. The cast relies on the type asked for in the same call.
    auto* skin = static_cast<MonoBehaviour*>(
        Object::CreateObjectOfType(TypeOf<MonoBehaviour>(), TypeOf<MonoBehaviour>(), id, kMemBaseObject, kCreateObjectDefault));
    // The script class is what makes this behaviour a GUISkin to the script side. A failed
    // creation is passed on as null and the callers assert on it.
    if (skin != nullptr)
        skin->SetScriptFromClass(ZolvaEngine_GUISkin);
    return skin;
}

// Base fixture. The managed runtime stays up once started, while the module, the probe list and
// the built-in skin are made anew for each test. Derived fixtures run this SetUp before their own
// steps and this TearDown after theirs, so that the module exists for as long as their additions
// do.
class IMGUIScriptCall : public ::testing::Test
{
protected:
    // The derived fixtures' suites run this too: the runtime and its manager start once.
    static void SetUpTestSuite()
    {
        if (GetMonoManagerPtr() != nullptr)
            return;
        LogCapture quiet;
        MonoManager* manager = StartObjectLayerAndManagedRuntime("ZolvaEngine.IMGUIModule.dll", 4);
        // Names and types get one entry each, so the two lists keep the same length; an assembly
        // added here needs both lines. Both are filled in before PostLoadStartup runs.
        manager->GetAssemblyNames().push_back(kProbeAssembly);
        manager->GetAssemblyTypes().push_back(0);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        manager->PostLoadStartup();
    }

    void SetUp() override
    {
        // Comes before anything that could make a skin, because TearDown destroys those made since
        // this point.
        m_Skins.Begin();
        // A failed ASSERT in SetUp returns at once and googletest skips the test body, but
        // TearDown still runs. It can therefore meet a fixture whose m_BuiltinSkin is still null.
        ASSERT_EQ(0, kavrin_startup_error_count());
        IMGUIModule::Create();
        g_ProbeCalls.clear();
        // Every GUI frame begins on the default skin: the built-in one stands in the resources.
        m_OwnPersistentManager = GetPersistentManagerPtr() == nullptr;
        // Made only when the program has none, and the flag makes TearDown remove only a manager
        // that was made here. One that was set up elsewhere is left alone.
        if (m_OwnPersistentManager)
            InitPathNamePersistentManager();
        // Has to come before the next line, which takes the skin's instance id from the table
        // registered here.
        GetBuiltinResourceManager().RegisterBuiltinResources();
        m_BuiltinSkin = MakeBuiltinSkin(BuiltinSkinInstanceID());
        ASSERT_NE(nullptr, m_BuiltinSkin);
    }
    void TearDown() override
    {
        // The skin and its table go first, then the skins that the test made, then the persistent
        // manager, and the module last. A test may already have dropped the built-in skin, in
        // which case this call does nothing.
        DropBuiltinSkin();
        m_Skins.DestroyMadeSinceBegin();
        if (m_OwnPersistentManager)
            CleanupPersistentManager();
        IMGUIModule::Destroy();
    }
    // For tests of the default skin's own look-up: the built-in resources hold nothing.
    void DropBuiltinSkin()
    {
        // Tests call this and TearDown calls it again; the null check turns the second call into a
        // no-op and keeps a table that the test registered itself out of reach.
        if (m_BuiltinSkin == nullptr)
            return;
        // Destroying the resources also destroys the skin object, since it lives under one of the
        // table's ids. This has to happen before the assignment, which replaces the manager and
        // its table with an empty one.
        GetBuiltinResourceManager().DestroyAllResources();
        GetBuiltinResourceManager() = BuiltinResourceManager();
        m_BuiltinSkin = nullptr;
    }
    // Null before SetUp has made it and after DropBuiltinSkin. It is destroyed together with the
    // built-in resources, not through this pointer.
    MonoBehaviour* m_BuiltinSkin = nullptr;
    bool m_OwnPersistentManager = false;
    // The skins a test makes.
    ScriptableObjectsOfTest m_Skins;

    // Only the type and the display are set; a test that cares about the mouse position fills it
    // in afterwards.
    static InputEvent Click(int display = 0)
    {
        InputEvent event(display);
        event.type = kGUIMouseDown;
        return event;
    }
};
}

using namespace IMGUIScriptCallTests;

// The registrations stand at global scope and name their structs through the using directive
// above. The attribute inside the method text is test data: GUITarget(1, 2) is what the mask query
// has to turn into 0x6.
KAVRIN_BEGIN_CLASS(IMGUIScriptCallTests_Probe, Probe, kProbeAssembly, "public class IMGUIScriptCallTests.Probe")
    KAVRIN_FIELD(behaviour, "public")
    KAVRIN_FIELD(mask, "public")
    KAVRIN_METHOD(Probe_OnGUI, "[ZolvaEngine.GUITarget(1, 2)] private OnGUI()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(IMGUIScriptCallTests_Content, Content, kProbeAssembly, "public class IMGUIScriptCallTests.Content")
    KAVRIN_FIELD(m_Text, "private")
    KAVRIN_FIELD(m_Image, "private")
    KAVRIN_FIELD(m_Tooltip, "private")
KAVRIN_END_CLASS()


KAVRIN_BEGIN_CLASS(IMGUIScriptCallTests_TipFirstContent, TipFirstContent, kProbeAssembly, "public class IMGUIScriptCallTests.TipFirstContent")
    KAVRIN_FIELD(m_Tooltip, "private")
    KAVRIN_FIELD(m_Text, "private")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(IMGUIScriptCallTests_BadTarget, kavrin::Object, kProbeAssembly, "public class IMGUIScriptCallTests.BadTarget")
    KAVRIN_METHOD(BadTarget_OnGUI, "[ZolvaEngine.GUITarget(9)] private OnGUI()")
KAVRIN_END_CLASS()

TEST_F(IMGUIScriptCall, ModuleIsPublishedWhileCreated)
{
    EXPECT_NE(nullptr, GetIMGUIInterface());
    IMGUIModule::Destroy();
    EXPECT_EQ(nullptr, GetIMGUIInterface());
    EXPECT_EQ(nullptr, GUIManager::Get());
    // Made again because TearDown destroys the module once more and expects to find one.
    IMGUIModule::Create();
    EXPECT_NE(nullptr, GUIManager::Get());
}

// One click on a layout component gives two calls, the layout pass first and then the click
// itself, and both must see the same frame depth and the event's display.
TEST_F(IMGUIScriptCall, OnGUIRunsOncePerPassWithTheComponentsStateAndItsDisplay)
{
    ScriptComponent layout(kProbeRecord, true);
    GetIMGUIInterface()->AddGUIBehaviour(layout.node);
    InputEvent click = Click(3);
    // Bit n of the mask stands for display n, so 1 << 3, which is 8, admits the node to display 3,
    // the one the click carries.
    layout.node.displayMask = 1 << 3;
    GUIManager::Get()->DispatchEvent(click, true);
    ASSERT_EQ(2u, g_ProbeCalls.size());
    EXPECT_EQ(kGUILayout, g_ProbeCalls[0].type);
    EXPECT_EQ(kGUIMouseDown, g_ProbeCalls[1].type);
    for (const ProbeCall& call : g_ProbeCalls)
    {
        EXPECT_EQ(1, call.onGUIDepth);
        EXPECT_EQ(1, call.depth);
        EXPECT_EQ(3, call.display);
        EXPECT_TRUE(call.componentStateSet);
    }
    // Read once the dispatch is over: a frame that was begun but not ended would leave a depth
    // above 0 here, and a display that was pushed but not popped would leave the stack non-empty.
    EXPECT_EQ(0, GetGUIState().m_OnGUIDepth) << "ended after the call";
    EXPECT_EQ(0, GetGUIDisplayStackDepth());
}

// Neither component uses layout, so each could add one entry at most. The first one turns the
// click into a used event and the dispatcher stops there, which leaves exactly one entry.
TEST_F(IMGUIScriptCall, UseInOnGUIReachesTheDispatcher)
{
    ScriptComponent user(kProbeUse), second(kProbeRecord);
    GetIMGUIInterface()->AddGUIBehaviour(user.node);
    GetIMGUIInterface()->AddGUIBehaviour(second.node);
    InputEvent click = Click();
    GUIManager::Get()->DispatchEvent(click, true);
    EXPECT_EQ(kGUIUsed, click.type);
    EXPECT_EQ(1u, g_ProbeCalls.size()) << "the second component does not see the used click";
    EXPECT_TRUE(GUIManager::Get()->GetLastMouseUsed());
}

TEST_F(IMGUIScriptCall, ExceptionIsLoggedAgainstTheComponentAndTheExitSignalIsNot)
{
    // Wrapped faults are logged as the fault itself (the wrappers' texts never show); the exit
    // signal is quiet inside wrappers too; a wrapper with nothing inside is its own fault.
    struct Case { int32_t behaviour; bool logged; const char* message; const char* absent; };
    // The last column is a text that must not appear. "wrapper" would show that a wrapper was
    // logged in place of its fault; "deep-down" would show a fault from another row in the entry
    // of the bare wrapper. Rows with logged false read neither text.
    const Case cases[] = {{kProbeRaise, true, "probe failed", "wrapper"},
                          {kProbeExit, false, "", ""},
                          {kProbeLeaveClip, true, "left a clip", "wrapper"},
                          {kProbeRaiseWrapped, true, "deep-down fault", "wrapper"},
                          {kProbeExitWrapped, false, "", ""},
                          {kProbeRaiseBareWrapper, true, "outer wrapper", "deep-down"}};
    for (const Case& c : cases)
    {
        ScriptComponent component(c.behaviour);
        component.instanceID = 0;
        // Taken from outside the call to look at what remains after it. It is the state of display
        // 0, the display that CallOnGUI is given below.
        GUIState& state = *GetGUIStateForDisplay(0);
        LogCapture log;
        // Called directly instead of through the dispatcher, so that 42 can be passed as the
        // owner. The component's own instanceID is 0, so the id found in the log entry can come
        // only from this argument.
        const bool used = GetIMGUIInterface()->CallOnGUI(0, component.ids, 0, 0, kavrin_gchandle_get_target(component.handle),
                                                         GetMethodByName(IMGUIScriptCallTests_Probe, "OnGUI"), 42);
        EXPECT_FALSE(used);
        // The count is exact on purpose of the clip cases: a second entry about an unbalanced
        // stack would make it 2. The exit signal must leave the log empty, wrapped or not.
        EXPECT_EQ(c.logged ? 1u : 0u, log.Count()) << c.behaviour << ": no balance error after an exception";
        if (c.logged)
        {
            const std::optional<CapturedLogEntry> last = log.Last();
            ASSERT_TRUE(last.has_value());
            EXPECT_EQ(kLogTypeException, last->type);
            EXPECT_NE(std::string::npos, last->message.find(c.message)) << last->message;
            EXPECT_EQ(std::string::npos, last->message.find(c.absent)) << last->message;
            EXPECT_EQ(42, last->instanceID);
        }
        // The same end state is asked of all six rows. The wrapped rows are the demanding ones, as
        // they leave a control name, two tooltips and a clip behind when they raise.
        EXPECT_EQ(0, state.m_OnGUIDepth);
        EXPECT_EQ(nullptr, state.m_ComponentGUIState);
        EXPECT_EQ(nullptr, state.m_PendingControlName);
        EXPECT_EQ(nullptr, state.m_HoverTooltip);
        EXPECT_EQ(nullptr, state.m_FocusTooltip);
        EXPECT_EQ(0u, state.m_CanvasGUIState.m_ClipState.GetDepth());
        EXPECT_EQ(0, GetGUIDisplayStackDepth());
    }
}

// A wrapped fault in the first component's OnGUI ends only its call: the next component of the
// same dispatch starts from a fresh frame (enabled again, the clip stack at its base), the fault is
// logged once, unwrapped, against the failing component, and the display stack is balanced.
TEST_F(IMGUIScriptCall, WrappedFaultEndsOneCallAndTheNextComponentStartsAFreshFrame)
{
    // Both components use layout, which makes two calls each for the one click. The first one
    // raises in the layout pass and again in the click pass, and that is where the two log entries
    // below come from.
    ScriptComponent failing(kProbeRaiseWrapped, true), next(kProbeRecord, true);
    failing.instanceID = 0;
    GetIMGUIInterface()->AddGUIBehaviour(failing.node);
    GetIMGUIInterface()->AddGUIBehaviour(next.node);
    InputEvent click = Click();
    LogCapture log;
    GUIManager::Get()->DispatchEvent(click, true);
    // Layout and click for each: failing, next, failing, next.
    ASSERT_EQ(4u, g_ProbeCalls.size());
    for (size_t i = 0; i < g_ProbeCalls.size(); ++i)
    {
        // Each failing call leaves the GUI disabled with one clip pushed. Entries 1 to 3 run after
        // such a call, so they would show enabled 0 or clip depth 1 if a frame took over what the
        // last one left.
        EXPECT_EQ(1, g_ProbeCalls[i].enabled) << i;
        EXPECT_EQ(1, g_ProbeCalls[i].onGUIDepth) << i;
        EXPECT_EQ(0u, g_ProbeCalls[i].clipDepth) << i << ": no clip left over by the failed call";
    }
    EXPECT_EQ(2u, log.Count(LogExpectation().Type(kLogTypeException).MessageContains("deep-down fault")));
    EXPECT_EQ(2u, log.Count());
    // A fault is not a use: the click keeps its type, which is also why the second component got
    // to see it.
    EXPECT_EQ(kGUIMouseDown, click.type);
    GUIState& state = *GetGUIStateForDisplay(0);
    EXPECT_EQ(0, state.m_OnGUIDepth);
    EXPECT_EQ(0u, state.m_CanvasGUIState.m_ClipState.GetDepth());
    EXPECT_EQ(0, GetGUIDisplayStackDepth());
}

namespace
{
// The mark SendMouseEvents.SetMouseMoved leaves for the next scene mouse dispatch.
kavrin::Field* SendMouseEventsMarkField()
{
    // Class and field are looked up by name in the script core module. Null means that either of
    // them was not found, and the test asserts on that before it uses the field.
    ScriptingClassPtr klass = GetScriptingClassByPath("ZolvaEngine.CoreModule.dll", "ZolvaEngine", "SendMouseEvents");
    return klass != nullptr ? kavrin_class_get_field_from_name(klass, "s_MouseUsed") : nullptr;
}
bool SendMouseEventsMarked(kavrin::Field* field)
{
    bool marked = false;
    kavrin_field_static_get_value(field, &marked);
    return marked;
}
}

// When the GUI used the mouse in an event, the scene's mouse events are told (SetMouseMoved): a
// used click marks them; a repaint and an unused click do not; events after a used click keep the
// mouse used until the next repaint and mark again.
TEST_F(IMGUIScriptCall, MouseUsedByTheGUIMarksTheSceneMouseEvents)
{
    kavrin::Field* mark = SendMouseEventsMarkField();
    ASSERT_NE(nullptr, mark);
    ScriptComponent user(kProbeUse), idle(kProbeRecord);
    struct Step { int32_t type; GUIBehaviourNode* component; bool marked; };
    // The order of the steps matters, because GUIManager's mouse-used flag carries over. Step 0
    // sets it and the repaint in step 1 clears it, so the unused click in step 2 stays unmarked.
    // Step 3 sets it again, and steps 4 and 5 are marked although the idle component uses nothing.
    // The repaint in step 6 clears it, and the key press in step 7 stays unmarked.
    const Step steps[] = {{kGUIMouseDown, &user.node, true},  {kGUIRepaint, &idle.node, false},
                          {kGUIMouseDown, &idle.node, false}, {kGUIMouseUp, &user.node, true},
                          {kGUIKeyDown, &idle.node, true},    {kGUIMouseDown, &idle.node, true},
                          {kGUIRepaint, &idle.node, false},   {kGUIKeyDown, &idle.node, false}};
    int n = 0;
    for (const Step& step : steps)
    {
        // A single component is listed in each step and taken out again at its end, so no other
        // one can use the event.
        GetIMGUIInterface()->AddGUIBehaviour(*step.component);
        const bool cleared = false;
        // The script's mark is cleared by hand before each step, so a true read afterwards was
        // written by this very dispatch. The flag in GUIManager is left alone, since its carrying
        // over is part of what is tested.
        kavrin_field_static_set_value(mark, &cleared);
        InputEvent event = Click();
        event.type = step.type;
        GUIManager::Get()->DispatchEvent(event, step.type != kGUIRepaint);
        EXPECT_EQ(step.marked, SendMouseEventsMarked(mark)) << "step " << n;
        EXPECT_EQ(step.marked, GUIManager::Get()->GetLastMouseUsed()) << "step " << n;
        step.component->RemoveFromList();
        ++n;
    }
    // The mark is a script static and the runtime stays up between tests, so it is put back to
    // false for whichever test comes next.
    const bool cleared = false;
    kavrin_field_static_set_value(mark, &cleared);
}

// Before every dispatch the script's master event becomes current and its record the display's
// current GUI event, into which the dispatched event is copied: one script event for every
// dispatch and display, carrying the display it was last made current for.
TEST_F(IMGUIScriptCall, TheMasterScriptEventIsTheCurrentEventOfEachDispatch)
{
    ScriptComponent component(kProbeRecord);
    // Bits 3 and 5, 8 + 32 = 40: the component takes part in both displays that the loop visits.
    component.node.displayMask = (1 << 3) | (1 << 5);
    GetIMGUIInterface()->AddGUIBehaviour(component.node);
    ZolvaEngine::EventStatics* events = kavrin::ClassStatics<ZolvaEngine::EventStatics>(ZolvaEngine_Event);
    ZolvaEngine::Event* master = nullptr;
    // Display 3 comes round twice, which shows that the same event goes from display 3 to 5 and
    // back again.
    for (int display : {3, 5, 3})
    {
        g_ProbeCalls.clear();
        InputEvent click = Click(display);
        click.mousePosition[0] = 10.0f * static_cast<float>(display);
        GUIManager::Get()->DispatchEvent(click, true);
        ASSERT_NE(nullptr, events->s_MasterEvent);
        // The first round settles which object is expected; the later ones must find that same
        // object.
        if (master == nullptr)
            master = events->s_MasterEvent;
        EXPECT_EQ(master, events->s_MasterEvent) << "made once, then reused";
        EXPECT_EQ(master, events->s_Current);
        // m_Ptr holds the address of the native record behind the script event. Casting it allows
        // a comparison by address with what the probe saw as its current event.
        const auto* record = reinterpret_cast<const InputEvent*>(master->m_Ptr);
        ASSERT_EQ(1u, g_ProbeCalls.size());
        EXPECT_EQ(record, g_ProbeCalls[0].current) << display;
        EXPECT_EQ(kGUIMouseDown, g_ProbeCalls[0].type);
        EXPECT_FLOAT_EQ(10.0f * static_cast<float>(display), g_ProbeCalls[0].mouseX) << "the event was copied in";
        EXPECT_EQ(display, record->displayIndex);
        EXPECT_EQ(display, g_ProbeCalls[0].display);
        EXPECT_EQ(record, &GetGUIStateForDisplay(display)->GetCurrentEvent());
    }
    // Both displays point at the one shared record. After the last round, display 5's state
    // therefore reports an event that was dispatched for display 3.
    EXPECT_EQ(&GetGUIStateForDisplay(3)->GetCurrentEvent(), &GetGUIStateForDisplay(5)->GetCurrentEvent());
}

// The native that points a display's GUI state at a script event's record refuses a record
// without a display between 0 and 7 with an error (the state keeps its event), and a null,
// released or never-made record with NullReferenceException.
TEST_F(IMGUIScriptCall, SettingTheNativeEventRefusesDisplaysOutsideZeroToSevenAndMissingRecords)
{
    auto setNative = KAVRIN_BINDING("ZolvaEngine.Event::Internal_SetNativeEvent(System.IntPtr)", void(intptr_t));
    auto create = KAVRIN_BINDING("ZolvaEngine.Event::Internal_Create(System.Int32)", intptr_t(int32_t));
    auto destroy = KAVRIN_BINDING("ZolvaEngine.Event::Internal_Destroy(System.IntPtr)", void(intptr_t));
    // Display 7 is watched in all the cases: it is the last valid display, and a refused record
    // must leave its event pointer where it was.
    const InputEvent* before = &GetGUIStateForDisplay(7)->GetCurrentEvent();
    struct Case { int display; bool refused; };
    // -1 and 8 lie one step outside the range at either end, and 7 is the last display inside it.
    for (const Case c : {Case{-1, true}, Case{8, true}, Case{7, false}})
    {
        const intptr_t record = create(c.display);
        LogCapture log;
        setNative(record);
        if (c.refused)
        {
            EXPECT_EQ(1u, log.Count()) << c.display;
            EXPECT_TRUE(log.Contains(kLogTypeError, "GUI display " + std::to_string(c.display) + " refused: displays are 0 to 7"));
            EXPECT_EQ(before, &GetGUIStateForDisplay(7)->GetCurrentEvent());
        }
        else
        {
            EXPECT_EQ(0u, log.Count());
            EXPECT_EQ(reinterpret_cast<const InputEvent*>(record), &GetGUIStateForDisplay(7)->GetCurrentEvent());
            // Back to the master event before the record goes.
            InputEvent repaint(7);
            GetGUIStateForDisplay(7)->SetEvent(repaint);
        }
        destroy(record);
    }
    // Readable memory with a valid display, but not made by Internal_Create. The native can refuse
    // it only by knowing which records it has handed out, not by looking at the contents.
    InputEvent stackRecord(7);
    const intptr_t released = create(7);
    destroy(released);
    destroy(released);  // a second release frees nothing
    for (const intptr_t bad : {intptr_t(0), released, reinterpret_cast<intptr_t>(&stackRecord)})
    {
        // Managed exceptions reach native code as C++ exceptions. The name stays empty when
        // nothing is thrown, so a call that wrongly succeeds fails the comparison below.
        std::string raised;
        try
        {
            setNative(bad);
        }
        catch (const kavrin::ManagedException& exception)
        {
            raised = kavrin_class_get_full_name(kavrin_object_get_class(exception.exception()));
        }
        EXPECT_EQ("System.NullReferenceException", raised) << bad;
        EXPECT_NE(reinterpret_cast<const InputEvent*>(bad), &GetGUIStateForDisplay(7)->GetCurrentEvent());
    }
}

// The frame around each call: BeginGUI receives the skin mode and the owner's instance id in the
// dispatcher's order, and keeps them while the OnGUI code runs.
TEST_F(IMGUIScriptCall, BeginGUIKeepsTheSkinModeAndTheOwnerOfTheRunningFrame)
{
    struct Case { int32_t skinMode; int32_t instanceID; int32_t layoutType; };
    // In the first and last rows the skin mode differs from the layout type, 2 against 1 and 1
    // against 2, so swapping these neighbouring arguments would show. The struct lists them in
    // another order than the call takes them. -3 checks that a negative owner id arrives
    // unchanged.
    for (const Case c : {Case{2, 42, 1}, Case{0, 7, 0}, Case{1, -3, 2}})
    {
        g_ProbeCalls.clear();
        ScriptComponent component(kProbeRecord);
        GetIMGUIInterface()->CallOnGUI(0, component.ids, c.layoutType, c.skinMode, kavrin_gchandle_get_target(component.handle),
                                       GetMethodByName(IMGUIScriptCallTests_Probe, "OnGUI"), c.instanceID);
        ASSERT_EQ(1u, g_ProbeCalls.size());
        EXPECT_EQ(c.skinMode, g_ProbeCalls[0].skinMode);
        EXPECT_EQ(c.instanceID, g_ProbeCalls[0].ownerId);
    }
}

TEST_F(IMGUIScriptCall, ScriptingUnavailableCallsNothing)
{
    ScriptComponent component(kProbeRecord);
    // The flag sits in the state shared by all displays and is cleared by hand below. With it set
    // the call has to return false without reaching the script method, even though the target and
    // the method are both valid.
    GetGUISharedState().m_ScriptingUnavailable = true;
    EXPECT_FALSE(GetIMGUIInterface()->CallOnGUI(0, component.ids, 0, 0, kavrin_gchandle_get_target(component.handle),
                                                GetMethodByName(IMGUIScriptCallTests_Probe, "OnGUI"), 0));
    GetGUISharedState().m_ScriptingUnavailable = false;
    EXPECT_TRUE(g_ProbeCalls.empty());
}

// Display n is bit n of the mask, so GUITarget(1, 2) gives 2 + 4 = 0x6. A class without OnGUI, a
// null class and a query that raises all end at 1, which is display 0 alone.
TEST_F(IMGUIScriptCall, TargetMaskComesFromTheAttributeAndFallsBackToDisplayZero)
{
    EXPECT_EQ(0x6, GetIMGUIInterface()->GetGUITargetMask(IMGUIScriptCallTests_Probe)) << "[GUITarget(1, 2)]";
    LogCapture log;
    EXPECT_EQ(1, GetIMGUIInterface()->GetGUITargetMask(IMGUIScriptCallTests_Content)) << "no OnGUI: -1, display 0";
    EXPECT_EQ(1, GetIMGUIInterface()->GetGUITargetMask(ZolvaEngine_GUIExitException)) << "no OnGUI either";
    EXPECT_EQ(1, GetIMGUIInterface()->GetGUITargetMask(nullptr));
    // None of the fallbacks so far counts as an error. The log is checked here, before the query
    // that does add an entry, so the later count of 1 belongs to that query.
    EXPECT_EQ(0u, log.Count());
    // A display past the last: the script layer logs it and raises; the exception itself is not
    // logged again and the component stays on display 0.
    EXPECT_EQ(1, GetIMGUIInterface()->GetGUITargetMask(IMGUIScriptCallTests_BadTarget)) << "the query raised";
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains(kLogTypeError,
                             "GUITarget on IMGUIScriptCallTests.BadTarget.OnGUI: the display index \"9\" is not a whole number from 0 to 7"));
}

// 8 is the first index past the end. The refusal has to come before the script call: the probe
// list stays empty and the result is false, the same as for an event that was not used.
TEST_F(IMGUIScriptCall, CallOnGUIRefusesDisplaysOutsideZeroToSeven)
{
    ScriptComponent component(kProbeRecord);
    LogCapture log;
    EXPECT_FALSE(GetIMGUIInterface()->CallOnGUI(8, component.ids, 0, 0, kavrin_gchandle_get_target(component.handle),
                                                GetMethodByName(IMGUIScriptCallTests_Probe, "OnGUI"), 0));
    EXPECT_TRUE(log.Contains(kLogTypeError, "GUI display 8 refused: displays are 0 to 7"));
    EXPECT_TRUE(g_ProbeCalls.empty());
}

namespace
{
// The length comes from the text itself, so the copy does not depend on a terminator, and the
// result can be compared with u"" literals.
std::u16string ContentText(const UTF16String& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.GetText()), static_cast<size_t>(text.GetLength()));
}

// A null argument leaves the script field null instead of making an empty string, so tests can
// tell the two apart on the way in. The image field is not assigned.
Content* NewContent(const char* text, const char* tooltip)
{
    auto* content = reinterpret_cast<Content*>(kavrin_object_new(IMGUIScriptCallTests_Content));
    content->m_Text = text != nullptr ? kavrin_string_new(text) : nullptr;
    content->m_Tooltip = tooltip != nullptr ? kavrin_string_new(tooltip) : nullptr;
    return content;
}
}

TEST_F(IMGUIScriptCall, ContentCopiesTextAndTooltipAndTheFifthConversionReusesTheFirstRecord)
{
    // Five contents against four temporary records: the conversion hands the records out in turn,
    // so the fifth lands on the first one again. A record returned by it is good only until three
    // more conversions have been made.
    Content* contents[5] = {NewContent("zero", "tip0"), NewContent("one", nullptr), NewContent("two", "tip2"),
                            NewContent("three", "tip3"), NewContent("four", "tip4")};
    GUIContent* records[5];
    for (int i = 0; i < 5; ++i)
    {
        records[i] = &GetTempNativeGUIContent(&contents[i]->header);
        // Checked while the loop is still at 0, because the fifth conversion overwrites this
        // record.
        if (i == 0)
        {
            EXPECT_EQ(u"zero", ContentText(records[0]->m_Text));
            EXPECT_EQ(u"tip0", ContentText(records[0]->m_Tooltip));
            EXPECT_EQ(0, records[0]->m_Image);
        }
    }
    for (int i = 1; i < 4; ++i)
        EXPECT_NE(records[0], records[i]);
    EXPECT_EQ(records[0], records[4]);
    EXPECT_EQ(u"four", ContentText(records[0]->m_Text)) << "the first record now holds the fifth content";
    EXPECT_EQ(u"", ContentText(records[1]->m_Tooltip)) << "a null tooltip reads empty";
    EXPECT_TRUE(records[0]->m_Text.OwnsMemory()) << "a copy, not the script string";
}

// A record copies a text into the block it owns when the text fits (up to the length the block
// was made for) and allocates a new block only for a longer one; either way it holds its own copy.
TEST_F(IMGUIScriptCall, ARecordCopiesIntoItsOwnBlockWhileTheTextFits)
{
    // 5, 12 and 13 units against a block made for 12: the second text is the longest that still
    // fits, the third the first that does not. A null text counts as length 0 and must not
    // allocate either.
    struct Case { const char* text; bool fits; };
    // The block is made for "twelve chars" (12 units).
    for (const Case& c : {Case{"short", true}, Case{"twelve chars", true}, Case{"thirteen char", false}, Case{nullptr, true}})
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        GUIContent& record = GetTempNativeGUIContent(&NewContent("x", nullptr)->header);
        record.m_Text.Release(); // a text someone else set: the record makes its block anew
        // Goes round the ring: after the record's own conversion, kGUITempContentCount - 1 others
        // use up the remaining records, and the next conversion comes back to this one.
        for (int i = 1; i < kGUITempContentCount; ++i)
            GetTempNativeGUIContent(&NewContent("other", nullptr)->header);
        // Confirms that the round has ended on the same record, and at the same time makes the
        // 12-unit block that the measured conversion starts from.
        ASSERT_EQ(&record, &GetTempNativeGUIContent(&NewContent("twelve chars", nullptr)->header));
        ASSERT_TRUE(record.m_Text.OwnsMemory());
        for (int i = 1; i < kGUITempContentCount; ++i)
            GetTempNativeGUIContent(&NewContent("other", nullptr)->header);
        // The content and its string are made before the counter is read, so the difference covers
        // the allocations of the conversion alone.
        Content* content = NewContent(c.text, nullptr);
        const uint64_t allocations = MemoryManager::GetThreadAllocationCount();
        ASSERT_EQ(&record, &GetTempNativeGUIContent(&content->header));
        EXPECT_EQ(c.fits ? 0u : 1u, MemoryManager::GetThreadAllocationCount() - allocations);
        const std::string text = c.text != nullptr ? c.text : "";
        // The texts are plain ASCII, so widening each char gives the right UTF-16 text to compare
        // with.
        EXPECT_EQ(std::u16string(text.begin(), text.end()), ContentText(record.m_Text));
        EXPECT_TRUE(record.m_Text.OwnsMemory()) << "a copy, not the script string";
    }
}

// The fields are found by name for each class: contents of two layouts read alternately each give
// their own text and tooltip, and a class without an image field reads no image.
TEST_F(IMGUIScriptCall, ContentsOfTwoClassesReadAlternatelyEachGiveTheirOwnFields)
{
    auto* tipFirst = reinterpret_cast<TipFirstContent*>(kavrin_object_new(IMGUIScriptCallTests_TipFirstContent));
    tipFirst->m_Tooltip = kavrin_string_new("tip first");
    tipFirst->m_Text = kavrin_string_new("text second");
    Content* plain = NewContent("plain text", "plain tip");
    // The first layout comes up again after the second. A lookup remembered from the previous call
    // has to be tied to the object's class, or the second and third reads would use the wrong
    // offsets.
    for (kavrin::Object* content : {&tipFirst->header, &plain->header, &tipFirst->header})
    {
        const GUIContent& record = GetTempNativeGUIContent(content);
        const bool isPlain = content == &plain->header;
        EXPECT_EQ(isPlain ? u"plain text" : u"text second", ContentText(record.m_Text));
        EXPECT_EQ(isPlain ? u"plain tip" : u"tip first", ContentText(record.m_Tooltip));
        EXPECT_EQ(0, record.m_Image);
    }
}

TEST_F(IMGUIScriptCall, NullContentWarnsOncePerCallAndIsEmpty)
{
    // Leaves a text in one of the four records. The four null conversions below go round the ring
    // and the fourth lands on this record, which must then come out empty instead of showing the
    // old text.
    GetTempNativeGUIContent(&NewContent("left over", "tip")->header);
    for (int call = 1; call <= 4; ++call)
    {
        LogCapture log;
        GUIContent& record = GetTempNativeGUIContent(nullptr);
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains(kLogTypeWarning, "GUIContent is null. Use GUIContent.none."));
        EXPECT_EQ(0, record.m_Text.GetLength());
        EXPECT_EQ(0, record.m_Tooltip.GetLength());
        EXPECT_EQ(0, record.m_Image);
    }
}

// The order is the font with the given id, then the script default, then the built-in font. An id
// of 0, an id that belongs to no object and the id of a destroyed font are all treated alike and
// move on to the next step.
TEST_F(IMGUIScriptCall, StyleFontFallsBackToTheScriptDefaultThenToTheBuiltInFont)
{
    auto* own = CreateObjectFromCode<TextRendering::Font>();
    auto* scriptDefault = CreateObjectFromCode<TextRendering::Font>();
    GUIStyleSetDefaultFont(scriptDefault);
    EXPECT_EQ(own, ResolveFont(own->GetInstanceID()));
    EXPECT_EQ(scriptDefault, ResolveFont(0));
    EXPECT_EQ(scriptDefault, ResolveFont(own->GetInstanceID() + 100000)) << "an id that does not resolve";
    // Read while the font is still alive. The id outlives the object, and looking it up after the
    // destruction is the case tested next.
    const int32_t ownID = own->GetInstanceID();
    DestroySingleObject(own);
    EXPECT_EQ(scriptDefault, ResolveFont(ownID));
    DestroySingleObject(scriptDefault);
    // This program has no built-in resources: the built-in font is asked for and missing.
    LogCapture log;
    // The script default is still set but its object has just been destroyed, so the lookup has to
    // go past it to the built-in font.
    EXPECT_EQ(nullptr, ResolveFont(ownID));
    EXPECT_TRUE(log.Contains(kLogTypeError, "Couldn't load default font or font material!"));
    // The default is set globally; without this line, later tests would start with one that refers
    // to a destroyed font.
    GUIStyleSetDefaultFont(nullptr);
}

namespace
{
// A style whose listed states have a texture background.
struct StyleWithBackgrounds
{
    GUIStyle style;
    // The states store the texture's instance id, not this pointer. A test can therefore destroy
    // the texture and be left with a style whose background no longer resolves.
    Texture2D* texture = nullptr;
    explicit StyleWithBackgrounds(std::initializer_list<int> withBackground)
    {
        texture = CreateObjectFromCode<Texture2D>();
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
            style.states[i].textColor = {0.1f * static_cast<float>(i), 0.0f, 0.0f, 1.0f};
        for (int index : withBackground)
            style.states[index].background = texture->GetInstanceID();
    }
    ~StyleWithBackgrounds() { DestroySingleObject(texture); }
};
}

// The rows add up to these rules: hover and focused count only with a background of their own, and
// focused without one looks like hover; active needs hover as well; the on states need an
// on-normal background; a disabled GUI shows just normal or on-normal.
TEST_F(IMGUIScriptCall, StyleStateChoiceTable)
{
    GUIState& gui = *GetGUIStateForDisplay(0);
    struct Case { const char* what; std::initializer_list<int> backgrounds; bool hover, active, on, focused, enabled; int expected; };
    const Case cases[] = {
        {"hover without a background draws normal", {kGUIStyleNormal}, true, false, false, false, true, kGUIStyleNormal},
        {"hover with one draws hover", {kGUIStyleHover}, true, false, false, false, true, kGUIStyleHover},
        {"focused without focused background draws hover, mouse elsewhere", {kGUIStyleHover}, false, false, false, true, true, kGUIStyleHover},
        {"focused with one draws focused", {kGUIStyleHover, kGUIStyleFocused}, true, false, false, true, true, kGUIStyleFocused},
        {"hover and active draw active", {kGUIStyleHover, kGUIStyleActive}, true, true, false, false, true, kGUIStyleActive},
        {"active without hover is not active", {kGUIStyleActive}, false, true, false, false, true, kGUIStyleNormal},
        {"disabled draws normal", {kGUIStyleHover, kGUIStyleActive}, true, true, false, false, false, kGUIStyleNormal},
        {"on draws on-normal", {kGUIStyleOnNormal}, false, false, true, false, true, kGUIStyleOnNormal},
        {"on and hovered draws on-hover", {kGUIStyleOnNormal, kGUIStyleOnHover}, true, false, true, false, true, kGUIStyleOnHover},
        {"disabled on draws on-normal", {kGUIStyleOnNormal, kGUIStyleOnHover}, true, false, true, false, false, kGUIStyleOnNormal},
        {"on without on-normal background draws normal", {kGUIStyleHover}, false, false, true, false, true, kGUIStyleNormal},
    };
    for (const Case& c : cases)
    {
        StyleWithBackgrounds styled(c.backgrounds);
        // The enabled flag is read from the GUI state and is not an argument of the choice, so
        // each row sets it and the test puts it back to 1 after the loop.
        gui.m_Enabled = c.enabled ? 1 : 0;
        EXPECT_EQ(c.expected, GUIStyleSelectState(styled.style, gui, c.hover, c.active, c.on, c.focused)) << c.what;
    }
    gui.m_Enabled = 1;
    StyleWithBackgrounds gone({kGUIStyleHover});
    // The style keeps the id of the texture destroyed here. The new texture on the next line only
    // gives the helper's destructor a live object to destroy; the style is not pointed at it.
    DestroySingleObject(gone.texture);
    gone.texture = CreateObjectFromCode<Texture2D>();
    EXPECT_EQ(kGUIStyleNormal, GUIStyleSelectState(gone.style, gui, true, false, false, false)) << "a destroyed background does not qualify";
}

// Text and image are tinted by the GUI colour times the content colour, the background by the GUI
// colour times the background colour. Text red is 0.5 * 1 and green 1 * 0.5. Disabling halves the
// alpha alone: 0.8 becomes 0.4 for the text and 1 becomes 0.5 for the background.
TEST_F(IMGUIScriptCall, DisabledGUIDrawsAtHalfAlphaTintedByTheGUIColours)
{
    GUIState& gui = *GetGUIStateForDisplay(0);
    gui.m_Color = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);
    gui.m_ContentColor = ColorRGBAf(1.0f, 0.5f, 1.0f, 0.8f);
    gui.m_BackgroundColor = ColorRGBAf(1.0f, 1.0f, 0.25f, 1.0f);
    GUIStyleState state;
    state.textColor = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int enabled : {1, 0})
    {
        gui.m_Enabled = enabled;
        const GUIStyleContentColors colors = GUIStyleColors(gui, state);
        const float alpha = enabled ? 1.0f : 0.5f;
        EXPECT_FLOAT_EQ(0.5f, colors.text.r);
        EXPECT_FLOAT_EQ(0.5f, colors.text.g);
        EXPECT_FLOAT_EQ(0.8f * alpha, colors.text.a);
        EXPECT_FLOAT_EQ(0.8f * alpha, colors.image.a);
        EXPECT_FLOAT_EQ(0.25f, colors.background.b);
        EXPECT_FLOAT_EQ(alpha, colors.background.a);
    }
    gui.m_Enabled = 1;
    // The colours belong to the display's state and not to this test, so they go back to white,
    // which tints nothing.
    gui.m_Color = gui.m_ContentColor = gui.m_BackgroundColor = ColorRGBAf(1, 1, 1, 1);
}

TEST_F(IMGUIScriptCall, ContentLayoutTable)
{
    // position is the style's image position: 0 puts the image left of the text, 1 above it, 2
    // shows the image only and 3 the text only. A part that is not shown gets an empty rectangle.
    struct Case { const char* what; Rectf content; Vector2f image, text; int position, alignment; Rectf imageRect, textRect; };
    // In the first row the 64-point image is scaled by 32 / 64 to 32 x 32, and the text starts one
    // point after it at 33, centred at (32 - 12) / 2 = 10. In the image-only row, 50 / 100 halves
    // the image to 50 x 25. In the lower right row the text starts at 100 - 40 = 60 and 20 - 12 =
    // 8.
    const Case cases[] = {
        {"64-point image left of a 40-point text scaled to 32", Rectf(0, 0, 100, 32), Vector2f(64, 64), Vector2f(40, 12), 0, 0,
         Rectf(0, 0, 32, 32), Rectf(33, 10, 40, 12)},
        {"image above text, centred", Rectf(0, 0, 100, 100), Vector2f(20, 10), Vector2f(40, 12), 1, 1,
         Rectf(40, 0, 20, 10), Rectf(30, 10, 40, 12)},
        {"image only keeps its aspect", Rectf(10, 10, 50, 200), Vector2f(100, 50), Vector2f(40, 12), 2, 0,
         Rectf(10, 10, 50, 25), Rectf(0, 0, 0, 0)},
        {"text only, lower right", Rectf(0, 0, 100, 20), Vector2f(64, 64), Vector2f(40, 12), 3, 8,
         Rectf(0, 0, 0, 0), Rectf(60, 8, 40, 12)},
        {"an unknown position places nothing", Rectf(0, 0, 100, 20), Vector2f(64, 64), Vector2f(40, 12), 9, 0,
         Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        const GUIStyleContentLayout layout = LayoutContent(c.content, c.image, c.text, c.position, c.alignment, Vector2f(0, 0));
        EXPECT_EQ(c.imageRect, layout.imageRect) << c.what << ": image " << layout.imageRect.x << "," << layout.imageRect.y << " "
                                                 << layout.imageRect.width << "x" << layout.imageRect.height;
        EXPECT_EQ(c.textRect, layout.textRect) << c.what << ": text " << layout.textRect.x << "," << layout.textRect.y;
    }
}

TEST_F(IMGUIScriptCall, ButtonPressedInsideAndReleasedOutsideIsNotClickedAndSpaceClicksAFocusedOne)
{
    GUIState& gui = *GetGUIStateForDisplay(0);
    // One id state serves all the passes, so the button gets the same control id in each and the
    // hot control taken on the press is still its own on the release.
    ComponentGUIState ids;
    const Rectf button(10, 10, 50, 20);
    // Runs one event through a whole frame and returns whether the button was clicked, along with
    // its id. The event is filled in before the clip stack begins with it, and the frame is closed
    // in the reverse order of its opening.
    auto pass = [&](int32_t type, float x, float y, uint16_t character = 0) {
        // A reference to the display's current event. The button marks a use in it, and the checks
        // after each pass read the type from the same place.
        InputEvent& event = gui.GetCurrentEvent();
        event = InputEvent(0);
        event.type = type;
        event.mousePosition[0] = x;
        event.mousePosition[1] = y;
        event.character = character;
        gui.m_CanvasGUIState.m_ClipState.Begin(event);
        gui.BeginOnGUI(ids);
        int32_t id = 0;
        const bool clicked = GUIDoButtonInput(gui, button, id);
        gui.EndOnGUI();
        gui.m_CanvasGUIState.m_ClipState.End(event);
        return std::make_pair(clicked, id);
    };
    // (20, 20) lies inside the button, which covers 10 to 60 across and 10 to 30 down. The press
    // takes the hot control and uses the event, but a click is reported only on release.
    const auto down = pass(kGUIMouseDown, 20, 20);
    EXPECT_FALSE(down.first);
    EXPECT_EQ(down.second, GetHotControl());
    EXPECT_EQ(kGUIUsed, gui.GetCurrentEvent().type);
    EXPECT_FALSE(pass(kGUIMouseDrag, 200, 200).first);
    EXPECT_EQ(kGUIUsed, gui.GetCurrentEvent().type) << "the hot button takes drags outside";
    // A release outside still gives up the hot control and uses the event, since the press
    // belonged to this button; it just does not count as a click.
    EXPECT_FALSE(pass(kGUIMouseUp, 200, 200).first);
    EXPECT_EQ(0, GetHotControl());
    EXPECT_EQ(kGUIUsed, gui.GetCurrentEvent().type);

    pass(kGUIMouseDown, 20, 20);
    const auto inside = pass(kGUIMouseUp, 21, 21);
    EXPECT_TRUE(inside.first);
    EXPECT_EQ(0, GetHotControl());

    // 32 is the space character. The mouse is at (500, 500), away from the button, so only the
    // keyboard focus can make it click. The last check is the other way round: over the button,
    // but without the focus.
    gui.m_KeyboardFocusID = down.second;
    EXPECT_TRUE(pass(kGUIKeyDown, 500, 500, 32).first);
    EXPECT_EQ(kGUIUsed, gui.GetCurrentEvent().type);
    EXPECT_FALSE(pass(kGUIKeyDown, 500, 500, 'a').first);
    gui.m_KeyboardFocusID = 0;
    EXPECT_FALSE(pass(kGUIKeyDown, 20, 20, 32).first) << "space clicks only the focused button";
}

TEST_F(IMGUIScriptCall, StateLookupsAreRangeChecked)
{
    GUIStyle style;
    // The result points into the style itself and is not a copy. The loop then tries one index
    // past either end, where the answer is null and an error.
    EXPECT_EQ(&style.states[7], GUIStyleGetState(style, 7));
    for (int index : {8, -1})
    {
        LogCapture log;
        EXPECT_EQ(nullptr, GUIStyleGetState(style, index));
        EXPECT_TRUE(log.Contains(kLogTypeError, "GUIStyle state " + std::to_string(index) + " refused: states are 0 to 7"));
    }
}

// ---- windows ----

KAVRIN_DECLARE_CLASS(IMGUIScriptCallTests_WindowCode);

namespace
{
// What a window function saw on entry, before it had a chance to use the event.
struct WindowCall
{
    int32_t id;
    int32_t type;
    bool hoverAllowed;
};
std::vector<WindowCall> g_WindowCalls;
// Window ids whose function takes the mouse on MouseDown, and that use key presses.
std::vector<int32_t> g_WindowsTakingMouse;
// Makes every window function try to declare window 99 during its layout pass, which the GUI has
// to refuse.
bool g_WindowDeclaresAnother = false;
// When set, window calls are also logged here, beside the components' calls.
std::vector<std::pair<std::string, int32_t>>* g_WindowSequence = nullptr;
// When set, runs at the end of every window function call (the script code of a window).
std::function<void(int32_t)> g_WindowBody;
// The skin the windows run with: the GUI's current skin, set by the fixture.
ScriptingObjectPtr WindowSkin() { return reinterpret_cast<ScriptingObjectPtr>(ZolvaEngine::GUI_get_currentSkin()); }

// The window function every test window runs (through GUI.CallWindowDelegate).
void WindowCode_Run(int32_t id)
{
    GUIState& gui = GetGUIState();
    InputEvent& event = gui.GetCurrentEvent();
    // Recorded before the branches below can turn the type into kGUIUsed, so that
    // WindowIDsCalledWith can look for the type that was dispatched.
    g_WindowCalls.push_back({id, event.type, gui.m_Shared->m_HoverAllowed});
    // Layout passes are left out here, as they are in the components' log, so the sequence holds
    // only the order in which the event itself was handed round.
    if (g_WindowSequence != nullptr && event.type != kGUILayout)
        g_WindowSequence->push_back({"window", event.type});
    // Asked for in each pass and before any branch. Control ids depend on the order of the
    // requests, so one that was skipped in some pass could change the id, and the drag branch
    // would no longer recognise its own hot control.
    const int32_t control = gui.GetControlID(7, kGUIFocusPassive, nullptr);
    if (event.type == kGUIMouseDown && std::find(g_WindowsTakingMouse.begin(), g_WindowsTakingMouse.end(), id) != g_WindowsTakingMouse.end())
    {
        // From here on the mouse belongs to this window's control, and later drags are sent to
        // this window wherever the pointer is.
        SetHotControl(control);
        event.type = kGUIUsed;
    }
    else if (event.type == kGUIMouseDrag && GetHotControl() == control)
    {
        event.type = kGUIUsed;
    }
    else if (event.type == kGUIKeyDown)
    {
        event.type = kGUIUsed;
    }
    if (g_WindowDeclaresAnother && event.type == kGUILayout)
        GUIDoWindow(gui, 99, 0, Rectf(0, 0, 1, 1), nullptr, GUIContent(), nullptr, WindowSkin(), false);
    // Runs after the branches above, so the body may find the event already turned into kGUIUsed.
    if (g_WindowBody)
        g_WindowBody(id);
}

// A GUI.WindowFunction delegate calling WindowCode_Run.
kavrin::Object* NewWindowFunction()
{
    // The method is found by its name and its parameter count of 1, and there is no target object
    // because the function is static. The new delegate is held by nothing yet; WindowingComponent
    // puts it behind a handle at once.
    return kavrin_delegate_new(ZolvaEngine_GUI_WindowFunction, nullptr, kavrin_class_get_method_from_name(IMGUIScriptCallTests_WindowCode, "Run", 1));
}

struct DeclaredWindow
{
    int32_t id;
    // The rectangle the script asks for in each layout pass. After a move, the window list can
    // hold another one for the length of a declaration.
    Rectf rect;
};

// A layout component that declares windows in its layout pass and records its own calls.
struct WindowingComponent
{
    GUIBehaviourNode node;
    ComponentGUIState ids;
    // Read afresh in each layout pass, so a test makes a window disappear by taking its entry out
    // between two dispatches.
    std::vector<DeclaredWindow> windows;
    // A lower depth is nearer to the user: the component at depth 0 gets clicks before the one at
    // depth 2 and is drawn after it.
    int32_t depth = 1;
    std::string name;
    std::vector<std::pair<std::string, int32_t>>* log = nullptr;
    // Written in repaint passes only; any other event leaves the value of the last repaint
    // standing.
    bool hoverSeen = true;
    uint32_t functionHandle = 0;
    // Runs in every pass, inside the frame and after the listed windows have been declared. Code
    // that wants only the layout pass has to check the event type itself.
    std::function<void(GUIState&)> extra;

    WindowingComponent(std::string componentName, int32_t componentDepth) : depth(componentDepth), name(std::move(componentName))
    {
        // The handle keeps the delegate alive between dispatches; the callback fetches the object
        // through it each time it declares a window.
        functionHandle = kavrin_gchandle_new(NewWindowFunction(), false);
        node.owner = this;
        node.usesLayout = true;
        // Opens and closes the frame itself and does not go through CallOnGUI. The script side's
        // start of a frame is therefore skipped: the skin that the fixture made current stays in
        // place, and the owner id is whatever the script statics hold.
        node.call = [](void* owner, int32_t, int32_t, int32_t) {
            auto* self = static_cast<WindowingComponent*>(owner);
            GUIState& gui = GetGUIState();
            InputEvent& event = gui.GetCurrentEvent();
            gui.BeginOnGUI(self->ids);
            // The node is not told the depth in any other way, so the dispatcher can learn it only
            // from the frame. The ordering test expects it to count in the very first dispatch.
            gui.m_Depth = self->depth;
            if (self->log != nullptr && event.type != kGUILayout)
                self->log->push_back({self->name, event.type});
            if (event.type == kGUIRepaint)
                self->hoverSeen = gui.m_Shared->m_HoverAllowed;
            if (event.type == kGUILayout)
                for (const DeclaredWindow& w : self->windows)
                    GUIDoWindow(gui, w.id, 0, w.rect, kavrin_gchandle_get_target(self->functionHandle), GUIContent(), nullptr, WindowSkin(), false);
            if (self->extra)
                self->extra(gui);
            gui.EndOnGUI();
            // The reference still names the display's current event, so a use made anywhere in the
            // frame, in extra too, is reported to the dispatcher.
            return event.type == kGUIUsed;
        };
        node.state = [](void* owner) { return &static_cast<WindowingComponent*>(owner)->ids; };
    }
    ~WindowingComponent() { kavrin_gchandle_free(functionHandle); }
};

InputEvent WindowEvent(int32_t type, float x, float y)
{
    InputEvent event(0);
    event.type = type;
    event.mousePosition[0] = x;
    event.mousePosition[1] = y;
    return event;
}

// Ids of display 0's windows from front to back; empty as long as the display has no window list.
std::vector<int32_t> WindowOrder()
{
    std::vector<int32_t> order;
    if (WindowList* list = GUIManager::Get()->GetSavedWindows(0))
        for (WindowRecord* window : list->m_WindowArray)
            order.push_back(window->m_ID);
    return order;
}

int32_t FocusedWindowID()
{
    WindowList* list = GUIManager::Get()->GetSavedWindows(0);
    // -1 is the list's own value for no focus. -2 says that there is no list at all, so a test
    // expecting -1 cannot pass by accident when no window was ever declared.
    return list != nullptr ? list->m_FocusedWindowID : -2;
}

std::vector<int32_t> WindowIDsCalledWith(int32_t type)
{
    // Keeps the call order and any repeats. Comparing the result with a one-element list therefore
    // also checks that the window was called just once.
    std::vector<int32_t> ids;
    for (const WindowCall& call : g_WindowCalls)
        if (call.type == type)
            ids.push_back(call.id);
    return ids;
}

class IMGUIWindows : public IMGUIScriptCall
{
protected:
    void SetUp() override
    {
        // The base comes first because it creates the module and the runtime objects that the
        // steps below rely on.
        IMGUIScriptCall::SetUp();
        g_WindowCalls.clear();
        g_WindowsTakingMouse.clear();
        g_WindowDeclaresAnother = false;
        g_WindowBody = nullptr;
        // Drags go to the window whose control is hot, so a value left over from before would
        // steer the events of this test.
        GetGUISharedState().m_HotControl = 0;
        // Windows switch to their skin and back: one live skin keeps the default skin's lookup out.
        m_Skin = CreateObjectFromCode<MonoBehaviour>();
        m_Skin->SetScriptFromClass(ZolvaEngine_GUISkin);
        // The script side refers to a skin through its script object, so the native behaviour's
        // wrapper is what is made current.
        ZolvaEngine::GUI_set_currentSkin(reinterpret_cast<ZolvaEngine::GUISkin*>(ScriptingWrapperFor(m_Skin)));
    }
    void TearDown() override
    {
        g_WindowBody = nullptr;
        DestroySingleObject(m_Skin);
        IMGUIScriptCall::TearDown();
    }
    MonoBehaviour* m_Skin = nullptr;
    // Takes the event by value. A use written into it is lost to the caller, so the tests judge by
    // the recorded calls, and the same key event can be sent twice. Repaints pass false for input.
    void Dispatch(InputEvent event, bool input = true) { GUIManager::Get()->DispatchEvent(event, input); }
};
}

KAVRIN_BEGIN_CLASS(IMGUIScriptCallTests_WindowCode, kavrin::Object, kProbeAssembly, "internal static class IMGUIScriptCallTests.WindowCode")
    KAVRIN_METHOD(WindowCode_Run, "private static Run(id)")
KAVRIN_END_CLASS()

TEST_F(IMGUIWindows, ClickOnTheBackWindowBringsItForwardAndFocusesItAndKeysGoToItOnly)
{
    WindowingComponent component("c", 1);
    // The two rectangles overlap in the square from (50, 50) to (100, 100), so there the front
    // window would take a click.
    component.windows = {{1, Rectf(0, 0, 100, 100)}, {2, Rectf(50, 50, 100, 100)}};
    GetIMGUIInterface()->AddGUIBehaviour(component.node);
    // The windows come into being in this dispatch's layout pass; before it there would be no
    // order to read. The mouse is placed outside both.
    Dispatch(WindowEvent(kGUIRepaint, 500, 500), false);
    const std::vector<int32_t> order = WindowOrder();
    ASSERT_EQ(2u, order.size());
    // The list runs from front to back, so the second entry is the window behind. Which id that
    // is, the test does not assume.
    const int32_t back = order[1];
    // The click is placed clear of the overlap: (10, 10) for window 1 and 50 + 90 = (140, 140) for
    // window 2.
    const Rectf backRect = back == 1 ? Rectf(0, 0, 100, 100) : Rectf(50, 50, 100, 100);
    // A point of the back window outside the front one.
    const float x = back == 1 ? backRect.x + 10 : backRect.x + 90, y = back == 1 ? backRect.y + 10 : backRect.y + 90;
    g_WindowCalls.clear();
    Dispatch(WindowEvent(kGUIMouseDown, x, y));
    EXPECT_EQ(back, WindowOrder()[0]);
    EXPECT_EQ(back, FocusedWindowID());
    EXPECT_EQ(std::vector<int32_t>({back}), WindowIDsCalledWith(kGUIMouseDown));

    g_WindowCalls.clear();
    // The pointer is over no window, so the key can reach one only through the focus.
    InputEvent key = WindowEvent(kGUIKeyDown, 500, 500);
    key.character = 'k';
    Dispatch(key);
    EXPECT_EQ(std::vector<int32_t>({back}), WindowIDsCalledWith(kGUIKeyDown));

    g_WindowCalls.clear();
    Dispatch(WindowEvent(kGUIMouseDown, 500, 500));
    EXPECT_EQ(-1, FocusedWindowID()) << "a click outside every window removes the focus";
    Dispatch(key);
    EXPECT_TRUE(WindowIDsCalledWith(kGUIKeyDown).empty());
}

// The script GUI's ShowWindow declares a window of the component whose OnGUI runs (the owner
// BeginGUI kept), forcing its rectangle; its function then runs with the window's id.
TEST_F(IMGUIWindows, ShowWindowDeclaresAWindowOfTheRunningOwner)
{
    WindowingComponent component("c", 1);
    // Written by hand because the component's callback does not go through the script's frame
    // start. The window must pick 77 up from here as its owner.
    kavrin::ClassStatics<ZolvaEngine::GUIUtilityStatics>(ZolvaEngine_GUIUtility)->s_OwnerId = 77;
    ASSERT_NE(nullptr, WindowSkin()) << "the fixture's skin is current";
    // extra runs in each pass, hence the check for the layout pass, the one in which windows are
    // declared.
    component.extra = [&](GUIState& gui) {
        if (gui.GetCurrentEvent().type == kGUILayout)
            ZolvaEngine::GUI_ShowWindow(6, ZolvaEngine::Rect{5, 5, 40, 30},
                                        reinterpret_cast<ZolvaEngine::GUIWindowFunction*>(kavrin_gchandle_get_target(component.functionHandle)),
                                        ZolvaEngine::GUIContent_none(), ZolvaEngine::GUIStyle_New());
    };
    GetIMGUIInterface()->AddGUIBehaviour(component.node);
    Dispatch(WindowEvent(kGUIRepaint, 500, 500), false);
    WindowList* list = GUIManager::Get()->GetSavedWindows(0);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1u, list->m_WindowArray.size());
    const WindowRecord& window = *list->m_WindowArray[0];
    EXPECT_EQ(6, window.m_ID);
    EXPECT_EQ(77, window.m_InstanceID);
    EXPECT_TRUE(window.m_ForceRect);
    EXPECT_EQ(std::vector<int32_t>({6}), WindowIDsCalledWith(kGUIRepaint));
}

TEST_F(IMGUIWindows, UndeclaredWindowDisappearsAndLosesFocus)
{
    WindowingComponent component("c", 1);
    component.windows = {{1, Rectf(0, 0, 100, 100)}, {2, Rectf(200, 200, 50, 50)}};
    GetIMGUIInterface()->AddGUIBehaviour(component.node);
    // (210, 210) lies in window 2, which covers 200 to 250 both ways, so that window gets the
    // focus.
    Dispatch(WindowEvent(kGUIMouseDown, 210, 210));
    EXPECT_EQ(2, FocusedWindowID());
    // The next layout pass declares window 1 alone. A window that is not declared again is dropped
    // from the list, and as it held the focus, the focus goes back to -1.
    component.windows.pop_back();
    Dispatch(WindowEvent(kGUIRepaint, 0, 0), false);
    EXPECT_EQ(std::vector<int32_t>({1}), WindowOrder());
    EXPECT_EQ(-1, FocusedWindowID());
}

TEST_F(IMGUIWindows, DragsFollowTheWindowHoldingTheMouse)
{
    WindowingComponent component("c", 1);
    component.windows = {{1, Rectf(0, 0, 100, 100)}, {2, Rectf(200, 0, 100, 100)}};
    GetIMGUIInterface()->AddGUIBehaviour(component.node);
    // Window 1's function takes the hot control on the press; without that the drag would simply
    // go by position.
    g_WindowsTakingMouse = {1};
    Dispatch(WindowEvent(kGUIMouseDown, 10, 10));
    ASSERT_NE(0, GetHotControl());
    g_WindowCalls.clear();
    // (250, 50) is over window 2, which covers 200 to 300, so the expected id 1 can come only from
    // the hot control.
    Dispatch(WindowEvent(kGUIMouseDrag, 250, 50));
    EXPECT_EQ(std::vector<int32_t>({1}), WindowIDsCalledWith(kGUIMouseDrag)) << "not the window under the mouse";
    // Let go by hand, since no mouse-up is dispatched here. The same drag then has to go to window
    // 2.
    GetGUISharedState().m_HotControl = 0;
    g_WindowCalls.clear();
    Dispatch(WindowEvent(kGUIMouseDrag, 250, 50));
    EXPECT_EQ(std::vector<int32_t>({2}), WindowIDsCalledWith(kGUIMouseDrag)) << "without a hot control, the window under the mouse";
}

TEST_F(IMGUIWindows, MovedRectangleHoldsForOneDeclaration)
{
    WindowingComponent component("c", 1);
    component.windows = {{1, Rectf(0, 0, 100, 100)}};
    bool move = false;
    Rectf seen(0, 0, 0, 0);
    component.extra = [&](GUIState& gui) {
        if (gui.GetCurrentEvent().type != kGUILayout)
            return;
        // extra runs after this pass has declared the window, so this is the rectangle the
        // declaration settled on, read before the move below changes it.
        seen = GUIGetWindowRect(gui, 1);
        if (move)
            GUIMoveWindow(gui, 1, Rectf(30, 40, 100, 100));
        move = false;
    };
    GetIMGUIInterface()->AddGUIBehaviour(component.node);
    // First dispatch: the window is declared at (0, 0) and then moved to (30, 40). Second: it is
    // declared at (0, 0) again, but the moved rectangle wins once. Third: the declared one counts
    // again. A script that wants to keep a move has to declare the new rectangle itself.
    move = true;
    Dispatch(WindowEvent(kGUIRepaint, 0, 0), false);
    Dispatch(WindowEvent(kGUIRepaint, 0, 0), false);
    EXPECT_EQ(Rectf(30, 40, 100, 100), seen) << "the declaration after the move keeps the moved rectangle";
    Dispatch(WindowEvent(kGUIRepaint, 0, 0), false);
    EXPECT_EQ(Rectf(0, 0, 100, 100), seen) << "the next one takes the script's rectangle again";
}

TEST_F(IMGUIWindows, NoHoverUnderAWindowButInsideTheWindowUnderTheMouse)
{
    WindowingComponent component("c", 1);
    component.windows = {{1, Rectf(0, 0, 100, 100)}, {2, Rectf(300, 300, 10, 10)}};
    GetIMGUIInterface()->AddGUIBehaviour(component.node);
    // (50, 50) is over window 1 only. Hover has to be off for the component underneath and for
    // window 2, and on inside window 1 alone.
    Dispatch(WindowEvent(kGUIRepaint, 50, 50), false);
    EXPECT_FALSE(component.hoverSeen);
    for (const WindowCall& call : g_WindowCalls)
    {
        if (call.type == kGUIRepaint)
        {
            EXPECT_EQ(call.id == 1, call.hoverAllowed) << call.id;
        }
    }
    // (200, 200) is over neither window, so the component may hover again. The shared flag has to
    // be left on once the dispatch is over, or later GUI code would find hover switched off.
    Dispatch(WindowEvent(kGUIRepaint, 200, 200), false);
    EXPECT_TRUE(component.hoverSeen);
    EXPECT_TRUE(GetGUISharedState().m_HoverAllowed);
}

TEST_F(IMGUIWindows, ClicksGoNearestFirstWithTheWindowsBetweenAndRepaintsReverse)
{
    std::vector<std::pair<std::string, int32_t>> calls;
    WindowingComponent nearC("depth0", 0), farC("depth2", 2);
    nearC.log = farC.log = &calls;
    farC.windows = {{5, Rectf(0, 0, 100, 100)}};
    // The far component is added first. The click order expected below is the other way round, so
    // it can come only from the depths.
    GetIMGUIInterface()->AddGUIBehaviour(farC.node);
    GetIMGUIInterface()->AddGUIBehaviour(nearC.node);
    auto order = [&](int32_t type) {
        std::vector<std::string> names;
        for (const auto& call : calls)
            if (call.second == type)
                names.push_back(call.first);
        return names;
    };
    // The window functions log into the same vector as the components, which gives one sequence in
    // which the window's place between the two can be read.
    g_WindowSequence = &calls;
    Dispatch(WindowEvent(kGUIRepaint, 500, 500), false);
    // Repaints go from back to front, so what is nearest is drawn last and ends up on top.
    EXPECT_EQ(std::vector<std::string>({"depth2", "window", "depth0"}), order(kGUIRepaint));
    calls.clear();
    // None of the callbacks here uses a mouse-up, so it travels through all three. An event that
    // was used would stop at its first taker.
    Dispatch(WindowEvent(kGUIMouseUp, 10, 10));
    EXPECT_EQ(std::vector<std::string>({"depth0", "window", "depth2"}), order(kGUIMouseUp));
    // Points at a local of this test and is not reset by the fixture, so it has to be cleared
    // before the test ends.
    g_WindowSequence = nullptr;
}

// A window made through the layout façade takes the size its content needs: a column that needs
// at least 400 points widens a 300-point window to 400 in the layout pass, and the rectangle is
// written back to the window list; content that fits leaves the window as declared.
TEST_F(IMGUIWindows, AutoWindowIsWidenedToWhatItsContentNeeds)
{
    for (const float needed : {400.0f, 50.0f})
    {
        SCOPED_TRACE(needed);
        WindowingComponent component("c", 1);
        ZolvaEngine::GUIStyle* style = ZolvaEngine::GUIStyle_New();
        // Calls the layout façade in every pass, not in the layout pass alone as the plain windows
        // above are declared.
        component.extra = [&](GUIState&) {
            ZolvaEngine::GUIAutoLayout_AutoWindowCore(
                12, ZolvaEngine::Rect{10, 20, 300, 60},
                reinterpret_cast<ZolvaEngine::GUIWindowFunction*>(kavrin_gchandle_get_target(component.functionHandle)),
                ZolvaEngine::GUIContent_none(), style, nullptr);
        };
        // A control of a fixed 20 x 10 in a column that asks for at least the needed width.
        ZolvaEngine::GUIStyle* fixedControl = ZolvaEngine::GUIStyle_New();
        // nativeStyle holds the address of the native record as an integer; the global GUIStyle is
        // that record's type, as against the script class of the same name.
        reinterpret_cast<::GUIStyle*>(fixedControl->nativeStyle)->fixedWidth = 20;
        reinterpret_cast<::GUIStyle*>(fixedControl->nativeStyle)->fixedHeight = 10;
        g_WindowBody = [needed, fixedControl](int32_t) {
            float width = needed;
            // The minimum width goes in the way script code passes it: a constraint array of one
            // element with the float boxed as an object.
            auto* constraints = reinterpret_cast<ZolvaEngine::GUILayoutConstraintArray*>(kavrin_array_new(ZolvaEngine_GUILayoutConstraint, 1));
            constraints->data()[0] = ZolvaEngine::GUILayoutConstraint_New(ZolvaEngine::kGUILayoutMinWidth, kavrin_value_box(System_Single, &width));
            ZolvaEngine::GUIAutoLayout_BeginColumn(constraints);
            ZolvaEngine::GUILayoutUtility_ReserveRect(ZolvaEngine::GUIContent_none(), fixedControl, nullptr);
            ZolvaEngine::GUIAutoLayout_EndColumn();
        };
        GetIMGUIInterface()->AddGUIBehaviour(component.node);
        Dispatch(WindowEvent(kGUIRepaint, 500, 500), false);
        WindowList* list = GUIManager::Get()->GetSavedWindows(0);
        ASSERT_NE(nullptr, list);
        ASSERT_EQ(1u, list->m_WindowArray.size());
        const WindowRecord& window = *list->m_WindowArray[0];
        EXPECT_EQ(12, window.m_ID);
        // Only the width follows the content: max(300, 400) is 400 and max(300, 50) is 300.
        // Position and height stay as declared, although the control is just 10 high.
        EXPECT_EQ(Rectf(10, 20, std::max(300.0f, needed), 60), window.m_Position);
        ZolvaEngine::GUILayoutGroup* root = ZolvaEngine::GUILayoutUtility_SelectLayoutState(12, true)->topGroup;
        EXPECT_TRUE(root->belongsToWindow);
        EXPECT_EQ(std::max(300.0f, needed), root->base.rect.m_Width);
        g_WindowBody = nullptr;
        component.node.RemoveFromList();
        // With the component gone, this dispatch declares no window and the list drops window 12.
        // The next round thus starts without the width reached in this one.
        Dispatch(WindowEvent(kGUIRepaint, 500, 500), false);
    }
}

TEST_F(IMGUIWindows, WindowDeclaredInsideAWindowFunctionIsRefused)
{
    WindowingComponent component("c", 1);
    component.windows = {{1, Rectf(0, 0, 100, 100)}};
    GetIMGUIInterface()->AddGUIBehaviour(component.node);
    // Window 1's function now tries to declare window 99 while it runs. The attempt has to be
    // logged and must leave window 1 as the only entry in the list.
    g_WindowDeclaresAnother = true;
    LogCapture log;
    Dispatch(WindowEvent(kGUIRepaint, 0, 0), false);
    EXPECT_TRUE(log.Contains(kLogTypeError, "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path."));
    EXPECT_EQ(std::vector<int32_t>({1}), WindowOrder());
}

// Ids 0 to 1023 fill the list and 1024 is the first to be refused. Windows are declared in the one
// layout pass of this dispatch, so each refused window logs once: 10000 - 1024 = 8976 errors.
TEST_F(IMGUIWindows, TenThousandWindowsStopAtTheLimit)
{
    WindowingComponent component("c", 1);
    for (int32_t id = 0; id < 10000; ++id)
        component.windows.push_back({id, Rectf(static_cast<float>(id), 0, 1, 1)});
    GetIMGUIInterface()->AddGUIBehaviour(component.node);
    LogCapture log;
    Dispatch(WindowEvent(kGUIRepaint, -5, -5), false);
    EXPECT_EQ(kGUIMaxWindowsPerDisplay, WindowOrder().size());
    EXPECT_EQ(10000u - kGUIMaxWindowsPerDisplay, log.Count(kLogTypeError));
    EXPECT_TRUE(log.Contains(kLogTypeError, "GUI window 1024 refused: a display holds at most 1024 windows"));
    EXPECT_FALSE(log.Contains(kLogTypeError, "GUI window 1023 refused: a display holds at most 1024 windows"));
}

TEST_F(IMGUIScriptCall, IdListsOfDestroyedComponentsGoOnceAFrame)
{
    std::vector<int32_t> ids;
    std::vector<Texture2D*> objects;
    for (int i = 0; i < 3; ++i)
    {
        // Textures take the place of components here: the id lists are kept by instance id, and
        // all that counts is whether that id still belongs to a live object.
        objects.push_back(CreateObjectFromCode<Texture2D>());
        ids.push_back(objects.back()->GetInstanceID());
        GetComponentGUIState(ids.back()).m_ControlIDList.push_back({1, 2, 0, Rectf(-1, -1, -1, -1)});
    }
    EXPECT_EQ(&GetComponentGUIState(ids[0]), &GetComponentGUIState(ids[0])) << "one list per component";
    EXPECT_EQ(3u, GetComponentGUIStateCount());
    DestroySingleObject(objects[0]);
    DestroySingleObject(objects[2]);
    // Sending the queued events is also the moment when the id lists of objects that no longer
    // exist are dropped; destroying the objects does not touch the lists.
    GUIManager::SendQueuedEvents();
    EXPECT_EQ(1u, GetComponentGUIStateCount());
    // GetComponentGUIState makes a list when there is none, so the count has to be checked before
    // this call. A list that had been dropped by mistake would come back empty and give 0 here
    // instead of 1.
    EXPECT_EQ(1u, GetComponentGUIState(ids[1]).m_ControlIDList.size()) << "the live component keeps its ids";
    DestroySingleObject(objects[1]);
    GUIManager::SendQueuedEvents();
    EXPECT_EQ(0u, GetComponentGUIStateCount());
}

// ---- measuring, with a text generator of fixed advance ----

namespace
{
// Every character is 10 points wide and a line 12 high; a positive wrap width breaks lines at it.
class FixedAdvanceText : public TextRendering::ITextRendering
{
public:
    // Works out the bounds from the text's length and the wrap width alone, so the font may be
    // anything, and stores the settings that the measuring tests check afterwards.
    TextRendering::CachedTextMesh* GetCachedTextMesh(const UTF16String& text, TextRendering::FontImpl*, int anchor, int alignment,
                                                     bool richText, bool pixelCorrect, ColorRGBA color, int fontSize, float wrapWidth,
                                                     float tabSize, float lineSpacing, float scale, int fontStyle, int keepFrames) override
    {
        lastAlignment = alignment;
        lastPixelCorrect = pixelCorrect;
        lastTabSize = tabSize;
        lastLineSpacing = lineSpacing;
        lastKeepFrames = keepFrames;
        lastScale = scale;
        lastWrapWidth = wrapWidth;
        (void)anchor; (void)richText; (void)color; (void)fontSize; (void)fontStyle;
        const float width = 10.0f * static_cast<float>(text.GetLength());
        float lines = 1.0f, shown = width;
        // A wrap width of 0 or less means no wrapping, and text that fits stays on one line.
        if (wrapWidth > 0.0f && width > wrapWidth)
        {
            // Breaks by character count: a width of 50 takes 5 characters a line, so 12 characters
            // need ceil(12 / 5) = 3 lines and the bounds are 50 x 36. At least one character goes
            // on each line, which keeps a width below 10 from dividing by zero.
            const float perLine = std::max(1.0f, std::floor(wrapWidth / 10.0f));
            lines = std::ceil(static_cast<float>(text.GetLength()) / perLine);
            shown = perLine * 10.0f;
        }
        // Each mesh has its own allocation, so pointers handed out earlier stay valid while the
        // vector grows, until a flush. The vector's size also tells a test how many texts were
        // generated.
        meshes.emplace_back(std::make_unique<TextRendering::CachedTextMesh>());
        meshes.back()->bounds = Rectf(0, 0, shown, 12.0f * lines);
        return meshes.back().get();
    }
    Vector2f GetCursorPosition(TextRendering::CachedTextMesh&, const Rectf&, int) override { return Vector2f(0, 0); }
    int GetCursorIndex(TextRendering::CachedTextMesh&, const Rectf&, const Vector2f&) override { return 0; }
    void FlushCachedTextMeshes() override { meshes.clear(); }
    int GetFittingCharacterCount(TextRendering::FontImpl&, const uint16_t*, int count, int, int, float) override { return count; }

    std::vector<std::unique_ptr<TextRendering::CachedTextMesh>> meshes;
    // -1 differs from the values that the tests look for, so a check cannot pass on a generator
    // that was not called.
    int lastAlignment = -1, lastKeepFrames = -1;
    bool lastPixelCorrect = false;
    float lastTabSize = 0, lastLineSpacing = 0, lastScale = 0, lastWrapWidth = -1;
};

// Puts the fixed-advance generator in the place of the text module and sets up round numbers:
// padding adds 3 + 4 = 7 across and 2 + 5 = 7 down, and the font has a line spacing of 20 at size
// 16.
class IMGUIMeasure : public IMGUIScriptCall
{
protected:
    void SetUp() override
    {
        IMGUIScriptCall::SetUp();
        // The interface is a global pointer and m_Text is a member of the fixture, so the old one
        // is kept here and put back in TearDown before the fixture goes.
        m_Previous = GetTextRenderingInterface();
        SetTextRenderingInterface(&m_Text);
        m_Font = CreateObjectFromCode<TextRendering::Font>();
        m_Font->SetFontSize(16);
        m_Font->SetLineSpacing(20.0f);
        m_Style.font = m_Font->GetInstanceID();
        m_Style.padding = {3, 4, 2, 5};
    }
    void TearDown() override
    {
        SetTextRenderingInterface(m_Previous);
        DestroySingleObject(m_Font);
        IMGUIScriptCall::TearDown();
    }
    GUIContent Text(const char* utf8)
    {
        GUIContent content;
        content.m_Text.InitFromUTF8(utf8);
        return content;
    }

    TextRendering::ITextRendering* m_Previous = nullptr;
    FixedAdvanceText m_Text;
    TextRendering::Font* m_Font = nullptr;
    GUIStyle m_Style;
};
}

// Five characters are 50 wide and one line is 12 high; with padding that is 57 x 19. A fixed width
// or height replaces the measured value whole and gets no padding on top: 80, not 87.
TEST_F(IMGUIMeasure, SizesAddPaddingAndFixedSizesWinWithoutIt)
{
    GUIState& gui = *GetGUIStateForDisplay(0);
    EXPECT_EQ(Vector2f(50 + 7, 12 + 7), CalcSizeWithConstraints(m_Style, gui, Text("abcde"), Vector2f(0, 0)));
    m_Style.fixedWidth = 80;
    EXPECT_EQ(Vector2f(80, 12 + 7), CalcSizeWithConstraints(m_Style, gui, Text("abcde"), Vector2f(0, 0)));
    m_Style.fixedHeight = 30;
    // With both sizes fixed, neither the text nor the constraint of (5, 5) has any influence.
    for (const char* text : {"", "abcde", "a much longer text"})
        EXPECT_EQ(Vector2f(80, 30), CalcSizeWithConstraints(m_Style, gui, Text(text), Vector2f(5, 5))) << text;
    EXPECT_FLOAT_EQ(30.0f, CalcHeight(m_Style, gui, Text("abc"), 10));
    float minW = 0, maxW = 0;
    CalcMinMaxWidth(m_Style, gui, Text("abc"), minW, maxW);
    EXPECT_FLOAT_EQ(80.0f, minW);
    EXPECT_FLOAT_EQ(80.0f, maxW);
}

// An empty text is not 0 high. Its height comes from the font's line spacing, 20, and not from the
// generator's 12-point line, while the width is the padding alone.
TEST_F(IMGUIMeasure, EmptyContentIsOneLineHighPlusPadding)
{
    GUIState& gui = *GetGUIStateForDisplay(0);
    EXPECT_EQ(Vector2f(7, 20 + 7), CalcSizeWithConstraints(m_Style, gui, Text(""), Vector2f(0, 0)));
    // 20 * 32 / 16 = 40.
    m_Style.fontSize = 32;
    EXPECT_FLOAT_EQ(40.0f, FontLineHeight(m_Style)) << "line spacing scaled by the style's size over the font's";
}

TEST_F(IMGUIMeasure, FontSizesAboveFiveHundredMeasureAsFiveHundred)
{
    struct Case { int size; float height; };
    // The ceiling is 20 * 500 / 16 = 625, which 500, 501 and 800 share, while 499 still gives
    // 623.75. A size of 0 means the font's own size and so the unscaled 20.
    const Case cases[] = {{500, 20.0f * 500 / 16}, {501, 20.0f * 500 / 16}, {800, 20.0f * 500 / 16}, {499, 20.0f * 499 / 16}, {0, 20.0f}};
    for (const Case& c : cases)
    {
        m_Style.fontSize = c.size;
        EXPECT_FLOAT_EQ(c.height, FontLineHeight(m_Style)) << c.size;
    }
}

TEST_F(IMGUIMeasure, WrappedMinimumWidthIsAtMostThirtyTwoPlusPadding)
{
    GUIState& gui = *GetGUIStateForDisplay(0);
    struct Case { const char* text; bool wrap; float min, max; };
    // Ten characters are 100 wide, so with wrapping the minimum is capped at 32 and with padding
    // it is 39. Three characters are 30, below the cap, and keep their full width. Without
    // wrapping, the minimum equals the maximum.
    const Case cases[] = {{"abcdefghij", true, 32 + 7, 100 + 7}, {"abc", true, 30 + 7, 30 + 7}, {"abcdefghij", false, 100 + 7, 100 + 7}};
    for (const Case& c : cases)
    {
        m_Style.wordWrap = c.wrap;
        float minW = 0, maxW = 0;
        CalcMinMaxWidth(m_Style, gui, Text(c.text), minW, maxW);
        EXPECT_FLOAT_EQ(c.min, minW) << c.text << c.wrap;
        EXPECT_FLOAT_EQ(c.max, maxW) << c.text << c.wrap;
        EXPECT_FLOAT_EQ(0.0f, m_Text.lastWrapWidth) << "min and max widths measure without wrapping";
    }
}

TEST_F(IMGUIMeasure, HeightAtAWidthWrapsInsideThePaddingAndPassesTheFixedGeneratorValues)
{
    GUIState& gui = *GetGUIStateForDisplay(0);
    m_Style.wordWrap = true;
    // Changes only the scale that reaches the generator; the height below is still expected in
    // points. It is put back at the end because it belongs to the display's state.
    gui.m_PixelsPerPoint = 2.0f;
    // 57 wide less 7 padding = 50 = five characters a line: 12 characters are three lines.
    EXPECT_FLOAT_EQ(36.0f + 7.0f, CalcHeight(m_Style, gui, Text("abcdefghijkl"), 57));
    EXPECT_FLOAT_EQ(50.0f, m_Text.lastWrapWidth);
    EXPECT_EQ(3, m_Text.lastAlignment);
    EXPECT_TRUE(m_Text.lastPixelCorrect);
    EXPECT_FLOAT_EQ(16.0f, m_Text.lastTabSize);
    // The generator gets a spacing factor of 1, not the font's line spacing of 20.
    EXPECT_FLOAT_EQ(1.0f, m_Text.lastLineSpacing);
    EXPECT_EQ(5, m_Text.lastKeepFrames);
    EXPECT_FLOAT_EQ(2.0f, m_Text.lastScale) << "pixels per point times the matrix scale";
    gui.m_PixelsPerPoint = 1.0f;
}

TEST_F(IMGUIMeasure, WithoutTheTextModuleMinMaxStaysUnwrittenAndNoTextIsMade)
{
    GUIState& gui = *GetGUIStateForDisplay(0);
    SetTextRenderingInterface(nullptr);
    // The outputs are preset to -1 to show that they are not written without a text module. A
    // caller therefore has to give them a value before the call.
    float minW = -1, maxW = -1;
    CalcMinMaxWidth(m_Style, gui, Text("abc"), minW, maxW);
    EXPECT_FLOAT_EQ(-1.0f, minW);
    EXPECT_FLOAT_EQ(-1.0f, maxW);
    EXPECT_EQ(nullptr, GenerateTextForMeasure(m_Style, gui, Rectf(0, 0, 10, 10), Text("abc")));
    SetTextRenderingInterface(&m_Text);
}

// ---- clip texture, text anchors, image measuring ----

TEST_F(IMGUIScriptCall, ClipTextureIsOpaqueInsideWithATransparentBorderAndIsRemadeWhenGone)
{
    Texture2D* texture = GetGUIClipTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, GetGUIClipTexture()) << "made once";
    EXPECT_EQ(std::string("ZolvaGUIClip"), texture->GetName());
    EXPECT_EQ(16, texture->GetDataWidth());
    EXPECT_EQ(16, texture->GetDataHeight());
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            // The outermost ring of pixels is transparent, which leaves an opaque square of 14 x
            // 14 in the middle.
            const bool border = x == 0 || y == 0 || x == 15 || y == 15;
            EXPECT_FLOAT_EQ(border ? 0.0f : 1.0f, texture->GetPixel(0, x, y).a) << x << ", " << y;
        }
    }
    // The texture is destroyed behind the cache's back. The next call has to notice that and make
    // a new one instead of returning the dead pointer.
    DestroySingleObject(texture);
    Texture2D* again = GetGUIClipTexture();
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(16, again->GetDataWidth());
    DestroySingleObject(again);
}

TEST_F(IMGUIScriptCall, TextAnchorsByAlignment)
{
    const Rectf r(10, 20, 100, 20);
    const float th = 12;
    // Alignment counts row by row: the remainder by 3 picks x as the left edge, middle or right
    // edge, 10, 60 or 110, and the quotient picks y. The middle row is 20 + (20 - 12) / 2 = 24 and
    // the lower one 20 + 20 - 12 = 28. Alignment 5 is thus (110, 24).
    const Vector2f expected[9] = {{10, 20}, {60, 20}, {110, 20}, {10, 24}, {60, 24}, {110, 24}, {10, 28}, {60, 28}, {110, 28}};
    for (int alignment = 0; alignment < 9; ++alignment)
        EXPECT_EQ(expected[alignment], GUITextAnchorPoint(alignment, r, th)) << alignment;
    EXPECT_EQ(Vector2f(0, 0), GUITextAnchorPoint(9, r, th));
    EXPECT_EQ(Vector2f(0, 0), GUITextAnchorPoint(-1, r, th));
}

TEST_F(IMGUIScriptCall, ColoursBecomeClampedRoundedBytes)
{
    // -1 and 2 are clamped to 0 and 255. 0.5 * 255 = 127.5 rounds up to 128, and 0.2 * 255 gives
    // 51.
    const ColorRGBA c = GUIColorToBytes(ColorRGBAf(-1.0f, 0.5f, 2.0f, 0.2f));
    EXPECT_EQ(0, c.r);
    EXPECT_EQ(128, c.g);
    EXPECT_EQ(255, c.b);
    EXPECT_EQ(51, c.a);
}

TEST_F(IMGUIMeasure, ImageLeftOfTextHeightConstrainedKeepsItsAspect)
{
    GUIState& gui = *GetGUIStateForDisplay(0);
    Texture2D* image = CreateObjectFromCode<Texture2D>();
    image->InitTexture(64, 48, TextureFormat::Alpha8, 0);
    GUIContent content = Text("abcd");
    content.m_Image = image->GetInstanceID();
    // Without padding, the sums below hold nothing but the text, four characters at 10 points, and
    // the image.
    m_Style.padding = {0, 0, 0, 0};
    // 24 high: the image scales by 24 / 48 to 32 x 24.
    EXPECT_EQ(Vector2f(40 + 32, 24), CalcSizeWithConstraints(m_Style, gui, content, Vector2f(0, 24)));
    // Width-limited too, with the height ratio (44 / 48) not below the width ratio (56 / 64): the
    // image takes the width the text leaves, 16, and 12 high.
    EXPECT_EQ(Vector2f(56, 12), CalcSizeWithConstraints(m_Style, gui, content, Vector2f(56, 44)));
    // A height ratio below the width ratio scales by the height alone: 64 * 40 / 48 wide.
    const Vector2f byHeight = CalcSizeWithConstraints(m_Style, gui, content, Vector2f(56, 40));
    // 64 * 40 / 48 is about 53.3, so the result is about 93.3 wide and goes past the 56 that was
    // asked for. In this branch only the height limits the image.
    EXPECT_FLOAT_EQ(40.0f + 64.0f * 40.0f / 48.0f, byHeight.x);
    EXPECT_FLOAT_EQ(40.0f, byHeight.y);
    // Image only: the text adds nothing to the size, and the minimum and maximum widths are both
    // the image's own 64.
    m_Style.imagePosition = 2;
    EXPECT_EQ(Vector2f(64, 48), CalcSizeWithConstraints(m_Style, gui, content, Vector2f(0, 0)));
    float minW = 0, maxW = 0;
    CalcMinMaxWidth(m_Style, gui, content, minW, maxW);
    EXPECT_FLOAT_EQ(64.0f, minW);
    EXPECT_FLOAT_EQ(64.0f, maxW);
    DestroySingleObject(image);
}

TEST_F(IMGUIScriptCall, CreationInstallsTheQueuedEventStepAndTheRepaintHookAndDestructionRemovesThem)
{
    ASSERT_NE(nullptr, GetPlayerLoopModuleHooks().renderDisplayGUI);
    ScriptComponent component(kProbeRecord);
    GetIMGUIInterface()->AddGUIBehaviour(component.node);
    // Calls the hook directly, as the player loop would. The component does not use layout, so the
    // repaint is the only entry.
    GetPlayerLoopModuleHooks().renderDisplayGUI(0);
    ASSERT_EQ(1u, g_ProbeCalls.size());
    EXPECT_EQ(kGUIRepaint, g_ProbeCalls[0].type);
    InputEvent click(0);
    click.type = kGUIMouseDown;
    // Only queued here; the probe sees the click when the PreUpdate step is run by name on the
    // next line.
    GetGUIEventManager().PushEvent(click);
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PreUpdate", "IMGUISendQueuedEvents"));
    EXPECT_EQ(2u, g_ProbeCalls.size());
    EXPECT_EQ(kGUIMouseDown, g_ProbeCalls[1].type);
    GetGUIEventManager().Clear();
    component.node.RemoveFromList();
    IMGUIModule::Destroy();
    EXPECT_EQ(nullptr, GetPlayerLoopModuleHooks().renderDisplayGUI);
    // The step is gone together with the module, and running it by name then reports false.
    EXPECT_FALSE(PlayerLoopStepTable::Get().RunNativeStep("PreUpdate", "IMGUISendQueuedEvents"));
    IMGUIModule::Create();
}

// Script code reaches the GUI natives by name: the hot control set through one binding reads back
// through the other, the OnGUI depth is the GUI state's, a pop of an empty clip stack is refused
// with the clip stack's error, and the default skin is null with its error while the built-in
// resources have none.
TEST_F(IMGUIScriptCall, GUINativesAreReachedByNameThroughTheBindings)
{
    // Takes the table and the skin away first, so that the lookup at the end of the test has
    // nothing to find.
    DropBuiltinSkin();
    LogCapture log;
    KAVRIN_BINDING("ZolvaEngine.GUIUtility::Internal_SetHotControl(System.Int32)", void(int32_t))(1234);
    EXPECT_EQ(1234, GetHotControl());
    EXPECT_EQ(1234, KAVRIN_BINDING("ZolvaEngine.GUIUtility::Internal_GetHotControl()", int32_t())());
    SetHotControl(0);
    EXPECT_EQ(GetGUIState().m_OnGUIDepth, KAVRIN_BINDING("ZolvaEngine.GUIUtility::get_guiDepth()", int32_t())());

    KAVRIN_BINDING("ZolvaEngine.GUIClip::Internal_Pop()", void())();
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Invalid GUIClip stack popping")));

    EXPECT_EQ(nullptr, KAVRIN_BINDING("ZolvaEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)", ScriptingObjectPtr(int32_t))(0));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Failed to find default skin in editor resources!")));
}


// The default skin is looked up among the built-in resources once: a second call hands back the
// same script object without a lookup (the table is gone by then), and a skin that was destroyed
// is looked up again, found missing with the error, and found anew once the resource is back.
TEST_F(IMGUIScriptCall, DefaultSkinIsFoundOnceAndCachedUntilItIsGone)
{
    // Starts from empty resources, so the test itself decides when the table and the skin object
    // exist.
    DropBuiltinSkin();
    // A reference to the global manager: assigning an empty one to it further down clears the real
    // table, not a local copy.
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    builtins.RegisterBuiltinResources();
    const InstanceID skinID = BuiltinSkinInstanceID();
    ASSERT_NE(kInstanceIDNone, skinID);
    MonoBehaviour* skin = MakeBuiltinSkin(skinID);
    ASSERT_NE(nullptr, skin);
    // The script object is what the lookup returns, so it has to exist for the comparisons below
    // to mean anything.
    ASSERT_NE(nullptr, skin->GetInstance());
    auto getDefaultSkin = KAVRIN_BINDING("ZolvaEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)", ScriptingObjectPtr(int32_t));
    {
        LogCapture log;
        EXPECT_EQ(skin->GetInstance(), getDefaultSkin(0));
        EXPECT_EQ(0u, log.Count());
    }
    // No table, no lookups: only the cache can answer now.
    builtins = BuiltinResourceManager();
    {
        LogCapture log;
        EXPECT_EQ(skin->GetInstance(), getDefaultSkin(1)) << "the skin mode is not used";
        EXPECT_EQ(skin->GetInstance(), GetDefaultSkin(0));
        EXPECT_EQ(0u, log.Count());
    }
    // A cached skin is good only while its object lives. With the object gone the next call has to
    // look again, and as the table is empty by now, it fails with the error.
    DestroySingleObject(skin);
    {
        LogCapture log;
        EXPECT_EQ(nullptr, getDefaultSkin(0));
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains(kLogTypeError, "Failed to find default skin in editor resources!"));
    }
    builtins.RegisterBuiltinResources();
    // The new object takes the id that the freshly registered table gives, which is how the next
    // lookup can find it.
    MonoBehaviour* again = MakeBuiltinSkin(BuiltinSkinInstanceID());
    ASSERT_NE(nullptr, again);
    {
        LogCapture log;
        EXPECT_EQ(again->GetInstance(), getDefaultSkin(0));
        EXPECT_EQ(0u, log.Count());
    }
    builtins.DestroyAllResources();
    EXPECT_EQ(nullptr, Object::IDToPointer(skinID));
    builtins = BuiltinResourceManager();
}

// Each GUI frame starts on the default skin: a skin the previous frame (or any code outside a
// frame) left current is replaced before OnGUI runs, and the window functions' skins do not leak
// into the next frame. Without a default skin the frame runs with none, and says so.
TEST_F(IMGUIScriptCall, EveryFrameStartsOnTheDefaultSkin)
{
    auto* defaultSkin = reinterpret_cast<ZolvaEngine::GUISkin*>(m_BuiltinSkin->GetInstance());
    // A skin that is not the default one, made current before each frame so that a frame which
    // kept it would show.
    ZolvaEngine::GUISkin* other = ZolvaEngine::GUISkin_New();
    {
        LogCapture log;
        ScriptComponent component(kProbeRecord);
        // The counter doubles as the skin mode passed to the call, 0 and then 1.
        for (int frame = 0; frame < 2; ++frame)
        {
            ZolvaEngine::GUI_Statics()->s_GUISkin = other;
            GetIMGUIInterface()->CallOnGUI(0, component.ids, 0, frame, kavrin_gchandle_get_target(component.handle),
                                           GetMethodByName(IMGUIScriptCallTests_Probe, "OnGUI"), 5);
        }
        ASSERT_EQ(2u, g_ProbeCalls.size());
        EXPECT_EQ(defaultSkin, g_ProbeCalls[0].skin);
        EXPECT_EQ(defaultSkin, g_ProbeCalls[1].skin) << "skin mode 1 reads the same default skin";
        EXPECT_EQ(defaultSkin, ZolvaEngine::GUISkin_get_current()) << "the default skin was activated";
        EXPECT_EQ(0u, log.Count());
    }
    DropBuiltinSkin();
    g_ProbeCalls.clear();
    {
        LogCapture log;
        ScriptComponent component(kProbeRecord);
        ZolvaEngine::GUI_Statics()->s_GUISkin = other;
        GetIMGUIInterface()->CallOnGUI(0, component.ids, 0, 0, kavrin_gchandle_get_target(component.handle),
                                       GetMethodByName(IMGUIScriptCallTests_Probe, "OnGUI"), 5);
        ASSERT_EQ(1u, g_ProbeCalls.size());
        // Null and not the skin set above: the left-over skin is replaced even when there is no
        // default to put in its place.
        EXPECT_EQ(nullptr, g_ProbeCalls[0].skin);
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Failed to find default skin in editor resources!")));
    }
    // Script statics outlive the test, so the skin is not left current for the next one.
    ZolvaEngine::GUI_Statics()->s_GUISkin = nullptr;
}

namespace
{
// A script object holding a native style record the way a script GUIStyle does.
struct StyleHolder
{
    kavrin::Object header;
    // The natives go by the field's name, so this class can take the place of the script GUIStyle.
    // It holds the address of the native record, or 0 for none.
    intptr_t nativeStyle;
};
}

KAVRIN_BEGIN_CLASS(IMGUIScriptCallTests_StyleHolder, StyleHolder, kProbeAssembly, "public class IMGUIScriptCallTests.StyleHolder")
    KAVRIN_FIELD(nativeStyle, "public")
KAVRIN_END_CLASS()

// A window declared with a style draws it with its title during the repaint (the title's text is
// generated then), and not during other events; a style object without a native record is
// refused with an error.
TEST_F(IMGUIWindows, AWindowDrawsItsStyleWithItsTitleDuringTheRepaintOnly)
{
    LogCapture log;
    FixedAdvanceText text;
    // The text interface is global and the generator a local, so the previous one is kept here and
    // put back before the test returns.
    TextRendering::ITextRendering* previous = GetTextRenderingInterface();
    SetTextRenderingInterface(&text);
    TextRendering::Font* font = CreateObjectFromCode<TextRendering::Font>();
    font->SetFontSize(16);
    GUIStyle native;
    native.font = font->GetInstanceID();
    const struct
    {
        bool withRecord;
        size_t titleTexts;
        size_t errors;
    } cases[] = {{true, 1, 0}, {false, 0, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.withRecord);
        kavrin::Object* holder = kavrin_object_new(IMGUIScriptCallTests_StyleHolder);
        // The record is a local that outlives both holders; the holder only points at it and owns
        // nothing.
        reinterpret_cast<StyleHolder*>(holder)->nativeStyle = c.withRecord ? reinterpret_cast<intptr_t>(&native) : 0;
        // The style object is needed again in later dispatches, so it is held by a handle and
        // fetched anew at each declaration.
        const uint32_t holderHandle = kavrin_gchandle_new(holder, false);
        GUIContent title;
        title.m_Text.InitFromUTF8("Win");
        WindowingComponent component("c", 1);
        component.extra = [&](GUIState& gui) {
            if (gui.GetCurrentEvent().type == kGUILayout)
                GUIDoWindow(gui, 1, 0, Rectf(10, 10, 100, 50), kavrin_gchandle_get_target(component.functionHandle), title,
                            kavrin_gchandle_get_target(holderHandle), WindowSkin(), false);
        };
        GetIMGUIInterface()->AddGUIBehaviour(component.node);
        // The log runs through both rounds, so the total is compared with the count from before
        // this round. That shows that the refused style logs one error and nothing else does.
        const size_t errorsBefore = log.Count(kLogTypeError);
        // Declares the window in the layout pass and then hands out the click, all without a
        // repaint, so no title text may have been generated yet.
        Dispatch(WindowEvent(kGUIMouseDown, 300, 300));
        EXPECT_EQ(0u, text.meshes.size()) << "no drawing outside the repaint";
        GUIManager::RepaintDisplay(0);
        EXPECT_EQ(c.titleTexts, text.meshes.size());
        EXPECT_EQ(c.errors, log.Count(LogExpectation().Type(kLogTypeError).Message(
                                "GUIStyle without a native style record: it was destroyed or never created")));
        EXPECT_EQ(errorsBefore + c.errors, log.Count(kLogTypeError));
        // The number of meshes is the count of generated texts, so it is emptied for the next
        // round.
        text.meshes.clear();
        component.node.RemoveFromList();
        kavrin_gchandle_free(holderHandle);
    }
    SetTextRenderingInterface(previous);
    DestroySingleObject(font);
}

// The style record natives: a record made and freed by the script style's constructor and
// finalizer natives; states 0 to 7 and offsets 0 to 3 point into the record behind "nativeStyle", one
// past either end is refused with an error; an offset assigned from another record copies its four
// integers; fields and the name read and write the record.
TEST_F(IMGUIScriptCall, StyleRecordNativesReachTheRecordBehindTheScriptStyle)
{
    LogCapture log;
    const intptr_t made = KAVRIN_BINDING("ZolvaEngine.GUIStyle::Internal_Create(ZolvaEngine.GUIStyle)", intptr_t(ScriptingObjectPtr))(nullptr);
    ASSERT_NE(0, made);
    EXPECT_TRUE(reinterpret_cast<GUIStyle*>(made)->stretchWidth) << "a default record";
    KAVRIN_BINDING("ZolvaEngine.GUIStyle::Internal_Destroy(System.IntPtr)", void(intptr_t))(made);
    EXPECT_TRUE(KAVRIN_BINDING("ZolvaEngine.GUI::get_usePageScrollbars()", bool())());

    GUIStyle native;
    kavrin::Object* holder = kavrin_object_new(IMGUIScriptCallTests_StyleHolder);
    reinterpret_cast<StyleHolder*>(holder)->nativeStyle = reinterpret_cast<intptr_t>(&native);
    // The text lists only the script parameters. The C++ type puts the style object in front of
    // them, because these are instance methods.
    auto statePtr = KAVRIN_BINDING("ZolvaEngine.GUIStyle::GetStyleStatePtr(System.Int32)", intptr_t(ScriptingObjectPtr, int32_t));
    auto offsetPtr = KAVRIN_BINDING("ZolvaEngine.GUIStyle::GetRectOffsetPtr(System.Int32)", intptr_t(ScriptingObjectPtr, int32_t));
    const struct
    {
        int32_t index;
        bool state;
        // The expected values are addresses inside the record itself, so what a script writes
        // through such a pointer lands in the style.
        intptr_t expected;
    } cases[] = {{0, true, reinterpret_cast<intptr_t>(&native.states[0])},
                 {7, true, reinterpret_cast<intptr_t>(&native.states[7])},
                 {0, false, reinterpret_cast<intptr_t>(&native.border)},
                 {3, false, reinterpret_cast<intptr_t>(&native.overflow)}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.state ? statePtr(holder, c.index) : offsetPtr(holder, c.index)) << c.index << (c.state ? " state" : " offset");
    auto assign = KAVRIN_BINDING("ZolvaEngine.GUIStyle::AssignRectOffset(System.Int32,System.IntPtr)", void(ScriptingObjectPtr, int32_t, intptr_t));
    // Gives the full class name of the managed exception that the call threw, or an empty string
    // when it threw none, so that a call which is not refused fails the comparison.
    auto raisedBy = [](const std::function<void()>& call) {
        try
        {
            call();
        }
        catch (const kavrin::ManagedException& exception)
        {
            return std::string(kavrin_class_get_full_name(kavrin_object_get_class(exception.exception())));
        }
        return std::string();
    };
    ScriptValues::RectOffset source = {1, 2, 3, 4};
    // Values that occur nowhere else in the test: if a refused assignment wrote all the same, one
    // of the four offsets would show 91 on its left.
    ScriptValues::RectOffset refusedSource = {91, 92, 93, 94};
    // Its record field is not set here, and so it looks like a style whose record has been
    // released.
    kavrin::Object* destroyed = kavrin_object_new(IMGUIScriptCallTests_StyleHolder);
    // Indices one past each end, a null source and a style whose record is gone.
    const struct
    {
        const char* what;
        std::function<void()> call;
        const char* raised;
    } refusals[] = {
        {"state -1", [&] { statePtr(holder, -1); }, "System.ArgumentException"},
        {"state 8", [&] { statePtr(holder, 8); }, "System.ArgumentException"},
        {"offset -1", [&] { offsetPtr(holder, -1); }, "System.ArgumentException"},
        {"offset 4", [&] { offsetPtr(holder, 4); }, "System.ArgumentException"},
        {"assign offset 4", [&] { assign(holder, 4, reinterpret_cast<intptr_t>(&refusedSource)); }, "System.ArgumentException"},
        {"assign null source", [&] { assign(holder, 2, 0); }, "System.NullReferenceException"},
        {"assign to a destroyed style", [&] { assign(destroyed, 2, reinterpret_cast<intptr_t>(&refusedSource)); }, "System.NullReferenceException"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(r.raised, raisedBy(r.call)) << r.what;
    // All four offsets are checked and not just the one addressed, since a wrong index would write
    // to a neighbour.
    for (const ScriptValues::RectOffset* offset : {&native.border, &native.margin, &native.padding, &native.overflow})
        EXPECT_NE(91, offset->left) << "nothing was assigned";

    // Index 2 is the padding, between the border at 0 and the overflow at 3. Checking the first
    // and the last of the four integers, 1 on the left and 4 at the bottom, covers both ends of
    // the copy.
    assign(holder, 2, reinterpret_cast<intptr_t>(&source));
    EXPECT_EQ(1, native.padding.left);
    EXPECT_EQ(4, native.padding.bottom);
    KAVRIN_BINDING("ZolvaEngine.GUIStyle::set_fixedHeight(System.Single)", void(ScriptingObjectPtr, float))(holder, 21.5f);
    EXPECT_FLOAT_EQ(21.5f, native.fixedHeight);
    EXPECT_FLOAT_EQ(21.5f, KAVRIN_BINDING("ZolvaEngine.GUIStyle::get_fixedHeight()", float(ScriptingObjectPtr))(holder));
    KAVRIN_BINDING("ZolvaEngine.GUIStyle::set_name(System.String)", void(ScriptingObjectPtr, ScriptingStringPtr))(holder, ScriptingStringNew("box"));
    EXPECT_EQ(core::string("box"), native.name);
}
