// The widget library's event system over real game objects and script components, in its own
// process: the seventeen handler kinds and EventTrigger's relays, the raycaster registry and the
// hit order, the event system's module choice, its selection with the re-entrancy guard, objects
// and the system itself destroyed during dispatch, and the input module base's enter/exit walk.
// A scripted raycaster and a scripted module stand in for the graphic raycaster and the input
// modules.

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
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/ReflectionMethodsCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The boot skips static initialization because the fixture's SetUpTestSuite runs
// RunStaticInitCreate itself, before it registers the classes.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace EventSystemTests
{
// Every class definition in this file is registered under this name and the managed runtime is
// started with it; the two have to match for the test classes to be there.
const char kAssembly[] = "EventSystemTests.dll";
using namespace ZolvaEngine::EventSystems;
using ScriptGameObject = ZolvaEngine::GameObject;
using ScriptCamera = ZolvaEngine::Camera;

// The common log of modules, selection receivers and hover receivers. An entry is a verb and a
// tag, such as "process 1" or "select 1 guarded", so one comparison checks both who was called and
// in what order. Tests clear it between their phases.
std::vector<std::string> g_Calls;

// Goes from the script wrapper to the instance id, from there to the native object, and destroys
// that. The scripted classes call it from inside their handlers, so the object disappears while
// the event system is still in the middle of a dispatch.
void DestroyScriptObject(kavrin::Object* wrapper) { DestroyObjectHighLevel(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(wrapper))); }

// ---- a scripted raycaster: appends its list of hits, with the priorities and camera it is given ----
struct TestRaycaster
{
    BaseRaycaster base;
    // Handed out as the event camera. Null, the default of MakeRaycaster, means that the hit order
    // has no camera depth to compare and turns to the priorities.
    ScriptCamera* camera;
    int32_t sortOrder;
    int32_t renderOrder;
    // Makes IsActive answer false while the component stays enabled and registered, which
    // disabling the component could not do, as that takes it out of the registry.
    bool inactive;
    bool raise;
    // Filled by the tests and copied into the results on each cast, so the same script of hits can
    // be cast again and again.
    RaycastResultList* hits;
    ScriptGameObject* destroyOnRaycast;   // an object this raycaster destroys after appending its hits
    bool keepIndex;                       // appends its hits with their scripted index (ties left to the sort)
    // Lets the failure happen after the cast, at the moment the sort reads the raycaster's
    // priority.
    bool raiseOnSortOrder;
};

// Both priorities start at INT32_MIN, the value the raycaster base reports by default, so an
// unconfigured test raycaster ranks like a real one. The hit list is made here so that tests can
// add to it at once.
void TestRaycaster_ctor(TestRaycaster* self)
{
    self->sortOrder = INT32_MIN;
    self->renderOrder = INT32_MIN;
    self->hits = reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult));
}

// Plays back the scripted hits. A raycaster set to raise does so before it appends anything, so a
// failed cast leaves no partial hits in the results.
void TestRaycaster_Raycast(TestRaycaster* self, PointerEventData* eventData, RaycastResultList* results)
{
    if (self->raise)
        kavrin_raise_invalid_operation("raycaster failed");
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(self->hits); ++i)
    {
        RaycastResult hit = kavrin::list_detail::GetItem(self->hits, i);
        // Works on a copy, so the stamps for module, index and screen position do not change the
        // scripted list.
        hit.module = &self->base;
        // The index is the number of hits already in the results, which makes it run on across
        // raycasters: after one that appended two hits, the next one's first hit gets 2.
        if (!self->keepIndex)
            hit.index = static_cast<float>(kavrin::list_detail::GetCount(results));
        hit.screenPosition = eventData->m_Position;
        kavrin::list_detail::Add(results, hit);
    }
    // Comes last, when the hits are already in the results. The sort that follows then meets hits
    // whose module may have been destroyed.
    if (self->destroyOnRaycast != nullptr)
        DestroyScriptObject(&self->destroyOnRaycast->base.header);
}

ScriptCamera* TestRaycaster_get_eventCamera(TestRaycaster* self) { return self->camera; }
int32_t TestRaycaster_get_sortOrderPriority(TestRaycaster* self)
{
    if (self->raiseOnSortOrder)
        kavrin_raise_invalid_operation("no sort order");
    return self->sortOrder;
}
int32_t TestRaycaster_get_renderOrderPriority(TestRaycaster* self) { return self->renderOrder; }
// Two conditions: the scripted flag must be clear, and the widget base must agree that the
// component is enabled on an active object.
bool TestRaycaster_IsActive(TestRaycaster* self) { return !self->inactive && UIBehaviour_IsActive(&self->base.base); }

// ---- a scripted input module: records each slot call ----
struct TestModule
{
    BaseInputModule base;
    int32_t tag;
    bool unsupported;
    bool wantsActivation;
    // The one pointer id for which this module reports a pointer over an object.
    int32_t overPointer;
    bool destroySystemOnProcess;
};

// The base constructor runs first, then the id is moved to 1000. Left at zero, the module would
// claim that pointer 0 is over something without a test having asked for it.
void TestModule_ctor(TestModule* self)
{
    BaseInputModule_ctor(&self->base);
    self->overPointer = 1000;
}
// Starts with a blank, so that "process" and tag 1 join to "process 1".
std::string TestModuleTag(TestModule* self) { return " " + std::to_string(self->tag); }
// Logs before it destroys. The system's shutdown calls DeactivateModule from inside the
// destruction, so the log must read process first and deactivate after it.
void TestModule_Process(TestModule* self)
{
    g_Calls.push_back("process" + TestModuleTag(self));
    if (self->destroySystemOnProcess)
        DestroyScriptObject(&ZolvaEngine::Component_get_gameObject(&self->base.base.base.base.base)->base.header);
}
void TestModule_UpdateModule(TestModule* self) { g_Calls.push_back("update" + TestModuleTag(self)); }
void TestModule_ActivateModule(TestModule* self) { g_Calls.push_back("activate" + TestModuleTag(self)); }
void TestModule_DeactivateModule(TestModule* self) { g_Calls.push_back("deactivate" + TestModuleTag(self)); }
bool TestModule_IsModuleSupported(TestModule* self) { return !self->unsupported; }
// The scripted wish alone is not enough: the base has to agree as well, so whatever the base asks
// for still holds for this module.
bool TestModule_ShouldActivateModule(TestModule* self) { return self->wantsActivation && BaseInputModule_ShouldActivateModule(&self->base); }
bool TestModule_IsPointerOverGameObject(TestModule* self, int32_t pointerId) { return pointerId == self->overPointer; }

// ---- selection handlers, with what they do while called ----
enum class SelectAction : int32_t
{
    None = 0,
    SelectOtherOnSelect = 1,
    DestroyOwnObjectOnDeselect = 2,
    DestroySystemOnDeselect = 3,
};

// A selectable component. `action` chooses what it does besides logging, `other` is the object it
// tries to select from inside OnSelect, and `system` must be set before the first select, since
// OnSelect reads the guard from it.
struct SelectReceiver
{
    ZolvaEngine::MonoBehaviour base;
    int32_t tag;
    SelectAction action;
    ScriptGameObject* other;
    EventSystem* system;
};

// The record of each select and deselect call, in the order in which g_Calls logs them.
std::vector<kavrin::Object*> g_SelectRecords;


// Adds " guarded" to the log entry when the system's re-entrancy guard is up during the call, so
// the plain log comparison also checks the guard. The nested selection comes after the logging and
// is meant to be refused.
void SelectReceiver_OnSelect(SelectReceiver* self, BaseEventData* eventData)
{
    g_Calls.push_back("select " + std::to_string(self->tag) + (EventSystem_get_alreadySelecting(self->system) ? " guarded" : ""));
    g_SelectRecords.push_back(reinterpret_cast<kavrin::Object*>(eventData));
    if (self->action == SelectAction::SelectOtherOnSelect)
        EventSystem_SetSelectedGameObject(self->system, self->other, eventData);
}

// Logs without the guard mark, so the deselect entries say nothing about the guard. The destroying
// actions follow the logging and take away either this receiver's object or the event system's,
// both before the new selection has been told.
void SelectReceiver_OnDeselect(SelectReceiver* self, BaseEventData* eventData)
{
    g_Calls.push_back("deselect " + std::to_string(self->tag));
    g_SelectRecords.push_back(reinterpret_cast<kavrin::Object*>(eventData));
    if (self->action == SelectAction::DestroyOwnObjectOnDeselect)
        DestroyScriptObject(&ZolvaEngine::Component_get_gameObject(&self->base.base.base)->base.header);
    else if (self->action == SelectAction::DestroySystemOnDeselect)
        DestroyScriptObject(&ZolvaEngine::Component_get_gameObject(&self->system->base.base.base.base)->base.header);
}

// ---- a handler of every kind: records the kind's number and the record ----
struct AllHandler
{
    ZolvaEngine::MonoBehaviour base;
};

// The numbers of the kinds called. Together with g_KindRecords it shows for one dispatch which
// method ran and what it was handed.
std::vector<int32_t> g_Kinds;
std::vector<kavrin::Object*> g_KindRecords;

// The number is a template argument because a handler method is not told its kind at run time. The
// class definition binds 0 to OnPointerEnter through 16 to OnCancel, and the record type changes
// along with it: pointer records for 0 to 10, an axis record for 14, base records for the others.
template <int32_t Kind, class Record>
void AllHandler_On(AllHandler*, Record* eventData)
{
    g_Kinds.push_back(Kind);
    g_KindRecords.push_back(reinterpret_cast<kavrin::Object*>(eventData));
}

// ---- enter/exit receivers ----
struct HoverReceiver
{
    ZolvaEngine::MonoBehaviour base;
    int32_t tag;
};
// Enter and exit write into the same log, so a comparison shows how the two are interleaved as
// well as which objects got them.
void HoverReceiver_OnPointerEnter(HoverReceiver* self, PointerEventData*) { g_Calls.push_back("enter " + std::to_string(self->tag)); }
void HoverReceiver_OnPointerExit(HoverReceiver* self, PointerEventData*) { g_Calls.push_back("exit " + std::to_string(self->tag)); }

// ---- an EventTrigger listener ----
struct TriggerSink
{
    // A plain managed object and not a component. It serves as the target of a delegate, so the
    // header has to be the first member.
    kavrin::Object header;
    int32_t tag;
    EventTrigger* grow;     // a trigger this listener adds an entry to while called
    EventTrigger* shrink;   // a trigger this listener empties while called
};
// The tag of the listener and the record it got, one pair for each relayed call.
std::vector<std::pair<int32_t, kavrin::Object*>> g_Relayed;

// Logs first and then changes the trigger's entry list, while the trigger is still walking it. The
// tests use this to grow or empty the list in the middle of a relay.
void TriggerSink_Receive(TriggerSink* self, kavrin::Object* eventData)
{
    g_Relayed.emplace_back(self->tag, eventData);
    if (self->grow != nullptr)
    {
        EventTriggerEntry* entry = EventTriggerEntry_New();
        entry->eventID = EventTriggerType::Submit;
        kavrin::list_detail::Add(EventTrigger_get_triggers(self->grow), entry);
    }
    if (self->shrink != nullptr)
        kavrin::list_detail::Clear(EventTrigger_get_triggers(self->shrink));
}

// Derives from BaseInput and adds nothing. Only its class differs, which is what the search for a
// module's default input has to notice.
struct PlainInputSource
{
    BaseInput base;
};

// ---- physics queries standing in for the physics layer: scripted hits, the arguments recorded ----
std::vector<ZolvaEngine::RaycastHit> g_Hits3D;
std::vector<ZolvaEngine::RaycastHit2D> g_Hits2D;
struct PhysicsCall
{
    std::string query;
    float distance;
    int32_t mask;
    kavrin::Array* buffer;
};
std::vector<PhysicsCall> g_PhysicsCalls;

// Returns a new array exactly as long as the scripted hits. The ray is ignored, so a test controls
// what is hit through g_Hits3D alone and checks distance and mask through the recorded call.
kavrin::ArrayOf<ZolvaEngine::RaycastHit>* FakePhysics_RaycastAll(ZolvaEngine::Ray, float maxDistance, int32_t layerMask)
{
    g_PhysicsCalls.push_back({"all3D", maxDistance, layerMask, nullptr});
    auto* hits = static_cast<kavrin::ArrayOf<ZolvaEngine::RaycastHit>*>(kavrin_array_new(ZolvaEngine_RaycastHit, g_Hits3D.size()));
    for (size_t i = 0; i < g_Hits3D.size(); ++i)
        (*hits)[static_cast<uint32_t>(i)] = g_Hits3D[i];
    return hits;
}

// Fills the caller's array up to its length and returns how many hits it wrote. Slots beyond that
// number keep what an earlier query left there, so the caller has to go by the count.
int32_t FakePhysics_RaycastNonAlloc(ZolvaEngine::Ray, kavrin::ArrayOf<ZolvaEngine::RaycastHit>* results, float maxDistance, int32_t layerMask)
{
    g_PhysicsCalls.push_back({"buffer3D", maxDistance, layerMask, results});
    size_t n = 0;
    for (; n < g_Hits3D.size() && n < results->length; ++n)
        (*results)[static_cast<uint32_t>(n)] = g_Hits3D[n];
    return static_cast<int32_t>(n);
}

// The allocating 2D query: logged under its own name, so that a test can see which of the two
// raycasters asked.
kavrin::ArrayOf<ZolvaEngine::RaycastHit2D>* FakePhysics_GetRayIntersectionAll(ZolvaEngine::Ray, float distance, int32_t layerMask)
{
    g_PhysicsCalls.push_back({"all2D", distance, layerMask, nullptr});
    auto* hits = static_cast<kavrin::ArrayOf<ZolvaEngine::RaycastHit2D>*>(kavrin_array_new(ZolvaEngine_RaycastHit2D, g_Hits2D.size()));
    for (size_t i = 0; i < g_Hits2D.size(); ++i)
        (*hits)[static_cast<uint32_t>(i)] = g_Hits2D[i];
    return hits;
}

// Like the 3D version, it stops at the end of the buffer: two scripted hits and a buffer of one
// give one hit and the result 1.
int32_t FakePhysics_GetRayIntersectionNonAlloc(ZolvaEngine::Ray, kavrin::ArrayOf<ZolvaEngine::RaycastHit2D>* results, float distance, int32_t layerMask)
{
    g_PhysicsCalls.push_back({"buffer2D", distance, layerMask, results});
    size_t n = 0;
    for (; n < g_Hits2D.size() && n < results->length; ++n)
        (*results)[static_cast<uint32_t>(n)] = g_Hits2D[n];
    return static_cast<int32_t>(n);
}

// Pins the screen to 64 by 64 pixels, so the pixel limits in the tests are known numbers: (32, 32)
// is the centre and x = 64 is already outside.
class PhysicsTestScreen : public ScreenManager
{
public:
    int GetWidth() override { return 64; }
    int GetHeight() override { return 64; }
};
}

using namespace EventSystemTests;

