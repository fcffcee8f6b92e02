// The widget library's event dispatch over real game objects, hierarchies and script components
// (the engine's own component search, activity and enabled state), in its own process: which
// components receive an event, in what order, what a failing handler or a missing function costs,
// the walk up the parents, the record check and the pools the dispatch borrows from.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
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
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/UI/UI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Static initialization is left out of the boot because SetUpTestSuite calls RunStaticInitCreate
// itself, as its first step before the classes are registered.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace DispatchTests
{
// The one name that ties three places together: every class definition below is registered under
// it, the managed runtime is started with it, and the lookups by class name go through its image.
// Spelling it differently in one place would leave those lookups without a class.
const char kAssembly[] = "DispatchTests.dll";

// A script component that handles the poke event. `base` has to stay the first member, because
// AddReceiver and the registration treat a pointer to the script instance and a pointer to this
// struct as the same address.
struct PokeReceiver
{
    ZolvaEngine::MonoBehaviour base;
    int32_t tag;
    // Makes OnPoke raise, but after it has logged its tag, so a failing call still shows up in
    // g_Received.
    bool raise;
};

// A script component that does not implement IPokeHandler. Tests put it between or below handlers
// to show that dispatch passes over it and that the walk up the parents does not stop at it.
struct OtherBehaviour
{
    ZolvaEngine::MonoBehaviour base;
};

// A handler that is a component without an enabled state.
struct PlainHandler
{
    ZolvaEngine::Component base;
};

// Adds nothing to UIBehaviour. It exists so that the fixture's Add, which looks classes up by name
// in the test assembly, can attach a widget base to a game object.
struct Widget
{
    ZolvaEngine::EventSystems::UIBehaviour base;
};

// A record type one step below BaseEventData, for the check that narrows a record to an expected
// class. The pool and list tests also use it as a plain class whose instances are cheap to make.
struct PokeEventData
{
    ZolvaEngine::EventSystems::BaseEventData base;
};

// Tags of the handlers called, in call order; PlainHandler logs -1. It is global because the
// handlers are free functions that know nothing of the fixture, so SetUp has to clear it between
// tests.
std::vector<int32_t> g_Received;
// The record each PokeReceiver was handed, in step with the tags it logged. The addresses are
// compared and not followed, and holding them here does not keep the records alive.
std::vector<kavrin::Object*> g_Records;

// Logs the tag and the record before it raises, so a test of a failing handler can still prove
// that the handler was reached. A null record is logged as a null pointer instead of being
// dereferenced for its header.
void PokeReceiver_OnPoke(PokeReceiver* self, ZolvaEngine::EventSystems::BaseEventData* eventData)
{
    g_Received.push_back(self->tag);
    g_Records.push_back(eventData ? &eventData->base.header : nullptr);
    if (self->raise)
        kavrin_raise_invalid_operation(("receiver " + std::to_string(self->tag) + " failed").c_str());
}

// Values a tween passed to its callback, in order. SetUp does not clear this one; the tween test
// empties it before each of its phases.
std::vector<float> g_TweenValues;
void Calls_TakeFloat(float value) { g_TweenValues.push_back(value); }

// Logs -1, a tag the tests give to no PokeReceiver, and leaves g_Records alone.
void PlainHandler_OnPoke(PlainHandler*, ZolvaEngine::EventSystems::BaseEventData*) { g_Received.push_back(-1); }

// The handler function of the poke kind: calls the interface method on the handler.
void Calls_Poke(kavrin::Object* handler, ZolvaEngine::EventSystems::BaseEventData* eventData)
{
    // Looked up on the first call and kept for the process. The lookup needs the managed runtime
    // running with the test assembly loaded, which holds because the first poke comes from a test
    // body, after SetUpTestSuite.
    static kavrin::Method* onPoke = nullptr;
    if (onPoke == nullptr)
        onPoke = kavrin_class_get_method_from_name(kavrin_class_from_name(kavrin_image_loaded(kAssembly), "DispatchTests", "IPokeHandler"),
                                                  "OnPoke", 1);
    // The method found is the abstract one of the interface; the virtual call picks the
    // implementation of the handler's own class. That lets one delegate serve PokeReceiver and
    // PlainHandler alike.
    kavrin::CallVirtual<void>(onPoke, handler, eventData);
}
}

