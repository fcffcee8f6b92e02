/*
 * Binds the five core transfer types to their backend ids and runs script objects through them.
 * Preparation fills each backend's rows and executors; a TransferScriptObject overload then picks
 * the key for its transfer type, and RunScriptObject finds or builds the command list for that key
 * and executes it.
 */
#include "Runtime/Scripting/Serialization/ScriptFieldBackends.h"

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Scripting/Serialization/ScriptFieldRows.h"

using namespace ScriptFieldRows;

void SetupBinaryReadBackend(SerializationBackend& backend) { SetupBackend<BinaryReadTransfer>(backend); }
void SetupBinaryWriteBackend(SerializationBackend& backend) { SetupBackend<BinaryWriteTransfer>(backend); }
void SetupTypeTreeBuildBackend(SerializationBackend& backend) { SetupBackend<TypeTreeBuildTransfer>(backend); }
void SetupPPtrRemapBackend(SerializationBackend& backend) { SetupBackend<PPtrRemapTransfer>(backend); }
void SetupTypeTreeReadBackend(SerializationBackend& backend) { SetupBackend<TypeTreeReadTransfer>(backend); }

void RegisterBuiltinSerializationBackends()
{
    // On a repeated call the registered backend object stays and its rows are cleared and
    // refilled, so pointers to it remain valid.
    RegisterOrRefill(kSerializationBackendBinaryRead, &SetupBinaryReadBackend);
    RegisterOrRefill(kSerializationBackendBinaryWrite, &SetupBinaryWriteBackend);
    RegisterOrRefill(kSerializationBackendTypeTreeBuild, &SetupTypeTreeBuildBackend);
    RegisterOrRefill(kSerializationBackendRemap, &SetupPPtrRemapBackend);
    RegisterOrRefill(kSerializationBackendTypeTreeRead, &SetupTypeTreeReadBackend);
}

void PrepareSerializationCommandBuilders()
{
    // The core backends come first, so handlers of the callback find them in place. The style row
    // is added only if the GUI module is already registered.
    RegisterBuiltinSerializationBackends();
    GlobalCallbacks::Get().serializationBackendsRegistered.Invoke();
}

// ---- entry points ----

uint16_t GetRemapCommandListKey()
{
    // Has to match the key in the remap overload below, or a list prepared under it would not be
    // the one looked up.
    return SerializationBackendKey{kSerializationBackendRemap, 1}.Value();
}

void TransferScriptObject(BinaryWriteTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record)
{
    // Key and transfer type must agree: the row functions cast the state's untyped transfer back
    // to the type their backend was set up for.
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
    // With a null object the rows describe a default local value instead of a field.
    RunScriptObject(transfer, object, klass, record, {kSerializationBackendTypeTreeBuild, 0});
}

void TransferScriptObject(TypeTreeReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record)
{
    RunScriptObject(transfer, object, klass, record, {kSerializationBackendTypeTreeRead, 0});
}