// Methods declared as override take the place of the base class's virtual ones, so the event
// system reaches the scripted answers through its ordinary calls. The names matter in other
// definitions too: Receive is looked up by name with one parameter, the FakePhysics queries by
// name alone, and the AllHandler methods must keep the number that belongs to their kind.
KAVRIN_BEGIN_CLASS(EventSystemTests_TestRaycaster, TestRaycaster, EventSystemTests::kAssembly,
                   "public class EventSystemTests.TestRaycaster : ZolvaEngine.EventSystems.BaseRaycaster")
    KAVRIN_FIELD(camera, "public")
    KAVRIN_FIELD(sortOrder, "public")
    KAVRIN_FIELD(renderOrder, "public")
    KAVRIN_FIELD(inactive, "public")
    KAVRIN_FIELD(raise, "public")
    KAVRIN_FIELD(hits, "public")
    KAVRIN_FIELD(destroyOnRaycast, "public")
    KAVRIN_FIELD(keepIndex, "public")
    KAVRIN_FIELD(raiseOnSortOrder, "public")
    KAVRIN_METHOD(TestRaycaster_ctor, "public .ctor()")
    KAVRIN_METHOD(TestRaycaster_Raycast, "public override Raycast(eventData, resultAppendList)")
    KAVRIN_METHOD(TestRaycaster_get_eventCamera, "public override get_eventCamera()")
    KAVRIN_METHOD(TestRaycaster_get_sortOrderPriority, "public override get_sortOrderPriority()")
    KAVRIN_METHOD(TestRaycaster_get_renderOrderPriority, "public override get_renderOrderPriority()")
    KAVRIN_METHOD(TestRaycaster_IsActive, "public override IsActive()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(EventSystemTests_TestModule, TestModule, EventSystemTests::kAssembly,
                   "public class EventSystemTests.TestModule : ZolvaEngine.EventSystems.BaseInputModule")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_FIELD(unsupported, "public")
    KAVRIN_FIELD(wantsActivation, "public")
    KAVRIN_FIELD(overPointer, "public")
    KAVRIN_FIELD(destroySystemOnProcess, "public")
    KAVRIN_METHOD(TestModule_ctor, "public .ctor()")
    KAVRIN_METHOD(TestModule_Process, "public override Process()")
    KAVRIN_METHOD(TestModule_UpdateModule, "public override UpdateModule()")
    KAVRIN_METHOD(TestModule_ActivateModule, "public override ActivateModule()")
    KAVRIN_METHOD(TestModule_DeactivateModule, "public override DeactivateModule()")
    KAVRIN_METHOD(TestModule_IsModuleSupported, "public override IsModuleSupported()")
    KAVRIN_METHOD(TestModule_ShouldActivateModule, "public override ShouldActivateModule()")
    KAVRIN_METHOD(TestModule_IsPointerOverGameObject, "public override IsPointerOverGameObject(pointerId)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(EventSystemTests_SelectAction, SelectAction, EventSystemTests::kAssembly, "public enum EventSystemTests.SelectAction : int")
    KAVRIN_ENUM_VALUE(None, SelectAction::None)
    KAVRIN_ENUM_VALUE(SelectOtherOnSelect, SelectAction::SelectOtherOnSelect)
    KAVRIN_ENUM_VALUE(DestroyOwnObjectOnDeselect, SelectAction::DestroyOwnObjectOnDeselect)
    KAVRIN_ENUM_VALUE(DestroySystemOnDeselect, SelectAction::DestroySystemOnDeselect)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(EventSystemTests_SelectReceiver, SelectReceiver, EventSystemTests::kAssembly,
                   "public class EventSystemTests.SelectReceiver : ZolvaEngine.MonoBehaviour, ZolvaEngine.EventSystems.ISelectHandler, "
                   "ZolvaEngine.EventSystems.IDeselectHandler")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_FIELD(action, "public")
    KAVRIN_FIELD(other, "public")
    KAVRIN_FIELD(system, "public")
    KAVRIN_METHOD(SelectReceiver_OnSelect, "public virtual OnSelect(eventData)")
    KAVRIN_METHOD(SelectReceiver_OnDeselect, "public virtual OnDeselect(eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(EventSystemTests_AllHandler, AllHandler, EventSystemTests::kAssembly,
                   "public class EventSystemTests.AllHandler : ZolvaEngine.MonoBehaviour, "
                   "ZolvaEngine.EventSystems.IPointerEnterHandler, ZolvaEngine.EventSystems.IPointerExitHandler, "
                   "ZolvaEngine.EventSystems.IPointerDownHandler, ZolvaEngine.EventSystems.IPointerUpHandler, "
                   "ZolvaEngine.EventSystems.IPointerClickHandler, ZolvaEngine.EventSystems.IInitializePotentialDragHandler, "
                   "ZolvaEngine.EventSystems.IBeginDragHandler, ZolvaEngine.EventSystems.IDragHandler, "
                   "ZolvaEngine.EventSystems.IEndDragHandler, ZolvaEngine.EventSystems.IDropHandler, "
                   "ZolvaEngine.EventSystems.IScrollHandler, ZolvaEngine.EventSystems.IUpdateSelectedHandler, "
                   "ZolvaEngine.EventSystems.ISelectHandler, ZolvaEngine.EventSystems.IDeselectHandler, "
                   "ZolvaEngine.EventSystems.IMoveHandler, ZolvaEngine.EventSystems.ISubmitHandler, ZolvaEngine.EventSystems.ICancelHandler")
    KAVRIN_METHOD((AllHandler_On<0, PointerEventData>), "public virtual OnPointerEnter(eventData)")
    KAVRIN_METHOD((AllHandler_On<1, PointerEventData>), "public virtual OnPointerExit(eventData)")
    KAVRIN_METHOD((AllHandler_On<2, PointerEventData>), "public virtual OnPointerDown(eventData)")
    KAVRIN_METHOD((AllHandler_On<3, PointerEventData>), "public virtual OnPointerUp(eventData)")
    KAVRIN_METHOD((AllHandler_On<4, PointerEventData>), "public virtual OnPointerClick(eventData)")
    KAVRIN_METHOD((AllHandler_On<5, PointerEventData>), "public virtual OnInitializePotentialDrag(eventData)")
    KAVRIN_METHOD((AllHandler_On<6, PointerEventData>), "public virtual OnBeginDrag(eventData)")
    KAVRIN_METHOD((AllHandler_On<7, PointerEventData>), "public virtual OnDrag(eventData)")
    KAVRIN_METHOD((AllHandler_On<8, PointerEventData>), "public virtual OnEndDrag(eventData)")
    KAVRIN_METHOD((AllHandler_On<9, PointerEventData>), "public virtual OnDrop(eventData)")
    KAVRIN_METHOD((AllHandler_On<10, PointerEventData>), "public virtual OnScroll(eventData)")
    KAVRIN_METHOD((AllHandler_On<11, BaseEventData>), "public virtual OnUpdateSelected(eventData)")
    KAVRIN_METHOD((AllHandler_On<12, BaseEventData>), "public virtual OnSelect(eventData)")
    KAVRIN_METHOD((AllHandler_On<13, BaseEventData>), "public virtual OnDeselect(eventData)")
    KAVRIN_METHOD((AllHandler_On<14, AxisEventData>), "public virtual OnMove(eventData)")
    KAVRIN_METHOD((AllHandler_On<15, BaseEventData>), "public virtual OnSubmit(eventData)")
    KAVRIN_METHOD((AllHandler_On<16, BaseEventData>), "public virtual OnCancel(eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(EventSystemTests_HoverReceiver, HoverReceiver, EventSystemTests::kAssembly,
                   "public class EventSystemTests.HoverReceiver : ZolvaEngine.MonoBehaviour, ZolvaEngine.EventSystems.IPointerEnterHandler, "
                   "ZolvaEngine.EventSystems.IPointerExitHandler")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_METHOD(HoverReceiver_OnPointerEnter, "public virtual OnPointerEnter(eventData)")
    KAVRIN_METHOD(HoverReceiver_OnPointerExit, "public virtual OnPointerExit(eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(EventSystemTests_TriggerSink, TriggerSink, EventSystemTests::kAssembly, "public class EventSystemTests.TriggerSink")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_FIELD(grow, "public")
    KAVRIN_FIELD(shrink, "public")
    KAVRIN_METHOD(TriggerSink_Receive, "public Receive(eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(EventSystemTests_PlainInputSource, PlainInputSource, EventSystemTests::kAssembly,
                   "public class EventSystemTests.PlainInputSource : ZolvaEngine.EventSystems.BaseInput")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(EventSystemTests_FakePhysics, kavrin::Object, EventSystemTests::kAssembly, "public static class EventSystemTests.FakePhysics")
    KAVRIN_METHOD(FakePhysics_RaycastAll, "public static RaycastAll(ray, maxDistance, layerMask)")
    KAVRIN_METHOD(FakePhysics_RaycastNonAlloc, "public static RaycastNonAlloc(ray, results, maxDistance, layerMask)")
    KAVRIN_METHOD(FakePhysics_GetRayIntersectionAll, "public static GetRayIntersectionAll(ray, distance, layerMask)")
    KAVRIN_METHOD(FakePhysics_GetRayIntersectionNonAlloc, "public static GetRayIntersectionNonAlloc(ray, results, distance, layerMask)")
KAVRIN_END_CLASS()

namespace EventSystemTests
{
// The base of all fixtures here. It starts the engine once, gives tests short ways to build
// objects, cameras, raycasters, systems and modules, and cleans up after each test. Objects are
// remembered by instance id and managed objects by handle, because many tests destroy things on
// purpose and then go on reading the script side.
class EventSystemFixture : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The derived fixtures inherit this function, and the test framework calls it once for
        // each suite. The flag makes the later calls return at once, so the engine and the runtime
        // are started a single time in the process.
        static bool started = false;
        if (started)
            return;
        started = true;
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        ASSERT_EQ(0, kavrin_startup_error_count());
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        // Sorting layer ids in the opposite order of their values, so an order by id shows.
        dynamic_array<SortingLayerEntry> layers;
        // A layer's value is its place in this list: Default is 0, Middle is 1 with id 900, Top is
        // 2 with id 50. Hits carry the id, so 50 must rank above 900.
        layers.push_back(SortingLayerEntry("Default", 0));
        layers.push_back(SortingLayerEntry("Middle", 900));
        layers.push_back(SortingLayerEntry("Top", 50));
        GetTagManager()->SetSortingLayers(layers);
    }

    // Empties the logs that all fixtures share. The physics logs are left to the fixture that uses
    // them.
    void SetUp() override
    {
        g_Calls.clear();
        g_Kinds.clear();
        g_KindRecords.clear();
        g_SelectRecords.clear();
        g_Relayed.clear();
    }

    // Destroys what is left, releases the handles, and then checks that both registries are empty.
    // These checks come ahead of the two resets, so they see what the components did themselves
    // when they were disabled or destroyed.
    void TearDown() override
    {
        // Goes backwards, newest object first; testing i before the decrement lets the unsigned
        // counter stop at 0 without wrapping. An id whose object a test has already destroyed
        // gives null and is passed over.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* o = Object::IDToPointer(m_Objects[i]))
                DestroyObjectHighLevel(o);
        m_Objects.clear();
        for (uint32_t handle : m_Handles)
            kavrin_gchandle_free(handle);
        m_Handles.clear();
        EXPECT_EQ(0, kavrin::list_detail::GetCount(RaycasterManager_GetRaycasters())) << "every raycaster left with its object";
        EXPECT_EQ(0, kavrin::list_detail::GetCount(EventSystem_List())) << "every event system left with its object";
        RaycasterManager_ResetForTests();
        EventSystem_ResetForTests();
    }

    // Remembers roots only, as children go with their parents. The id is kept instead of the
    // pointer because tests destroy roots too, such as the holder of an event system.
    GameObject& Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        if (parent)
            gameObject->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
        else
            m_Objects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }

    static ScriptGameObject* Script(GameObject& gameObject) { return reinterpret_cast<ScriptGameObject*>(ScriptingWrapperFor(&gameObject)); }

    // Returns the script instance, not the native component; Native() goes the other way. T must
    // be the struct that klass was registered with, since the cast is not checked.
    template <class T>
    T* Add(GameObject& gameObject, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        gameObject.AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    // Finds the native component behind a script instance, so that a test can enable, disable or
    // destroy it. The component must still exist, because the result is dereferenced.
    static MonoBehaviour& Native(void* script)
    {
        return *static_cast<MonoBehaviour*>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(static_cast<kavrin::Object*>(script))));
    }

    // Holds a managed object until TearDown and hands it back, so it can wrap the expression that
    // creates it. It is needed for objects that no living component refers to, such as event
    // records, and for script objects that a test reads after their native side is gone.
    template <class T>
    T* Keep(T* object)
    {
        m_Handles.push_back(kavrin_gchandle_new(reinterpret_cast<kavrin::Object*>(object), false));
        return object;
    }

    // Each camera gets an object of its own, and what comes back wraps the camera component and
    // not the object. The depth is the first thing the hit order compares between two raycasters.
    ScriptCamera* MakeCamera(const char* name, float depth)
    {
        GameObject* go = CreateGameObject(name, "Transform", "Camera", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Camera& camera = *go->QueryComponent<Camera>();
        camera.SetDepth(depth);
        return reinterpret_cast<ScriptCamera*>(ScriptingWrapperFor(&camera));
    }

    // Each raycaster sits on its own root object, so destroying that object takes away one
    // raycaster and no other. It registers itself when the component is added, which makes the
    // order of these calls the order of the casts.
    TestRaycaster* MakeRaycaster(const char* name, int32_t sortOrder = INT32_MIN, int32_t renderOrder = INT32_MIN, ScriptCamera* camera = nullptr)
    {
        auto* raycaster = Add<TestRaycaster>(Make(name), EventSystemTests_TestRaycaster);
        raycaster->sortOrder = sortOrder;
        raycaster->renderOrder = renderOrder;
        raycaster->camera = camera;
        return raycaster;
    }

    // Fills the fields the comparer looks at and leaves the rest zero. The order is module,
    // distance, index, depth, layer id, order in layer. A null module is allowed and takes the
    // raycaster out of the comparison.
    static RaycastResult Hit(TestRaycaster* module, float distance, float index, int32_t depth = 0, int32_t layer = 0, int32_t order = 0)
    {
        RaycastResult hit{};
        hit.module = module ? &module->base : nullptr;
        hit.distance = distance;
        hit.index = index;
        hit.depth = depth;
        hit.sortingLayer = layer;
        hit.sortingOrder = order;
        return hit;
    }

    EventSystem* MakeSystem(GameObject& holder) { return Add<EventSystem>(holder, ZolvaEngine_EventSystems_EventSystem); }

    // The module joins its system when the component is added, before the flags are written. They
    // are first read during an update, so setting them afterwards is soon enough.
    TestModule* AddModule(GameObject& holder, int32_t tag, bool wantsActivation = false, bool unsupported = false)
    {
        auto* module = Add<TestModule>(holder, EventSystemTests_TestModule);
        module->tag = tag;
        module->wantsActivation = wantsActivation;
        module->unsupported = unsupported;
        return module;
    }

    std::vector<InstanceID> m_Objects;
    std::vector<uint32_t> m_Handles;
};

// ---- the handler kinds ----

