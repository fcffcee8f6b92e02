// Named messages to script components and the send-message queue, in their own process (the
// scripting runtime and the scripting manager start once): delivery order, receivers by name,
// argument conversion, inactive objects and disabled components, receivers that destroy their
// object or queue more messages, producers on other threads.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Misc/SendMessageQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Scripting/ScriptingComponentQueries.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

// Drives message delivery, delayed invokes, destruction and component queries against a "Target"
// object that carries two Receiver components. The natives of Receiver append lines such as
// "1:nothing" to g_Calls, so one vector shows who was called, in what order and with which
// argument. AddReceiver records each component with its script object, and the engine reads those
// records back through kServices. The boot's static initialisation is turned off here because
// SetUpTestSuite runs it itself, before it registers classes and starts the runtime. Between tests
// only the log, the receiver records, the queue and Target are renewed; the runtime and the
// managers stay.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
// Names the same assembly for the class declaration, the runtime start-up and ReceiverClass's
// lookup; a different name in one of them would leave the class unfound.
const char kAssembly[] = "MessagesTests.dll";

// Native layout of the managed Receiver object. The header has to stay first, because AddReceiver
// casts the new script object straight to Receiver* and hands &instance->header back as the
// object.
struct Receiver
{
    kavrin::Object header;
    intptr_t m_CachedPtr;
    int32_t tag;
};

// Written without a lock, which holds because receivers run on the thread that calls SendMessage;
// the producer threads only queue.
std::vector<std::string> g_Calls;
// Has to be set before "DestroyOwner" is sent, since the receiver reads it unchecked.
GameObject* g_ToDestroy = nullptr;

// Builds one log entry: tag 2 with "nothing" gives "2:nothing".
std::string Describe(Receiver* self, const char* what) { return std::to_string(self->tag) + ":" + what; }

// Logs null and empty text differently: null gives "text(null)", an empty string gives "text[]".
// The c_str() pointer belongs to a temporary that lives until the end of the full expression, so
// Describe has copied it by then.
void Receiver_OnText(Receiver* self, kavrin::String* text)
{
    g_Calls.push_back(Describe(self, text ? ("text[" + std::string(ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text)).c_str()) + "]").c_str() : "text(null)"));
}
void Receiver_OnInt(Receiver* self, int32_t value) { g_Calls.push_back(Describe(self, ("int " + std::to_string(value)).c_str())); }
void Receiver_OnNothing(Receiver* self) { g_Calls.push_back(Describe(self, "nothing")); }
// Queues a new message while one is being delivered. With Target's two receivers, one "Requeue"
// leads to two "OnNothing" messages.
void Receiver_Requeue(Receiver* self, kavrin::String*)
{
    g_Calls.push_back(Describe(self, "requeue"));
    ZolvaSendMessage("Target", "OnNothing", "");
}
// Queues exactly one further message per call, so with a single receiver on "Solo" the number of
// log entries equals the number of delivery rounds.
void Receiver_Forever(Receiver* self)
{
    g_Calls.push_back(Describe(self, "forever"));
    ZolvaSendMessage("Solo", "Forever", "");
}
// Reads the tag and logs before destroying, because the component this object belongs to goes away
// with the game object.
void Receiver_DestroyOwner(Receiver* self)
{
    g_Calls.push_back(Describe(self, "destroy"));
    DestroyObjectHighLevel(g_ToDestroy);
}
// The entry is logged first, since the raise leaves the function.
void Receiver_Raise(Receiver* self)
{
    g_Calls.push_back(Describe(self, "raise"));
    kavrin_raise_invalid_operation("receiver failed");
}
// Counts nested arrays by following element 0 of each level until it meets null or an empty array;
// an array holding one array that holds null counts as 2. Elements are taken as arrays without a
// type check, so the chain must not end in a boxed value.
void Receiver_OnArray(Receiver* self, kavrin::Array* array)
{
    int depth = 0;
    kavrin::Object* current = reinterpret_cast<kavrin::Object*>(array);
    while (current)
    {
        ++depth;
        kavrin::Array* level = reinterpret_cast<kavrin::Array*>(current);
        current = ScriptingArrayGetLength(level) > 0 ? *static_cast<kavrin::Object**>(ScriptingArrayElementPtr(level, 0, sizeof(void*))) : nullptr;
    }
    g_Calls.push_back(Describe(self, ("depth " + std::to_string(depth)).c_str()));
}

// Script objects of the test's components: program data, which the collector scans.
constexpr int kMaxComponents = 16;
// Parallel arrays: g_Instances[i] is the script object of g_Components[i], and only entries below
// g_InstanceCount count. One test may add at most kMaxComponents receivers, Target's two included.
Zolva::Component* g_Components[kMaxComponents];
kavrin::Object* g_Instances[kMaxComponents];
int g_InstanceCount = 0;