// The strings in these definitions are what the tests look up later: OnPoke with one parameter,
// Poke with two, TakeFloat with one. A name or parameter list changed here has to be changed in
// its lookup too. OtherBehaviour and Widget list no IPokeHandler, which is what makes them
// non-handlers.
KAVRIN_BEGIN_DEFINITION(DispatchTests_IPokeHandler, DispatchTests::kAssembly,
                        "public interface DispatchTests.IPokeHandler : ZolvaEngine.EventSystems.IEventSystemHandler")
    KAVRIN_ABSTRACT("public abstract void OnPoke(ZolvaEngine.EventSystems.BaseEventData eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(DispatchTests_PokeReceiver, DispatchTests::PokeReceiver, DispatchTests::kAssembly,
                   "public class DispatchTests.PokeReceiver : ZolvaEngine.MonoBehaviour, DispatchTests.IPokeHandler")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_FIELD(raise, "public")
    KAVRIN_METHOD(DispatchTests::PokeReceiver_OnPoke, "public virtual OnPoke(eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(DispatchTests_OtherBehaviour, DispatchTests::OtherBehaviour, DispatchTests::kAssembly,
                   "public class DispatchTests.OtherBehaviour : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(DispatchTests_PlainHandler, DispatchTests::PlainHandler, DispatchTests::kAssembly,
                   "public class DispatchTests.PlainHandler : ZolvaEngine.Component, DispatchTests.IPokeHandler")
    KAVRIN_METHOD(DispatchTests::PlainHandler_OnPoke, "public virtual OnPoke(eventData)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(DispatchTests_Widget, DispatchTests::Widget, DispatchTests::kAssembly,
                   "public class DispatchTests.Widget : ZolvaEngine.EventSystems.UIBehaviour")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(DispatchTests_PokeEventData, DispatchTests::PokeEventData, DispatchTests::kAssembly,
                   "public class DispatchTests.PokeEventData : ZolvaEngine.EventSystems.BaseEventData")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(DispatchTests_Calls, kavrin::Object, DispatchTests::kAssembly, "public static class DispatchTests.Calls")
    KAVRIN_METHOD(DispatchTests::Calls_Poke, "public static Poke(handler, eventData)")
    KAVRIN_METHOD(DispatchTests::Calls_TakeFloat, "public static TakeFloat(value)")
KAVRIN_END_CLASS()

namespace DispatchTests
{
using namespace ZolvaEngine::EventSystems;
using ScriptGameObject = ZolvaEngine::GameObject;

// The outcome of Catch as plain strings. Both are empty when nothing was raised, so comparing
// `type` with an exception name fails by itself if the expected exception did not come.
struct Raised
{
    std::string type;
    std::string message;
};

// Runs f and turns a managed exception into its class name and message. Other C++ exceptions are
// not caught and end the test as usual.
template <class F>
Raised Catch(F&& f)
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
        // The message is copied with its explicit length before the UTF-8 buffer is freed on the
        // next line; the returned strings own their text.
        Raised raised{kavrin_class_get_full_name(kavrin_object_get_class(exception)), std::string(text, length)};
        kavrin_free(text);
        return raised;
    }
    return {};
}