TEST_F(EventSystemFixture, EachStoredFunctionCallsItsOwnKindWithTheRecord)
{
    // Three records are prepared because the kinds expect three record types; the loop picks the
    // one that fits each kind.
    GameObject& target = Make("target");
    Add<AllHandler>(target, EventSystemTests_AllHandler);
    PointerEventData* pointer = Keep(PointerEventData_New(nullptr));
    AxisEventData* axis = Keep(AxisEventData_New(nullptr));
    BaseEventData* plain = Keep(BaseEventData_New());

    for (int32_t k = 0; k < kHandlerKindCount; ++k)
    {
        SCOPED_TRACE(k);
        const auto kind = static_cast<HandlerKind>(k);
        // Kinds 0 to 10 take the pointer record, 14 the axis record, and 11, 12, 13, 15 and 16 the
        // plain one. A record of another type would be stopped by the type check before the
        // handler.
        BaseEventData* record = k == 14 ? &axis->base : (k >= 11 ? plain : &pointer->base);
        g_Kinds.clear();
        g_KindRecords.clear();
        EXPECT_TRUE(EventHandlerDispatch_Execute(Script(target), record, kind));
        EXPECT_EQ(std::vector<int32_t>{k}, g_Kinds);
        ASSERT_EQ(1u, g_KindRecords.size());
        EXPECT_EQ(reinterpret_cast<kavrin::Object*>(record), g_KindRecords[0]);
        EXPECT_NE(nullptr, EventHandlerDispatch_FunctionOf(kind));
    }
    // Numbers on both sides of the range, 17 and -1, have no function. Execute with such a kind
    // returns false and calls nothing, although the target handles every valid kind.
    EXPECT_EQ(nullptr, EventHandlerDispatch_FunctionOf(static_cast<HandlerKind>(17))) << "one past the last kind";
    EXPECT_EQ(nullptr, EventHandlerDispatch_FunctionOf(static_cast<HandlerKind>(-1)));
    EXPECT_FALSE(EventHandlerDispatch_Execute(Script(target), plain, static_cast<HandlerKind>(17)));

    // The script accessors return the same stored functions, in the same order.
    const char* accessors[] = {"get_pointerEnterHandler", "get_pointerExitHandler", "get_pointerDownHandler", "get_pointerUpHandler",
                               "get_pointerClickHandler", "get_initializePotentialDrag", "get_beginDragHandler", "get_dragHandler",
                               "get_endDragHandler", "get_dropHandler", "get_scrollHandler", "get_updateSelectedHandler",
                               "get_selectHandler", "get_deselectHandler", "get_moveHandler", "get_submitHandler", "get_cancelHandler"};
    for (int32_t k = 0; k < kHandlerKindCount; ++k)
    {
        // The position in the accessor list has to equal the kind's number. The comparison is by
        // address: a script must get the stored delegate itself and not a new one that does the
        // same.
        kavrin::Method* accessor = kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_EventHandlerDispatch, accessors[k], 0);
        ASSERT_NE(nullptr, accessor) << accessors[k];
        kavrin::Object* exception = nullptr;
        kavrin::Object* function = kavrin_runtime_invoke(accessor, nullptr, nullptr, &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_EQ(reinterpret_cast<kavrin::Object*>(EventHandlerDispatch_FunctionOf(static_cast<HandlerKind>(k))), function) << accessors[k];
    }
}

// An axis record is sent as a pointer-down. The stored function checks the type before it calls
// the handler, so no handler method runs and the log gets one ArgumentException that names both
// types. Execute still returns true, because the handler had been found by then.
TEST_F(EventSystemFixture, AWrongRecordRunsNoHandlerLogsOneArgumentErrorAndStillCountsTheHandler)
{
    GameObject& target = Make("target");
    Add<AllHandler>(target, EventSystemTests_AllHandler);
    AxisEventData* axis = Keep(AxisEventData_New(nullptr));
    LogCapture log;
    EXPECT_TRUE(EventHandlerDispatch_Execute(Script(target), &axis->base, HandlerKind::PointerDown));
    EXPECT_TRUE(g_Kinds.empty());
    std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kLogTypeException, entries[0].type);
    EXPECT_NE(std::string::npos, entries[0].message.find("ArgumentException: Event data of type ZolvaEngine.EventSystems.AxisEventData was "
                                                         "passed where ZolvaEngine.EventSystems.PointerEventData is expected."))
        << entries[0].message;
}

// Reads the enum's numbers from the runtime's own metadata by name. Other tests cast a kind's
// number straight to a trigger type, which works only while both enums count in the same order.
TEST_F(EventSystemFixture, TriggerTypeNumbersFollowTheKindOrder)
{
    const char* names[] = {"PointerEnter", "PointerExit", "PointerDown", "PointerUp", "PointerClick", "InitializePotentialDrag",
                           "BeginDrag", "Drag", "EndDrag", "Drop", "Scroll", "UpdateSelected", "Select", "Deselect", "Move", "Submit",
                           "Cancel"};
    for (int32_t k = 0; k < kHandlerKindCount; ++k)
    {
        kavrin::Field* field = kavrin_class_get_field_from_name(ZolvaEngine_EventSystems_EventTriggerType, names[k]);
        ASSERT_NE(nullptr, field) << names[k];
        // Starts at -1, so a read that wrote nothing could not pass for PointerEnter, whose number
        // is 0.
        int32_t value = -1;
        kavrin_field_static_get_value(field, &value);
        EXPECT_EQ(k, value) << names[k];
    }
    EventTriggerEntry* entry = Keep(EventTriggerEntry_New());
    EXPECT_EQ(4, static_cast<int32_t>(entry->eventID)) << "a new entry starts at the click";
    EXPECT_NE(nullptr, entry->callback);
}

// ---- EventTrigger ----

class EventTriggerRelays : public EventSystemFixture
{
protected:
    // The sink is held by a handle, so its fields stay readable and writable for the whole test,
    // whatever happens to the entries that refer to it.
    TriggerSink* Sink(int32_t tag)
    {
        auto* sink = Keep(reinterpret_cast<TriggerSink*>(kavrin_object_new(EventSystemTests_TriggerSink)));
        sink->tag = tag;
        return sink;
    }

    // Builds an entry by hand and appends it. With a sink, a delegate bound to that sink's Receive
    // becomes a listener of the entry's callback; without one, the callback is removed, which
    // gives the relay an entry it has to pass over.
    EventTriggerEntry* AddEntry(EventTrigger* trigger, EventTriggerType type, TriggerSink* sink)
    {
        EventTriggerEntry* entry = EventTriggerEntry_New();
        entry->eventID = type;
        if (sink != nullptr)
        {
            kavrin::Method* receive = kavrin_class_get_method_from_name(EventSystemTests_TriggerSink, "Receive", 1);
            auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback1<kavrin::Object*>*>(
                kavrin_delegate_new(ZolvaEngine::Events::EventCallbackClass<kavrin::Object*>(), &sink->header, receive));
            ZolvaEngine::Events::ZolvaEvent1_AddListener<kavrin::Object*>(&entry->callback->base.base, callback);
        }
        else
        {
            entry->callback = nullptr;
        }
        kavrin::list_detail::Add(EventTrigger_get_triggers(trigger), entry);
        return entry;
    }
};

// Every kind has one entry, and Drop has two more: a second listener tagged 109 and an entry
// without a callback. Dispatching kind 9 must therefore relay to 9 and then 109, in list order,
// while every other kind reaches exactly its own sink.
TEST_F(EventTriggerRelays, EveryKindReachesTheEntriesOfThatKindInListOrder)
{
    GameObject& target = Make("trigger");
    auto* trigger = Add<EventTrigger>(target, ZolvaEngine_EventSystems_EventTrigger);
    for (int32_t k = 0; k < kHandlerKindCount; ++k)
        AddEntry(trigger, static_cast<EventTriggerType>(k), Sink(k));
    AddEntry(trigger, EventTriggerType::Drop, Sink(109));
    AddEntry(trigger, EventTriggerType::Drop, nullptr);   // no callback: skipped

    PointerEventData* pointer = Keep(PointerEventData_New(nullptr));
    AxisEventData* axis = Keep(AxisEventData_New(nullptr));
    BaseEventData* plain = Keep(BaseEventData_New());
    for (int32_t k = 0; k < kHandlerKindCount; ++k)
    {
        SCOPED_TRACE(k);
        BaseEventData* record = k == 14 ? &axis->base : (k >= 11 ? plain : &pointer->base);
        g_Relayed.clear();
        EXPECT_TRUE(EventHandlerDispatch_Execute(Script(target), record, static_cast<HandlerKind>(k)));
        std::vector<std::pair<int32_t, kavrin::Object*>> expected{{k, reinterpret_cast<kavrin::Object*>(record)}};
        if (k == 9)
            expected.emplace_back(109, reinterpret_cast<kavrin::Object*>(record));
        EXPECT_EQ(expected, g_Relayed);
    }
}

TEST_F(EventTriggerRelays, EntriesAddedDuringARelayWaitForTheNextEvent)
{
    GameObject& target = Make("trigger");
    auto* trigger = Add<EventTrigger>(target, ZolvaEngine_EventSystems_EventTrigger);
    EXPECT_EQ(0, kavrin::list_detail::GetCount(EventTrigger_get_triggers(trigger))) << "an empty list is made on first read";
    // This listener adds a second Submit entry while its own is being relayed.
    TriggerSink* grower = Sink(1);
    grower->grow = trigger;
    AddEntry(trigger, EventTriggerType::Submit, grower);
    BaseEventData* plain = Keep(BaseEventData_New());

    // The list grows from one entry to two during this call, but one relay is logged: the number
    // of entries to visit is settled when the walk begins.
    EventTrigger_Execute(trigger, EventTriggerType::Submit, plain);
    EXPECT_EQ(1u, g_Relayed.size()) << "the entry the listener added is not visited in the same call";
    EXPECT_EQ(2, kavrin::list_detail::GetCount(EventTrigger_get_triggers(trigger)));

    // A listener that empties the list ends the walk instead of reading past the end.
    EventTriggerEntryList* entries = EventTrigger_get_triggers(trigger);
    kavrin::list_detail::Clear(entries);
    TriggerSink* emptier = Sink(2);
    emptier->shrink = trigger;
    AddEntry(trigger, EventTriggerType::Cancel, emptier);
    AddEntry(trigger, EventTriggerType::Cancel, Sink(3));
    g_Relayed.clear();
    // The first of two Cancel listeners clears the list. Sink 3 is then no longer there to be
    // reached, so tag 2 is the only relay; the walk has to look at the current count as well as
    // the one it started with.
    EventTrigger_Execute(trigger, EventTriggerType::Cancel, plain);
    ASSERT_EQ(1u, g_Relayed.size());
    EXPECT_EQ(2, g_Relayed[0].first);

    EventTrigger_set_triggers(trigger, nullptr);
    EXPECT_EQ(0, kavrin::list_detail::GetCount(EventTrigger_get_triggers(trigger))) << "a missing list is made again on read";
}

// ---- the raycaster registry and the hit order ----

TEST_F(EventSystemFixture, RaycastersAreRegisteredWhileEnabledOnceEach)
{
    // Adding the component enables it, and that alone registers it. The registry's order is the
    // order of enabling, which is also the order in which raycasters are asked.
    TestRaycaster* a = MakeRaycaster("a");
    TestRaycaster* b = MakeRaycaster("b");
    BaseRaycasterList* registry = RaycasterManager_GetRaycasters();
    ASSERT_EQ(2, kavrin::list_detail::GetCount(registry)) << "enabling registers";
    EXPECT_EQ(&a->base, kavrin::list_detail::GetItem(registry, 0));
    EXPECT_EQ(&b->base, kavrin::list_detail::GetItem(registry, 1));
    RaycasterManager_AddRaycaster(&a->base);
    EXPECT_EQ(2, kavrin::list_detail::GetCount(registry)) << "a second registration adds nothing";

    Native(a).SetEnabled(false);
    ASSERT_EQ(1, kavrin::list_detail::GetCount(registry));
    EXPECT_EQ(&b->base, kavrin::list_detail::GetItem(registry, 0));
    RaycasterManager_RemoveRaycasters(&a->base);
    EXPECT_EQ(1, kavrin::list_detail::GetCount(registry)) << "removing one that is not there does nothing";
    // Disabling took a out and left b in front; enabling appends, so the registry now reads b, a.
    // Switching a raycaster off and on thus changes its turn.
    Native(a).SetEnabled(true);
    EXPECT_EQ(&a->base, kavrin::list_detail::GetItem(registry, 1)) << "re-enabled raycasters go to the end";
}

// Each row puts the expected winner first and usually gives the other hit the smaller distance and
// index. If the rule under test were skipped, the later rules would choose the other hit and the
// row would fail.
TEST_F(EventSystemFixture, TheHitOrderTable)
{
    ScriptCamera* deep = MakeCamera("deep", 1.0f);
    ScriptCamera* shallow = MakeCamera("shallow", 0.0f);
    ScriptCamera* alsoShallow = MakeCamera("also shallow", 0.0f);
    TestRaycaster* onDeep = MakeRaycaster("on deep", 0, 0, deep);
    TestRaycaster* onShallow = MakeRaycaster("on shallow", 0, 0, shallow);
    // On a camera other than lowSort's but with the same depth 0, so a row that uses both passes
    // the camera rule undecided and reaches the sort priorities, 5 against 3.
    TestRaycaster* highSort = MakeRaycaster("high sort", 5, 0, alsoShallow);
    TestRaycaster* lowSort = MakeRaycaster("low sort", 3, 9, shallow);
    // Shares sort priority 3 with lowSort and has no camera, which leaves the decision to the
    // render priorities, 10 against 9.
    TestRaycaster* highRender = MakeRaycaster("high render", 3, 10);
    TestRaycaster* noCamera = MakeRaycaster("no camera", 1, 0);
    // Equals onShallow in camera depth and in both priorities, although raycaster and camera are
    // different objects. The comparison has to go on to the hits themselves.
    TestRaycaster* twin = MakeRaycaster("twin", 0, 0, alsoShallow);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        RaycastResult first;
        RaycastResult second;
        bool tie;   // the comparison gives 0 both ways
    };
    // The numbers after the raycaster are distance, index, depth, layer id and order in layer. In
    // the layer row, id 50 is Top with value 2 and id 900 is Middle with value 1, so the smaller
    // id wins.
    const Case cases[] = {
        {"the deeper camera first, whatever the distance", Hit(onDeep, 50, 1), Hit(onShallow, 1, 0), false},
        {"equal depths: the larger sort priority", Hit(highSort, 50, 1), Hit(lowSort, 1, 0), false},
        {"equal sort priorities: the larger render priority", Hit(highRender, 50, 1), Hit(lowSort, 1, 0), false},
        {"one camera missing: priorities decide, not the depth", Hit(noCamera, 50, 1), Hit(onDeep, 1, 0), false},
        {"the higher layer by value, not by id", Hit(highSort, 50, 1, 0, 50), Hit(highSort, 1, 0, 0, 900), false},
        {"a named layer above the default", Hit(onDeep, 50, 1, 0, 900), Hit(onDeep, 1, 0, 0, 0), false},
        {"the higher order in the layer", Hit(onDeep, 50, 1, 0, 0, 2), Hit(onDeep, 1, 0, 0, 0, 1), false},
        {"the greater depth", Hit(onDeep, 50, 1, 7), Hit(onDeep, 1, 0, 6), false},
        {"the nearer", Hit(onDeep, 1, 1), Hit(onDeep, 2, 0), false},
        {"a NaN distance before every number", Hit(onDeep, nan, 1), Hit(onDeep, -1e30f, 0), false},
        {"two NaN distances: the earlier appended", Hit(onDeep, nan, 0), Hit(onDeep, nan, 1), false},
        {"equal distances: the earlier appended", Hit(onDeep, 3, 4), Hit(onDeep, 3, 5), false},
        {"other raycasters tied on everything: down to the hit", Hit(onShallow, 3, 1, 0, 0, 1), Hit(twin, 3, 0, 0, 0, 0), false},
        {"everything equal", Hit(onDeep, 3, 4), Hit(onDeep, 3, 4), true},
    };
    kavrin::Method* comparer = kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_EventSystem, "RaycastComparer", 2);
    ASSERT_NE(nullptr, comparer);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RaycastResult a = c.first;
        RaycastResult b = c.second;
        // Asked both ways round: -1 one way must be 1 the other, and a tie 0 both times. A sort
        // relies on this symmetry, and the NaN rows are where a plain less-than comparison would
        // lose it.
        EXPECT_EQ(c.tie ? 0 : -1, EventSystem_RaycastComparer(a, b));
        EXPECT_EQ(c.tie ? 0 : 1, EventSystem_RaycastComparer(b, a));
        // The same through the registered static the sort's comparison calls.
        void* args[] = {&a, &b};
        kavrin::Object* exception = nullptr;
        kavrin::Object* boxed = kavrin_runtime_invoke(comparer, nullptr, args, &exception);
        ASSERT_EQ(nullptr, exception);
        // The script method returns a boxed int, so the number is read from the object's data.
        EXPECT_EQ(c.tie ? 0 : -1, *static_cast<int32_t*>(kavrin::ObjectData(boxed)));
    }
}