// Searches the records by component address. A component that AddReceiver did not make yields
// null, which says it has no script object.
ScriptingObjectPtr GetManagedInstance(Zolva::Component& component)
{
    for (int i = 0; i < g_InstanceCount; ++i)
        if (g_Components[i] == &component)
            return g_Instances[i];
    return nullptr;
}

// Takes the class from the script object, so a component without one has no class either.
ScriptingClassPtr GetScriptClass(Zolva::Component& component)
{
    ScriptingObjectPtr instance = GetManagedInstance(component);
    return instance ? ScriptingObjectGetClass(instance) : nullptr;
}

// Value-initialises the table, so a service that is not set here stays null.
ScriptComponentServices MakeServices()
{
    ScriptComponentServices services{};
    services.getManagedInstance = &GetManagedInstance;
    services.getScriptClass = &GetScriptClass;
    return services;
}
const ScriptComponentServices kServices = MakeServices();

// Usable only once SetUpTestSuite has started the runtime with this assembly, as the image must be
// loaded.
ScriptingClassPtr ReceiverClass()
{
    return ScriptingClassFromName(kavrin_image_loaded(kAssembly), "MessagesTests", "Receiver");
}

// A script component with a receiver of that tag on the game object.
Zolva::Component* AddReceiver(GameObject& gameObject, int tag)
{
    // The component itself is a plain MonoBehaviour; what makes it a Receiver is the script object
    // recorded for it below.
    Zolva::Component* component = AddComponentUnchecked(gameObject, TypeOf<MonoBehaviour>());
    Receiver* instance = reinterpret_cast<Receiver*>(ScriptingObjectNew(ReceiverClass()));
    instance->tag = tag;
    // The component's script object, as a script component holds it.
    ConnectScriptingWrapper(&instance->header, component);
    // From here on GetManagedInstance finds the component, and message delivery can reach its
    // methods.
    g_Components[g_InstanceCount] = component;
    g_Instances[g_InstanceCount] = &instance->header;
    ++g_InstanceCount;
    return component;
}

// Starts the engine once for the suite and gives each test a new Target whose receivers have the
// tags 1 and 2.
class Messages : public testing::Test
{
protected:
    // Runs once, in start-up order: static initialisation, classes, object layer, then the managed
    // runtime. The services are set last but before the first test, because delivery finds script
    // objects through them.
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        // Collects what PostLoadStartup logs; neither Expect nor Forbid is set, so no log line of
        // the start-up is asserted.
        LogCapture log;
        manager->PostLoadStartup();
        SetScriptComponentServices(&kServices);
    }

    void SetUp() override
    {
        g_Calls.clear();
        // Drops the previous test's records. It has to come before AddReceiver, which writes at
        // this index.
        g_InstanceCount = 0;
        m_Target = CreateGameObject("Target", nullptr);
        AddReceiver(*m_Target, 1);
        AddReceiver(*m_Target, 2);
        // Kept because m_Target dangles once a test destroys the object, while the ID can still be
        // looked up and then gives null.
        m_TargetInstanceID = m_Target->GetInstanceID();
    }
    void TearDown() override
    {
        std::vector<QueuedMessage> leftover;
        // Empties the queue without delivering. The bounded-pass test ends with one message still
        // waiting, and later tests expect to start from a count of 0.
        GetSendMessageQueue().TakeAll(leftover);
        // Some tests destroy Target themselves, so the check goes through the ID; destroying
        // through the old pointer would touch a dead object.
        if (Object::IDToPointer(m_TargetInstanceID) != nullptr)
            DestroyObjectHighLevel(m_Target);
        // The deleting thread frees the memory later; it must be done before the memory manager
        // shuts down at the end of the program.
        WaitForDeleteBatchesCompleted();
    }

    GameObject* m_Target = nullptr;
    InstanceID m_TargetInstanceID = 0;
};
}

