#pragma once

// Script field command lists: each script class is compiled, once per transfer backend, into a
// flat array of commands (one or more per serialized field). Running the list against an object
// with a backend instance reads, writes, describes or remaps the object's serialized fields.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <atomic>
#include <cstdint>

struct SerializationCommand;
struct CommandExecutionState;
struct SerializationBackend;

typedef void (*SerializationCommandFunction)(const SerializationCommand& command, CommandExecutionState& state);

enum SerializationBackendId : uint8_t
{
    kSerializationBackendBinaryRead = 1,
    kSerializationBackendBinaryWrite = 3,
    kSerializationBackendTypeTreeRead = 5,
    kSerializationBackendTypeTreeBuild = 6,
    kSerializationBackendRemap = 7,
    kSerializationBackendJSONWrite = 8,
    kSerializationBackendJSONRead = 9,
};

// Meta flags the commands carry.
enum : uint32_t
{
    kScriptMetaBoolean = 0x100,             // a byte that holds a boolean
    kScriptMetaChar = 0x2000000,            // a 16-bit UTF-16 unit
    kScriptMetaFixedBuffer = 0x8000000,
};

// ECMA-335 element-type codes the builder tests.
enum : int32_t
{
    kTypeKindString = 14,
    kTypeKindValueType = 17,
    kTypeKindClass = 18,
    kTypeKindGenericInstance = 21,
    kTypeKindSZArray = 29,
};

struct SerializationBackendKey
{
    uint8_t id;
    uint8_t referencesOnly;
    uint16_t Value() const { return (uint16_t)(id + 256u * referencesOnly); }
    bool operator==(const SerializationBackendKey& o) const { return id == o.id && referencesOnly == o.referencesOnly; }
};

struct BuiltinTypeEntry
{
    ScriptingClassPtr klass;
    SerializationCommandFunction single;
    SerializationCommandFunction array;
    SerializationCommandFunction fixedBuffer;
    uint32_t metaFlags;
    uint32_t holdsReferences;
};

struct SerializationBackend
{
    dynamic_array<BuiltinTypeEntry> builtins;
    SerializationCommandFunction callbackExecutor = nullptr;
    SerializationCommandFunction arrayFieldExecutor = nullptr;
    SerializationCommandFunction nestedObjectExecutor = nullptr;
    SerializationCommandFunction nestedObjectArrayExecutor = nullptr;
    BuiltinTypeEntry engineObject = {};

    void ClearBuiltinTypes() { builtins.clear_dealloc(); }
    void AddBuiltinType(const BuiltinTypeEntry& entry);
};

struct SerializationCommand
{
    SerializationCommandFunction execute;
    ScriptingFieldPtr field;
    const char* name;
    const char* typeName;
    ScriptingClassPtr fieldClass;
    int32_t typeKind;
    int32_t offset;
    uint32_t metaFlags;
    uint32_t holdsReferences;
    ScriptingClassPtr elementClass;
    int32_t elementTypeKind;
    const char* elementTypeName;
    SerializationCommandFunction elementFunction;
    uint32_t childCount;
    bool isValueType;
    ScriptingMethodPtr callback;
    uint8_t beforeSerialize;
    uint8_t afterDeserialize;
};

struct SerializationCommandList
{
    dynamic_array<SerializationCommand> commands;
    bool depthWarningReported = false;
};

struct CommandCursor
{
    const SerializationCommand* begin;
    const SerializationCommand* current;
    const SerializationCommand* end;
    uint32_t remaining;
    uint32_t total;
};

struct ManagedArrayRef
{
    ScriptingArrayPtr array;
    int32_t count;      // -1: the field holds no array
};

struct CommandExecutionState
{
    bool isObject;
    uint8_t* data;
    ScriptingClassPtr klass;
    int32_t offset;     // start of the struct inside data; -1 for objects
    CommandCursor* cursor;
    void* transfer;
    ManagedArrayRef* array;

    template<class T> T& Transfer() const { return *static_cast<T*>(transfer); }
    // Address of the command's field.
    uint8_t* FieldAddress(const SerializationCommand& command) const
    {
        return isObject ? data + command.offset : data + offset + command.offset - 16;
    }
    // The target a callback or a nested struct's methods act on.
    void* Target() const { return isObject ? (void*)data : (void*)(data + offset); }
};

struct ScriptClassSerializationCache
{
    enum { kSlotCount = 9 };
    uint32_t count = 0;
    SerializationBackendKey keys[kSlotCount] = {};
    SerializationCommandList lists[kSlotCount];
};

// What a class's shared script record holds for serialization: its class and the slot of its
// lazily built cache.
struct ScriptSerializationRecord
{
    ScriptingClassPtr klass = nullptr;
    std::atomic<ScriptClassSerializationCache*> cache{nullptr};
    ~ScriptSerializationRecord();
};

// Classes the builder recognises, looked up on first use.
struct ScriptSerializationClasses
{
    ScriptingClassPtr engineObject;             // ZolvaEngine.Object
    ScriptingClassPtr monoBehaviour;
    ScriptingClassPtr scriptableObject;
    ScriptingClassPtr serializeField;
    ScriptingClassPtr serializePrivateVariables;
    ScriptingClassPtr callbackReceiver;         // ZolvaEngine.ISerializationCallbackReceiver
    ScriptingClassPtr exposedReference;         // ZolvaEngine.ExposedReference`1
    ScriptingClassPtr multicastDelegate;
    ScriptingClassPtr dictionary;               // System.Collections.Generic.Dictionary`2
    ScriptingClassPtr list;                     // System.Collections.Generic.List`1
    ScriptingClassPtr fixedBufferAttribute;
    ScriptingClassPtr formerlySerializedAs;     // ZolvaEngine.Serialization.FormerlySerializedAsAttribute
    ScriptingMethodPtr onBeforeSerialize;
    ScriptingMethodPtr onAfterDeserialize;
};
const ScriptSerializationClasses& GetScriptSerializationClasses();
// Looks a class of the engine's script assemblies up by namespace and name (null when absent).
ScriptingClassPtr FindEngineScriptClass(const char* nameSpace, const char* name);