// Four raycasters are registered and two of them deliver. The near one appends its hits with index
// 0 and 1, the failing one logs an exception and adds nothing, the inactive one is not asked, and
// the top one's hit gets index 2. Sorted, this gives c by priority, then b at distance 2, then a
// at distance 4.
TEST_F(EventSystemFixture, RaycastAllAsksEachActiveRaycasterInTurnAndSortsTheHits)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    TestRaycaster* near = MakeRaycaster("near", 0, 0);
    TestRaycaster* failing = MakeRaycaster("failing", 0, 0);
    TestRaycaster* inactive = MakeRaycaster("inactive", 0, 0);
    TestRaycaster* top = MakeRaycaster("top", 1, 0);
    ScriptGameObject* hitA = Script(Make("hit a"));
    ScriptGameObject* hitB = Script(Make("hit b"));
    ScriptGameObject* hitC = Script(Make("hit c"));
    auto scripted = [](TestRaycaster* r, ScriptGameObject* go, float distance) {
        RaycastResult hit{};
        hit.m_GameObject = go;
        hit.distance = distance;
        kavrin::list_detail::Add(r->hits, hit);
    };
    scripted(near, hitA, 4.0f);
    scripted(near, hitB, 2.0f);
    scripted(failing, hitA, 0.0f);
    failing->raise = true;
    scripted(inactive, hitA, 0.0f);
    inactive->inactive = true;   // still registered, but its own IsActive says no
    scripted(top, hitC, 100.0f);

    PointerEventData* pointer = Keep(PointerEventData_New(reinterpret_cast<kavrin::Object*>(system)));
    pointer->m_Position = ZolvaEngine::Vector2{12.0f, 34.0f};
    auto* results = Keep(reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult)));
    kavrin::list_detail::Add(results, RaycastResult{});   // an old entry the cast clears

    LogCapture log;
    EventSystem_RaycastAll(system, pointer, results);
    std::vector<CapturedLogEntry> entries = log.Entries();
    // Just one entry: the failing raycaster is logged, and the cast goes on to those after it.
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kLogTypeException, entries[0].type);
    EXPECT_NE(std::string::npos, entries[0].message.find("InvalidOperationException: raycaster failed")) << entries[0].message;

    ASSERT_EQ(3, kavrin::list_detail::GetCount(results));
    const RaycastResult first = kavrin::list_detail::GetItem(results, 0);
    const RaycastResult second = kavrin::list_detail::GetItem(results, 1);
    const RaycastResult third = kavrin::list_detail::GetItem(results, 2);
    EXPECT_EQ(hitC, first.m_GameObject) << "the higher sort priority comes first, far as it is";
    EXPECT_EQ(2.0f, first.index) << "appended after the near raycaster's two";
    EXPECT_EQ(hitB, second.m_GameObject);
    EXPECT_EQ(1.0f, second.index);
    EXPECT_EQ(hitA, third.m_GameObject);
    EXPECT_EQ(0.0f, third.index);
    EXPECT_EQ(34.0f, second.screenPosition.y);

    // A destroyed raycaster left in the registry is passed over.
    DestroyObjectHighLevel(Native(top).GetGameObject());
    // Destroying the object has already taken the raycaster out of the registry, so it is put back
    // by hand to get an entry whose native side is gone.
    RaycasterManager_AddRaycaster(&top->base);
    {
        // The failing raycaster raises in this cast as well, and this capture takes its message.
        LogCapture again;
        EventSystem_RaycastAll(system, pointer, results);
    }
    EXPECT_EQ(2, kavrin::list_detail::GetCount(results));
    // Nothing else would remove this entry, as its component no longer exists, and TearDown
    // expects an empty registry.
    RaycasterManager_RemoveRaycasters(&top->base);
    (void)inactive;
}

// Once warm, a frame's update, cast and selection change make no managed object.
TEST_F(EventSystemFixture, SteadyFramesAllocateNothing)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    AddModule(holder, 1, true);
    TestRaycaster* first = MakeRaycaster("first", 1, 0);
    TestRaycaster* second = MakeRaycaster("second", 0, 0);
    ScriptGameObject* target = Script(Make("target"));
    for (TestRaycaster* r : {first, second})
        for (int i = 0; i < 20; ++i)
        {
            RaycastResult hit{};
            hit.m_GameObject = target;
            // Multiplying by 7 modulo 11 mixes the distances (0, 7, 3, 10, 6 and so on) and
            // repeats them within 20 hits, so the sort has both moves and ties to deal with.
            hit.distance = static_cast<float>((i * 7) % 11);
            kavrin::list_detail::Add(r->hits, hit);
        }
    GameObject& a = Make("a");
    GameObject& b = Make("b");
    Add<AllHandler>(a, EventSystemTests_AllHandler);
    Add<AllHandler>(b, EventSystemTests_AllHandler);
    PointerEventData* pointer = Keep(PointerEventData_New(reinterpret_cast<kavrin::Object*>(system)));
    auto* results = Keep(reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult)));
    // One frame is an update, a cast and two changes of selection. It ends with b selected, so
    // selecting a at the start of the next frame is a real change again and sends its events.
    auto frame = [&] {
        EventSystem_Update(system);
        EventSystem_RaycastAll(system, pointer, results);
        EventSystem_SetSelectedGameObject(system, Script(a));
        EventSystem_SetSelectedGameObject(system, Script(b));
    };
    // The counter covers this thread's managed allocations. The first frame must raise it, which
    // proves that it counts; the second frame lets the pools settle; the ten after that must leave
    // it exactly where it was.
    const uint64_t cold = kavrin_thread_allocation_count();
    frame();
    EXPECT_LT(cold, kavrin_thread_allocation_count()) << "the first frame makes the records and pooled lists";
    frame();
    const uint64_t before = kavrin_thread_allocation_count();
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(before, kavrin_thread_allocation_count());
    // Twenty hits from each of two raycasters. The results do not pile up over the frames because
    // each cast clears the list first.
    EXPECT_EQ(40, kavrin::list_detail::GetCount(results));
}

// The cast's order is the comparer's, and hits the comparer calls equal keep the order they were cast
// in: across raycasters tied on camera and priorities, and within one raycaster.
TEST_F(EventSystemFixture, RaycastAllOrdersAsTheComparerAndKeepsTiesInCastOrder)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    ScriptCamera* deep = MakeCamera("deep", 1.0f);
    ScriptCamera* shallow = MakeCamera("shallow", 0.0f);
    // The two tied raycasters agree in camera, sort priority and render priority, so only their
    // hits can separate them. The other three each differ from them in one rule: sort priority,
    // camera depth or render priority.
    std::vector<TestRaycaster*> raycasters{MakeRaycaster("low sort", 3, 0, shallow), MakeRaycaster("tied a", 5, 0, shallow),
                                           MakeRaycaster("deep", 0, 0, deep), MakeRaycaster("tied b", 5, 0, shallow),
                                           MakeRaycaster("high render", 5, 1, shallow)};
    std::vector<ScriptGameObject*> targets;
    for (int i = 0; i < 6; ++i)
        targets.push_back(Script(Make(("t" + std::to_string(i)).c_str())));
    const int32_t layers[] = {0, 50, 900};
    // Few distinct values on purpose. With three distances and two choices each for index, depth
    // and order, many of the 200 hits compare equal.
    const float distances[] = {1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    std::vector<RaycastResult> cast;
    // The seed is a constant, so each run casts the same hits and a failure can be repeated.
    std::mt19937 random(2024);
    for (TestRaycaster* r : raycasters)
    {
        // The first raycaster numbers its hits by their place in the results, while the others
        // keep their scripted 0 or 1. Running numbers never tie within a raycaster, so both ways
        // of numbering are covered.
        r->keepIndex = r != raycasters[0];
        for (int i = 0; i < 40; ++i)
        {
            RaycastResult hit = Hit(r, distances[random() % 3], static_cast<float>(random() % 2), static_cast<int32_t>(random() % 2),
                                    layers[random() % 3], static_cast<int32_t>(random() % 2));
            hit.m_GameObject = targets[random() % targets.size()];
            kavrin::list_detail::Add(r->hits, hit);
            // The first raycaster casts into an empty list, so its hits get their own cast
            // position as index. The expected copy is given the same number here, after the
            // scripted hit has been stored.
            if (!r->keepIndex)
                hit.index = static_cast<float>(cast.size());
            cast.push_back(hit);
        }
    }
    PointerEventData* pointer = Keep(PointerEventData_New(nullptr));
    auto* results = Keep(reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult)));
    // Sorts a copy of the cast with the standard library's stable sort and the comparer under
    // test, then expects RaycastAll to give the same sequence. The comparer gives NaN distances a
    // place of their own, which keeps it usable as a sort order.
    auto expectCastOrder = [&](const std::vector<RaycastResult>& hits) {
        std::vector<RaycastResult> expected = hits;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const RaycastResult& a, const RaycastResult& b) { return EventSystem_RaycastComparer(a, b) < 0; });
        // The list's change counter has to move as well, since a list that was refilled must not
        // look untouched.
        const int32_t version = results->_version;
        EventSystem_RaycastAll(system, pointer, results);
        EXPECT_LT(version, results->_version);
        ASSERT_EQ(static_cast<int32_t>(expected.size()), kavrin::list_detail::GetCount(results));
        int tied = 0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE(i);
            const RaycastResult got = kavrin::list_detail::GetItem(results, static_cast<int32_t>(i));
            EXPECT_EQ(expected[i].module, got.module);
            EXPECT_EQ(expected[i].m_GameObject, got.m_GameObject);
            EXPECT_EQ(expected[i].sortingLayer, got.sortingLayer);
            EXPECT_EQ(expected[i].depth, got.depth);
            // Zero and minus zero compare equal, so a value comparison would miss two swapped
            // hits; the sign bit does not. It also works for NaN, which equals nothing, not even
            // itself.
            EXPECT_EQ(std::signbit(expected[i].distance), std::signbit(got.distance));
            EXPECT_TRUE(expected[i].index == got.index || (std::isnan(expected[i].index) && std::isnan(got.index)));
            // Counts neighbours the comparer calls equal. Without a good number of them the test
            // would pass even for a sort that does not keep cast order.
            if (i > 0 && EventSystem_RaycastComparer(expected[i - 1], expected[i]) == 0)
                ++tied;
        }
        EXPECT_LT(20, tied) << "the fixture has ties for the order to keep";
    };
    {
        SCOPED_TRACE("across raycasters");
        expectCastOrder(cast);
    }

    // One raycaster alone: -0 and 0 tie, NaN distances and indices come first, the layer by value.
    TestRaycaster* solo = MakeRaycaster("solo", 0, 0, shallow);
    // Its hits keep their scripted indices 0, 1 or NaN. That brings ties and NaN into the last
    // rule of the comparison too.
    solo->keepIndex = true;
    const float signedDistances[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, -1.0f};
    const float indices[] = {0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN()};
    std::vector<RaycastResult> soloCast;
    for (int i = 0; i < 120; ++i)
    {
        RaycastResult hit = Hit(solo, signedDistances[random() % 5], indices[random() % 3], static_cast<int32_t>(random() % 2),
                                layers[random() % 3], static_cast<int32_t>(random() % 2) - 1);
        hit.m_GameObject = targets[random() % targets.size()];
        kavrin::list_detail::Add(solo->hits, hit);
        soloCast.push_back(hit);
    }
    // The others are switched off, so the next cast holds the hits of the solo raycaster alone.
    for (TestRaycaster* r : raycasters)
        Native(r).SetEnabled(false);
    {
        SCOPED_TRACE("one raycaster");
        expectCastOrder(soloCast);
    }
    // Order matters little here, but the result does: the five are registered again in their list
    // order and the solo raycaster is out before the last part.
    Native(solo).SetEnabled(false);
    for (TestRaycaster* r : raycasters)
        Native(r).SetEnabled(true);

    // A raycaster that raises while the order is read fails the sort as a raising comparison does.
    raycasters[2]->raiseOnSortOrder = true;
    // Unlike a raycaster that raises while casting, which is logged and passed over, one that
    // raises while its priority is read ends the whole call: the exception reaches the caller,
    // worded as a failed comparison.
    try
    {
        EventSystem_RaycastAll(system, pointer, results);
        ADD_FAILURE() << "the sort went on";
    }
    catch (const kavrin::ManagedException& failure)
    {
        const std::string text = ZolvaEngine::ScriptText(ZolvaEngine::ObjectText(failure.exception()));
        EXPECT_NE(std::string::npos, text.find("Failed to compare two elements in the array.")) << text;
    }
    raycasters[2]->raiseOnSortOrder = false;
}

// The hits of one raycaster that share their layer, order and depth and are numbered in cast order
// sort by distance with ties in cast order; a second layer, order or depth, or an index that falls
// back once, still decides where the distance ties. Each hit carries its cast position in its world
// position's x, so every slot is checked against the comparer's stable order.
TEST_F(EventSystemFixture, OneRaycastersHitsOrderByDistanceAndEveryOtherFieldStillCounts)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    TestRaycaster* solo = MakeRaycaster("solo");
    // The indices are given by the test, so that equal ones and one that goes backwards can be
    // included.
    solo->keepIndex = true;
    ScriptGameObject* target = Script(Make("target"));
    PointerEventData* pointer = Keep(PointerEventData_New(nullptr));
    auto* results = Keep(reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult)));
    const float inf = std::numeric_limits<float>::infinity();
    // Values at the edges of the float range: both zeros, NaN, a number below the smallest normal
    // float, one near the largest, both infinities and the next float above 1. A sort that turned
    // distances into other keys would have to keep all of these in the comparer's order.
    const float distances[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, -1.0f, 2.5f, 1e-40f, 3e38f, -inf, inf, 1.0000001f};
    // Each row may bring in a second value for one field. Depth applies to every third hit, layer
    // to every fifth and order to every seventh, so both values are scattered through the cast.
    struct Case
    {
        const char* name;
        int32_t otherLayer;
        int32_t otherOrder;
        int32_t otherDepth;
        bool indexFallsBack;
    };
    const Case cases[] = {
        {"distance alone", 0, 0, 0, false},       {"a second layer", 900, 0, 0, false},       {"a second order", 0, -1, 0, false},
        {"a second depth", 0, 0, 1, false},       {"an index falling back", 0, 0, 0, true},
    };
    std::mt19937 random(77);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kavrin::list_detail::Clear(solo->hits);
        std::vector<RaycastResult> cast;
        for (int32_t i = 0; i < 300; ++i)
        {
            // Indices in cast order with runs of equal ones, so that the cast order breaks their ties.
            const float index = c.indexFallsBack && i == 150 ? 0.0f : static_cast<float>(i / 2);
            // The index is i / 2, so hits come in pairs of equal index: 0, 0, 1, 1 and so on. In
            // the row where it falls back, hit 150 carries 0 instead of 75, and index order is
            // then no longer cast order.
            RaycastResult hit = Hit(solo, distances[random() % std::size(distances)], index, i % 3 == 0 ? c.otherDepth : 0,
                                    i % 5 == 0 ? c.otherLayer : 0, i % 7 == 0 ? c.otherOrder : 0);
            hit.m_GameObject = target;
            hit.worldPosition.x = static_cast<float>(i);
            kavrin::list_detail::Add(solo->hits, hit);
            cast.push_back(hit);
        }
        std::vector<RaycastResult> expected = cast;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const RaycastResult& a, const RaycastResult& b) { return EventSystem_RaycastComparer(a, b) < 0; });
        EventSystem_RaycastAll(system, pointer, results);
        ASSERT_EQ(300, kavrin::list_detail::GetCount(results));
        // Counted first and checked once, so a broken order gives one failure per row and not up
        // to 300.
        int32_t misplaced = 0;
        for (int32_t i = 0; i < 300; ++i)
            misplaced += kavrin::list_detail::GetItem(results, i).worldPosition.x != expected[static_cast<size_t>(i)].worldPosition.x;
        EXPECT_EQ(0, misplaced);
        // The fixture's own check: sorted by distance and cast position alone, these hits would be
        // out of the comparer's order (so a sort that looked at nothing else would fail above).
        std::vector<RaycastResult> byDistance = cast;
        std::stable_sort(byDistance.begin(), byDistance.end(), [](const RaycastResult& a, const RaycastResult& b) {
            // Both hits are rebuilt with a null module, index 0 and no other field, which leaves
            // the distance as the only thing the comparer can decide on. Ties then stay in cast
            // order.
            return EventSystem_RaycastComparer(Hit(nullptr, a.distance, 0.0f), Hit(nullptr, b.distance, 0.0f)) < 0;
        });
        bool differs = false;
        for (size_t i = 0; i < byDistance.size(); ++i)
            differs = differs || byDistance[i].worldPosition.x != expected[i].worldPosition.x;
        // For the first row, distance and cast position must be enough. For every other row they
        // must not be, or the extra field would have had no influence on the order being tested.
        EXPECT_EQ(std::string(c.name) != "distance alone", differs);
    }
}