// Works with two lifetimes. The engine and the managed runtime start once for the suite, while the
// handler class, the delegate, the record and the game objects are renewed for each test. Since
// TearDown also checks the pools, every test here doubles as a check that dispatch returns what it
// borrowed.
class EventDispatch : public testing::Test
{
protected:
    // The order matters: static initialization, class registration, the object layer, then the
    // managed runtime, whose manager goes into the context before PostLoadStartup is called on it.
    // The startup error count is checked in between, so a class definition that did not register
    // stops the setup there.
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        ASSERT_EQ(0, kavrin_startup_error_count());
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // Spans PostLoadStartup alone and is dropped unread, so whatever that step logs is not
            // judged by a test.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // One is created only when the context has none by now, so an existing tag manager is not
        // replaced.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
    }

    // Builds what the dispatch calls need: the interface class that names the handler kind, a
    // delegate over Calls.Poke and a fresh record. The delegate gets a null target because Poke is
    // static; the handler travels as its first argument.
    void SetUp() override
    {
        g_Received.clear();
        g_Records.clear();
        m_Poke = kavrin_class_from_name(kavrin_image_loaded(kAssembly), "DispatchTests", "IPokeHandler");
        ASSERT_NE(nullptr, m_Poke);
        kavrin::Method* poke = kavrin_class_get_method_from_name(DispatchTests_Calls, "Poke", 2);
        m_Function = reinterpret_cast<HandlerFunction*>(kavrin_delegate_new(ZolvaEngine_EventSystems_HandlerFunction_Object, nullptr, poke));
        m_Record = BaseEventData_New();
        // Fixture members live on the C++ heap, which the collector does not scan.
        m_Handles = {kavrin_gchandle_new(&m_Function->base.header, false), kavrin_gchandle_new(&m_Record->base.header, false)};
    }

    // Destroys the root objects, which takes their children along, then lets go of the managed
    // objects. Last it checks that both pools have nothing out on loan. This also covers the tests
    // where a handler raised, so a list must be given back on that path as well.
    void TearDown() override
    {
        for (GameObject* gameObject : m_Created)
            DestroyObjectHighLevel(gameObject);
        m_Created.clear();
        for (uint32_t handle : m_Handles)
            kavrin_gchandle_free(handle);
        EXPECT_EQ(0, ZolvaEngine::UI::ReusePool_get_countActive(EventHandlerDispatch_HandlerListPool()))
            << "every borrowed handler list is given back";
        EXPECT_EQ(0, ZolvaEngine::UI::ReusePool_get_countActive(ZolvaEngine::UI::ComponentListPool_Pool()));
    }

    // Only roots go into m_Created, since a child is destroyed with its parent. The list holds raw
    // pointers, so a root made here must live until TearDown; a test that needs to destroy an
    // object uses a child or a component.
    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        Transform& transform = *gameObject->QueryComponent<Transform>();
        if (parent)
            transform.SetParent(parent, false);
        else
            m_Created.push_back(gameObject);
        return transform;
    }

    // Gives the script-side wrapper of the game object. Tests compare these by address with what
    // the dispatch returns, so they count on one wrapper per living object.
    static ScriptGameObject* Script(Transform& transform)
    {
        return reinterpret_cast<ScriptGameObject*>(ScriptingWrapperFor(transform.GetGameObject()));
    }

    // The script class is set before the component joins the game object, so it arrives there
    // complete. What comes back is the native component; its GetInstance() gives the script object
    // that the dispatch sees.
    MonoBehaviour& Add(Transform& transform, const char* className)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(ScriptingClassFromName(kavrin_image_loaded(kAssembly), "DispatchTests", className));
        transform.GetGameObject()->AddComponentInternal(behaviour);
        return *behaviour;
    }

    // Writes the receiver's fields after the component has joined its object. That is early
    // enough, as they are not read before the first poke.
    MonoBehaviour& AddReceiver(Transform& transform, int32_t tag, bool raise = false)
    {
        MonoBehaviour& behaviour = Add(transform, "PokeReceiver");
        auto* receiver = reinterpret_cast<PokeReceiver*>(behaviour.GetInstance());
        receiver->tag = tag;
        receiver->raise = raise;
        return behaviour;
    }

    // Fills in the fixture's record and handler class. The function stays a parameter so that a
    // test can leave it out by passing null.
    bool Execute(Transform& target, HandlerFunction* function)
    {
        return EventHandlerDispatch_Execute(Script(target), m_Record, function, m_Poke);
    }

    kavrin::Class* m_Poke = nullptr;
    HandlerFunction* m_Function = nullptr;
    BaseEventData* m_Record = nullptr;
    std::vector<GameObject*> m_Created;
    std::vector<uint32_t> m_Handles;
};