// Makes the natives above callable by name. "OnNothing" is declared private and is still
// delivered, so visibility does not limit who receives a message.
KAVRIN_BEGIN_CLASS(MessagesTests_Receiver, Receiver, kAssembly, "public class MessagesTests.Receiver : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_METHOD(Receiver_OnText, "public OnText(text)")
    KAVRIN_METHOD(Receiver_OnInt, "public OnInt(value)")
    KAVRIN_METHOD(Receiver_OnNothing, "private OnNothing()")
    KAVRIN_METHOD(Receiver_Requeue, "public Requeue(text)")
    KAVRIN_METHOD(Receiver_Forever, "public Forever()")
    KAVRIN_METHOD(Receiver_DestroyOwner, "public DestroyOwner()")
    KAVRIN_METHOD(Receiver_Raise, "public Raise()")
    KAVRIN_METHOD(Receiver_OnArray, "public OnArray(array)")
KAVRIN_END_CLASS()
KAVRIN_LIST_INSTANCE(MessagesTests_ReceiverList, Receiver*, "MessagesTests.Receiver", kAssembly)

TEST_F(Messages, QueuedMessagesAreDeliveredInOrderToEveryReceiver)
{
    ZolvaSendMessage("Target", "OnText", "first");
    // The method takes no parameter, so the text is dropped and both receivers still run.
    ZolvaSendMessage("Target", "OnNothing", "ignored");
    ZolvaSendMessage("Target", "OnText", "");
    EXPECT_TRUE(g_Calls.empty()) << "queued, not sent";
    // One call empties the queue. Delivery goes message by message and, within a message, in
    // component order: three messages to two receivers give six entries.
    SendMessage(GetSendMessageQueue());
    const std::vector<std::string> expected = {"1:text[first]", "2:text[first]", "1:nothing", "2:nothing",
                                               "1:text[]", "2:text[]"};
    EXPECT_EQ(expected, g_Calls) << "an empty text arrives as an empty string";
    EXPECT_EQ(0u, GetSendMessageQueue().GetCount());
}

TEST_F(Messages, UnknownObjectsAndMissingReceiversDropTheMessage)
{
    // Three ways for a queued message to vanish: no object of that name, no method of that name,
    // and null for everything. None of them reaches a receiver.
    ZolvaSendMessage("Nobody", "OnText", "x");
    ZolvaSendMessage("Target", "NoSuchMethod", "x");
    ZolvaSendMessage(nullptr, nullptr, nullptr);
    SendMessage(GetSendMessageQueue());
    EXPECT_TRUE(g_Calls.empty());
    // The direct call returns whether a receiver was called, so an unknown, empty or null method
    // name gives false.
    EXPECT_FALSE(SendMessageToGameObject(*m_Target, "NoSuchMethod", nullptr));
    EXPECT_FALSE(SendMessageToGameObject(*m_Target, "", nullptr));
    EXPECT_FALSE(SendMessageToGameObject(*m_Target, nullptr, nullptr));
}

TEST_F(Messages, LeadingSlashFindsOnlyRootObjectsAndPathsWalkChildren)
{
    GameObject* parent = CreateGameObject("Parent", "Transform", nullptr);
    GameObject* child = CreateGameObject("Child", "Transform", nullptr);
    child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    // A bare name matches an object at any depth, here one that has a parent.
    EXPECT_EQ(child, FindGameObjectByPath("Child"));
    // The leading slash asks for a root object, and "Child" sits under "Parent".
    EXPECT_EQ(nullptr, FindGameObjectByPath("/Child"));
    EXPECT_EQ(child, FindGameObjectByPath("Parent/Child"));
    EXPECT_EQ(child, FindGameObjectByPath("/Parent/Child"));
    // A path whose last part has no match gives null; it does not fall back to the part that was
    // found.
    EXPECT_EQ(nullptr, FindGameObjectByPath("Parent/Nobody"));
    EXPECT_EQ(m_Target, FindGameObjectByPath("/Target"));
    EXPECT_EQ(nullptr, FindGameObjectByPath(""));
    EXPECT_EQ(nullptr, FindGameObjectByPath(nullptr));
    child->SetActive(false);
    EXPECT_EQ(nullptr, FindGameObjectByPath("Parent/Child")) << "only active objects";
    DestroyObjectHighLevel(parent);
}

TEST_F(Messages, InactiveObjectsReceiveNothingDisabledComponentsDo)
{
    // Target is created without other components, so index 0 is the receiver with tag 1 and index
    // 1 the one with tag 2. Disabling the second does not keep it from receiving.
    static_cast<Behaviour*>(m_Target->GetComponentAtIndex(1))->SetEnabled(false);
    EXPECT_TRUE(SendMessageToGameObject(*m_Target, "OnNothing", nullptr));
    EXPECT_EQ((std::vector<std::string>{"1:nothing", "2:nothing"}), g_Calls);
    g_Calls.clear();
    m_Target->SetActive(false);
    // The method exists on both components, but an inactive object reports false as if nobody took
    // the message.
    EXPECT_FALSE(SendMessageToGameObject(*m_Target, "OnNothing", nullptr));
    EXPECT_TRUE(g_Calls.empty());
    m_Target->SetActive(true);
}

TEST_F(Messages, ArgumentsConvertAndWrongTypesAreRefused)
{
    MessageArgument number;
    number.type = MessageArgument::kInteger;
    number.intValue = 42;
    EXPECT_TRUE(SendMessageToGameObject(*m_Target, "OnInt", ConvertMessageArgument(number)));
    EXPECT_EQ((std::vector<std::string>{"1:int 42", "2:int 42"}), g_Calls);
    g_Calls.clear();

    {
        // The text "7" is not parsed into a number; the types have to match. The initialiser gives
        // the type, integer, float, text and array in that order.
        LogCapture log;
        EXPECT_FALSE(SendMessageToGameObject(*m_Target, "OnInt", ConvertMessageArgument(MessageArgument{
                                                                      MessageArgument::kString, 0, 0.0f, "7", {}})));
        EXPECT_TRUE(g_Calls.empty());
        // Each receiver is checked on its own, so one message to two components logs the error
        // twice.
        EXPECT_EQ(2u, log.Count(LogExpectation()
                                    .Type(kLogTypeError)
                                    .Message("SendMessage OnInt has a wrong parameter type: the receiver of Receiver "
                                             "takes Int32, the message carries String")));
    }
    {
        LogCapture log;
        EXPECT_FALSE(SendMessageToGameObject(*m_Target, "OnInt", nullptr)) << "null cannot become an int";
        EXPECT_TRUE(g_Calls.empty());
    }
    // String is a reference type, so null is a valid argument: the receivers are called and the
    // result is true.
    EXPECT_TRUE(SendMessageToGameObject(*m_Target, "OnText", nullptr));
    EXPECT_EQ("1:text(null)", g_Calls[0]);
    g_Calls.clear();

    // Arrays nest at most ten levels; deeper values are null.
    MessageArgument nested;
    nested.type = MessageArgument::kInteger;
    // Wraps the integer in 14 arrays, each holding the previous value as its only element.
    // Conversion puts null below the tenth level, so OnArray counts 10 and never reaches the boxed
    // integer, which it could not read as an array.
    for (int i = 0; i < 14; ++i)
    {
        MessageArgument outer;
        outer.type = MessageArgument::kArray;
        outer.array.push_back(nested);
        nested = outer;
    }
    EXPECT_TRUE(SendMessageToGameObject(*m_Target, "OnArray", ConvertMessageArgument(nested)));
    EXPECT_EQ("1:depth 10", g_Calls[0]);
    // An argument left at its defaults carries no value and converts to null.
    EXPECT_EQ(nullptr, ConvertMessageArgument(MessageArgument{}));
}

// A receiver without a parameter is called without the message's argument.
TEST_F(Messages, AnArgumentIsDroppedForAReceiverWithoutParameter)
{
    MessageArgument number;
    number.type = MessageArgument::kInteger;
    number.intValue = 42;
    LogCapture log;
    // Set before the send, so that a complaint about the surplus argument would fail the test.
    log.Forbid(kLogTypeError);
    EXPECT_TRUE(SendMessageToGameObject(*m_Target, "OnNothing", ConvertMessageArgument(number)));
    EXPECT_EQ((std::vector<std::string>{"1:nothing", "2:nothing"}), g_Calls);
}

TEST_F(Messages, ReceiversThatDestroyTheirObjectOrRaise)
{
    {
        LogCapture log;
        // The result is true although both receivers raised: it says that a receiver was called,
        // not that it succeeded.
        EXPECT_TRUE(SendMessageToGameObject(*m_Target, "Raise", nullptr));
        EXPECT_EQ((std::vector<std::string>{"1:raise", "2:raise"}), g_Calls) << "an exception does not stop delivery";
        // Adds both log types, so the test asks for one report per raising receiver without fixing
        // which of the two types it has.
        EXPECT_EQ(2u, log.Count(kLogTypeException) + log.Count(kLogTypeError));
    }
    g_Calls.clear();
    g_ToDestroy = m_Target;
    // Still true, because the first receiver ran before its object went away. The second must not
    // be called, as its component died with the object.
    EXPECT_TRUE(SendMessageToGameObject(*m_Target, "DestroyOwner", nullptr));
    EXPECT_EQ((std::vector<std::string>{"1:destroy"}), g_Calls) << "no further component after the object is gone";
    EXPECT_EQ(nullptr, Object::IDToPointer(m_TargetInstanceID));
}

TEST_F(Messages, MessagesQueuedDuringDeliveryArriveInTheSamePassBounded)
{
    // The first round calls both receivers (2 entries) and each queues one "OnNothing". The next
    // round delivers those two messages to both receivers (4 entries). All 6 come out of a single
    // SendMessage call.
    ZolvaSendMessage("Target", "Requeue", "x");
    SendMessage(GetSendMessageQueue());
    EXPECT_EQ((std::vector<std::string>{"1:requeue", "2:requeue", "1:nothing", "2:nothing", "1:nothing", "2:nothing"}),
              g_Calls);
    EXPECT_EQ(0u, GetSendMessageQueue().GetCount());

    // A receiver that always queues again cannot hold the frame: the pass ends after its rounds.
    g_Calls.clear();
    // A single receiver keeps the count simple: each round delivers one message, logs one entry
    // and queues one message. After kSendMessageMaxRounds rounds the log has that many entries,
    // and the message queued by the last round is left over.
    GameObject* solo = CreateGameObject("Solo", nullptr);
    AddReceiver(*solo, 3);
    ZolvaSendMessage("Solo", "Forever", "");
    SendMessage(GetSendMessageQueue());
    EXPECT_EQ(static_cast<size_t>(kSendMessageMaxRounds), g_Calls.size());
    EXPECT_EQ(1u, GetSendMessageQueue().GetCount()) << "the rest waits for the next frame";
    DestroyObjectHighLevel(solo);
}

TEST_F(Messages, ProducersOnOtherThreadsNeverWaitForDelivery)
{
    // Four threads with 250 messages each, delivered to two receivers, make 2000 entries.
    constexpr int kThreads = 4, kPerThread = 250;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([] {
            // kPerThread needs no capture, because it is a constant expression and only its value
            // is used.
            for (int i = 0; i < kPerThread; ++i)
                ZolvaSendMessage("Target", "OnNothing", "");
        });
    size_t delivered = 0;
    // Delivers while the producers are still queuing. The limit of 1000 passes ends the loop even
    // if messages were lost, so the test would fail instead of hanging.
    for (int frame = 0; frame < 1000 && delivered < static_cast<size_t>(kThreads * kPerThread * 2); ++frame)
    {
        SendMessage(GetSendMessageQueue());
        delivered = g_Calls.size();
    }
    // Join comes before the last pass: only then is it certain that everything has been queued. A
    // std::thread destroyed while still joinable would also end the program.
    for (std::thread& producer : producers)
        producer.join();
    // Picks up what was queued after the loop's last pass.
    SendMessage(GetSendMessageQueue());
    EXPECT_EQ(static_cast<size_t>(kThreads * kPerThread * 2), g_Calls.size());
}

// ---- object lifetime and delayed invokes ----

namespace
{
// Creates the manager on first use and places it in the manager context; later calls, also from
// other tests, get the same one. Tests call it first so that the manager exists before a destroy
// or invoke needs it.
DelayedCallManager& DelayedCalls()
{
    if (!GetDelayedCallManagerPtr())
        SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
    return GetDelayedCallManager();
}

// Stands in for a frame's update of the delayed calls: what is due runs inside this call.
void RunDelayedCalls()
{
    DelayedCalls().Update(0xFFFF);
}

// The cast is unchecked, so only components derived from Behaviour may be passed; those from
// AddReceiver are.
bool IsEnabled(Zolva::Component* component)
{
    return static_cast<Behaviour*>(component)->GetEnabled();
}
}

TEST_F(Messages, DestroyDisablesAtOnceOneLevelDownAndDestroysThroughDelayedCalls)
{
    DelayedCalls();
    GameObject* parent = CreateGameObject("Parent", "Transform", nullptr);
    GameObject* child = CreateGameObject("Child", "Transform", nullptr);
    GameObject* grandchild = CreateGameObject("Grandchild", "Transform", nullptr);
    child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    grandchild->QueryComponent<Transform>()->SetParent(child->QueryComponent<Transform>());
    Zolva::Component* onParent = AddReceiver(*parent, 10);
    Zolva::Component* onChild = AddReceiver(*child, 11);
    Zolva::Component* onGrandchild = AddReceiver(*grandchild, 12);
    // Taken while the object lives, since the pointer is no use after the delayed calls have run.
    const InstanceID parentID = parent->GetInstanceID();

    // Even a delay of 0 does not destroy at once. The components of the object and of its direct
    // children are disabled now, while the object itself remains until RunDelayedCalls.
    Scripting::DestroyObjectFromScript(parentID, 0.0f);
    EXPECT_FALSE(IsEnabled(onParent));
    EXPECT_FALSE(IsEnabled(onChild));
    EXPECT_TRUE(IsEnabled(onGrandchild)) << "direct children only";
    EXPECT_NE(nullptr, Object::IDToPointer(parentID)) << "destroyed later, through the delayed calls";
    RunDelayedCalls();
    EXPECT_EQ(nullptr, Object::IDToPointer(parentID));

    // A component destroyed immediately is gone at once; an unknown id does nothing.
    Zolva::Component* extra = AddReceiver(*m_Target, 13);
    const InstanceID extraID = extra->GetInstanceID();
    // This path does not wait for the delayed calls: the ID resolves to null right after it.
    Scripting::DestroyObjectImmediateFromScript(extra);
    EXPECT_EQ(nullptr, Object::IDToPointer(extraID));
    Scripting::DestroyObjectFromScript(extraID, 0.0f);
    Scripting::DestroyObjectImmediateFromScript(nullptr);
}

// An object marked as not destroyable at this time is refused by both destroy paths, with the
// error naming it; the object stays.
TEST_F(Messages, ObjectsThatMayNotBeDestroyedAreRefusedWithTheirName)
{
    DelayedCalls();
    // Null counts as destroyable, so the check itself logs no refusal for it.
    EXPECT_TRUE(CanDestroyObject(nullptr));
    EXPECT_TRUE(CanDestroyObject(m_Target));
    struct Case
    {
        const char* name;
        std::function<void(GameObject&)> destroy;
    } cases[] = {
        {"immediate", [](GameObject& g) { Scripting::DestroyObjectImmediateFromScript(&g); }},
        {"delayed", [](GameObject& g) { Scripting::DestroyObjectFromScript(g.GetInstanceID(), 0.5f); }},
        {"at once", [](GameObject& g) { Scripting::DestroyObjectFromScript(g.GetInstanceID(), 0.0f); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* guarded = CreateGameObject("Guarded", nullptr);
        const InstanceID id = guarded->GetInstanceID();
        // With this bit set CanDestroyObject refuses the object. It is or-ed in and later masked
        // out, so the other hide flags keep their values.
        guarded->SetHideFlags(guarded->GetHideFlags() | 64);
        {
            LogCapture log;
            log.Expect(kLogTypeError, "Destroying object \"Guarded\" is not allowed at this time.").InstanceID(id);
            // The check logs the error itself, so it gets its own capture, apart from the one for
            // the destroy call.
            EXPECT_FALSE(CanDestroyObject(guarded));
            log.Verify();
        }
        {
            LogCapture log;
            log.Expect(kLogTypeError, "Destroying object \"Guarded\" is not allowed at this time.").InstanceID(id);
            c.destroy(*guarded);
            // Runs inside the same capture, so a destroy that had been scheduled in spite of the
            // refusal could take effect before the object is looked up again.
            RunDelayedCalls();
            log.Verify();
        }
        EXPECT_EQ(guarded, Object::IDToPointer(id));
        // The flag comes off before the object is removed, and each case then starts with a new
        // "Guarded".
        guarded->SetHideFlags(guarded->GetHideFlags() & ~64);
        DestroyObjectHighLevel(guarded);
    }
}

TEST_F(Messages, InvokeRunsByNameAndCancelMatchesTheName)
{
    DelayedCalls();
    Zolva::Component& first = *m_Target->GetComponentAtIndex(0);
    // With both times at 0 the call is pending until the next RunDelayedCalls, runs once and is
    // then forgotten.
    InvokeDelayed(first, "OnNothing", 0.0f, 0.0f);
    EXPECT_TRUE(IsInvoking(first, "OnNothing"));
    EXPECT_FALSE(IsInvoking(first, "OnText"));
    EXPECT_TRUE(IsInvokingAll(first));
    // Pending calls belong to one component: the second receiver of the same object has none, and
    // only tag 1 appears in the log.
    EXPECT_FALSE(IsInvokingAll(*m_Target->GetComponentAtIndex(1)));
    RunDelayedCalls();
    EXPECT_EQ((std::vector<std::string>{"1:nothing"}), g_Calls);
    EXPECT_FALSE(IsInvokingAll(first));

    g_Calls.clear();
    InvokeDelayed(first, "OnNothing", 0.0f, 0.0f);
    InvokeDelayed(first, "Raise", 0.0f, 0.0f);
    // Removes only the calls of this name; "Raise" stays pending until CancelInvokeAll.
    CancelInvoke(first, "OnNothing");
    EXPECT_FALSE(IsInvoking(first, "OnNothing"));
    EXPECT_TRUE(IsInvoking(first, "Raise"));
    CancelInvokeAll(first);
    EXPECT_FALSE(IsInvokingAll(first));
    // Run once more to show that the cancelled calls are really gone and not just hidden from
    // IsInvoking.
    RunDelayedCalls();
    EXPECT_TRUE(g_Calls.empty());

    // A name without a parameterless method is skipped silently.
    InvokeDelayed(first, "OnText", 0.0f, 0.0f);
    // "OnText" exists but takes a parameter, and a delayed call has none to give, so neither a
    // call nor an error may result.
    LogCapture log;
    log.Forbid(kLogTypeError);
    RunDelayedCalls();
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(Messages, UnloadAndFindReportMisuse)
{
    {
        LogCapture log;
        log.Expect(kLogTypeError, "UnloadAsset can only be used on assets;").InstanceID(m_Target->GetInstanceID());
        UnloadAssetFromScript(m_Target);
        log.Verify();
    }
    // Null is accepted and does nothing.
    UnloadAssetFromScript(nullptr);
    // The refused unload has left the object alive.
    EXPECT_NE(nullptr, Object::IDToPointer(m_TargetInstanceID));

    {
        LogCapture log;
        log.Expect(kLogTypeError, "FindAllObjectsOfType: Invalid Type");
        EXPECT_EQ(nullptr, FindObjectsOfTypeForScript(nullptr, 1));
        log.Verify();
    }
    {
        LogCapture log;
        log.Expect(kLogTypeError, "FindAllObjectsOfType: The type has to be derived from ZolvaEngine.Object. Type is String.");
        // A real class, but outside the ZolvaEngine.Object family, so the search refuses it by
        // name instead of returning an empty array.
        ScriptingClassPtr string = ScriptingClassFromName(ScriptingGetCoreLibrary(), "System", "String");
        EXPECT_EQ(nullptr, FindObjectsOfTypeForScript(ScriptingClassGetSystemTypeObject(string), 1));
        log.Verify();
    }
    // Active scene game objects of the type, as script objects of the searched class.
    ScriptingClassPtr gameObjectClass = ScriptingClassFromName(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine", "Object");
    // The class looked up is ZolvaEngine.Object itself, so the base class is accepted too. Only a
    // lower bound is checked: Target is alive, and other objects may match as well.
    ScriptingArrayPtr all = FindObjectsOfTypeForScript(ScriptingClassGetSystemTypeObject(gameObjectClass), 1);
    ASSERT_NE(nullptr, all);
    EXPECT_GE(ScriptingArrayGetLength(all), 1u);
}

TEST_F(Messages, BindingsRefuseDestroyedSelvesAndNullNames)
{
    // Taken while Target lives and kept past its destruction, to call the binding with a script
    // object whose native object is gone.
    ScriptingObjectPtr self = ScriptingWrapperFor(m_Target);
    ASSERT_NE(nullptr, self);
    using SendMessageBinding = void(kavrin::Object*, kavrin::String*, kavrin::Object*, int32_t);
    // The text selects the binding with its parameter list, and the native signature has to agree
    // with it: self first, then the three parameters, with the options passed as int32_t.
    auto send = KAVRIN_BINDING("ZolvaEngine.GameObject::SendMessage(System.String,System.Object,ZolvaEngine.SendMessageOptions)",
                               SendMessageBinding);
    send(self, kavrin_string_new("OnNothing"), nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"1:nothing", "2:nothing"}), g_Calls);

    struct Case
    {
        const char* expectedClass;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"ArgumentNullException", [&] { send(self, nullptr, nullptr, 0); }},
        {"NullReferenceException", [&] { send(nullptr, kavrin_string_new("OnNothing"), nullptr, 0); }},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.call();
            // Reached only if the call returns instead of raising.
            ADD_FAILURE() << c.expectedClass << " not raised";
        }
        catch (const kavrin::ManagedException& exception)
        {
            EXPECT_STREQ(c.expectedClass, kavrin_class_get_name(kavrin_object_get_class(exception.exception())));
        }
    }
    // The script object outlives its native object. Using it as self has to raise the same
    // exception as a null self, and TearDown then skips the second destroy.
    DestroyObjectHighLevel(m_Target);
    try
    {
        send(self, kavrin_string_new("OnNothing"), nullptr, 0);
        ADD_FAILURE() << "a destroyed object received a message";
    }
    catch (const kavrin::ManagedException& exception)
    {
        EXPECT_STREQ("NullReferenceException", kavrin_class_get_name(kavrin_object_get_class(exception.exception())));
    }
}

// ---- component queries ----

namespace
{
// Gives 0 when there is no wrapper, so an expected 0 below means that nothing was found.
InstanceID IDOf(ScriptingObjectPtr wrapper)
{
    return wrapper ? GetInstanceIDFromScriptingWrapper(wrapper) : 0;
}
ScriptingObjectPtr TypeObject(ScriptingClassPtr klass)
{
    return ScriptingClassGetSystemTypeObject(klass);
}
}

TEST_F(Messages, ComponentQueriesBySearchKindAndActivity)
{
    ScriptingObjectPtr receiverType = TypeObject(ReceiverClass());
    ScriptingObjectPtr transformType =
        TypeObject(ScriptingClassFromName(kavrin_image_loaded("ZolvaEngine.CoreModule.dll"), "ZolvaEngine", "Transform"));

    // Script class search: the first script component of the class.
    ScriptingExceptionPtr exception = nullptr;
    // The fields go by position: object, type, target list, search beyond the object itself, first
    // match only, include inactive, and then 0 for the children's direction or 1 for the parents'.
    GetComponentsArgs single{m_Target, receiverType, nullptr, false, true, true, 0, true};
    EXPECT_EQ(m_Target->GetComponentAtIndex(0)->GetInstanceID(), IDOf(FindComponents(single, &exception)));
    EXPECT_EQ(nullptr, exception);

    // All of them, as an array of the searched class.
    GetComponentsArgs all{m_Target, receiverType, nullptr, false, false, true, 0, true};
    // When all matches are asked for, the returned object is an array and has to be cast before
    // use.
    auto* array = reinterpret_cast<ScriptingArrayPtr>(FindComponents(all, &exception));
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(2u, ScriptingArrayGetLength(array));

    // A null type is refused with the argument exception.
    GetComponentsArgs noType{m_Target, nullptr, nullptr, false, true, true, 0, true};
    // The failure comes back through the second argument rather than as a C++ exception, so a null
    // result alone does not tell a refusal from no match.
    EXPECT_EQ(nullptr, FindComponents(noType, &exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("ArgumentException", ScriptingClassGetName(ScriptingObjectGetClass(exception)));

    // Children and parents with the activity rules; native type search through the class maps.
    GameObject* parent = CreateGameObject("Parent", "Transform", nullptr);
    GameObject* child = CreateGameObject("Child", "Transform", nullptr);
    GameObject* grandchild = CreateGameObject("Grandchild", "Transform", nullptr);
    child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    grandchild->QueryComponent<Transform>()->SetParent(child->QueryComponent<Transform>());
    // The chain is Parent with receiver 21, Child with none and Grandchild with receiver 20. A
    // search from Child can therefore only succeed by moving down or up.
    Zolva::Component* onGrandchild = AddReceiver(*grandchild, 20);
    Zolva::Component* onParent = AddReceiver(*parent, 21);

    EXPECT_EQ(parent->QueryComponent<Transform>()->GetInstanceID(), IDOf(FindFirstComponentForScript(*parent, transformType)));
    GetComponentsArgs inChildren{parent, receiverType, nullptr, true, true, false, 0, true};
    // The parent's own receiver comes first; ask from the child.
    inChildren.gameObject = child;
    EXPECT_EQ(onGrandchild->GetInstanceID(), IDOf(FindComponents(inChildren, &exception)));
    grandchild->SetActive(false);
    EXPECT_EQ(0, IDOf(FindComponents(inChildren, &exception))) << "an inactive child is skipped";
    inChildren.includeInactive = true;
    EXPECT_EQ(onGrandchild->GetInstanceID(), IDOf(FindComponents(inChildren, &exception)));
    // A search towards the children examines its starting object even when that is inactive,
    // unlike the parent search below.
    inChildren.gameObject = grandchild;
    inChildren.includeInactive = false;
    EXPECT_EQ(onGrandchild->GetInstanceID(), IDOf(FindComponents(inChildren, &exception))) << "the object itself is searched";

    GetComponentsArgs inParent{grandchild, receiverType, nullptr, true, true, false, 1, true};
    EXPECT_EQ(onParent->GetInstanceID(), IDOf(FindComponents(inParent, &exception)))
        << "the inactive object itself is skipped; the nearest active ancestor's component is found";
    grandchild->SetActive(true);
    EXPECT_EQ(onGrandchild->GetInstanceID(), IDOf(FindComponents(inParent, &exception)));
    // Child has no receiver of its own, so the search moves on to Parent.
    inParent.gameObject = child;
    EXPECT_EQ(onParent->GetInstanceID(), IDOf(FindComponents(inParent, &exception)));
    DestroyObjectHighLevel(parent);
}

TEST_F(Messages, ComponentListsAreReusedWhenLongEnoughAndReplacedOtherwise)
{
    ScriptingObjectPtr receiverType = TypeObject(ReceiverClass());
    // Created from the list class declared for Receiver elements. It is handled as a list of plain
    // objects, since the elements are object pointers either way.
    auto* list = reinterpret_cast<kavrin::List<kavrin::Object*>*>(ScriptingObjectNew(MessagesTests_ReceiverList));
    ASSERT_NE(nullptr, list);
    ScriptingExceptionPtr exception = nullptr;
    // With a target list given, matches go into the list and FindComponents returns null, so null
    // is no sign of failure here.
    GetComponentsArgs args{m_Target, receiverType, reinterpret_cast<ScriptingObjectPtr>(list), false, false, true, 0, true};

    // No item array yet: a new one of exactly the match count.
    EXPECT_EQ(nullptr, FindComponents(args, &exception));
    ASSERT_NE(nullptr, list->_items);
    EXPECT_EQ(2u, list->_items->length);
    EXPECT_EQ(2, list->_size);
    // Each fill raises the version by one: 1 here and 2 after the second query.
    EXPECT_EQ(1, list->_version);

    // A longer array is reused; the size says how much of it is valid.
    kavrin::Array* longer = reinterpret_cast<kavrin::Array*>(ScriptingArrayNew(ReceiverClass(), sizeof(void*), 5));
    // Five slots for two matches: the array stays in place with length 5, and _size, not the
    // length, gives the 2 valid elements.
    list->_items = longer;
    EXPECT_EQ(nullptr, FindComponents(args, &exception));
    EXPECT_EQ(longer, list->_items);
    EXPECT_EQ(2, list->_size);
    EXPECT_EQ(2, list->_version);
    // Reads slot 1 of the reused array to show that the matches were really written into it, in
    // component order.
    EXPECT_EQ(m_Target->GetComponentAtIndex(1)->GetInstanceID(),
              IDOf(*static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(reinterpret_cast<ScriptingArrayPtr>(longer), 1, sizeof(void*)))));
}