// Two raycasters the comparer tells apart, each casting hits of one layer, order and depth numbered
// in cast order: the one with the higher sort order comes first although its hits are all farther.
TEST_F(EventSystemFixture, HitsOfTwoRaycastersOrderByTheRaycastersBeforeTheirDistances)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    // Sort priorities 0 and 5; the raycaster asked first is the one that must come last.
    TestRaycaster* low = MakeRaycaster("low", 0);
    TestRaycaster* high = MakeRaycaster("high", 5);
    ScriptGameObject* target = Script(Make("target"));
    std::vector<RaycastResult> cast;
    for (TestRaycaster* r : {low, high})
        for (int32_t i = 0; i < 50; ++i)
        {
            // As i runs from 0 to 49, multiplying by 7 modulo 50 gives each distance from 0 to 49
            // exactly once, in mixed order. The high raycaster adds 100, so its nearest hit at 100
            // is still behind the other's farthest at 49. The index is the running number over
            // both, the same one the raycaster will stamp.
            RaycastResult hit = Hit(r, static_cast<float>((i * 7) % 50) + (r == high ? 100.0f : 0.0f), static_cast<float>(cast.size()));
            hit.m_GameObject = target;
            kavrin::list_detail::Add(r->hits, hit);
            cast.push_back(hit);
        }
    std::vector<RaycastResult> expected = cast;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const RaycastResult& a, const RaycastResult& b) { return EventSystem_RaycastComparer(a, b) < 0; });
    // Makes sure of the premise before the cast: the comparer itself puts the far raycaster first.
    ASSERT_EQ(&high->base, expected.front().module);
    PointerEventData* pointer = Keep(PointerEventData_New(nullptr));
    auto* results = Keep(reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult)));
    EventSystem_RaycastAll(system, pointer, results);
    ASSERT_EQ(100, kavrin::list_detail::GetCount(results));
    for (int32_t i = 0; i < 100; ++i)
    {
        SCOPED_TRACE(i);
        const RaycastResult got = kavrin::list_detail::GetItem(results, i);
        EXPECT_EQ(expected[static_cast<size_t>(i)].module, got.module);
        EXPECT_EQ(expected[static_cast<size_t>(i)].distance, got.distance);
    }
}

// A hit appended in place takes the list's count as its index and overwrites every field of the slot,
// whatever the slot held; the list grows when full and counts a change per hit.
TEST_F(EventSystemFixture, AHitAppendedInPlaceWritesEveryFieldOfItsSlot)
{
    auto* list = Keep(reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult)));
    TestRaycaster* raycaster = MakeRaycaster("r");
    ScriptGameObject* target = Script(Make("target"));
    const ZolvaEngine::Vector3 position{1.0f, 2.0f, 3.0f};
    const ZolvaEngine::Vector3 normal{0.0f, 0.0f, -1.0f};
    const ZolvaEngine::Vector2 screen{5.0f, 6.0f};
    // After the distance come depth 7, layer 8 and order 9. Three different numbers show up a
    // mix-up between these neighbouring integers.
    RaycastResultList_AddHit(list, target, &raycaster->base, 4.5f, 7, 8, 9, position, normal, screen);
    ASSERT_EQ(1, kavrin::list_detail::GetCount(list));
    // The first append gives the list room for four, so slots 1 to 3 exist but lie beyond the
    // count. The test writes into them next.
    ASSERT_EQ(4, kavrin::list_detail::GetCapacity(list));
    // What a slot beyond the count may hold when its array is reused.
    RaycastResult stale{};
    // Fills the whole record with one non-zero byte, pointers included. A field that the append
    // left out would keep this pattern and fail the checks below.
    std::memset(static_cast<void*>(&stale), 0x5A, sizeof(stale));
    for (int32_t i = 1; i < 4; ++i)
        kavrin::list_detail::Items(list)[i] = stale;
    const int32_t version = list->_version;
    // Four appends of nothing but zeros and nulls. The first three land in the prepared slots, the
    // fourth finds the list full and makes it grow from 4 to 8. The change counter rises by
    // exactly one for each.
    for (int32_t i = 1; i < 5; ++i)
        RaycastResultList_AddHit(list, nullptr, nullptr, 0.0f, 0, 0, 0, ZolvaEngine::Vector3{}, ZolvaEngine::Vector3{}, ZolvaEngine::Vector2{});
    EXPECT_EQ(version + 4, list->_version);
    ASSERT_EQ(5, kavrin::list_detail::GetCount(list));
    EXPECT_EQ(8, kavrin::list_detail::GetCapacity(list));
    const RaycastResult first = kavrin::list_detail::GetItem(list, 0);
    EXPECT_EQ(target, first.m_GameObject);
    EXPECT_EQ(&raycaster->base, first.module);
    EXPECT_EQ(4.5f, first.distance);
    // The index is the count before the append, so the first hit gets 0; further down, slot i has
    // to hold i.
    EXPECT_EQ(0.0f, first.index);
    EXPECT_EQ(7, first.depth);
    EXPECT_EQ(8, first.sortingLayer);
    EXPECT_EQ(9, first.sortingOrder);
    EXPECT_EQ(0, std::memcmp(&position, &first.worldPosition, sizeof(position)));
    EXPECT_EQ(0, std::memcmp(&normal, &first.worldNormal, sizeof(normal)));
    EXPECT_EQ(0, std::memcmp(&screen, &first.screenPosition, sizeof(screen)));
    // The slots that held the stale record: field by field (the padding after the last one is not a
    // field).
    const ZolvaEngine::Vector3 zero3{};
    const ZolvaEngine::Vector2 zero2{};
    for (int32_t i = 1; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const RaycastResult got = kavrin::list_detail::GetItem(list, i);
        EXPECT_EQ(nullptr, got.m_GameObject);
        EXPECT_EQ(nullptr, got.module);
        EXPECT_EQ(0.0f, got.distance);
        EXPECT_EQ(static_cast<float>(i), got.index);
        EXPECT_EQ(0, got.depth);
        EXPECT_EQ(0, got.sortingLayer);
        EXPECT_EQ(0, got.sortingOrder);
        EXPECT_EQ(0, std::memcmp(&zero3, &got.worldPosition, sizeof(zero3)));
        EXPECT_EQ(0, std::memcmp(&zero3, &got.worldNormal, sizeof(zero3)));
        EXPECT_EQ(0, std::memcmp(&zero2, &got.screenPosition, sizeof(zero2)));
    }
}

TEST_F(EventSystemFixture, ManyNaNHitsStayInsideTheListWhenSorted)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    // A NaN depth cannot be ordered against another one, so between these raycasters the
    // comparison gives the sort no dependable answer.
    ScriptCamera* odd = MakeCamera("odd", std::numeric_limits<float>::quiet_NaN());
    std::vector<TestRaycaster*> raycasters;
    for (int i = 0; i < 3; ++i)
        raycasters.push_back(MakeRaycaster(("r" + std::to_string(i)).c_str(), 0, 0, odd));   // NaN camera depths: no consistent order
    ScriptGameObject* target = Script(Make("target"));
    for (int i = 0; i < 200; ++i)
    {
        RaycastResult hit{};
        hit.m_GameObject = target;
        hit.distance = (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(i % 7);
        // Hits are dealt out in turn, 67, 67 and 66. The NaN distances fall on every third hit and
        // so all go to the first raycaster.
        kavrin::list_detail::Add(raycasters[static_cast<size_t>(i % 3)]->hits, hit);
    }
    PointerEventData* pointer = Keep(PointerEventData_New(nullptr));
    auto* results = Keep(reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult)));
    EventSystem_RaycastAll(system, pointer, results);
    ASSERT_EQ(200, kavrin::list_detail::GetCount(results));
    // No particular order is expected here. Each hit was stamped with a number from 0 to 199, and
    // finding every number in range and none twice proves that the sort lost, doubled and overran
    // nothing.
    std::vector<bool> seen(200, false);
    for (int32_t i = 0; i < 200; ++i)
    {
        const float index = kavrin::list_detail::GetItem(results, i).index;
        // Stops the test before the number is used to index `seen`. A NaN would fail this check
        // too.
        ASSERT_TRUE(index >= 0.0f && index < 200.0f);
        EXPECT_FALSE(seen[static_cast<size_t>(index)]) << "each hit once: the sort only moved them";
        seen[static_cast<size_t>(index)] = true;
    }
}

// ---- the event system's update and module choice ----

TEST_F(EventSystemFixture, OnlyTheCurrentSystemUpdatesAndAssigningCurrentMovesItToTheFront)
{
    // Both systems are enabled and both have a module that wants to be active. Which one is
    // current is decided by the list of systems, where the first enabled one leads.
    GameObject& firstHolder = Make("first");
    EventSystem* first = MakeSystem(firstHolder);
    AddModule(firstHolder, 1, true);
    GameObject& secondHolder = Make("second");
    EventSystem* second = MakeSystem(secondHolder);
    AddModule(secondHolder, 2, true);
    EXPECT_EQ(first, EventSystem_get_current()) << "the first enabled system";

    // Both are updated, but only the current one does its work: the log shows module 1 and nothing
    // from module 2.
    EventSystem_Update(first);
    EventSystem_Update(second);
    EXPECT_EQ((std::vector<std::string>{"update 1", "activate 1"}), g_Calls);

    g_Calls.clear();
    // Moves the second system to the front of the list. From then on the update of the first
    // returns without touching its module, which is not even deactivated.
    EventSystem_set_current(second);
    EXPECT_EQ(second, EventSystem_get_current());
    EventSystem_Update(first);
    EventSystem_Update(second);
    EXPECT_EQ((std::vector<std::string>{"update 2", "activate 2"}), g_Calls) << "the first stopped processing";

    GameObject& stranger = Make("stranger");
    EventSystem* notListed = MakeSystem(stranger);
    // Disabling takes the system out of the list of enabled ones. Making it current then has
    // nothing to move, and the second system stays.
    Native(notListed).SetEnabled(false);
    EventSystem_set_current(notListed);
    EXPECT_EQ(second, EventSystem_get_current()) << "a system that is not enabled is ignored";
}

TEST_F(EventSystemFixture, AModuleProcessesFromTheFrameAfterItBecameCurrent)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    // Wants to be active but is not supported, so the choice has to go past it even though it is
    // first in the list. It still gets its update call.
    TestModule* unsupported = AddModule(holder, 0, true, true);
    TestModule* idle = AddModule(holder, 1);
    TestModule* eager = AddModule(holder, 2);
    ASSERT_EQ(3, kavrin::list_detail::GetCount(system->m_SystemInputModules)) << "each module joined when enabled";

    // Nobody asks to be active: the first supported module becomes current, unprocessed.
    EventSystem_Update(system);
    EXPECT_EQ((std::vector<std::string>{"update 0", "update 1", "update 2", "activate 1"}), g_Calls);
    EXPECT_EQ(&idle->base, EventSystem_get_currentInputModule(system));
    g_Calls.clear();
    EventSystem_Update(system);
    EXPECT_EQ((std::vector<std::string>{"update 0", "update 1", "update 2", "process 1"}), g_Calls);

    // One asks: it takes over this frame and processes from the next.
    eager->wantsActivation = true;
    g_Calls.clear();
    EventSystem_Update(system);
    EXPECT_EQ((std::vector<std::string>{"update 0", "update 1", "update 2", "deactivate 1", "activate 2"}), g_Calls);
    g_Calls.clear();
    EventSystem_Update(system);
    EXPECT_EQ((std::vector<std::string>{"update 0", "update 1", "update 2", "process 2"}), g_Calls)
        << "already current and still asking: simply processed";

    // A disabled module leaves the list at its OnDisable; the system's own OnDisable deactivates.
    Native(idle).SetEnabled(false);
    EXPECT_EQ(2, kavrin::list_detail::GetCount(system->m_SystemInputModules));
    g_Calls.clear();
    // Disabling the system deactivates its current module and forgets it. No other system is
    // enabled, so there is no current one afterwards.
    Native(system).SetEnabled(false);
    EXPECT_EQ((std::vector<std::string>{"deactivate 2"}), g_Calls);
    EXPECT_EQ(nullptr, EventSystem_get_currentInputModule(system));
    EXPECT_EQ(nullptr, EventSystem_get_current());
    (void)unsupported;
}

TEST_F(EventSystemFixture, PointerOverAsksTheCurrentModuleOnly)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    TestModule* module = AddModule(holder, 1);
    // The module claims pointer -1, which is also the id used when the question is asked without
    // one.
    module->overPointer = -1;
    EXPECT_FALSE(EventSystem_IsPointerOverGameObject(system, -1)) << "no current module yet";
    // The module does not ask to be active, but as the only supported one it becomes current in
    // this update, and from then on the question is passed to it.
    EventSystem_Update(system);
    EXPECT_TRUE(EventSystem_IsPointerOverGameObject(system)) << "without an argument: the left mouse button";
    EXPECT_FALSE(EventSystem_IsPointerOverGameObject(system, 0));
}

TEST_F(EventSystemFixture, AModuleDestroyingItsSystemWhileProcessingEndsTheSystemsFrames)
{
    GameObject& holder = Make("system");
    // Both script objects are held, because the test goes on reading them after the game object
    // that carried them has been destroyed.
    EventSystem* system = Keep(MakeSystem(holder));
    TestModule* module = Keep(AddModule(holder, 1, true));
    // The first update merely activates the module; Process, which does the destroying, is called
    // from the next one.
    EventSystem_Update(system);
    module->destroySystemOnProcess = true;
    g_Calls.clear();
    // The destruction runs the system's shutdown inside the Process call, which is why deactivate
    // 1 appears in the same update. Afterwards the system has neither a current module nor a place
    // in the list, and another update call does nothing.
    EventSystem_Update(system);
    EXPECT_EQ((std::vector<std::string>{"update 1", "process 1", "deactivate 1"}), g_Calls) << "the system's OnDisable ran inside";
    EXPECT_EQ(nullptr, EventSystem_get_current());
    EXPECT_EQ(nullptr, system->m_CurrentInputModule);
    g_Calls.clear();
    EventSystem_Update(system);
    EXPECT_TRUE(g_Calls.empty()) << "no longer current: nothing runs";
}