// Four components are added and two calls are expected: tag 1, then tag 3. OtherBehaviour is no
// handler and tag 2 is disabled, and skipping them must not disturb the order of the rest. Both
// calls get the very record passed in, not a copy.
TEST_F(EventDispatch, ExecuteCallsActiveHandlersInComponentOrderWithTheRecord)
{
    Transform& target = Make("target");
    AddReceiver(target, 1);
    Add(target, "OtherBehaviour");
    AddReceiver(target, 2).SetEnabled(false);
    AddReceiver(target, 3);

    EXPECT_TRUE(Execute(target, m_Function));
    EXPECT_EQ((std::vector<int32_t>{1, 3}), g_Received) << "a disabled handler and a non-handler receive nothing";
    ASSERT_EQ(2u, g_Records.size());
    EXPECT_EQ(&m_Record->base.header, g_Records[0]);
    EXPECT_EQ(&m_Record->base.header, g_Records[1]);
}

// Three ways to find nothing, each answered with false: a script component that is no handler, an
// enabled handler on an inactive object, and no object at all.
TEST_F(EventDispatch, ExecuteFindsNothingOnObjectsWithoutActiveHandlers)
{
    Transform& bare = Make("bare");
    Add(bare, "OtherBehaviour");
    EXPECT_FALSE(Execute(bare, m_Function));

    Transform& inactive = Make("inactive");
    AddReceiver(inactive, 1);
    inactive.GetGameObject()->SetActive(false);
    EXPECT_FALSE(Execute(inactive, m_Function));

    EXPECT_FALSE(EventHandlerDispatch_Execute(nullptr, m_Record, m_Function, m_Poke));
    EXPECT_TRUE(g_Received.empty());
}

// Receiver 1 logs its tag and raises. Dispatch turns that into a single exception entry in the log
// and goes on to receiver 2, so the tags read 1, 2. The result stays true, because a handler that
// failed was still found.
TEST_F(EventDispatch, AFailingHandlerIsLoggedAndTheNextStillCalled)
{
    Transform& target = Make("target");
    AddReceiver(target, 1, true);
    AddReceiver(target, 2);
    LogCapture log;
    EXPECT_TRUE(Execute(target, m_Function));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), g_Received);
    std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kLogTypeException, entries[0].type);
    EXPECT_NE(std::string::npos, entries[0].message.find("InvalidOperationException: receiver 1 failed")) << entries[0].message;
}

// The null function is met once per handler and not once per dispatch: two receivers give two log
// entries. Execute still returns true although no handler ran, so its result tells whether
// handlers were found, not whether they succeeded.
TEST_F(EventDispatch, AMissingFunctionLogsOneNullReferencePerHandler)
{
    Transform& target = Make("target");
    AddReceiver(target, 1);
    AddReceiver(target, 2);
    LogCapture log;
    EXPECT_TRUE(Execute(target, nullptr));
    EXPECT_TRUE(g_Received.empty());
    std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    for (const CapturedLogEntry& entry : entries)
    {
        EXPECT_EQ(kLogTypeException, entry.type);
        EXPECT_NE(std::string::npos, entry.message.find("NullReferenceException")) << entry.message;
    }
}

TEST_F(EventDispatch, ExecuteUpwardStopsAtTheFirstObjectWithHandlers)
{
    Transform& grandparent = Make("grandparent");
    Transform& parent = Make("parent", &grandparent);
    Transform& child = Make("child", &parent);
    AddReceiver(grandparent, 30);
    // A script component that is no handler, placed halfway up: the walk from the child has to go
    // past it to reach the grandparent.
    Add(parent, "OtherBehaviour");

    ScriptGameObject* reached = EventHandlerDispatch_ExecuteUpward(Script(child), m_Record, m_Function, m_Poke);
    EXPECT_EQ(Script(grandparent), reached);
    EXPECT_EQ((std::vector<int32_t>{30}), g_Received);

    // A warm dispatch borrows its lists: the pools make no new ones.
    const int32_t handlerLists = ZolvaEngine::UI::ReusePool_get_countAll(EventHandlerDispatch_HandlerListPool());
    const int32_t componentLists = ZolvaEngine::UI::ReusePool_get_countAll(ZolvaEngine::UI::ComponentListPool_Pool());
    EventHandlerDispatch_ExecuteUpward(Script(child), m_Record, m_Function, m_Poke);
    EXPECT_EQ(handlerLists, ZolvaEngine::UI::ReusePool_get_countAll(EventHandlerDispatch_HandlerListPool()));
    EXPECT_EQ(componentLists, ZolvaEngine::UI::ReusePool_get_countAll(ZolvaEngine::UI::ComponentListPool_Pool()));

    // With a handler on the child too, the child's is the only call: ancestors are not visited.
    g_Received.clear();
    AddReceiver(child, 10);
    EXPECT_EQ(Script(child), EventHandlerDispatch_ExecuteUpward(Script(child), m_Record, m_Function, m_Poke));
    EXPECT_EQ((std::vector<int32_t>{10}), g_Received);

    EXPECT_EQ(nullptr, EventHandlerDispatch_ExecuteUpward(nullptr, m_Record, m_Function, m_Poke));
    // No handler here and no parent to go on to: the walk runs off the top and reports null, the
    // same answer as for a null start.
    Transform& lone = Make("lone");
    EXPECT_EQ(nullptr, EventHandlerDispatch_ExecuteUpward(Script(lone), m_Record, m_Function, m_Poke));
}

