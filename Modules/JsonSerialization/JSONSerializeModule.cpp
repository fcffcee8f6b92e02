/*
 * Hooks JSON into the script serializer and converts script objects to and from JSON text. A
 * static object registers the module, whose Initialize subscribes the backend registration to a
 * global callback and adds the builder that makes a read and a write command list for a class.
 * ScriptObjectToJSON and ScriptObjectFromJSON then run those backends through the two
 * TransferScriptObject overloads.
 */
#include "Modules/JsonSerialization/JSONSerializeModule.h"

#include "Modules/JsonSerialization/JSONValueForms.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Scripting/Serialization/ScriptFieldRows.h"

namespace
{
    void BuildJSONCommandLists(ScriptingClassPtr klass, ScriptClassSerializationCache& cache, bool& reported)
    {
        BuildCommandsIntoCache({kSerializationBackendJSONRead, 0}, klass, cache, reported);
        BuildCommandsIntoCache({kSerializationBackendJSONWrite, 0}, klass, cache, reported);
    }
}

void RegisterJSONSerializationBackends()
{
    ScriptFieldRows::RegisterOrRefill<JSONRead>(kSerializationBackendJSONRead);
    ScriptFieldRows::RegisterOrRefill<JSONWrite>(kSerializationBackendJSONWrite);
    // Initialize adds this same function, and both clean-up paths remove it by its address, so all
    // four places must name the one builder.
    RegisterSerializationCommandBuilder(&BuildJSONCommandLists);
}

bool CleanupJSONSerialization()
{
    return UnregisterSerializationCommandBuilder(&BuildJSONCommandLists);
}

namespace
{
    // The module registers no engine classes.
    const ModuleTable kJSONSerializeModuleTable = {"JSONSerialize", nullptr, 0};

    void JSONSerializeModuleCallback(void*) {}

    struct JSONSerializeModuleRegistration
    {
        // Runs during static initialisation, when no ModuleManager is at hand, so only the
        // function's address is handed over; the manager arrives later as its argument.
        JSONSerializeModuleRegistration() { AddStaticModuleRegistration(&RegisterModule_JSONSerialize); }
    } gJSONSerializeModuleRegistration;
}

void RegisterModule_JSONSerialize(ModuleManager& manager)
{
    manager.RegisterModule(&kJSONSerializeModuleTable, &JSONSerializeModule::Initialize, &JSONSerializeModuleCallback,
                           &JSONSerializeModule::Cleanup);
}

void JSONSerializeModule::Initialize(void*)
{
    CallbackArray& backendsRegistered = GlobalCallbacks::Get().serializationBackendsRegistered;
    // Keeps a repeated Initialize from subscribing twice, since Cleanup unregisters just once.
    if (!backendsRegistered.IsRegistered(&RegisterJSONSerializationBackends))
        backendsRegistered.Register(&RegisterJSONSerializationBackends);
    RegisterSerializationCommandBuilder(&BuildJSONCommandLists);
}

void JSONSerializeModule::Cleanup(void*)
{
    GlobalCallbacks::Get().serializationBackendsRegistered.Unregister(&RegisterJSONSerializationBackends);
    UnregisterSerializationCommandBuilder(&BuildJSONCommandLists);
}

void TransferScriptObject(JSONWrite& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record)
{
    ScriptFieldRows::RunScriptObject(transfer, object, klass, record, {kSerializationBackendJSONWrite, 0});
}

void TransferScriptObject(JSONRead& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record)
{
    ScriptFieldRows::RunScriptObject(transfer, object, klass, record, {kSerializationBackendJSONRead, 0});
}

core::string ScriptObjectToJSON(ScriptingObjectPtr object, ScriptingClassPtr klass, uint32_t transferFlags, uint32_t outputFlags)
{
    JSONWrite writer(transferFlags);
    TransferScriptObject(writer, object, klass, nullptr);
    core::string text;
    writer.OutputToString(text, outputFlags);
    return text;
}

bool ScriptObjectFromJSON(std::string_view text, ScriptingObjectPtr object, ScriptingClassPtr klass, uint32_t transferFlags)
{
    // The size goes along because a string_view need not end in a NUL.
    JSONRead reader(text.data(), text.size(), transferFlags);
    if (reader.HasParseError())
    {
        ErrorStringFormat("JSON parse error at offset %zu: %s", reader.GetParseErrorOffset(), reader.GetParseErrorReason());
        return false;
    }
    // Text such as [1] or 12 parses without error but has no members to look up, so it is refused
    // before a field of the object is touched.
    if (!reader.GetCurrentNode()->IsObject())
    {
        ErrorString("JSON must represent an object type.");
        return false;
    }
    TransferScriptObject(reader, object, klass, nullptr);
    return true;
}