TEST_F(EventSystemFixture, TheSystemsSettingsAndFocus)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    // The values a system has before a test touches it: navigation events on, a drag threshold of
    // 10 pixels, focused, nothing selected.
    EXPECT_TRUE(EventSystem_get_sendNavigationEvents(system));
    EXPECT_EQ(10, EventSystem_get_pixelDragThreshold(system));
    EXPECT_TRUE(EventSystem_get_isFocused(system));
    EXPECT_EQ(nullptr, EventSystem_get_lastSelectedGameObject(system));
    EXPECT_EQ(nullptr, EventSystem_get_firstSelectedGameObject(system));
    EventSystem_set_pixelDragThreshold(system, 3);
    EventSystem_set_sendNavigationEvents(system, false);
    EXPECT_EQ(3, system->m_DragThreshold);
    EXPECT_FALSE(system->m_sendNavigationEvents);

    // The engine's focus message reaches the component by name.
    kavrin::Method* focus = kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_EventSystem, "OnApplicationFocus", 1);
    ASSERT_NE(nullptr, focus);
    // Arguments of a value type go to the runtime as the address of the value, so the flag needs a
    // variable of its own.
    bool hasFocus = false;
    void* args[] = {&hasFocus};
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(focus, system, args, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_FALSE(EventSystem_get_isFocused(system));
    EventSystem_OnApplicationFocus(system, true);
    EXPECT_TRUE(EventSystem_get_isFocused(system));

    AddModule(holder, 1);
    EventSystem_Update(system);
    GameObject& chosen = Make("Chosen");
    EventSystem_SetSelectedGameObject(system, Script(chosen));
    // The text names the selected object, leaves two blank lines and then gives the current
    // module. The update above was needed to have a current module at all.
    EXPECT_EQ("<b>Selected:</b>Chosen (ZolvaEngine.GameObject)\n\n\nsystem (EventSystemTests.TestModule)",
              ZolvaEngine::ScriptText(EventSystem_ToString(system)));
}

// ---- the selection ----

class EventSystemSelection : public EventSystemFixture
{
protected:
    // The system is stored in the receiver because OnSelect asks it for the guard; the receiver
    // does not look it up by itself.
    SelectReceiver* Selectable(GameObject& gameObject, int32_t tag, EventSystem* system, SelectAction action = SelectAction::None)
    {
        auto* receiver = Add<SelectReceiver>(gameObject, EventSystemTests_SelectReceiver);
        receiver->tag = tag;
        receiver->system = system;
        receiver->action = action;
        return receiver;
    }
};

TEST_F(EventSystemSelection, SelectingSendsDeselectThenSelectWithTheRecord)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    GameObject& a = Make("a");
    GameObject& b = Make("b");
    Selectable(a, 1, system);
    Selectable(b, 2, system);
    BaseEventData* record = Keep(BaseEventData_New());

    // Nothing was selected before, so the first change sends a select and no deselect. The second
    // sends deselect 1 and then select 2, with the guard up, so three calls share the one record.
    EventSystem_SetSelectedGameObject(system, Script(a), record);
    EventSystem_SetSelectedGameObject(system, Script(b), record);
    EXPECT_EQ((std::vector<std::string>{"select 1 guarded", "deselect 1", "select 2 guarded"}), g_Calls);
    EXPECT_EQ((std::vector<kavrin::Object*>(3, reinterpret_cast<kavrin::Object*>(record))), g_SelectRecords);
    EXPECT_EQ(Script(b), EventSystem_get_currentSelectedGameObject(system));
    EXPECT_FALSE(EventSystem_get_alreadySelecting(system));

    g_Calls.clear();
    EventSystem_SetSelectedGameObject(system, Script(b), record);
    EXPECT_TRUE(g_Calls.empty()) << "the selected object again: no events";
    // The form without a record: the system passes the record it keeps for itself, which is bound
    // to that system.
    EventSystem_SetSelectedGameObject(system, nullptr);
    EXPECT_EQ((std::vector<std::string>{"deselect 2"}), g_Calls) << "null: a deselect and no select";
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(EventSystem_get_baseEventDataCache(system)), g_SelectRecords.back())
        << "without a record the system's own cached one goes";
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(system), EventSystem_get_baseEventDataCache(system)->m_EventSystem);

    // A record's selectedObject goes through the same change, with that record.
    g_Calls.clear();
    BaseEventData* bound = Keep(BaseEventData_New());
    // Ties the record to the system by hand. Reading and setting the record's selected object both
    // go through this link, which is why the record without a system has no selection.
    bound->m_EventSystem = reinterpret_cast<kavrin::Object*>(system);
    BaseEventData_set_selectedObject(bound, Script(a));
    EXPECT_EQ((std::vector<std::string>{"select 1 guarded"}), g_Calls);
    EXPECT_EQ(Script(a), BaseEventData_get_selectedObject(bound));
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(bound), g_SelectRecords.back());
    EXPECT_EQ(nullptr, BaseEventData_get_selectedObject(record)) << "a record without a system has no selection";
}

TEST_F(EventSystemSelection, ARecordWhoseSystemWasDestroyedHasNoModuleAndNoSelection)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    GameObject& a = Make("a");
    Selectable(a, 1, system);
    BaseEventData* bound = Keep(BaseEventData_New());
    bound->m_EventSystem = reinterpret_cast<kavrin::Object*>(system);
    BaseEventData_set_selectedObject(bound, Script(a));
    ASSERT_EQ(Script(a), BaseEventData_get_selectedObject(bound));
    // Destroys the system while a is still selected. The record keeps its pointer to the script
    // object, which now counts as null.
    DestroyObjectHighLevel(&holder);
    g_Calls.clear();
    EXPECT_EQ(nullptr, BaseEventData_get_selectedObject(bound)) << "the destroyed system reads as none";
    EXPECT_EQ(nullptr, BaseEventData_get_currentInputModule(bound));
    // Were the record to follow its stale pointer, this would send a deselect to a, which is alive
    // and would log it.
    BaseEventData_set_selectedObject(bound, nullptr);
    EXPECT_TRUE(g_Calls.empty()) << "no deselect goes through a destroyed system";
}

TEST_F(EventSystemSelection, ASelectionChangeFromInsideASelectHandlerIsRefusedAndLogged)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    GameObject& a = Make("a");
    GameObject& b = Make("Other Button");
    // When it is selected, this receiver tries at once to select the other button from inside its
    // handler.
    SelectReceiver* first = Selectable(a, 1, system, SelectAction::SelectOtherOnSelect);
    first->other = Script(b);
    Selectable(b, 2, system);

    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).Message("Attempting to select Other Button (ZolvaEngine.GameObject) while already selecting an object."));
    // The outer change sets the guard and calls OnSelect on a. The inner request meets the guard,
    // logs the error with the name of the refused object and returns, so the other button's
    // receiver logs nothing.
    EventSystem_SetSelectedGameObject(system, Script(a));
    log.Verify();
    EXPECT_EQ((std::vector<std::string>{"select 1 guarded"}), g_Calls);
    EXPECT_EQ(Script(a), EventSystem_get_currentSelectedGameObject(system)) << "the refused change left the selection alone";
    EXPECT_FALSE(EventSystem_get_alreadySelecting(system)) << "the guard is down again";

    // The same receiver without its action. The change to the second object now comes from outside
    // a handler, when the guard is down.
    first->action = SelectAction::None;
    EventSystem_SetSelectedGameObject(system, Script(b));
    EXPECT_EQ(Script(b), EventSystem_get_currentSelectedGameObject(system)) << "outside a handler the change goes through";
}

TEST_F(EventSystemSelection, TheSelectedObjectOrTheSystemDestroyedDuringDispatchLeavesAConsistentState)
{
    GameObject& holder = Make("system");
    EventSystem* system = Keep(MakeSystem(holder));
    GameObject& doomed = Make("doomed");
    GameObject& next = Make("next");
    Selectable(doomed, 1, system, SelectAction::DestroyOwnObjectOnDeselect);
    Selectable(next, 2, system);
    EventSystem_SetSelectedGameObject(system, Script(doomed));
    // The wrapper is fetched and held while the object is still alive; afterwards there is no
    // native object to ask for it.
    ScriptGameObject* doomedScript = Keep(Script(doomed));
    g_Calls.clear();
    // Deselecting destroys the old object in the middle of the change. The new one must still
    // become current and get its select, and the guard must be down again by the end.
    EventSystem_SetSelectedGameObject(system, Script(next));
    EXPECT_EQ((std::vector<std::string>{"deselect 1", "select 2 guarded"}), g_Calls);
    EXPECT_EQ(Script(next), EventSystem_get_currentSelectedGameObject(system));
    EXPECT_TRUE(ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(doomedScript), nullptr));

    // A destroyed selection is the null selection: selecting null sends nothing more to it.
    EventSystem_SetSelectedGameObject(system, doomedScript);
    g_Calls.clear();
    EventSystem_SetSelectedGameObject(system, nullptr);
    EXPECT_TRUE(g_Calls.empty());

    // The system's object destroyed from a deselect handler: the change still completes.
    GameObject& last = Make("last");
    Selectable(last, 3, system);
    GameObject& killer = Make("killer");
    Selectable(killer, 4, system, SelectAction::DestroySystemOnDeselect);
    EventSystem_SetSelectedGameObject(system, Script(killer));
    g_Calls.clear();
    // The deselect handler destroys the object that carries the event system. The change runs on
    // to its end on the script object: select 3 is sent, the field holds the new object and the
    // guard is lowered. The fields are read directly, as the system is no longer in the list.
    EventSystem_SetSelectedGameObject(system, Script(last));
    EXPECT_EQ((std::vector<std::string>{"deselect 4", "select 3 guarded"}), g_Calls);
    EXPECT_EQ(Script(last), system->m_CurrentSelected);
    EXPECT_FALSE(system->m_SelectionGuard);
    EXPECT_EQ(0, kavrin::list_detail::GetCount(EventSystem_List())) << "the destroyed system left the list";
}

// ---- the input module base ----

TEST_F(EventSystemFixture, MoveDirectionsAroundTheDeadZone)
{
    // The vector's length is compared with the dead zone, then the larger axis decides. (0.5, 0.4)
    // is about 0.64 long and goes right, while (0.4, 0.4) at about 0.57 stays inside 0.6. On equal
    // axes the vertical one wins, so (0.5, 0.5) is up.
    struct Case
    {
        float x, y;
        MoveDirection expected;
    } cases[] = {
        {0.5f, 0.4f, MoveDirection::Right},  {0.5f, 0.5f, MoveDirection::Up},     {0.5f, -0.5f, MoveDirection::Down},
        {0.4f, 0.4f, MoveDirection::None},   {0.6f, 0.0f, MoveDirection::Right},  {0.0f, 0.6f, MoveDirection::Up},
        {-0.6f, 0.0f, MoveDirection::Left},  {0.5999f, 0.0f, MoveDirection::None}, {0.0f, 0.0f, MoveDirection::None},
        {-1.0f, -1.0f, MoveDirection::Down},
    };
    kavrin::Method* twoArgs = nullptr;
    // The name has more than one overload, so the methods are walked and the one with two
    // parameters is picked. The iterator starts at null, and the walk ends when no method comes
    // back.
    void* iterator = nullptr;
    while (kavrin::Method* m = kavrin_class_get_methods(ZolvaEngine_EventSystems_BaseInputModule, &iterator))
        if (std::string(kavrin_method_get_name(m)) == "DetermineMoveDirection" && kavrin_method_get_param_count(m) == 2)
            twoArgs = m;
    ASSERT_NE(nullptr, twoArgs);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(c.expected, BaseInputModule_DetermineMoveDirection(c.x, c.y));
        float x = c.x;
        float y = c.y;
        void* args[] = {&x, &y};
        kavrin::Object* exception = nullptr;
        kavrin::Object* boxed = kavrin_runtime_invoke(twoArgs, nullptr, args, &exception);
        ASSERT_EQ(nullptr, exception);
        EXPECT_EQ(c.expected, *static_cast<MoveDirection*>(kavrin::ObjectData(boxed))) << "the script form uses the 0.6 dead zone";
    }
    // A length equal to the dead zone counts as outside it; only a shorter one gives no direction.
    EXPECT_EQ(MoveDirection::Right, BaseInputModule_DetermineMoveDirection(0.2f, 0.0f, 0.2f)) << "at the given dead zone";
    EXPECT_EQ(MoveDirection::None, BaseInputModule_DetermineMoveDirection(0.2f, 0.0f, 0.2001f)) << "just inside it";
}

TEST_F(EventSystemFixture, CommonRootsAndTheFirstRaycast)
{
    GameObject& root = Make("root");
    GameObject& left = Make("left", &root);
    GameObject& leftChild = Make("left child", &left);
    GameObject& right = Make("right", &root);
    GameObject& elsewhere = Make("elsewhere");
    // The child of left and its sibling right meet at root. The next two lines show that an object
    // counts as its own ancestor, whichever argument comes first, and separate trees or a null
    // argument have no common root.
    EXPECT_EQ(Script(root), BaseInputModule_FindCommonRoot(Script(leftChild), Script(right)));
    EXPECT_EQ(Script(left), BaseInputModule_FindCommonRoot(Script(leftChild), Script(left)));
    EXPECT_EQ(Script(left), BaseInputModule_FindCommonRoot(Script(left), Script(leftChild)));
    EXPECT_EQ(nullptr, BaseInputModule_FindCommonRoot(Script(left), Script(elsewhere)));
    EXPECT_EQ(nullptr, BaseInputModule_FindCommonRoot(nullptr, Script(left)));

    auto* results = Keep(reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult)));
    EXPECT_EQ(nullptr, BaseInputModule_FindFirstRaycast(results).m_GameObject);
    // A hit without an object is passed over although it is first in the list and nearer. An empty
    // list gives an empty result instead of an error.
    RaycastResult empty{};
    empty.distance = 5.0f;
    RaycastResult hit{};
    hit.m_GameObject = Script(right);
    hit.distance = 7.0f;
    kavrin::list_detail::Add(results, empty);
    kavrin::list_detail::Add(results, hit);
    const RaycastResult first = BaseInputModule_FindFirstRaycast(results);
    EXPECT_EQ(Script(right), first.m_GameObject);
    EXPECT_EQ(7.0f, first.distance);
}

