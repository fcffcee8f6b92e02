#pragma once

// The JSON module: its script-field backends (9 reading, 8 writing) and the list builder that
// adds their command lists to every script class's cache, plus the entry points that transfer a
// script object's fields to and from JSON.

#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/JsonSerialization/JSONWrite.h"
#include "Runtime/Scripting/Serialization/SerializationCommands.h"

#include <string_view>

// Registers backends 9 and 8 and the list builder; run after the core backends are registered
// (the scripting manager's post-load callbacks). Safe to call again.
void RegisterJSONSerializationBackends();
// Removes the list builder (module clean-up); true when it was registered.
bool CleanupJSONSerialization();

class ModuleManager;

// The module's hook into the engine: an empty class table, Initialize in the registry's
// initialisation list, Cleanup in its clean-up list. Added to the static module registrations of
// every program that links this module.
void RegisterModule_JSONSerialize(ModuleManager& manager);

namespace JSONSerializeModule
{
// Subscribes RegisterJSONSerializationBackends to the global callbacks that follow the core
// backends' registration, and adds the list builder (before any script object is serialized).
void Initialize(void*);
// Removes both subscriptions; backends already registered stay until exit.
void Cleanup(void*);
}

void TransferScriptObject(JSONWrite& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record);
void TransferScriptObject(JSONRead& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptSerializationRecord* record);

// The object's serialized fields as a JSON object text.
core::string ScriptObjectToJSON(ScriptingObjectPtr object, ScriptingClassPtr klass, uint32_t transferFlags = 0,
                                uint32_t outputFlags = 0);
// Fills the object's fields from a JSON object text, every byte of it (a NUL inside is refused,
// never taken as the end); false (and the object unchanged) when the text does not parse, logged
// with the byte offset and the parser's reason ("JSON parse error at offset 12: Invalid value.").
bool ScriptObjectFromJSON(std::string_view text, ScriptingObjectPtr object, ScriptingClassPtr klass, uint32_t transferFlags = 0);