// ---- backends ----
void RegisterSerializationBackend(uint8_t id, SerializationBackend* backend);
SerializationBackend* GetSerializationBackend(SerializationBackendKey key);
// The five core backends (ids 1, 3, 6, 7, 5, in that order). Safe to call again: a later call
// rebuilds their tables (the classes of the engine's script assemblies may have changed).
void RegisterBuiltinSerializationBackends();
// The scripting manager's start-up step: the core backends, then the global callbacks of
// serializationBackendsRegistered (optional modules' backends).
void PrepareSerializationCommandBuilders();

typedef void (*SerializationCommandBuilder)(ScriptingClassPtr klass, ScriptClassSerializationCache& cache, bool& reported);
void RegisterSerializationCommandBuilder(SerializationCommandBuilder builder);
bool UnregisterSerializationCommandBuilder(SerializationCommandBuilder builder);
void BuildCommandsIntoCache(SerializationBackendKey key, ScriptingClassPtr klass, ScriptClassSerializationCache& cache, bool& reported);

// ---- building ----
struct SerializedFieldContext;
struct CommandBuildContext
{
    ScriptingClassPtr classWalked;
    ScriptingClassPtr rootClass;
    int depth;
    SerializationBackendKey key;
    SerializationBackend* backend;
    // The class whose fields are being listed (base classes are walked for it); null: classWalked.
    ScriptingClassPtr describedClass = nullptr;
};
void BuildSerializationCommands(const CommandBuildContext& context, SerializationCommandList& list, bool isBaseClass,
                                const SerializedFieldContext* parent);
// A list for the key built from scratch (for callers without a script record).
void BuildSerializationCommandList(ScriptingClassPtr klass, SerializationBackendKey key, SerializationCommandList& list);
const SerializationCommandList* GetSerializationCommands(ScriptSerializationRecord* record, SerializationBackendKey key);

// ---- running ----
void RunCommandRange(CommandCursor& cursor, CommandExecutionState& state);
// Takes the command's child commands off the state's cursor into a sub-cursor.
CommandCursor TakeChildCommands(const SerializationCommand& command, CommandExecutionState& state);

// ---- support for backend functions ----
// The nested state of a nested-object command (creates missing class instances when the parent
// has data).
CommandExecutionState ResolveNestedObjectTarget(const SerializationCommand& command, const CommandExecutionState& state,
                                                CommandCursor* cursor);
// The object a reference field holds (null for a null field, or when the state has no data).
ScriptingObjectPtr GetFieldObject(const SerializationCommand& command, const CommandExecutionState& state);
ScriptingObjectPtr GetOrCreateFieldObject(const SerializationCommand& command, const CommandExecutionState& state, bool storeBack);
// A new instance with its default constructor run (an exception is logged, the object kept);
// null when allocation raised.
ScriptingObjectPtr NewScriptObjectWithConstructor(ScriptingClassPtr klass);
// After a style was read: the parameterless method "InternalOnAfterDeserialize" of the object's
// class or a base, called with its exception logged; nothing for a null object or a class without it.
void InvokeInternalOnAfterDeserialize(ScriptingObjectPtr object);

// Arrays and List`1 fields.
struct ArrayFieldAccessor
{
    ArrayFieldAccessor(const SerializationCommand& command, const CommandExecutionState& state);
    // The field's array and count (count -1 for no array). With createList a null List field is
    // replaced by a new list (readers fill it; writers leave the field null).
    ManagedArrayRef Open(bool createList);
    void StoreBack(const ManagedArrayRef& ref);

private:
    const SerializationCommand& m_Command;
    const CommandExecutionState& m_State;
    ScriptingObjectPtr m_List;
};
bool IsListClass(ScriptingClassPtr klass);

// Runs the element class's commands over each element of an array of nested objects.
struct ArrayElementIterator
{
    ArrayElementIterator(ManagedArrayRef& ref, ScriptingClassPtr elementClass, const CommandExecutionState& parent);
    // The state of element index (a null class element is replaced by a new instance first).
    CommandExecutionState Element(uint32_t index, CommandCursor* cursor);

private:
    ManagedArrayRef& m_Ref;
    ScriptingClassPtr m_ElementClass;
    const CommandExecutionState& m_Parent;
    bool m_ValueType;
    int32_t m_ElementSize;
};

// A managed array of the element class with exactly count elements (reused when the length
// already matches). False when allocation failed.
bool ResizeManagedArray(ManagedArrayRef& ref, ScriptingClassPtr elementClass, uint32_t count);
void* ManagedArrayData(ScriptingArrayPtr array);

ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, uint32_t transferFlags);
// A field read on the loading thread whose id names an object the load has not read yet (a
// script component later in the file, or one naming this one back): filled once the load has
// read all its objects, before any is integrated.
void DeferScriptObjectReference(ScriptingObjectPtr* slot, int32_t instanceID);
void ResolveDeferredScriptObjectReferences();
size_t GetDeferredScriptObjectReferenceCount();
int32_t ScriptingObjectToInstanceID(ScriptingObjectPtr object);

// Runs a serialization callback command on the state's target; exceptions are logged.
void InvokeSerializationCallback(const SerializationCommand& command, const CommandExecutionState& state);