TEST_F(EventSystemFixture, EnterAndExitFollowTheHierarchyBelowTheCommonAncestor)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    TestModule* module = AddModule(holder, 1);
    GameObject& root = Make("root");
    GameObject& parent = Make("parent", &root);
    GameObject& child = Make("child", &parent);
    GameObject& sibling = Make("sibling", &parent);
    int32_t tag = 0;
    // Every object in the tree gets a receiver, so a call that should not have been sent would
    // show in the log.
    for (GameObject* go : {&root, &parent, &child, &sibling})
        Add<HoverReceiver>(*go, EventSystemTests_HoverReceiver)->tag = ++tag;   // root 1, parent 2, child 3, sibling 4
    PointerEventData* pointer = Keep(PointerEventData_New(reinterpret_cast<kavrin::Object*>(system)));

    // The pointer was over nothing, so the chain from child up to root is entered and these three
    // objects are noted as hovered.
    BaseInputModule_HandlePointerExitAndEnter(&module->base, pointer, Script(child));
    EXPECT_EQ((std::vector<std::string>{"enter 3", "enter 2", "enter 1"}), g_Calls) << "from nothing: the whole chain, innermost first";
    EXPECT_EQ(3, kavrin::list_detail::GetCount(pointer->hovered));

    g_Calls.clear();
    // Child and sibling share parent, so the exits stop below it and the enters begin below it: 3
    // is left, 4 is entered, and 2 and 1 hear nothing.
    BaseInputModule_HandlePointerExitAndEnter(&module->base, pointer, Script(sibling));
    EXPECT_EQ((std::vector<std::string>{"exit 3", "enter 4"}), g_Calls) << "the shared parent gets neither";
    EXPECT_EQ(Script(sibling), pointer->m_PointerEnter);

    g_Calls.clear();
    BaseInputModule_HandlePointerExitAndEnter(&module->base, pointer, Script(sibling));
    EXPECT_TRUE(g_Calls.empty()) << "the same target: nothing changed";

    // The entered object destroyed meanwhile: everything hovered gets its exit, then the new chain.
    GameObject& other = Make("other");
    Add<HoverReceiver>(other, EventSystemTests_HoverReceiver)->tag = 9;
    // The entered object is gone, so there is no starting point for a common ancestor. The list of
    // hovered objects is used instead: parent and root get their exits, while the destroyed
    // sibling is no longer there to be told.
    DestroyObjectHighLevel(&sibling);
    g_Calls.clear();
    BaseInputModule_HandlePointerExitAndEnter(&module->base, pointer, Script(other));
    EXPECT_EQ((std::vector<std::string>{"exit 2", "exit 1", "enter 9"}), g_Calls);

    g_Calls.clear();
    // A null target leaves what is still hovered and clears both the list and the entered object,
    // so the next enter starts from nothing again.
    BaseInputModule_HandlePointerExitAndEnter(&module->base, pointer, nullptr);
    EXPECT_EQ((std::vector<std::string>{"exit 9"}), g_Calls) << "leaving everything";
    EXPECT_EQ(0, kavrin::list_detail::GetCount(pointer->hovered));
    EXPECT_EQ(nullptr, pointer->m_PointerEnter);
}

TEST_F(EventSystemFixture, TheModuleReusesItsRecordsAndFindsItsInput)
{
    GameObject& holder = Make("system");
    EventSystem* system = MakeSystem(holder);
    TestModule* module = AddModule(holder, 1);
    EXPECT_EQ(system, BaseInputModule_get_eventSystem(&module->base));

    // The arguments are x, y and the dead zone. The direction is worked out when the record is
    // handed out, and the record is bound to the module's system.
    AxisEventData* axis = BaseInputModule_GetAxisEventData_Virtual(&module->base, 0.0f, 0.9f, 0.6f);
    EXPECT_EQ(MoveDirection::Up, axis->moveDir);
    EXPECT_EQ(reinterpret_cast<kavrin::Object*>(system), axis->base.m_EventSystem);
    // Marks the record as used, as a handler would. The next request returns the same object, and
    // without the reset the new event would arrive already used.
    AbstractEventData_Use(&axis->base.base);
    AxisEventData* again = BaseInputModule_GetAxisEventData_Virtual(&module->base, -0.9f, 0.0f, 0.6f);
    EXPECT_EQ(axis, again);
    EXPECT_FALSE(again->base.base.m_Used) << "reset on every hand-out";
    EXPECT_EQ(MoveDirection::Left, again->moveDir);
    BaseEventData* plain = BaseInputModule_GetBaseEventData_Virtual(&module->base);
    AbstractEventData_Use(&plain->base);
    EXPECT_EQ(plain, BaseInputModule_GetBaseEventData_Virtual(&module->base));
    EXPECT_FALSE(plain->base.m_Used);

    // The default input: a subclass on the object is passed over and a plain source added.
    auto* subclass = Add<BaseInput>(holder, EventSystemTests_PlainInputSource);
    BaseInput* input = BaseInputModule_get_input(&module->base);
    ASSERT_NE(nullptr, input);
    EXPECT_NE(subclass, input);
    EXPECT_EQ(ZolvaEngine_EventSystems_BaseInput.get(), kavrin_object_get_class(reinterpret_cast<kavrin::Object*>(input)));
    EXPECT_EQ(input, BaseInputModule_get_input(&module->base)) << "kept once found";
    BaseInputModule_set_inputOverride(&module->base, subclass);
    EXPECT_EQ(subclass, BaseInputModule_get_input(&module->base)) << "the override wins";
    // Removing the override brings back the input found before, which shows that the override does
    // not replace the stored one.
    BaseInputModule_set_inputOverride(&module->base, nullptr);
    EXPECT_EQ(input, BaseInputModule_get_input(&module->base));
}

// ---- the text forms and the pointer's cameras ----

TEST_F(EventSystemFixture, TextFormsAndThePointersCameras)
{
    ScriptCamera* camera = MakeCamera("Eye", 2.0f);
    TestRaycaster* raycaster = MakeRaycaster("Caster", 4, 6, camera);
    RaycastResult hit = Hit(raycaster, 2.5f, 1.0f, 3, 0, 7);
    // Text and validity both depend on the hit's object. All other fields here are set, and the
    // text is empty nevertheless.
    EXPECT_EQ("", ZolvaEngine::ScriptText(RaycastResult_ToString(&hit))) << "no object: not valid, no text";
    hit.m_GameObject = Script(Make("Target"));
    hit.worldNormal = ZolvaEngine::Vector3{0.0f, 1.0f, 0.0f};
    hit.worldPosition = ZolvaEngine::Vector3{1.5f, 2.0f, -3.0f};
    hit.screenPosition = ZolvaEngine::Vector2{10.0f, 20.0f};
    EXPECT_TRUE(RaycastResult_get_isValid(&hit));
    EXPECT_EQ("Name: Target (ZolvaEngine.GameObject)\n"
              "module: Caster (EventSystemTests.TestRaycaster)\n"
              "distance: 2.5\n"
              "index: 1\n"
              "depth: 3\n"
              "worldNormal: (0.0, 1.0, 0.0)\n"
              "worldPosition: (1.5, 2.0, -3.0)\n"
              "screenPosition: (10.0, 20.0)\n"
              "module.sortOrderPriority: 4\n"
              "module.renderOrderPriority: 6\n"
              "sortingLayer: 0\n"
              "sortingOrder: 7\n",
              ZolvaEngine::ScriptText(RaycastResult_ToString(&hit)));
    // Clearing a hit takes away its object but is not a full reset: the normal set above is still
    // there afterwards.
    RaycastResult_Clear(&hit);
    EXPECT_EQ(nullptr, hit.m_GameObject);
    EXPECT_EQ(1.0f, hit.worldNormal.y);
    EXPECT_FALSE(RaycastResult_get_isValid(&hit));

    PointerEventData* pointer = Keep(PointerEventData_New(nullptr));
    EXPECT_EQ(nullptr, PointerEventData_get_enterEventCamera(pointer)) << "no raycaster: no camera";
    EXPECT_EQ(nullptr, PointerEventData_get_pressEventCamera(pointer));
    // The two cameras come from two separate raycast results in the record. Filling the one for
    // the press gives a press camera and leaves the enter camera null.
    pointer->pointerPressRaycast.module = &raycaster->base;
    EXPECT_EQ(camera, PointerEventData_get_pressEventCamera(pointer));
    EXPECT_EQ(nullptr, PointerEventData_get_enterEventCamera(pointer));

    GameObject& holder = Make("system");
    // A fresh system that has not been updated: both halves of the text fall back to their wording
    // for nothing.
    EventSystem* system = MakeSystem(holder);
    EXPECT_EQ("<b>Selected:</b>null\n\n\nNo module", ZolvaEngine::ScriptText(EventSystem_ToString(system)));
}
}

// ---- the physics raycasters over stand-in queries ----

namespace EventSystemTests
{
using ZolvaEngine::UI::PhysicsQuery;

class PhysicsRaycasters : public EventSystemFixture
{
protected:
    // Runs the base setup first, then clears the physics logs and both query stores. The earlier
    // screen manager is remembered before it is replaced.
    void SetUp() override
    {
        EventSystemFixture::SetUp();
        g_Hits3D.clear();
        g_Hits2D.clear();
        g_PhysicsCalls.clear();
        m_PreviousScreen = GetScreenManagerPtr();
        SetScreenManager(&m_Screen);
        ZolvaEngine::UI::PhysicsQueryRegistry_ResetForTests();
        ZolvaEngine::UI::ReflectionMethodsCache_ResetForTests();
    }

    // Puts things back before the base destroys the objects. The screen manager in particular has
    // to be restored, because the one in use is a member of this fixture and ends with it.
    void TearDown() override
    {
        ZolvaEngine::UI::PhysicsQueryRegistry_ResetForTests();
        ZolvaEngine::UI::ReflectionMethodsCache_ResetForTests();
        SetScreenManager(m_PreviousScreen);
        EventSystemFixture::TearDown();
    }

    // Looks the queries up by name with -1 for the number of parameters, since they take three or
    // four. The methods cache is reset after registering, so a raycaster reads the queries just
    // registered and not what was cached before.
    static void RegisterFakes()
    {
        auto fake = [](const char* name) { return kavrin_class_get_method_from_name(EventSystemTests_FakePhysics, name, -1); };
        ZolvaEngine::UI::PhysicsQueryRegistry_Register(PhysicsQuery::Raycast3DAll, fake("RaycastAll"));
        ZolvaEngine::UI::PhysicsQueryRegistry_Register(PhysicsQuery::GetRaycastNonAlloc, fake("RaycastNonAlloc"));
        ZolvaEngine::UI::PhysicsQueryRegistry_Register(PhysicsQuery::GetRayIntersectionAll, fake("GetRayIntersectionAll"));
        ZolvaEngine::UI::PhysicsQueryRegistry_Register(PhysicsQuery::GetRayIntersectionAllNonAlloc, fake("GetRayIntersectionNonAlloc"));
        ZolvaEngine::UI::ReflectionMethodsCache_ResetForTests();
    }

    // A raycaster on an object with a camera (culling mask as given) at the origin looking down +z.
    template <class T>
    T* MakePhysicsRaycaster(kavrin::Class* klass, uint32_t cullingMask, GameObject** holderOut = nullptr)
    {
        GameObject* go = CreateGameObject("eye", "Transform", "Camera", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Camera& camera = *go->QueryComponent<Camera>();
        // Near 0.5 and far 100 give a ray of length 99.5 through the middle of the screen, a
        // number that several tests check.
        camera.SetNear(0.5f);
        camera.SetFar(100.0f);
        camera.SetCullingMask(cullingMask);
        if (holderOut)
            *holderOut = go;
        return Add<T>(*go, klass);
    }

    // A hit naming a component of a new object, so that the hit's object is that object.
    ZolvaEngine::RaycastHit Hit3D(GameObject& target, float distance)
    {
        // The collider id is that of the target's transform, which stands in for a collider
        // component. The point lies at z = distance, so a test can see that distance and position
        // of one hit stayed together after the sort.
        ZolvaEngine::RaycastHit hit{};
        hit.m_Distance = distance;
        hit.m_Point = ZolvaEngine::Vector3{0.0f, 0.0f, distance};
        hit.m_Normal = ZolvaEngine::Vector3{0.0f, 0.0f, -1.0f};
        hit.m_Collider = target.QueryComponent<Transform>()->GetInstanceID();
        return hit;
    }

    PointerEventData* PointerAt(float x, float y)
    {
        PointerEventData* pointer = Keep(PointerEventData_New(nullptr));
        pointer->m_Position = ZolvaEngine::Vector2{x, y};
        return pointer;
    }

    RaycastResultList* NewResults() { return Keep(reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult))); }

    PhysicsTestScreen m_Screen;
    // The manager that was set before the test; TearDown puts it back.
    ScreenManager* m_PreviousScreen = nullptr;
};

TEST_F(PhysicsRaycasters, WithoutRegisteredQueriesNothingIsFound)
{
    auto* raycaster = MakePhysicsRaycaster<PhysicsRaycaster>(ZolvaEngine_EventSystems_PhysicsRaycaster, ~0u);
    auto* flat = MakePhysicsRaycaster<Physics2DRaycaster>(ZolvaEngine_EventSystems_Physics2DRaycaster, ~0u);
    GameObject& target = Make("target");
    // There is a hit to be found, so an empty result can only mean that no query was available.
    g_Hits3D = {Hit3D(target, 3.0f)};
    RaycastResultList* results = NewResults();
    PhysicsRaycaster_Raycast(raycaster, PointerAt(32, 32), results);
    Physics2DRaycaster_Raycast(flat, PointerAt(32, 32), results);
    // Repeats the cast with a buffer size set, because that path uses a different query, which is
    // missing as well.
    PhysicsRaycaster_set_maxRayIntersections(raycaster, 4);
    PhysicsRaycaster_Raycast(raycaster, PointerAt(32, 32), results);
    EXPECT_EQ(0, kavrin::list_detail::GetCount(results));
    EXPECT_TRUE(g_PhysicsCalls.empty());
}

TEST_F(PhysicsRaycasters, HitsComeNearestFirstThroughTheCombinedMask)
{
    RegisterFakes();
    auto* raycaster = MakePhysicsRaycaster<PhysicsRaycaster>(ZolvaEngine_EventSystems_PhysicsRaycaster, 0b1011u);
    EXPECT_EQ(kNoEventMaskSet, PhysicsRaycaster_get_eventMask(raycaster).m_Mask) << "every layer at first";
    // The camera shows layers 0, 1 and 3, the event mask allows 1 and 2, and only layer 1 is in
    // both: 0b1011 and 0b0110 give 0b0010.
    PhysicsRaycaster_set_eventMask(raycaster, ZolvaEngine::LayerMask{0b0110});
    EXPECT_EQ(0b0010, PhysicsRaycaster_get_finalEventMask(raycaster)) << "culling mask and event mask";
    GameObject& far = Make("far");
    GameObject& near = Make("near");
    GameObject& middle = Make("middle");
    // The query returns the distances 9, 2 and 5. The raycaster itself has to put them into the
    // order 2, 5, 9.
    g_Hits3D = {Hit3D(far, 9.0f), Hit3D(near, 2.0f), Hit3D(middle, 5.0f)};
    RaycastResultList* results = NewResults();
    kavrin::list_detail::Add(results, RaycastResult{});   // hits already in the list: the indices go on from them

    PhysicsRaycaster_Raycast(raycaster, PointerAt(32.0f, 32.0f), results);
    ASSERT_EQ(1u, g_PhysicsCalls.size());
    EXPECT_EQ("all3D", g_PhysicsCalls[0].query);
    EXPECT_EQ(0b0010, g_PhysicsCalls[0].mask);
    EXPECT_NEAR(99.5f, g_PhysicsCalls[0].distance, 1e-3f) << "far minus near over the ray's z";
    ASSERT_EQ(4, kavrin::list_detail::GetCount(results));
    ScriptGameObject* expected[] = {Script(near), Script(middle), Script(far)};
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const RaycastResult r = kavrin::list_detail::GetItem(results, i + 1);
        EXPECT_EQ(expected[i], r.m_GameObject);
        EXPECT_EQ(&raycaster->base, r.module);
        // Index 0 belongs to the entry that was already in the list, so the new hits count from 1.
        // The numbers follow the sorted order and not the order of the query.
        EXPECT_EQ(static_cast<float>(i + 1), r.index);
        EXPECT_EQ(r.distance, r.worldPosition.z);
        EXPECT_EQ(-1.0f, r.worldNormal.z);
        EXPECT_EQ(32.0f, r.screenPosition.x);
        EXPECT_EQ(0, r.depth);
    }

    // The pixel rectangle bounds the cast: its last pixel in, its right edge out.
    g_PhysicsCalls.clear();
    kavrin::list_detail::Clear(results);
    // With a width of 64, x = 63.9 is still on the last pixel and x = 64 is outside. NaN must
    // count as outside too, so the call count stays at 1 after all three casts.
    PhysicsRaycaster_Raycast(raycaster, PointerAt(63.9f, 10.0f), results);
    EXPECT_EQ(1u, g_PhysicsCalls.size());
    PhysicsRaycaster_Raycast(raycaster, PointerAt(64.0f, 10.0f), results);
    PhysicsRaycaster_Raycast(raycaster, PointerAt(std::numeric_limits<float>::quiet_NaN(), 10.0f), results);
    EXPECT_EQ(1u, g_PhysicsCalls.size()) << "outside the rectangle no query is made";
}

