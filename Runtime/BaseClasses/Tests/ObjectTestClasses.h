#pragma once

// Classes and messages that exist only in the Objects test program (class ids 910001-910099).

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"

#include <string>
#include <vector>

extern MessageIdentifier kTestMessagePlain;        // options 0, no data
extern MessageIdentifier kTestMessageInt;          // options 0, "int"
extern MessageIdentifier kTestScriptMessage;       // options 1, no data
extern MessageIdentifier kTestOtherMessage;        // options 0, no data

// What the test classes did, in order ("Base:<name>:<message>" and the like).
std::vector<std::string>& TestCallLog();

class TestComponentBase : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(TestComponentBase, Zolva::Component)
public:
    TestComponentBase(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void MainThreadCleanup() override;
    // Runs m_OnSupportedMessagesQuery (when set) each time the game object collects the messages
    // its components support, as it does in its post-load callback.
    uint32_t GetSupportedMessages() override;

    void OnPlain();
    void OnInt(MessageData& data);

    // Runs inside the plain-message handler, after the call is logged.
    void (*m_OnPlainAction)(TestComponentBase* self);
    void (*m_OnSupportedMessagesQuery)(TestComponentBase* self);
    void* m_ActionData;
    const char* m_Tag;

    int m_ResetCalls;
    // What MainThreadCleanup saw: its id and whether the id still found this object.
    static int s_CleanupSeenID;
    static bool s_CleanupFoundSelf;
};

// Registers nothing: inherits the base's handlers.
class TestComponentDerived : public TestComponentBase
{
    ZOLVA_DECLARE_CLASS(TestComponentDerived, TestComponentBase)
public:
    TestComponentDerived(MemLabelId label, ObjectCreationMode mode) : TestComponentBase(label, mode) {}
};

// Replaces the base's plain-message handler.
class TestComponentOverride : public TestComponentBase
{
    ZOLVA_DECLARE_CLASS(TestComponentOverride, TestComponentBase)
public:
    TestComponentOverride(MemLabelId label, ObjectCreationMode mode) : TestComponentBase(label, mode) {}
    static void InitializeClass();
    void OnPlainOverride();
};

// Handles nothing.
class TestComponentSilent : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(TestComponentSilent, Zolva::Component)
public:
    TestComponentSilent(MemLabelId label, ObjectCreationMode mode) : Zolva::Component(label, mode) {}
};

// A script-like component: one generic handler and a can-handle function.
class TestScriptComponent : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(TestScriptComponent, Zolva::Component)
public:
    TestScriptComponent(MemLabelId label, ObjectCreationMode mode) : Zolva::Component(label, mode), m_CanHandle(true) {}
    static void InitializeClass();
    bool m_CanHandle;
};

// A non-component object that receives messages through SendMessageToObject.
class TestNamedAsset : public NamedObject
{
    ZOLVA_DECLARE_CLASS(TestNamedAsset, NamedObject)
public:
    TestNamedAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    static void InitializeClass();
    void OnPlain();
};

// Abstract: its factory produces nothing.
class TestAbstractObject : public EditorExtension
{
    ZOLVA_DECLARE_CLASS(TestAbstractObject, EditorExtension)
public:
    TestAbstractObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};
