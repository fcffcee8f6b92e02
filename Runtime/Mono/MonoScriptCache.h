#pragma once

// The shared record of one script class: what kind of script it is, which engine message methods
// it implements (validated once, when the record is built) and its execution order. Script assets
// and script components of the same class hold references to one record; the scripting manager's
// map (keyed by the complement of the class pointer) holds one more while anything else does.
// Main thread, except the reference count, which is atomic.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/Serialization/SerializationCommands.h"
#include "Runtime/Utilities/CallbackArray.h"

#include <atomic>
#include <cstdint>

class Object;

enum ScriptClassKind
{
    kScriptClassMonoBehaviour = 0,
    kScriptClassScriptableObject = 1,
    kScriptClassNotDerived = -2,
    kScriptClassAbstract = -4,
    kScriptClassGeneric = -6,
    kScriptClassMissing = -7,
};

// The fixed entries of a method table; entry kMessageMethodCount + i belongs to message i of the
// engine's message list.
enum MessageMethodEntry
{
    kMethodUpdate = 0,
    kMethodLateUpdate = 1,
    kMethodFixedUpdate = 2,
    kMethodAwake = 3,
    kMethodInternalAwake = 4,
    kMethodStart = 5,
    kMethodMain = 6,
    kMethodOnRenderObject = 7,
    kMethodOnEnable = 8,
    kMethodOnDisable = 9,
    kMethodOnDisableInternal = 10,
    kMethodCoroutineStart = 11,
    kMethodCoroutineMain = 12,
    kMethodOnRenderImage = 13,
    kMethodOnDrawGizmos = 14,
    kMethodOnGUI = 15,
    kMethodOnValidate = 16,
    kMethodOnDestroy = 17,
    kMethodOnAudioFilterRead = 18,
    kMethodOnDidApplyAnimationProperties = 19,
    kMessageMethodCount = 27
};

class MonoScriptCache;
// Checks a found method; the result replaces it (null rejects it, after logging why).
typedef ScriptingMethodPtr MessageMethodValidator(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner);

class MonoScriptCache
{
public:
    typedef dynamic_array<ScriptingMethodPtr> MessageMethodTable;

    // The map's cache of the class with the requested execution order applied (no new reference),
    // or a newly built one with count 1 that is not in the map yet. Callers then Retain.
    static MonoScriptCache* GetOrCreate(ScriptingClassPtr klass, Object* owner, int executionOrder);
    static MonoScriptCache* Build(ScriptingClassPtr klass, Object* owner, int executionOrder);

    // One more reference; the first retain of a new record lists it in the scripting manager's
    // map, the initial reference becoming the map's (with no manager, or a key held by another
    // record, the first holder takes the initial reference instead).
    void Retain();
    // One reference less; the map's entry is released when it is the only one left; at zero the
    // record is freed.
    void Release();

    ScriptingClassPtr GetClass() const { return m_Class; }
    int GetKind() const { return m_Kind; }
    // The class's order in the script execution-order table.
    int GetExecutionOrder() const;
    uint64_t GetKey() const { return m_Key; }
    int GetReferenceCount() const { return m_RefCount.load(); }
    // The component's supported-message mask for the class (messages sent to scripts and
    // tracked, which the class implements), computed when the table is built.
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    const MessageMethodTable& GetMethods() const { return m_Methods; }
    ScriptingMethodPtr GetMethod(int entry) const
    {
        return (size_t)entry < m_Methods.size() ? m_Methods[(size_t)entry] : nullptr;
    }
    // The runtime's typed entry of a fixed entry's method when it is a parameterless instance
    // method (the per-frame calls go through it directly), else null.
    void* GetDirectCall(int entry) const
    {
        return (size_t)entry < m_DirectCalls.size() ? m_DirectCalls[(size_t)entry] : nullptr;
    }
    // The class's field command lists, built on first serialization and freed with the record.
    ScriptSerializationRecord& GetSerializationRecord() { return m_Serialization; }

    MonoScriptCache(ScriptingClassPtr klass, int executionOrder);
    // Only through Release.
    ~MonoScriptCache();

private:
    void BuildMethodTable(Object* owner);

    std::atomic<int> m_RefCount;
    ScriptingClassPtr m_Class;
    MessageMethodTable m_Methods;
    dynamic_array<void*> m_DirectCalls;
    int m_Kind;
    uint64_t m_Key;
    ScriptSerializationRecord m_Serialization;
    uint32_t m_SupportedMessages;
    bool m_InitialReferenceFree;
};

// The current scripting manager's map of caches by key (empty without a manager).
MonoScriptCache* FindScriptCache(uint64_t key);
size_t GetScriptCacheMapSize();

// Sets the name and validator of a fixed entry (start-up only; the animation module fills 20-26).
void RegisterMessageMethod(int entry, MessageMethodValidator* validator, const char* name);
const char* GetMessageMethodName(int entry);

// The validators' parameter check: exactly count parameters, each System.Object or accepting
// expected[i]. Errors name the owner's instance id (0 without owner).
bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected,
                           int count, Object* owner);

// The warning text of an invalid kind; empty for the valid kinds.
core::string ScriptKindErrorMessage(int kind, const char* className);

// Whether the method returns System.Collections.IEnumerator.
bool MethodReturnsEnumerator(ScriptingMethodPtr method);

// Called with every newly built cache.
CallbackArray1<MonoScriptCache*>& GetScriptCacheCreatedCallbacks();

// The execution order a class asks for through its attribute (0: none); asks the script layer.
int GetDefaultExecutionOrder(ScriptingClassPtr klass);

// A core-module class by name (namespace ZolvaEngine); null when the module is not registered.
ScriptingClassPtr GetCoreModuleClass(const char* name);
