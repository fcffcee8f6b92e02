/*
 * Defines the messages and classes that the object tests use as probes. Class initialization binds
 * message ids to handlers, the handlers append a line to one shared log, and cleanup leaves its
 * findings in static fields, so a test can inspect the results after the object is gone. Classes
 * have to be registered and initialized before messages are sent to them.
 */
#include "Runtime/BaseClasses/Tests/ObjectTestClasses.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"

MessageIdentifier kTestMessagePlain("TestMessagePlain", MessageIdentifier::kNoOptions);
MessageIdentifier kTestMessageInt("TestMessageInt", MessageIdentifier::kNoOptions, &ValueTypeRecord::Int);
MessageIdentifier kTestScriptMessage("TestScriptMessage", MessageIdentifier::kSendToScripts);
MessageIdentifier kTestOtherMessage("TestOtherMessage", MessageIdentifier::kNoOptions);

std::vector<std::string>& TestCallLog()
{
    // Built on first use, so it does not depend on the order of static initialization across
    // files. Entries stay until a caller clears them.
    static std::vector<std::string> s_Log;
    return s_Log;
}

ZOLVA_IMPLEMENT_CLASS(TestComponentBase, 910001, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(TestComponentDerived, 910002, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(TestComponentOverride, 910003, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(TestComponentSilent, 910004, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(TestScriptComponent, 910005, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(TestNamedAsset, 910006, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(TestAbstractObject, 910007, kClassAbstract)
ZOLVA_REGISTER_TEST_CLASS(TestComponentBase, "Test");
ZOLVA_REGISTER_TEST_CLASS(TestComponentDerived, "Test");
ZOLVA_REGISTER_TEST_CLASS(TestComponentOverride, "Test");
ZOLVA_REGISTER_TEST_CLASS(TestComponentSilent, "Test");
ZOLVA_REGISTER_TEST_CLASS(TestScriptComponent, "Test");
ZOLVA_REGISTER_TEST_CLASS(TestNamedAsset, "Test");
ZOLVA_REGISTER_TEST_CLASS(TestAbstractObject, "Test");

// Static because the tests read these after the object that wrote them has been destroyed.
int TestComponentBase::s_CleanupSeenID = 0;
bool TestComponentBase::s_CleanupFoundSelf = false;

// Both hooks start as null and are skipped until a test sets them. The tag is a borrowed pointer
// that must outlive the component, and it starts as "" because the handlers build strings from it.
TestComponentBase::TestComponentBase(MemLabelId label, ObjectCreationMode mode)
    : Zolva::Component(label, mode), m_OnPlainAction(nullptr), m_OnSupportedMessagesQuery(nullptr), m_ActionData(nullptr), m_Tag(""), m_ResetCalls(0)
{
}

void TestComponentBase::InitializeClass()
{
    REGISTER_MESSAGE_VOID(TestComponentBase, kTestMessagePlain, OnPlain);
    REGISTER_MESSAGE_WITH_TYPE(TestComponentBase, kTestMessageInt, OnInt, &ValueTypeRecord::Int);
}

void TestComponentBase::Reset()
{
    ++m_ResetCalls;
}

void TestComponentBase::MainThreadCleanup()
{
    s_CleanupSeenID = GetInstanceID();
    // Looks itself up by id while the id is still set; the result is false once the object has
    // left the id map.
    s_CleanupFoundSelf = Object::IDToPointer(GetInstanceID()) == this;
    Super::MainThreadCleanup();
}

uint32_t TestComponentBase::GetSupportedMessages()
{
    if (m_OnSupportedMessagesQuery != nullptr)
        m_OnSupportedMessagesQuery(this);
    return Super::GetSupportedMessages();
}

void TestComponentBase::OnPlain()
{
    // Logged before the action runs, so entries that the action causes come after this one.
    TestCallLog().push_back(std::string("Base:") + m_Tag);
    if (m_OnPlainAction != nullptr)
        m_OnPlainAction(this);
}

void TestComponentBase::OnInt(MessageData& data)
{
    // With tag "a" and value 7 this logs "Int:a:7".
    TestCallLog().push_back(std::string("Int:") + m_Tag + ":" + std::to_string(data.GetInt()));
}

void TestComponentOverride::InitializeClass()
{
    // Registers another method for the same message, which takes the place of the base's handler
    // for this class.
    REGISTER_MESSAGE_VOID(TestComponentOverride, kTestMessagePlain, OnPlainOverride);
}

void TestComponentOverride::OnPlainOverride()
{
    TestCallLog().push_back(std::string("Override:") + m_Tag);
}

namespace
{
    void ScriptGenericHandler(Object* receiver, int messageID, MessageData&)
    {
        TestCallLog().push_back(std::string("Script:") + GetMessageHandler().GetMessageIdentifier(messageID).messageName);
    }

    bool ScriptCanHandle(Object* receiver, int, MessageData&)
    {
        // The cast relies on both functions being registered for TestScriptComponent only.
        return static_cast<TestScriptComponent*>(receiver)->m_CanHandle;
    }
}

void TestScriptComponent::InitializeClass()
{
    GetMessageHandler().RegisterGenericHandler(TypeOf<TestScriptComponent>(), &ScriptGenericHandler, &ScriptCanHandle);
}

void TestNamedAsset::InitializeClass()
{
    REGISTER_MESSAGE_VOID(TestNamedAsset, kTestMessagePlain, OnPlain);
}

void TestNamedAsset::OnPlain()
{
    TestCallLog().push_back(std::string("Asset:") + GetName());
}