// The same walk as ExecuteUpward without the call. From bottom it finds top at first; once middle
// has a receiver too, middle is nearer and wins.
TEST_F(EventDispatch, FindHandlerUpwardReturnsTheNearestHandlingObjectWithoutCallingIt)
{
    Transform& top = Make("top");
    Transform& middle = Make("middle", &top);
    Transform& bottom = Make("bottom", &middle);
    AddReceiver(top, 1);
    EXPECT_EQ(Script(top), EventHandlerDispatch_FindHandlerUpward(Script(bottom), m_Poke));
    AddReceiver(middle, 2);
    EXPECT_EQ(Script(middle), EventHandlerDispatch_FindHandlerUpward(Script(bottom), m_Poke));
    EXPECT_EQ(Script(middle), EventHandlerDispatch_FindHandlerUpward(Script(middle), m_Poke)) << "the root itself when it handles";
    EXPECT_EQ(nullptr, EventHandlerDispatch_FindHandlerUpward(nullptr, m_Poke));
    EXPECT_TRUE(g_Received.empty());

    // CanHandle looks at the object alone. Bottom answers false although its parent would take the
    // event.
    EXPECT_TRUE(EventHandlerDispatch_CanHandle(Script(middle), m_Poke));
    EXPECT_FALSE(EventHandlerDispatch_CanHandle(Script(bottom), m_Poke));
}

// Collecting adds to what the list already holds, so a caller that wants only new handlers must
// clear it first. The order after the old entry is the component order.
TEST_F(EventDispatch, CollectHandlersAppendsAndLeavesTheListAloneForInactiveObjects)
{
    Transform& target = Make("target");
    MonoBehaviour& first = AddReceiver(target, 1);
    MonoBehaviour& second = AddReceiver(target, 2);
    auto* results = reinterpret_cast<HandlerList*>(kavrin_object_new(List_IEventSystemHandler));
    kavrin::Object* earlier = kavrin_object_new(DispatchTests_PokeEventData);
    // A marker that is no handler at all. If collecting cleared or filtered the list, item 0 would
    // no longer be this object.
    kavrin::list_detail::Add(results, earlier);

    EventHandlerDispatch_CollectHandlers(Script(target), results, m_Poke);
    ASSERT_EQ(3, kavrin::list_detail::GetCount(results));
    EXPECT_EQ(earlier, kavrin::list_detail::GetItem(results, 0));
    EXPECT_EQ(first.GetInstance(), kavrin::list_detail::GetItem(results, 1));
    EXPECT_EQ(second.GetInstance(), kavrin::list_detail::GetItem(results, 2));

    target.GetGameObject()->SetActive(false);
    EventHandlerDispatch_CollectHandlers(Script(target), results, m_Poke);
    EXPECT_EQ(3, kavrin::list_detail::GetCount(results));

    // The target is inactive by now, yet a null list still raises. The list is therefore checked
    // before the object's activity.
    Raised missing = Catch([&] { EventHandlerDispatch_CollectHandlers(Script(target), nullptr, m_Poke); });
    EXPECT_EQ("System.ArgumentException", missing.type);
}

