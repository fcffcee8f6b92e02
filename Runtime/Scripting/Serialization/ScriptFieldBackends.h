#pragma once

// The core transfer backends' functions for script fields and the per-backend entry points that
// transfer a script object's fields (after the owner's engine fields).

#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Serialization/TransferForward.h"

// Fill a backend's built-in rows and executors (the one of each transfer kind).
void SetupBinaryReadBackend(SerializationBackend& backend);
void SetupBinaryWriteBackend(SerializationBackend& backend);
void SetupTypeTreeBuildBackend(SerializationBackend& backend);
void SetupPPtrRemapBackend(SerializationBackend& backend);
void SetupTypeTreeReadBackend(SerializationBackend& backend);

// The key of the references-only list the remap backend runs (263).
uint16_t GetRemapCommandListKey();

// `record` may be null: the class's list is then built for this call and released after it.
void TransferScriptObject(BinaryWriteTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record);
void TransferScriptObject(BinaryReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record);
void TransferScriptObject(PPtrRemapTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record);
void TransferScriptObject(TypeTreeBuildTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record);
void TransferScriptObject(TypeTreeReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record);