TEST_F(PhysicsRaycasters, TheHitBufferIsMadeOnlyWhenItsSizeChanges)
{
    RegisterFakes();
    auto* raycaster = MakePhysicsRaycaster<PhysicsRaycaster>(ZolvaEngine_EventSystems_PhysicsRaycaster, ~0u);
    GameObject& a = Make("a");
    GameObject& b = Make("b");
    GameObject& c = Make("c");
    GameObject& d = Make("d");
    RaycastResultList* results = NewResults();
    PhysicsRaycaster_set_maxRayIntersections(raycaster, 4);
    // Exactly as many hits as the buffer has slots, so that the next, smaller result leaves old
    // hits behind in the last two.
    g_Hits3D = {Hit3D(a, 4.0f), Hit3D(b, 3.0f), Hit3D(c, 2.0f), Hit3D(d, 1.0f)};
    PhysicsRaycaster_Raycast(raycaster, PointerAt(10, 10), results);
    EXPECT_EQ(4, kavrin::list_detail::GetCount(results));
    // This query writes slots 0 and 1 only. Slots 2 and 3 still hold the hits of the first cast,
    // and neither the sort nor the results may include them.
    g_Hits3D = {Hit3D(b, 7.0f), Hit3D(a, 6.0f)};
    kavrin::list_detail::Clear(results);
    PhysicsRaycaster_Raycast(raycaster, PointerAt(10, 10), results);
    ASSERT_EQ(2, kavrin::list_detail::GetCount(results)) << "exactly this frame's hits, none left from the last";
    EXPECT_EQ(Script(a), kavrin::list_detail::GetItem(results, 0).m_GameObject);
    EXPECT_EQ(Script(b), kavrin::list_detail::GetItem(results, 1).m_GameObject);
    ASSERT_EQ(2u, g_PhysicsCalls.size());
    EXPECT_EQ("buffer3D", g_PhysicsCalls[0].query);
    EXPECT_EQ(g_PhysicsCalls[0].buffer, g_PhysicsCalls[1].buffer) << "the same buffer";
    EXPECT_EQ(4u, g_PhysicsCalls[0].buffer->length);

    // The buffer depends on the wanted size: a new array is made at the next cast after the
    // change, and the cast after that uses it again.
    PhysicsRaycaster_set_maxRayIntersections(raycaster, 8);
    PhysicsRaycaster_Raycast(raycaster, PointerAt(10, 10), results);
    PhysicsRaycaster_Raycast(raycaster, PointerAt(10, 10), results);
    ASSERT_EQ(4u, g_PhysicsCalls.size());
    EXPECT_NE(g_PhysicsCalls[1].buffer, g_PhysicsCalls[2].buffer) << "a new size, a new buffer";
    EXPECT_EQ(8u, g_PhysicsCalls[2].buffer->length);
    EXPECT_EQ(g_PhysicsCalls[2].buffer, g_PhysicsCalls[3].buffer) << "made once";

    // Zero and negative sizes both mean no buffer, and the raycaster goes back to the query that
    // returns its own array.
    PhysicsRaycaster_set_maxRayIntersections(raycaster, 0);
    PhysicsRaycaster_Raycast(raycaster, PointerAt(10, 10), results);
    EXPECT_EQ("all3D", g_PhysicsCalls.back().query) << "0: fresh arrays again";
    PhysicsRaycaster_set_maxRayIntersections(raycaster, -3);
    PhysicsRaycaster_Raycast(raycaster, PointerAt(10, 10), results);
    EXPECT_EQ("all3D", g_PhysicsCalls.back().query) << "a negative size is no buffer";
}

TEST_F(PhysicsRaycasters, TheBufferSizeIsBounded)
{
    RegisterFakes();
    auto* raycaster = MakePhysicsRaycaster<PhysicsRaycaster>(ZolvaEngine_EventSystems_PhysicsRaycaster, ~0u);
    RaycastResultList* results = NewResults();
    {
        // The block ends this capture before the next one begins. At exactly 65536 the full buffer
        // is made and nothing is logged.
        LogCapture log;
        PhysicsRaycaster_set_maxRayIntersections(raycaster, 65536);
        PhysicsRaycaster_Raycast(raycaster, PointerAt(10, 10), results);
        EXPECT_TRUE(log.Entries().empty()) << "at the limit";
        EXPECT_EQ(65536u, g_PhysicsCalls.back().buffer->length);
    }
    LogCapture log;
    // One warning is expected although two casts follow, and the buffer has the size of the limit
    // and not the size asked for.
    log.Expect(LogExpectation().Type(kLogTypeWarning).Message("maxRayIntersections 65537 is above the limit of 65536 hits; 65536 hits are collected."));
    PhysicsRaycaster_set_maxRayIntersections(raycaster, 65537);
    PhysicsRaycaster_Raycast(raycaster, PointerAt(10, 10), results);
    PhysicsRaycaster_Raycast(raycaster, PointerAt(10, 10), results);
    log.Verify();
    EXPECT_EQ(65536u, g_PhysicsCalls.back().buffer->length) << "one past the limit: capped, warned once";
}

TEST_F(PhysicsRaycasters, DepthAndMaskWithAndWithoutACamera)
{
    GameObject* holder = nullptr;
    auto* raycaster = MakePhysicsRaycaster<PhysicsRaycaster>(ZolvaEngine_EventSystems_PhysicsRaycaster, 0xF0u, &holder);
    Camera& camera = *holder->QueryComponent<Camera>();
    struct Case
    {
        // The camera's float depth becomes an int by cutting off the fraction toward zero: 2.7
        // gives 2 and -2.7 gives -2. NaN gives 0, and values beyond the int range stop at its
        // ends, where a bare C++ conversion would be undefined.
        float depth;
        int32_t expected;
    } cases[] = {{2.7f, 2}, {-2.7f, -2}, {0.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}};
    for (const Case& c : cases)
    {
        camera.SetDepth(c.depth);
        EXPECT_EQ(c.expected, PhysicsRaycaster_get_depth(raycaster)) << c.depth;
    }
    EXPECT_EQ(0xF0, PhysicsRaycaster_get_finalEventMask(raycaster));

    GameObject& bare = Make("bare");
    auto* blind = Add<PhysicsRaycaster>(bare, ZolvaEngine_EventSystems_PhysicsRaycaster);
    // Holds as long as the scene has no main camera to fall back on. If there is one, the checks
    // for the case without a camera would mean nothing, so the other branch reports a failure and
    // does not skip them silently.
    if (PhysicsRaycaster_get_eventCamera(blind) == nullptr)
    {
        EXPECT_EQ(16777215, PhysicsRaycaster_get_depth(blind)) << "no camera at all";
        EXPECT_EQ(kNoEventMaskSet, PhysicsRaycaster_get_finalEventMask(blind));
        RegisterFakes();
        RaycastResultList* results = NewResults();
        PhysicsRaycaster_Raycast(blind, PointerAt(10, 10), results);
        EXPECT_TRUE(g_PhysicsCalls.empty());
    }
    else
    {
        ADD_FAILURE() << "the test scene has a main camera";
    }
}

// A raycaster destroyed after its hits were appended: its hits still sort, by the base's defaults.
TEST_F(PhysicsRaycasters, HitsOfARaycasterDestroyedDuringTheCastStillSort)
{
    RegisterFakes();
    GameObject* holder = nullptr;
    // Created before the destroyer, so it is registered first and has appended its hit by the time
    // its object is destroyed.
    MakePhysicsRaycaster<PhysicsRaycaster>(ZolvaEngine_EventSystems_PhysicsRaycaster, ~0u, &holder);
    GameObject& target = Make("target");
    g_Hits3D = {Hit3D(target, 3.0f)};
    // Sort priority 7. The physics raycaster stays at the base's INT32_MIN, so the destroyer's hit
    // has to come first.
    TestRaycaster* destroyer = MakeRaycaster("destroyer", 7, 0);
    RaycastResult own{};
    own.m_GameObject = Script(target);
    kavrin::list_detail::Add(destroyer->hits, own);
    destroyer->destroyOnRaycast = Script(*holder);
    GameObject& systemHolder = Make("system");
    EventSystem* system = MakeSystem(systemHolder);
    RaycastResultList* results = NewResults();
    LogCapture log;
    // The hit of the destroyed raycaster remains in the results and the sort asks its module for
    // priorities. That must work without an exception or a log entry, and both hits must still be
    // there.
    EventSystem_RaycastAll(system, PointerAt(10, 10), results);
    EXPECT_TRUE(log.Entries().empty());
    ASSERT_EQ(2, kavrin::list_detail::GetCount(results));
    EXPECT_EQ(&destroyer->base, kavrin::list_detail::GetItem(results, 0).module) << "the live raycaster's priority wins";
}

TEST_F(PhysicsRaycasters, TheBasesPrioritiesAndTextForm)
{
    GameObject* holder = nullptr;
    auto* raycaster = MakePhysicsRaycaster<PhysicsRaycaster>(ZolvaEngine_EventSystems_PhysicsRaycaster, ~0u, &holder);
    EXPECT_EQ(0, BaseRaycaster_get_priority_Virtual(&raycaster->base));
    EXPECT_EQ(INT32_MIN, BaseRaycaster_get_sortOrderPriority_Virtual(&raycaster->base));
    EXPECT_EQ(INT32_MIN, BaseRaycaster_get_renderOrderPriority_Virtual(&raycaster->base));
    // Nobody assigned a camera: the raycaster finds the one on its own game object.
    EXPECT_EQ(reinterpret_cast<ScriptCamera*>(ScriptingWrapperFor(holder->QueryComponent<Camera>())),
              BaseRaycaster_get_eventCamera_Virtual(&raycaster->base)) << "the camera on the same object";
    EXPECT_EQ("Name: eye (ZolvaEngine.GameObject)\n"
              "eventCamera: eye (ZolvaEngine.Camera)\n"
              "sortOrderPriority: -2147483648\n"
              "renderOrderPriority: -2147483648",
              ZolvaEngine::ScriptText(ZolvaEngine::ObjectText(reinterpret_cast<kavrin::Object*>(raycaster))));
}

// The clip distance is measured along the ray: the depth range over the ray's z, as a length.
TEST_F(PhysicsRaycasters, TheClipDistanceFollowsTheRaysSlant)
{
    GameObject* holder = nullptr;
    auto* raycaster = MakePhysicsRaycaster<PhysicsRaycaster>(ZolvaEngine_EventSystems_PhysicsRaycaster, ~0u, &holder);
    // Turned by 60 degrees, the ray's z is 0.5, and 99.5 / 0.5 gives 199. At 120 degrees z is
    // -0.5, and the distance must still come out as a positive 199.
    struct Case
    {
        float degrees;
        float expected;
    } cases[] = {{0.0f, 99.5f}, {60.0f, 199.0f}, {120.0f, 199.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.degrees);
        holder->QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), c.degrees * 3.14159265f / 180.0f));
        ZolvaEngine::Ray ray{};
        float distance = 0.0f;
        ASSERT_TRUE(PhysicsRaycaster_ComputeRayAndDistance(raycaster, PointerAt(32.0f, 32.0f), ray, distance));
        EXPECT_NEAR(c.expected, distance, 0.05f);
    }
    GameObject& bare = Make("bare");
    auto* blind = Add<PhysicsRaycaster>(bare, ZolvaEngine_EventSystems_PhysicsRaycaster);
    ZolvaEngine::Ray ray{};
    // Starts at 1, so the check for 0 shows that the function writes the distance even when it
    // returns false.
    float distance = 1.0f;
    EXPECT_FALSE(PhysicsRaycaster_ComputeRayAndDistance(blind, PointerAt(32.0f, 32.0f), ray, distance)) << "no camera to cast through";
    EXPECT_EQ(0.0f, distance);
}

TEST_F(PhysicsRaycasters, TwoDimensionalHitsCarryTheirRenderersLayerAndOrder)
{
    RegisterFakes();
    GameObject* holder = nullptr;
    auto* raycaster = MakePhysicsRaycaster<Physics2DRaycaster>(ZolvaEngine_EventSystems_Physics2DRaycaster, ~0u, &holder);
    // The camera stands 10 units in front of the plane z = 0, in which the 2D hits lie.
    holder->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    GameObject* sprite = CreateGameObject("sprite", "Transform", "MeshRenderer", nullptr);
    m_Objects.push_back(sprite->GetInstanceID());
    Renderer& renderer = *sprite->QueryComponent<Renderer>();
    renderer.SetSortingLayerValue(2);   // "Top", id 50
    renderer.SetSortingOrder(3);
    GameObject& plain = Make("plain");
    auto hit2D = [](GameObject& target, float x, float y) {
        ZolvaEngine::RaycastHit2D hit{};
        hit.m_Point = ZolvaEngine::Vector2{x, y};
        hit.m_Normal = ZolvaEngine::Vector2{0.0f, 1.0f};
        // A distance that fits no hit in this test. The raycaster has to ignore it and measure
        // from the camera to the point.
        hit.m_Distance = 123.0f;
        hit.m_Collider = target.QueryComponent<Transform>()->GetInstanceID();
        return hit;
    };
    // The first hit is farther away than the second and stays first: about 11.18, the root of 9 +
    // 16 + 100, against 10. This raycaster appends in the query's order and leaves sorting to the
    // event system.
    g_Hits2D = {hit2D(plain, 3.0f, 4.0f), hit2D(*sprite, 0.0f, 0.0f)};
    RaycastResultList* results = NewResults();
    Physics2DRaycaster_Raycast(raycaster, PointerAt(500.0f, 500.0f), results);   // no rectangle test in 2D
    ASSERT_EQ(2, kavrin::list_detail::GetCount(results));
    const RaycastResult first = kavrin::list_detail::GetItem(results, 0);
    const RaycastResult second = kavrin::list_detail::GetItem(results, 1);
    EXPECT_EQ(Script(plain), first.m_GameObject) << "in the query's order: no sorting";
    EXPECT_NEAR(std::sqrt(9.0f + 16.0f + 100.0f), first.distance, 1e-4f) << "from the camera to the point at z 0";
    EXPECT_EQ(0, first.sortingLayer);
    EXPECT_EQ(0, first.sortingOrder);
    EXPECT_EQ(0.0f, first.worldPosition.z);
    EXPECT_EQ(1.0f, first.worldNormal.y);
    // The renderer was given the layer's value 2, and the hit carries the layer's id 50, the form
    // in which the comparer expects it.
    EXPECT_EQ(50, second.sortingLayer);
    EXPECT_EQ(3, second.sortingOrder);
    EXPECT_NEAR(10.0f, second.distance, 1e-4f);
    EXPECT_EQ(1.0f, second.index);

    // With a buffer the 2D query shares the size settings.
    PhysicsRaycaster_set_maxRayIntersections(&raycaster->base, 1);
    kavrin::list_detail::Clear(results);
    Physics2DRaycaster_Raycast(raycaster, PointerAt(5.0f, 5.0f), results);
    EXPECT_EQ("buffer2D", g_PhysicsCalls.back().query);
    EXPECT_EQ(1, kavrin::list_detail::GetCount(results));
}
}