TEST_F(EventDispatch, IsActiveHandlerAsksBehavioursOnlyWhileTheyAreAlive)
{
    Transform& target = Make("target");
    MonoBehaviour& enabled = AddReceiver(target, 1);
    MonoBehaviour& disabled = AddReceiver(target, 2);
    disabled.SetEnabled(false);
    MonoBehaviour& other = Add(target, "OtherBehaviour");
    // Made without a game object or a native component behind it. It is a Component but no
    // behaviour, so it has no enabled flag that could be asked.
    auto* plain = reinterpret_cast<ZolvaEngine::Component*>(kavrin_object_new(DispatchTests_PlainHandler));
    MonoBehaviour& doomed = AddReceiver(target, 3);
    auto* doomedScript = reinterpret_cast<ZolvaEngine::Component*>(doomed.GetInstance());
    // Disabled before it is destroyed, so that the expected true can come only from the enabled
    // state not being asked any more. The script pointer was fetched beforehand, while the native
    // component could still give it.
    doomed.SetEnabled(false);
    DestroyObjectHighLevel(&doomed);

    struct Case
    {
        const char* what;
        ZolvaEngine::Component* component;
        bool expected;
    } cases[] = {
        {"enabled behaviour", reinterpret_cast<ZolvaEngine::Component*>(enabled.GetInstance()), true},
        {"disabled behaviour", reinterpret_cast<ZolvaEngine::Component*>(disabled.GetInstance()), false},
        {"behaviour that is not a handler", reinterpret_cast<ZolvaEngine::Component*>(other.GetInstance()), false},
        {"handler without an enabled state", plain, true},
        {"destroyed behaviour", doomedScript, true},
        {"null", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, EventHandlerDispatch_IsActiveHandler(c.component, m_Poke)) << c.what;
}

// A record passes when its class is the expected one or derives from it, and comes back as the
// same object. A base record asked for as PokeEventData raises ArgumentException, while a null
// record raises NullReferenceException instead.
TEST_F(EventDispatch, EventDataAsNarrowsOrRaisesNamingBothTypes)
{
    kavrin::Object* poke = kavrin_object_new(DispatchTests_PokeEventData);
    kavrin::Class* pokeClass = kavrin_object_get_class(poke);
    EXPECT_EQ(poke, EventHandlerDispatch_EventDataAs(reinterpret_cast<BaseEventData*>(poke), pokeClass));
    EXPECT_EQ(poke, EventHandlerDispatch_EventDataAs(reinterpret_cast<BaseEventData*>(poke), ZolvaEngine_EventSystems_BaseEventData));

    Raised wrong = Catch([&] { EventHandlerDispatch_EventDataAs(m_Record, pokeClass); });
    EXPECT_EQ("System.ArgumentException", wrong.type);
    EXPECT_NE(std::string::npos, wrong.message.find("ZolvaEngine.EventSystems.BaseEventData")) << wrong.message;
    EXPECT_NE(std::string::npos, wrong.message.find("DispatchTests.PokeEventData")) << wrong.message;
    EXPECT_LT(wrong.message.find("ZolvaEngine.EventSystems.BaseEventData"), wrong.message.find("DispatchTests.PokeEventData"))
        << "the record's type comes first";

    EXPECT_EQ("System.NullReferenceException", Catch([&] { EventHandlerDispatch_EventDataAs(nullptr, pokeClass); }).type);
}

TEST_F(EventDispatch, ReusePoolsReuseTheLastGivenBackAndFlagAnImmediateSecondGiveBack)
{
    using namespace ZolvaEngine::UI;
    // The two nulls leave out the pool's optional callbacks, so taking and giving back do nothing
    // to the object itself.
    ReusePool* pool = ReusePool_New(DispatchTests_PokeEventData, nullptr, nullptr);
    kavrin::Object* a = ReusePool_Take(pool);
    kavrin::Object* b = ReusePool_Take(pool);
    ASSERT_NE(a, b);
    EXPECT_EQ(DispatchTests_PokeEventData.get(), kavrin_object_get_class(a));
    EXPECT_EQ(2, ReusePool_get_countAll(pool));
    EXPECT_EQ(2, ReusePool_get_countActive(pool));
    // Given back as a, then b, and taken as b, then a: the pool works as a stack. Through all of
    // this countAll stays at 2, because it counts the objects made and not the ones on loan.
    ReusePool_GiveBack(pool, a);
    ReusePool_GiveBack(pool, b);
    EXPECT_EQ(0, ReusePool_get_countActive(pool));
    EXPECT_EQ(2, ReusePool_get_countInactive(pool));
    EXPECT_EQ(b, ReusePool_Take(pool)) << "the most recently given back comes first";
    EXPECT_EQ(a, ReusePool_Take(pool));
    EXPECT_EQ(2, ReusePool_get_countAll(pool)) << "nothing new was made";

    LogCapture log;
    // Both objects are out again at this point. The first give-back of a is normal; the second
    // finds a as the latest one returned and logs the error, yet the inactive count still rises to
    // 2.
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("already in the pool"));
    ReusePool_GiveBack(pool, a);
    ReusePool_GiveBack(pool, a);
    log.Verify();
    EXPECT_EQ(2, ReusePool_get_countInactive(pool)) << "the second give-back is still taken";

    // Component lists come back empty with their storage kept.
    ComponentList* list = ComponentListPool_Take();
    Transform& target = Make("target");
    AddReceiver(target, 1);
    ZolvaEngine::GameObject_GetComponentsOfIntoList(Script(target), ZolvaEngine_Component, reinterpret_cast<kavrin::Object*>(list));
    // Two, because the search asks for the Component class: the transform counts as well as the
    // receiver.
    EXPECT_EQ(2, kavrin::list_detail::GetCount(list));
    // Remembered so that the next borrower can be shown to get the same array: giving the list
    // back empties it without dropping its storage.
    kavrin::Array* storage = list->_items;
    ComponentListPool_GiveBack(list);
    ComponentList* again = ComponentListPool_Take();
    EXPECT_EQ(list, again);
    EXPECT_EQ(0, kavrin::list_detail::GetCount(again));
    EXPECT_EQ(storage, again->_items);
    ComponentListPool_GiveBack(again);
}

