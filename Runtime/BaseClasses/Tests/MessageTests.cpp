/*
 * Follows a message from its definition to the component that receives it. Identifiers are sorted
 * and numbered, a handler table is filled per class and resolved down the class tree, and sends
 * then look up the receiver's class and the message id in it. One fixture drives a table of its
 * own with plain functions that write to g_Calls; the other sends through real game objects, whose
 * test components write to TestCallLog. Both logs are shared between tests and cleared in SetUp.
 * Registration has to come before ResolveCallbacks, and delivery after it.
 */
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/ObjectTestClasses.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Serialization/PostLoadQueue.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // ---- identifiers ----

    TEST(MessageIdentifiers, TrackedMessagesComeFirstThenNamesInByteOrder)
    {
        MessageIdentifier b("b", 0, nullptr, nullptr, MessageIdentifier::kDoNotRegister);
        // Tracked identifiers sort ahead of the rest whatever their names, and other option bits
        // play no part: trackedC also has bit 1 set, and upperB has that bit without being
        // tracked.
        MessageIdentifier trackedA("A", MessageIdentifier::kTracked, nullptr, nullptr, MessageIdentifier::kDoNotRegister);
        MessageIdentifier a("a", 0, nullptr, nullptr, MessageIdentifier::kDoNotRegister);
        MessageIdentifier trackedC("C", MessageIdentifier::kTracked | 1, nullptr, nullptr, MessageIdentifier::kDoNotRegister);
        MessageIdentifier upperB("B", 1, nullptr, nullptr, MessageIdentifier::kDoNotRegister);
        MessageIdentifierList list(kMemTempAlloc);
        for (MessageIdentifier* m : {&b, &trackedA, &a, &trackedC, &upperB})
        {
            EXPECT_EQ(-1, m->messageID);
            list.push_back(m);
        }
        // Returns the number of tracked identifiers, so an id below 2 means a tracked message
        // here. Among the others, byte order puts "B" (66) before "a" (97) and "b" (98).
        EXPECT_EQ(2, InitializeMessageIdentifiers(list));
        EXPECT_EQ(0, trackedA.messageID);
        EXPECT_EQ(1, trackedC.messageID);
        EXPECT_EQ(2, upperB.messageID);
        EXPECT_EQ(3, a.messageID);
        EXPECT_EQ(4, b.messageID);
        // The list itself is sorted in place, so that a message id can serve as an index into it.
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ((int)i, list[i]->messageID);
    }

    TEST(MessageIdentifiers, ConflictingDefinitionsAreReportedAndBothKeepTheirIds)
    {
        // Two arrays with the same text at different addresses; comparing the text would find no
        // conflict in otherScriptName.
        static const char* const kScriptName = "Flags";
        // Not const: clang may give a constant array the address of an equal string literal.
        static char kOtherScriptName[] = "Flags";
        MessageIdentifier first("Ping", 0, &ValueTypeRecord::Int, kScriptName, MessageIdentifier::kDoNotRegister);
        MessageIdentifier otherOptions("Ping", 1, &ValueTypeRecord::Int, kScriptName, MessageIdentifier::kDoNotRegister);
        MessageIdentifier otherType("Ping", 0, &ValueTypeRecord::Float, kScriptName, MessageIdentifier::kDoNotRegister);
        // Script parameter names are compared by address.
        MessageIdentifier otherScriptName("Ping", 0, &ValueTypeRecord::Int, kOtherScriptName, MessageIdentifier::kDoNotRegister);
        // Differs from first in options, parameter type and script name at once, and so accounts
        // for one options error and two definition errors.
        MessageIdentifier everything("Ping", 4, nullptr, nullptr, MessageIdentifier::kDoNotRegister);
        MessageIdentifier same("Ping", 0, &ValueTypeRecord::Int, kScriptName, MessageIdentifier::kDoNotRegister);
        MessageIdentifierList list(kMemTempAlloc);
        for (MessageIdentifier* m : {&first, &otherOptions, &otherType, &otherScriptName, &everything, &same})
            list.push_back(m);

        // The capture has to exist before the call. The expectations are added afterwards and
        // matched against what was logged by then.
        LogCapture log;
        log.ForbidUnexpected();
        InitializeMessageIdentifiers(list);
        const std::string definitions =
            "There are conflicting definitions of the message: Ping. The parameter of one message has to be the same across all definitions of that message.";
        // otherType once, otherScriptName once, everything twice.
        log.Expect(kLogTypeError, definitions).Times(4);
        // Measured against first, whose options are 0, only otherOptions (1) and everything (4)
        // differ. The definition called same agrees in every field and adds no error.
        log.Expect(kLogTypeError, "There are conflicting options of the message: Ping").Times(2);
        EXPECT_TRUE(log.Verify());

        std::vector<int> ids;
        for (MessageIdentifier* m : {&first, &otherOptions, &otherType, &otherScriptName, &everything, &same})
            ids.push_back(m->messageID);
        // The order among identifiers of equal name is left open, so the ids are sorted and
        // checked only for being distinct and without gaps.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), ids);
    }

    // ---- the handler table, on a handler of the test's own ----

    std::vector<std::string> g_Calls;
    // Handlers are plain function pointers without state of their own, so they report through the
    // global log. They ignore the receiver, which lets the tests pass a null object.
    void BaseHandler(Object*, int id, MessageData&) { g_Calls.push_back("base:" + std::to_string(id)); }
    void OverrideHandler(Object*, int id, MessageData&) { g_Calls.push_back("override:" + std::to_string(id)); }
    void GenericHandler(Object*, int id, MessageData&) { g_Calls.push_back("generic:" + std::to_string(id)); }
    // The answer of CanHandle below. SetUp puts it back to true, because one test switches it off.
    bool g_CanHandle = true;
    bool CanHandle(Object*, int, MessageData& data)
    {
        // The can-handle function is asked with an empty record.
        EXPECT_EQ(nullptr, data.type);
        EXPECT_EQ(0u, data.data);
        return g_CanHandle;
    }

    // Gives each test a fresh handler table with three messages: one without a parameter, one that
    // carries an int and one that scripts may receive.
    class LocalHandlerTest : public testing::Test
    {
    protected:
        LocalHandlerTest()
            : m_Plain("Plain", 0, nullptr, nullptr, MessageIdentifier::kDoNotRegister),
              m_Int("WithInt", 0, &ValueTypeRecord::Int, nullptr, MessageIdentifier::kDoNotRegister),
              m_Script("ForScripts", MessageIdentifier::kSendToScripts, nullptr, nullptr, MessageIdentifier::kDoNotRegister),
              m_List(kMemTempAlloc)
        {
        }

        void SetUp() override
        {
            EnsureObjectLayerForTests();
            // The list stores addresses of members. They are declared before the list and the
            // handler, so they are destroyed after both.
            m_List.push_back(&m_Plain);
            m_List.push_back(&m_Int);
            m_List.push_back(&m_Script);
            // Numbers the messages and sizes the table; from here on the tests read messageID from
            // the identifiers instead of writing ids down.
            m_Handler.Initialize(TypeOf<Object>(), m_List, GetClassRegistry());
            g_Calls.clear();
            g_CanHandle = true;
        }

        // The row of a class in the handler table is its runtime type index.
        static uint32_t Index(const RTTI* type) { return type->runtimeTypeIndex; }

        MessageIdentifier m_Plain;
        MessageIdentifier m_Int;
        MessageIdentifier m_Script;
        MessageIdentifierList m_List;
        MessageHandler m_Handler;
    };

    // Registering only records the handler. Lookups answer false and the class count stays 0 until
    // ResolveCallbacks has run, although the rows have been there since Initialize.
    TEST_F(LocalHandlerTest, NothingIsDeliveredBeforeResolution)
    {
        m_Handler.RegisterHandler(TypeOf<TestComponentBase>(), m_Plain, &BaseHandler, nullptr);
        EXPECT_FALSE(m_Handler.HasMessageCallback(Index(TypeOf<TestComponentBase>()), m_Plain.messageID));
        EXPECT_EQ(0, m_Handler.GetClassCount());
        // The entries cover the whole class tree below the root.
        const RTTI* root = TypeOf<Object>();
        // Asks for the last row of the tree: with a root index of 0 and a descendantCount of 100
        // this would be row 99.
        ASSERT_NE(nullptr, m_Handler.GetClassEntry(root->runtimeTypeIndex + root->descendantCount - 1));
    }

    // A class without a handler of its own takes the one of its nearest base, and its own
    // registration replaces the inherited one. Nothing spreads upwards or to unrelated classes, so
    // Component and TestComponentSilent stay without a callback.
    TEST_F(LocalHandlerTest, DerivedClassesInheritAndMayOverride)
    {
        m_Handler.RegisterHandler(TypeOf<TestComponentBase>(), m_Plain, &BaseHandler, nullptr);
        m_Handler.RegisterHandler(TypeOf<TestComponentOverride>(), m_Plain, &OverrideHandler, nullptr);
        m_Handler.ResolveCallbacks();

        EXPECT_EQ(3, m_Handler.GetMessageCount());
        EXPECT_TRUE(m_Handler.HasMessageCallback(Index(TypeOf<TestComponentBase>()), m_Plain.messageID));
        EXPECT_TRUE(m_Handler.HasMessageCallback(Index(TypeOf<TestComponentDerived>()), m_Plain.messageID));
        EXPECT_TRUE(m_Handler.HasMessageCallback(Index(TypeOf<TestComponentOverride>()), m_Plain.messageID));
        EXPECT_FALSE(m_Handler.HasMessageCallback(Index(TypeOf<TestComponentSilent>()), m_Plain.messageID));
        EXPECT_FALSE(m_Handler.HasMessageCallback(Index(TypeOf<Zolva::Component>()), m_Plain.messageID));
        EXPECT_FALSE(m_Handler.HasMessageCallback(Index(TypeOf<TestComponentDerived>()), m_Int.messageID));
        // Outside the table.
        EXPECT_FALSE(m_Handler.HasMessageCallback(5000, m_Plain.messageID));
        // 99 lies past the three messages, as 5000 lies past the classes. Both indexes have to be
        // checked before the table is read.
        EXPECT_FALSE(m_Handler.HasMessageCallback(0, 99));

        MessageData data;
        // The class index alone selects the handler, so the null object does no harm with these
        // functions.
        m_Handler.HandleMessage(nullptr, Index(TypeOf<TestComponentDerived>()), m_Plain, data);
        m_Handler.HandleMessage(nullptr, Index(TypeOf<TestComponentOverride>()), m_Plain, data);
        const std::string id = std::to_string(m_Plain.messageID);
        EXPECT_EQ((std::vector<std::string>{"base:" + id, "override:" + id}), g_Calls);
    }

    // The parameter type given at registration must match that of the message. A mismatch is
    // logged while the table is resolved, and the callback is then missing for that class.
    TEST_F(LocalHandlerTest, AHandlerWithAnotherParameterTypeIsReportedAndNeverCalled)
    {
        m_Handler.RegisterHandler(TypeOf<TestComponentBase>(), m_Int, &BaseHandler, &ValueTypeRecord::Float);
        m_Handler.RegisterHandler(TypeOf<TestComponentSilent>(), m_Plain, &BaseHandler, &ValueTypeRecord::Bool);
        LogCapture log;
        log.ForbidUnexpected();
        m_Handler.ResolveCallbacks();
        char text[256];
        // One wrong registration on the base gives three errors, since the two classes below
        // inherit it and each row is checked by itself. Together with the one for
        // TestComponentSilent that makes four.
        for (const RTTI* type : {TypeOf<TestComponentBase>(), TypeOf<TestComponentDerived>(), TypeOf<TestComponentOverride>()})
        {
            std::snprintf(text, sizeof(text),
                          "The message: WithInt in the class with type index: %u uses a parameter type that is different from the message's parameter type: float != int.",
                          Index(type));
            log.Expect(kLogTypeError, text);
            EXPECT_FALSE(m_Handler.HasMessageCallback(Index(type), m_Int.messageID));
        }
        // A message without a parameter is a mismatch too when the handler names a type; the
        // missing type is printed as null.
        std::snprintf(text, sizeof(text),
                      "The message: Plain in the class with type index: %u uses a parameter type that is different from the message's parameter type: bool != null.",
                      Index(TypeOf<TestComponentSilent>()));
        log.Expect(kLogTypeError, text);
        EXPECT_TRUE(log.Verify());
    }

    // A null parameter type at registration means that the handler does not look at the data, so
    // there is nothing to compare and nothing is logged. Naming the message's exact type is
    // equally quiet.
    TEST_F(LocalHandlerTest, AHandlerWithoutParameterTypeAcceptsAnyMessage)
    {
        m_Handler.RegisterHandler(TypeOf<TestComponentBase>(), m_Int, &BaseHandler, nullptr);
        m_Handler.RegisterHandler(TypeOf<TestComponentSilent>(), m_Int, &BaseHandler, &ValueTypeRecord::Int);
        LogCapture log;
        log.ForbidAll();
        m_Handler.ResolveCallbacks();
        EXPECT_TRUE(m_Handler.HasMessageCallback(Index(TypeOf<TestComponentBase>()), m_Int.messageID));
        EXPECT_TRUE(m_Handler.HasMessageCallback(Index(TypeOf<TestComponentSilent>()), m_Int.messageID));
    }

    // A generic handler fills the slots of messages that carry kSendToScripts and leaves the
    // others empty. A handler registered for one message keeps its slot and needs no such flag, as
    // m_Int shows.
    TEST_F(LocalHandlerTest, AGenericHandlerReceivesOnlyScriptReceivableMessages)
    {
        m_Handler.RegisterGenericHandler(TypeOf<TestScriptComponent>(), &GenericHandler, &CanHandle);
        m_Handler.RegisterHandler(TypeOf<TestScriptComponent>(), m_Int, &BaseHandler, nullptr);
        m_Handler.ResolveCallbacks();
        const uint32_t script = Index(TypeOf<TestScriptComponent>());
        EXPECT_FALSE(m_Handler.HasMessageCallback(script, m_Plain.messageID));
        EXPECT_TRUE(m_Handler.HasMessageCallback(script, m_Script.messageID));
        EXPECT_TRUE(m_Handler.HasMessageCallback(script, m_Int.messageID));

        MessageData data;
        // The two sends reach different functions on the same class, so the log shows which slot
        // each message resolved to.
        m_Handler.HandleMessage(nullptr, script, m_Script, data);
        m_Handler.HandleMessage(nullptr, script, m_Int, data);
        EXPECT_EQ((std::vector<std::string>{"generic:" + std::to_string(m_Script.messageID), "base:" + std::to_string(m_Int.messageID)}),
                  g_Calls);

        // Will it act: a specific handler always; the generic one when its function agrees.
        EXPECT_TRUE(m_Handler.WillHandleMessage(script, nullptr, m_Int));
        EXPECT_TRUE(m_Handler.WillHandleMessage(script, nullptr, m_Script));
        // Turning the answer off affects only messages that go to the generic handler; the
        // specific handler for m_Int is never asked.
        g_CanHandle = false;
        EXPECT_FALSE(m_Handler.WillHandleMessage(script, nullptr, m_Script));
        EXPECT_TRUE(m_Handler.WillHandleMessage(script, nullptr, m_Int));
        // Without a callback in the table the answer is false, whatever the can-handle function
        // would say.
        EXPECT_FALSE(m_Handler.WillHandleMessage(script, nullptr, m_Plain));
        EXPECT_FALSE(m_Handler.WillHandleMessage(Index(TypeOf<TestComponentSilent>()), nullptr, m_Script));
    }

    TEST_F(LocalHandlerTest, CleanupEmptiesTheTable)
    {
        m_Handler.RegisterHandler(TypeOf<TestComponentBase>(), m_Plain, &BaseHandler, nullptr);
        m_Handler.ResolveCallbacks();
        // After this, lookups must still give an answer: no callback, and a null row even for
        // index 0.
        m_Handler.Cleanup();
        EXPECT_EQ(0, m_Handler.GetClassCount());
        EXPECT_EQ(0, m_Handler.GetMessageCount());
        EXPECT_FALSE(m_Handler.HasMessageCallback(Index(TypeOf<TestComponentBase>()), m_Plain.messageID));
        EXPECT_EQ(nullptr, m_Handler.GetClassEntry(0));
    }

    // ---- sends through the engine's handler ----

    class SendMessageTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureObjectLayerForTests();
            TestCallLog().clear();
            m_GameObject = CreateObjectFromCode<GameObject>();
            m_GameObjectID = m_GameObject->GetInstanceID();
        }

        void TearDown() override
        {
            // Goes by id, not by pointer, because several tests destroy the game object during a
            // send. An id whose object is gone must be accepted here.
            for (InstanceID id : m_Created)
                DestroyObjectByInstanceID(id, false);
            DestroyObjectByInstanceID(m_GameObjectID, false);
        }

        // Creates a component, notes its id for TearDown and appends it to the given game object,
        // or to the fixture's own when none is given. Appending keeps the order of the calls, on
        // which the expected logs rely.
        template<class T>
        T* Add(const char* tag, GameObject* gameObject = nullptr)
        {
            T* component = CreateObjectFromCode<T>();
            m_Created.push_back(component->GetInstanceID());
            // Only classes derived from TestComponentBase take the tag. The branch has to be a
            // compile-time one, since other types such as Transform need not have m_Tag.
            if constexpr (std::is_base_of_v<TestComponentBase, T>)
                component->m_Tag = tag;
            (gameObject != nullptr ? gameObject : m_GameObject)->AppendComponentNoAttach(component);
            return component;
        }

        GameObject* m_GameObject = nullptr;
        // Kept separately because m_GameObject dangles once a handler has destroyed the object.
        InstanceID m_GameObjectID = 0;
        // Objects for TearDown to destroy. Components are listed one by one, so they go even when
        // their game object went first.
        std::vector<InstanceID> m_Created;
    };

    // The list order decides the order of delivery. The silent component is passed over without
    // stopping the send, and the derived one runs the handler of its base.
    TEST_F(SendMessageTest, ComponentsThatHandleTheMessageReceiveItInListOrder)
    {
        Add<TestComponentBase>("first");
        Add<TestComponentSilent>("silent");
        Add<TestComponentDerived>("derived");
        Add<TestComponentOverride>("override");
        m_GameObject->SendMessage(kTestMessagePlain);
        EXPECT_EQ((std::vector<std::string>{"Base:first", "Base:derived", "Override:override"}), TestCallLog());

        TestCallLog().clear();
        MessageData data;
        // The record carries its type next to the value, and the type has to be the one that the
        // message was defined with.
        data.SetInt(-7, &ValueTypeRecord::Int);
        m_GameObject->SendMessageAny(kTestMessageInt, data);
        EXPECT_EQ((std::vector<std::string>{"Int:first:-7", "Int:derived:-7", "Int:override:-7"}), TestCallLog());

        // A message nobody handles.
        TestCallLog().clear();
        m_GameObject->SendMessage(kTestOtherMessage);
        EXPECT_TRUE(TestCallLog().empty());
    }

    // Appends a component while the send is walking the list. m_ActionData must point to the
    // fixture's id list.
    void AddAnotherComponent(TestComponentBase* self)
    {
        GameObject* gameObject = self->GetGameObject();
        // Caps the growth: a handler that adds a component on every call could otherwise keep the
        // send going without end. In the test the count just goes from 2 to 3, as the added
        // component has no action.
        if (gameObject->GetComponentCount() > 4)
            return;
        TestComponentBase* added = CreateObjectFromCode<TestComponentBase>();
        added->m_Tag = "added";
        // Hands the new id to the fixture, as this component does not come from Add.
        static_cast<std::vector<InstanceID>*>(self->m_ActionData)->push_back(added->GetInstanceID());
        gameObject->AppendComponentNoAttach(added);
    }

    // The new component lands behind the silent one and is still reached, so the send cannot work
    // from a count or a copy of the list taken at the start.
    TEST_F(SendMessageTest, AComponentAddedByAHandlerAlsoReceivesTheSend)
    {
        TestComponentBase* first = Add<TestComponentBase>("first");
        first->m_OnPlainAction = &AddAnotherComponent;
        first->m_ActionData = &m_Created;
        Add<TestComponentSilent>("silent");
        m_GameObject->SendMessage(kTestMessagePlain);
        EXPECT_EQ((std::vector<std::string>{"Base:first", "Base:added"}), TestCallLog());
        EXPECT_EQ(3u, m_GameObject->GetComponentCount());
    }

    // Destroys the very object whose component list is being walked at that moment.
    void DestroyOwnGameObject(TestComponentBase* self)
    {
        DestroySingleObject(self->GetGameObject());
    }

    // After each handler the send has to find out whether its game object still exists. Going on
    // would read a freed component list; that "second" is missing from the log shows that it
    // stopped.
    TEST_F(SendMessageTest, ASendStopsWhenAHandlerDestroysTheGameObject)
    {
        TestComponentBase* first = Add<TestComponentBase>("first");
        first->m_OnPlainAction = &DestroyOwnGameObject;
        Add<TestComponentBase>("second");
        m_GameObject->SendMessage(kTestMessagePlain);
        EXPECT_EQ((std::vector<std::string>{"Base:first"}), TestCallLog());
        EXPECT_EQ(nullptr, Object::IDToPointer(m_GameObjectID));
    }

    // Stands in for a scripting object. Only cachedPtr matters: GetCached and SetCached read and
    // write it through a cast, so a ScriptingObjectPtr used with these services must point to such
    // a struct.
    struct FakeWrapper
    {
        void* header[2];
        void* cachedPtr;
    };
    // The handle functions do the bare minimum: each handle is 1 and never leads to a target, so
    // the wrapper is reached only through the pointer set on the game object.
    int64_t NewHandle(ScriptingObjectPtr, int) { return 1; }
    ScriptingObjectPtr NoTarget(int64_t) { return nullptr; }
    void FreeHandle(int64_t) {}
    void* GetCached(ScriptingObjectPtr wrapper) { return reinterpret_cast<FakeWrapper*>(wrapper)->cachedPtr; }
    void SetCached(ScriptingObjectPtr wrapper, void* native) { reinterpret_cast<FakeWrapper*>(wrapper)->cachedPtr = native; }
    // The entries are positional and must follow the member order of ScriptingObjectServices.
    const ScriptingObjectServices kServices = {&NewHandle, &NoTarget, &FreeHandle, &GetCached, &SetCached};

    // The same destruction as in the test before, now with a scripting manager in place and a
    // wrapper bound to the game object. Destroying the object has to clear the wrapper's pointer,
    // and the send must stop as before.
    TEST_F(SendMessageTest, ASendStopsWhenTheGameObjectsWrapperLosesItsObject)
    {
        SetScriptingObjectServices(&kServices);
        MonoManager* scripting = CreateObjectFromCode<MonoManager>();
        m_Created.push_back(scripting->GetInstanceID());
        SetManagerInContext(ManagerContext::kMonoManager, scripting);
        // Lives on the test's stack and so outlasts the game object, which is destroyed during the
        // send. That is why cachedPtr can still be read afterwards.
        FakeWrapper wrapper = {{nullptr, nullptr}, m_GameObject};
        m_GameObject->SetCachedScriptingObject(reinterpret_cast<ScriptingObjectPtr>(&wrapper));

        TestComponentBase* first = Add<TestComponentBase>("first");
        first->m_OnPlainAction = &DestroyOwnGameObject;
        Add<TestComponentBase>("second");
        m_GameObject->SendMessage(kTestMessagePlain);
        EXPECT_EQ((std::vector<std::string>{"Base:first"}), TestCallLog());
        EXPECT_EQ(nullptr, wrapper.cachedPtr);

        // Both settings are global. The manager leaves the context before TearDown destroys it,
        // and later tests must not run with these services.
        SetManagerInContext(ManagerContext::kMonoManager, nullptr);
        SetScriptingObjectServices(nullptr);
    }

    // The restriction produces a warning, not a refusal: the handler still runs.
    TEST_F(SendMessageTest, SendingWhileObjectsAreAwakenedWarnsAndStillDelivers)
    {
        Add<TestComponentBase>("first");
        const int previous = SetObjectCreationMode(kObjectCreationModeAwakeRestricted);
        LogCapture log;
        log.ForbidUnexpected();
        m_GameObject->SendMessage(kTestMessagePlain);
        log.Expect(kLogTypeWarning, "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate");
        EXPECT_TRUE(log.Verify());
        // The mode is global and outlives the fixture, so the value returned by the first call is
        // put back.
        SetObjectCreationMode(previous);
        EXPECT_EQ((std::vector<std::string>{"Base:first"}), TestCallLog());
    }

    TEST_F(SendMessageTest, GameObjectsReadFromFilesAreAwakenedUnderTheAwakeRestriction)
    {
        // The game object's post-load callback asks its components for their messages; this one
        // sends a message from there.
        Add<Transform>("");
        TestComponentBase* probe = Add<TestComponentBase>("probe");
        // Runs while the game object is being awakened, which places a send inside the restricted
        // phase without changing the mode by hand.
        probe->m_OnSupportedMessagesQuery = [](TestComponentBase* self) { self->GetGameObject()->SendMessage(kTestMessagePlain); };
        const char* const kWarning = "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate";
        {
            PostLoadQueue queue(kMemTempAlloc);
            queue.Add(m_GameObject);
            LogCapture log;
            log.ForbidUnexpected();
            // Tied to the game object's id, so the warning has to name the object that sent the
            // message.
            log.Expect(kLogTypeWarning, kWarning).InstanceID(m_GameObjectID);
            queue.AwakeAllSortedByID();
            EXPECT_TRUE(log.Verify());
        }
        // The queue must lift the restriction when it is done, or each later send would warn.
        EXPECT_EQ(0, GetObjectCreationMode() & kObjectCreationModeAwakeRestricted);
        EXPECT_EQ((std::vector<std::string>{"Base:probe"}), TestCallLog());

        // Activation awakens without the restriction.
        TestCallLog().clear();
        {
            PostLoadQueue queue(kMemTempAlloc);
            queue.Add(m_GameObject);
            LogCapture log;
            log.ForbidAll();
            // The same query and the same send take place, but with the activation mode nothing
            // may be logged. The restriction thus depends on the way of awakening, not on the
            // callback.
            queue.AwakeAll(kAwakeFromLoadActivation);
            EXPECT_TRUE(log.Verify());
        }
        EXPECT_EQ((std::vector<std::string>{"Base:probe"}), TestCallLog());
        // Removed before TearDown, so that no later query sends another message.
        probe->m_OnSupportedMessagesQuery = nullptr;
    }

    // A component passes the message to its game object, which then delivers it to the components.
    // Without a game object there is nobody to pass it to, and even the component's own handler is
    // not run.
    TEST_F(SendMessageTest, AComponentForwardsToItsGameObjectAndADetachedOneSendsNothing)
    {
        TestComponentBase* attached = Add<TestComponentBase>("attached");
        TestComponentBase* detached = CreateObjectFromCode<TestComponentBase>();
        m_Created.push_back(detached->GetInstanceID());
        detached->SendMessage(kTestMessagePlain);
        EXPECT_TRUE(TestCallLog().empty());
        attached->SendMessage(kTestMessagePlain);
        EXPECT_EQ((std::vector<std::string>{"Base:attached"}), TestCallLog());
    }

    // Objects that are not part of a game object are called directly through the table. Of the
    // four sends only the first has both a receiver and a handler; a null object, an unhandled
    // message and a class without handlers are ignored quietly.
    TEST_F(SendMessageTest, ObjectsOutsideGameObjectsReceiveMessagesSentToThem)
    {
        TestNamedAsset* asset = CreateObjectFromCode<TestNamedAsset>();
        m_Created.push_back(asset->GetInstanceID());
        asset->SetName("clip");
        SendMessageToObject(asset, kTestMessagePlain);
        SendMessageToObject(asset, kTestOtherMessage);
        SendMessageToObject(nullptr, kTestMessagePlain);
        TestComponentSilent* silent = CreateObjectFromCode<TestComponentSilent>();
        m_Created.push_back(silent->GetInstanceID());
        SendMessageToObject(silent, kTestMessagePlain);
        EXPECT_EQ((std::vector<std::string>{"Asset:clip"}), TestCallLog());
    }

    // The answer is true as soon as one component would act, so an empty game object or one with
    // only silent components says no.
    TEST_F(SendMessageTest, WillHandleMessageAsksTheComponents)
    {
        EXPECT_FALSE(m_GameObject->WillHandleMessage(kTestMessagePlain));
        Add<TestComponentSilent>("silent");
        EXPECT_FALSE(m_GameObject->WillHandleMessage(kTestMessagePlain));
        TestScriptComponent* script = Add<TestScriptComponent>("script");
        EXPECT_TRUE(m_GameObject->WillHandleMessage(kTestScriptMessage));
        EXPECT_FALSE(m_GameObject->WillHandleMessage(kTestMessagePlain));
        // With the script component declining and no other one handling the script message, the
        // game object's answer turns to false.
        script->m_CanHandle = false;
        EXPECT_FALSE(m_GameObject->WillHandleMessage(kTestScriptMessage));
        Add<TestComponentDerived>("derived");
        EXPECT_TRUE(m_GameObject->WillHandleMessage(kTestMessagePlain));

        // m_CanHandle is still false here and the message arrives all the same: the can-handle
        // answer serves queries and does not filter delivery.
        m_GameObject->SendMessage(kTestScriptMessage);
        EXPECT_EQ((std::vector<std::string>{"Script:TestScriptMessage"}), TestCallLog());
    }

    // m_ActionData must point to an InstanceID that stays valid during the send.
    void DestroyOtherGameObject(TestComponentBase* self)
    {
        DestroyObjectByInstanceID(*static_cast<InstanceID*>(self->m_ActionData), false);
    }

    // Sets up two active game objects, one that was never activated and one that is persistent.
    // Only the first two may be reached, and just one of them, because it destroys the other.
    TEST_F(SendMessageTest, TheBroadcastSkipsInactiveAndAlreadyDestroyedGameObjects)
    {
        GameObject* second = CreateObjectFromCode<GameObject>();
        GameObject* inactive = CreateObjectFromCode<GameObject>();
        GameObject* stored = CreateObjectFromCode<GameObject>();
        // Crosswise targets: "a" on the first game object destroys ids[1], "b" on the second
        // destroys ids[0].
        InstanceID ids[] = {m_GameObjectID, second->GetInstanceID()};
        m_Created.push_back(inactive->GetInstanceID());
        m_Created.push_back(stored->GetInstanceID());
        m_Created.push_back(second->GetInstanceID());

        m_GameObject->SetSelfActiveFlagInternal(true);
        second->SetSelfActiveFlagInternal(true);
        // The flag is set on purpose, so that being persistent is the only reason left for
        // IsActive to be false.
        stored->SetSelfActiveFlagInternal(true);
        stored->SetIsPersistent(true);     // a game object of a file is never active
        EXPECT_FALSE(stored->IsActive());

        // Whichever of the two active ones is reached first destroys the other.
        TestComponentBase* a = Add<TestComponentBase>("a");
        a->m_OnPlainAction = &DestroyOtherGameObject;
        a->m_ActionData = &ids[1];
        TestComponentBase* b = Add<TestComponentBase>("b", second);
        b->m_OnPlainAction = &DestroyOtherGameObject;
        b->m_ActionData = &ids[0];
        Add<TestComponentBase>("inactive", inactive);
        Add<TestComponentBase>("stored", stored);

        MessageData data;
        SendMessageToAllActiveGameObjects(kTestMessagePlain, data);
        // One call in total: the destroyed object must not be visited afterwards. The order of the
        // broadcast is left open, so either tag will do; the size is asserted first because the
        // next line reads element 0.
        ASSERT_EQ(1u, TestCallLog().size());
        EXPECT_TRUE(TestCallLog()[0] == "Base:a" || TestCallLog()[0] == "Base:b") << TestCallLog()[0];
    }
}
