#pragma once

// Script playable behaviours: the behaviour methods a script class derived from PlayableBehaviour
// defines, found once per class and kept in a cache the update manager owns, and the calls that
// hand a playable's handle (and the frame record, by value) to them.
//
// A cache index is ((position + 1) << 2) | generation; 0xFFFF (-1) marks a class with none of
// the ten methods, 0 one not looked up yet. A flush empties the cache and moves the generation
// on, so indices kept by playables from before no longer match and yield the all-null record.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>
#include <unordered_map>

// Method handles in cache-record order (PlayableBehaviourCall); null where the class has none.
struct ScriptPlayableMethods
{
    ScriptingMethodPtr methods[kBehaviourCallCount];
};

// The method names, in record order.
extern const char* const kScriptPlayableMethodNames[kBehaviourCallCount];

// Handed by value to "PrepareData", "PrepareFrame", "ProcessFrame" and the play-state calls.
struct ScriptFrameInfo
{
    uint64_t frameId;
    double deltaTime;
    float weight;
    float effectiveWeight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    float effectiveSpeed;
    int32_t flags;
};

enum ScriptFrameInfoFlags : int32_t
{
    kScriptFrameManualEvaluation = 0x1,
    kScriptFrameTimeNotAdvanced = 0x2,
    kScriptFrameWrapped = 0x4,
    kScriptFrameHeld = 0x8
};

static_assert(sizeof(ScriptFrameInfo) == 48, "the script struct's layout");

// The record of a visit (the visit's local delta time; the node's last time update).
ScriptFrameInfo MakeScriptFrameInfo(const FrameVisit& visit);

// How classes and methods are found: the scripting runtime's by default; tests give their own.
struct ScriptPlayableReflection
{
    ScriptingClassPtr (*getParent)(ScriptingClassPtr klass);
    // The first method of that name on klass or its bases, stopping before stopClass.
    ScriptingMethodPtr (*findMethod)(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
    // The core class PlayableBehaviour (null while scripting is not loaded).
    ScriptingClassPtr (*behaviourClass)();
};
const ScriptPlayableReflection& GetDefaultScriptPlayableReflection();

class ScriptPlayableMethodCache
{
public:
    enum : uint16_t { kNoMethods = 0xFFFF };
    // The index encoding leaves 14 bits for the position: records past it are not cached.
    enum { kMaxRecords = (0xFFFF >> 2) - 1 };

    ScriptPlayableMethodCache();

    void SetReflection(const ScriptPlayableReflection* reflection) { m_Reflection = reflection; }

    // The class's cache index (looked up and cached on the first request).
    int16_t LookupMethods(ScriptingClassPtr klass);
    // The record of an index; the all-null record for 0, -1 and indices of an older generation.
    const ScriptPlayableMethods& GetMethods(int16_t index) const;
    // 0 and -1, and indices of the current generation; false for one from before a flush.
    bool IsCurrent(int16_t index) const
    {
        return index == 0 || index == -1 || ((uint16_t)index & 3) == m_Generation;
    }
    // Map and records emptied, generation = (generation + 1) mod 4.
    void Flush();

    int GetGeneration() const { return m_Generation; }
    size_t GetRecordCount() const { return m_Records.size(); }
    size_t GetClassCount() const { return m_Map.size(); }

private:
    const ScriptPlayableReflection* m_Reflection;
    std::unordered_map<ScriptingClassPtr, uint16_t> m_Map;
    dynamic_array<ScriptPlayableMethods> m_Records;
    ScriptPlayableMethods m_NullRecord;
    uint8_t m_Generation;
};

// Runs one behaviour method on a playable's script object. The default builds a scripting
// invocation (a script exception is logged, not propagated); tests record the calls instead.
typedef void (*ScriptPlayableInvoker)(ScriptingMethodPtr method, ScriptingObjectPtr target, PlayableBehaviourCall call,
                                      const HPlayable& handle, const ScriptFrameInfo* info, ScriptingObjectPtr playerData);
void SetScriptPlayableInvoker(ScriptPlayableInvoker invoker); // null: the default
void InvokeScriptPlayableMethod(ScriptingMethodPtr method, ScriptingObjectPtr target, PlayableBehaviourCall call,
                                const HPlayable& handle, const ScriptFrameInfo* info, ScriptingObjectPtr playerData);

// Installs the behaviour hooks of the nodes over the given cache (the update manager's).
void InstallScriptPlayableHooks(ScriptPlayableMethodCache& cache);
// Removes the hooks when they run over that cache.
void UninstallScriptPlayableHooks(ScriptPlayableMethodCache& cache);
bool AreScriptPlayableHooksOn(const ScriptPlayableMethodCache& cache);