// The widget base's state queries over a real component and game object.
TEST_F(EventDispatch, UIBehaviourIsActiveFollowsEnabledAndHierarchyAndIsDestroyedOnceTheNativeGoes)
{
    Transform& parent = Make("parent");
    Transform& child = Make("child", &parent);
    MonoBehaviour& behaviour = Add(child, "Widget");
    auto* widget = reinterpret_cast<ZolvaEngine::EventSystems::UIBehaviour*>(behaviour.GetInstance());
    // Holds the script object beyond the death of its native side, so that IsDestroyed can be
    // asked about it at the end.
    uint32_t keep = kavrin_gchandle_new(&widget->base.base.base.base.header, false);
    EXPECT_TRUE(UIBehaviour_IsActive(widget));
    behaviour.SetEnabled(false);
    EXPECT_FALSE(UIBehaviour_IsActive(widget)) << "disabled";
    behaviour.SetEnabled(true);
    // Only the parent changes; the child's own active flag and the component's enabled flag stay
    // set. The widget has to follow the state of the whole hierarchy.
    parent.GetGameObject()->SetActive(false);
    EXPECT_FALSE(UIBehaviour_IsActive(widget)) << "its parent is inactive";
    parent.GetGameObject()->SetActive(true);
    EXPECT_TRUE(UIBehaviour_IsActive(widget));
    EXPECT_FALSE(UIBehaviour_IsDestroyed(widget));

    // Destroys the child and leaves the parent, which is the only one of the two that TearDown
    // still has to destroy.
    DestroyObjectHighLevel(child.GetGameObject());
    EXPECT_TRUE(UIBehaviour_IsDestroyed(widget)) << "the script object is still referenced, its native is gone";
    kavrin_gchandle_free(keep);
}

