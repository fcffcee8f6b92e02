// Stored listeners written under their fields' former names still load through the script-field
// serializer (the marks on the event, group, listener and argument fields), over the real scripting
// manager, JSON reader and a script component, in their own process.

#include "Modules/JsonSerialization/JSONSerializeModule.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Saves a script component whose event holds one listener, rewrites the JSON keys to the fields'
// former names and loads the text into a second component. The loaded listener must hold the same
// values and, when the event is invoked, still call its target. The target is the first component,
// so the recorded call shows which object was reached as well as the argument. The runtime, the
// script manager and the JSON reader are started once for the suite, in a fixed order.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // Static initialisation is left out of the boot because SetUpTestSuite runs it itself, ahead
    // of the class registration.
    options.runStaticInit = false;
    return options;
}

namespace FormerNames
{
const char kAssembly[] = "FormerNamesTests.dll";

struct Clicker
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Events::ZolvaEvent* onClick;
    // Not serialized, so loading the first clicker's text into the second leaves the second's id
    // at 2.
    int32_t id;
};

// One line per TakeInt call, naming the instance and the argument. It is cleared right before the
// invocation under test.
std::vector<std::string> g_Calls;

void Clicker_ctor(Clicker* self)
{
    auto* event = reinterpret_cast<ZolvaEngine::Events::ZolvaEvent*>(kavrin_object_new(ZolvaEngine_Events_ZolvaEvent));
    // kavrin_object_new only allocates, so the event's constructor is run by hand; the test
    // reaches straight into the event's listener lists afterwards.
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, ".ctor", 0), event, nullptr, nullptr);
    self->onClick = event;
}
void Clicker_TakeInt(Clicker* self, int32_t value) { g_Calls.push_back(std::to_string(self->id) + " took " + std::to_string(value)); }
}

KAVRIN_BEGIN_CLASS(FormerNames_Clicker, FormerNames::Clicker, FormerNames::kAssembly,
                   "public class FormerNames.Clicker : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(onClick, "public")
    KAVRIN_FIELD(id, "[System.NonSerialized] public")
    KAVRIN_METHOD(FormerNames::Clicker_ctor, "public .ctor()")
    KAVRIN_METHOD(FormerNames::Clicker_TakeInt, "public TakeInt(value)")
KAVRIN_END_CLASS()

namespace FormerNames
{
using namespace ZolvaEngine::Events;

class StoredListenerFormerNames : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The order counts: static initialisation, class registration and the object layer come
        // before the managed runtime, and the manager has to be in the context before
        // PostLoadStartup runs on it.
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        ASSERT_EQ(0, kavrin_startup_error_count());
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            // Takes in whatever the start-up logs and ends with this block, before the first test.
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        RegisterJSONSerializationBackends();
    }

    Clicker& NewClicker(int32_t id)
    {
        GameObject* gameObject = CreateGameObject("clicker", "Transform", nullptr);
        m_Created.push_back(gameObject);
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(FormerNames_Clicker);
        gameObject->AddComponentInternal(behaviour);
        // The instance is fetched after the script class is set and the component is attached,
        // since it is that class's script object.
        auto* clicker = reinterpret_cast<Clicker*>(behaviour->GetInstance());
        clicker->id = id;
        return *clicker;
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_Created)
            DestroyObjectHighLevel(gameObject);
    }

    std::vector<GameObject*> m_Created;
};

void Invoke(ZolvaEvent* event)
{
    // An exception from a listener comes back through this pointer and would otherwise go
    // unnoticed.
    kavrin::Object* raised = nullptr;
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "Invoke", 0), event, nullptr, &raised);
    EXPECT_EQ(nullptr, raised);
}

// Every occurrence of "\"from\":" becomes "\"to\":".
std::string RenameKey(std::string text, const std::string& from, const std::string& to)
{
    // Quotes and colon are part of the search text, so whole keys match and not parts of longer
    // names or string values.
    const std::string key = "\"" + from + "\":";
    size_t found = 0;
    int count = 0;
    while ((found = text.find(key, found)) != std::string::npos)
    {
        text.replace(found, key.size(), "\"" + to + "\":");
        // Moves past the new name, so a replacement that contains the old key cannot be found
        // again.
        found += to.size();
        ++count;
    }
    // Without this check a field renamed in the code would leave the text unchanged, and the test
    // would pass without trying the former name.
    EXPECT_GT(count, 0) << "the written text has no key " << from << ": " << text;
    return text;
}

TEST_F(StoredListenerFormerNames, ListenersWrittenUnderFormerFieldNamesLoadAndRun)
{
    Clicker& source = NewClicker(1);
    auto* listener = reinterpret_cast<StoredListener*>(kavrin_object_new(ZolvaEngine_Events_StoredListener));
    kavrin_runtime_invoke(kavrin_class_get_method_from_name(ZolvaEngine_Events_StoredListener, ".ctor", 0), listener, nullptr, nullptr);
    // The first clicker is its own event's target; the saved text refers to it and not to the
    // clicker that is loaded later.
    listener->m_TargetObject = &source.base.base.base.base;
    listener->m_Method = kavrin_string_new("TakeInt");
    listener->m_ListenerMode = ListenerMode::IntArg;
    listener->m_Args->m_IntValue = 7;
    listener->m_State = 2;
    kavrin::list_detail::Add(source.onClick->base.m_StoredListeners->m_Entries, listener);

    core::string written = ScriptObjectToJSON(&source.base.base.base.base.header, FormerNames_Clicker);
    std::string text(written.c_str(), written.size());
    const std::pair<const char*, const char*> renames[] = {
        {"m_StoredListeners", "m_PersistentListeners"}, {"m_Entries", "m_Listeners"}, {"m_TargetObject", "instance"},
        {"m_Method", "methodName"},  {"m_ListenerMode", "mode"}, {"m_Args", "arguments"},
        {"m_State", "enabled"},  // the second of the field's two former names
        {"m_IntValue", "intArgument"},
    };
    // No former name equals one of the current names, so the order of the renames does not matter.
    for (const auto& [current, former] : renames)
        text = RenameKey(text, current, former);

    Clicker& loaded = NewClicker(2);
    ASSERT_TRUE(ScriptObjectFromJSON(text, &loaded.base.base.base.base.header, FormerNames_Clicker)) << text;
    ASSERT_EQ(1, kavrin::list_detail::GetCount(loaded.onClick->base.m_StoredListeners->m_Entries)) << text;
    StoredListener* read = kavrin::list_detail::GetItem(loaded.onClick->base.m_StoredListeners->m_Entries, 0);
    EXPECT_EQ(ListenerMode::IntArg, read->m_ListenerMode);
    EXPECT_EQ(2, read->m_State);
    EXPECT_EQ(7, read->m_Args->m_IntValue);

    g_Calls.clear();
    Invoke(loaded.onClick);
    // The event belongs to clicker 2, but the listener's target is still clicker 1, hence "1 took
    // 7".
    EXPECT_EQ((std::vector<std::string>{"1 took 7"}), g_Calls);
}
}
