#include "Runtime/Scripting/Serialization/ScriptFieldBackends.h"

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Scripting/Serialization/ScriptFieldRows.h"

using namespace ScriptFieldRows;

void RegisterBuiltinSerializationBackends()
{
    RegisterOrRefill<BinaryReadTransfer>(kSerializationBackendBinaryRead);
    RegisterOrRefill<BinaryWriteTransfer>(kSerializationBackendBinaryWrite);
    RegisterOrRefill<TypeTreeBuildTransfer>(kSerializationBackendTypeTreeBuild);
    RegisterOrRefill<PPtrRemapTransfer>(kSerializationBackendRemap);
    RegisterOrRefill<TypeTreeReadTransfer>(kSerializationBackendTypeTreeRead);
}

void PrepareSerializationCommandBuilders()
{
    RegisterBuiltinSerializationBackends();
    GlobalCallbacks::Get().serializationBackendsRegistered.Invoke();
}

// ---- entry points ----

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