// The press setter keeps the previous, different target under engine-object equality.
TEST_F(EventDispatch, PointerPressSetterMovesOnlyADifferentTargetIntoLastPress)
{
    PointerEventData* record = PointerEventData_New(nullptr);
    uint32_t keep = kavrin_gchandle_new(&record->base.base.header, false);
    ScriptGameObject* a = Script(Make("a"));
    ScriptGameObject* b = Script(Make("b"));

    // The sequence is a, a, b, null. The first press finds no earlier target and leaves lastPress
    // null, the repeat changes nothing, b pushes a into lastPress, and null counts as a different
    // target and pushes b.
    PointerEventData_set_pointerPress(record, a);
    EXPECT_EQ(a, record->m_PointerPress);
    EXPECT_EQ(nullptr, record->m_LastPress);
    PointerEventData_set_pointerPress(record, a);
    EXPECT_EQ(nullptr, record->m_LastPress) << "the same target again changes nothing";
    PointerEventData_set_pointerPress(record, b);
    EXPECT_EQ(a, record->m_LastPress);
    EXPECT_EQ(b, record->m_PointerPress);
    PointerEventData_set_pointerPress(record, nullptr);
    EXPECT_EQ(b, record->m_LastPress) << "releasing the press moves the pressed object into lastPress";
    EXPECT_EQ(nullptr, record->m_PointerPress);
    kavrin_gchandle_free(keep);
}

// The tween runner over a real container: the end value at once on an inactive object, a coroutine
// on an active one, and a new start stopping the running tween.
TEST_F(EventDispatch, TweenRunnerAppliesTheEndAtOnceOnAnInactiveContainerAndRunsOneTweenAtATime)
{
    using namespace ZolvaEngine::UI::CoroutineTween;
    Transform& holder = Make("holder");
    MonoBehaviour& behaviour = Add(holder, "Widget");
    auto* container = reinterpret_cast<ZolvaEngine::MonoBehaviour*>(behaviour.GetInstance());
    auto* runner = reinterpret_cast<FloatTweenRunner*>(kavrin_object_new(ZolvaEngine_UI_CoroutineTween_TweenRunner_FloatTween));
    uint32_t keepRunner = kavrin_gchandle_new(&runner->header, false);
    TweenRunner_Init(runner, container);

    FloatTween tween{};
    tween.m_StartValue = 2.0f;
    tween.m_TargetValue = 7.0f;
    // Long enough that the first step of the animation stays well below the target value 7, which
    // is how the test tells a running tween from one that jumped to its end.
    tween.m_Duration = 100.0f;
    auto* callback = reinterpret_cast<ZolvaEngine::Events::EventCallback1<float>*>(kavrin_delegate_new(
        ZolvaEngine::Events::EventCallbackClass<float>(), nullptr, kavrin_class_get_method_from_name(DispatchTests_Calls, "TakeFloat", 1)));
    FloatTween_AddOnChangedCallback(&tween, callback);
    // The tween is a struct on the native stack; this handle keeps the callback holder it points
    // to alive through all the starts below.
    uint32_t keepTarget = kavrin_gchandle_new(&tween.m_Target->base.base.header, false);

    g_TweenValues.clear();
    holder.GetGameObject()->SetActive(false);
    TweenRunner_StartTween(runner, tween);
    EXPECT_EQ((std::vector<float>{7.0f}), g_TweenValues) << "the end value, once, without animation";
    EXPECT_EQ(nullptr, runner->m_Tween) << "no coroutine on an inactive object";

    holder.GetGameObject()->SetActive(true);
    g_TweenValues.clear();
    TweenRunner_StartTween(runner, tween);
    // The enumerator's address identifies the running tween. After the second start a different
    // one must sit in m_Tween, and after StopTween none.
    kavrin::IEnumerator* first = runner->m_Tween;
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(1u, g_TweenValues.size()) << "the first step runs when the coroutine starts";
    EXPECT_LT(g_TweenValues[0], 7.0f);
    TweenRunner_StartTween(runner, tween);
    EXPECT_NE(first, runner->m_Tween) << "a new start replaces the running tween";
    TweenRunner_StopTween(runner);
    EXPECT_EQ(nullptr, runner->m_Tween);
    kavrin_gchandle_free(keepTarget);
    kavrin_gchandle_free(keepRunner);
}
}
