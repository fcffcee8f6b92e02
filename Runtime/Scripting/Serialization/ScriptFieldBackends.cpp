#include "Runtime/Scripting/Serialization/ScriptFieldBackends.h"

#include "Runtime/Scripting/Serialization/ScriptFieldRows.h"

using namespace ScriptFieldRows;

namespace
{
    template<class TTransfer>
    SerializationBackend* MakeBackend()
    {
        SerializationBackend* backend = new SerializationBackend();
        FillBuiltinRows<TTransfer>(*backend);
        backend->callbackExecutor = &CallbackExecutor<TTransfer>;
        backend->arrayFieldExecutor = &ArrayFieldExecutor<TTransfer>;
        backend->nestedObjectExecutor = &NestedObjectExecutor<TTransfer>;
        backend->nestedObjectArrayExecutor = &NestedObjectArrayExecutor<TTransfer>;
        return backend;
    }

    template<class TTransfer>
    void RegisterOrRefill(uint8_t id)
    {
        SerializationBackend* existing = GetSerializationBackend({id, 0});
        if (existing != nullptr)
            FillBuiltinRows<TTransfer>(*existing);
        else
            RegisterSerializationBackend(id, MakeBackend<TTransfer>());
    }
}

void RegisterBuiltinSerializationBackends()
{
    RegisterOrRefill<BinaryReadTransfer>(kSerializationBackendBinaryRead);
    RegisterOrRefill<BinaryWriteTransfer>(kSerializationBackendBinaryWrite);
    RegisterOrRefill<TypeTreeBuildTransfer>(kSerializationBackendTypeTreeBuild);
    RegisterOrRefill<PPtrRemapTransfer>(kSerializationBackendRemap);
    RegisterOrRefill<TypeTreeReadTransfer>(kSerializationBackendTypeTreeRead);
}

// ---- entry points ----

namespace
{
    template<class TTransfer>
    void RunScriptObject(TTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                         ScriptSerializationRecord* record, SerializationBackendKey key)
    {
        const SerializationCommandList* list = GetSerializationCommands(record, key);
        SerializationCommandList temporary;
        if (list == nullptr)
        {
            BuildSerializationCommandList(klass, key, temporary);
            list = &temporary;
        }
        const SerializationCommand* begin = list->commands.data();
        uint32_t count = (uint32_t)list->commands.size();
        CommandCursor cursor = {begin, begin, begin + count, count, count};
        CommandExecutionState state = {true, reinterpret_cast<uint8_t*>(object), klass, -1, &cursor, &transfer, nullptr};
        RunCommandRange(cursor, state);
    }
}

uint16_t GetRemapCommandListKey()
{
    return SerializationBackendKey{kSerializationBackendRemap, 1}.Value();
}

void TransferScriptObject(BinaryWriteTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record)
{
    RunScriptObject(transfer, object, klass, record, {kSerializationBackendBinaryWrite, 0});
}

void TransferScriptObject(BinaryReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record)
{
    RunScriptObject(transfer, object, klass, record, {kSerializationBackendBinaryRead, 0});
}

void TransferScriptObject(PPtrRemapTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record)
{
    RunScriptObject(transfer, object, klass, record, {kSerializationBackendRemap, 1});
}

void TransferScriptObject(TypeTreeBuildTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record)
{
    RunScriptObject(transfer, object, klass, record, {kSerializationBackendTypeTreeBuild, 0});
}

void TransferScriptObject(TypeTreeReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record)
{
    RunScriptObject(transfer, object, klass, record, {kSerializationBackendTypeTreeRead, 0});
}
