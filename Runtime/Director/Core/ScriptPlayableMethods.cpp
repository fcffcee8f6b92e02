/*
 * Turns a playable's behaviour events into calls on its script object. Looking up a class searches
 * it for the named methods and yields a packed index that the playable stores; when an event
 * fires, the hook resolves that index to a method, builds the frame record if the call carries
 * one, and runs the invoker. The hooks reach the cache through one static pointer, so a single
 * cache serves them at a time and must stay alive until it is uninstalled.
 */
#include "Runtime/Director/Core/ScriptPlayableMethods.h"

#include "Runtime/Director/Core/PlayableFrame.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstring>

// The position of a name must equal its PlayableBehaviourCall value: LookupMethods stores the
// match for name i in slot i, and the hook reads the slot by call value.
const char* const kScriptPlayableMethodNames[kBehaviourCallCount] = {
    "PrepareData", "PrepareFrame", "ProcessFrame", "OnPlayableDestroy", "OnPlayableCreate",
    "OnBehaviourDelay", "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart", "OnGraphStop",
};

namespace
{
    ScriptingClassPtr ScriptPlayableRuntimeParent(ScriptingClassPtr klass) { return ScriptingClassGetParent(klass); }

    ScriptingMethodPtr ScriptPlayableRuntimeFind(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
    {
        return FindMethodBetween(name, klass, stopClass);
    }

    ScriptingClassPtr ScriptPlayableRuntimeBehaviourClass()
    {
        return GetCoreScriptingClasses()->Class(kCorePlayableBehaviour);
    }

    const ScriptPlayableReflection kScriptPlayableRuntimeReflection = {
        &ScriptPlayableRuntimeParent, &ScriptPlayableRuntimeFind, &ScriptPlayableRuntimeBehaviourClass};

    ScriptPlayableInvoker s_ScriptPlayableInvoker = nullptr;
    ScriptPlayableMethodCache* s_HookedMethodCache = nullptr;

    // The three calls that carry only the handle.
    bool ScriptPlayableCallTakesHandleOnly(PlayableBehaviourCall call)
    {
        return call == kBehaviourOnGraphStart || call == kBehaviourOnGraphStop || call == kBehaviourOnPlayableDestroy;
    }

    int16_t ScriptPlayableHookLookup(ScriptingClassPtr klass)
    {
        return s_HookedMethodCache != nullptr ? s_HookedMethodCache->LookupMethods(klass) : (int16_t)0;
    }

    void ScriptPlayableHookCall(Playable& playable, PlayableBehaviourCall call, const FrameVisit* visit, ScriptingObjectPtr playerData)
    {
        if (s_HookedMethodCache == nullptr || (unsigned)call >= (unsigned)kBehaviourCallCount)
            return;
        // An index from before a flush (the loading thread's wake flushes the cache, so every
        // asynchronous load does) is looked up again: the node would otherwise stay silent for
        // good although its script object and class are still there.
        if (!s_HookedMethodCache->IsCurrent(playable.GetMethodCacheIndex()))
            if (ScriptingObjectPtr object = playable.GetScriptObject())
                playable.SetMethodCacheIndex(s_HookedMethodCache->LookupMethods(ScriptingObjectGetClass(object)));
        // Only the method pointer is taken from the record, since the reference would not survive
        // a flush or a growing record array if the script caused one during the call.
        ScriptingMethodPtr method = s_HookedMethodCache->GetMethods(playable.GetMethodCacheIndex()).methods[call];
        if (method == nullptr)
            return;
        const HPlayable handle = GetHandle(playable);
        ScriptFrameInfo info = {};
        // Without a visit the invoker gets a null info, even for a call that carries the struct;
        // the default path then passes a zeroed one.
        const bool withInfo = !ScriptPlayableCallTakesHandleOnly(call) && visit != nullptr;
        if (withInfo)
            info = MakeScriptFrameInfo(*visit);
        InvokeScriptPlayableMethod(method, playable.GetScriptObject(), call, handle, withInfo ? &info : nullptr, playerData);
    }

    const PlayableBehaviourHooks kScriptPlayableHooks = {&ScriptPlayableHookLookup, &ScriptPlayableHookCall, nullptr, nullptr};
}

const ScriptPlayableReflection& GetDefaultScriptPlayableReflection() { return kScriptPlayableRuntimeReflection; }

// visit.frame must be set, while visit.playable may be null and then adds no flags. Delta time is
// the visit's own; weights, delay and speeds come from the frame. The flags combine: a manual
// evaluation of a wrapped node whose time did not advance gives 1 | 2 | 4 = 7.
ScriptFrameInfo MakeScriptFrameInfo(const FrameVisit& visit)
{
    ScriptFrameInfo info = {};
    const PlayableFrame& frame = *visit.frame;
    info.frameId = frame.frameId;
    info.deltaTime = visit.deltaTime;
    info.weight = frame.weight;
    info.effectiveWeight = frame.effectiveWeight;
    info.effectiveParentDelay = frame.effectiveParentDelay;
    info.effectiveParentSpeed = frame.effectiveParentSpeed;
    info.effectiveSpeed = frame.effectiveSpeed;
    int32_t flags = 0;
    if (frame.kind == kEvaluationManual)
        flags |= kScriptFrameManualEvaluation;
    if (const Playable* playable = visit.playable)
    {
        if (!playable->HasFlag(kPlayableTimeAdvanced))
            flags |= kScriptFrameTimeNotAdvanced;
        if (playable->HasFlag(kPlayableWrapped))
            flags |= kScriptFrameWrapped;
        if (playable->HasFlag(kPlayableHeld))
            flags |= kScriptFrameHeld;
    }
    info.flags = flags;
    return info;
}

// Value-initialising m_NullRecord sets its method pointers to null, which GetMethods relies on
// when it hands the record out for an index it can't resolve.
ScriptPlayableMethodCache::ScriptPlayableMethodCache()
    : m_Reflection(&kScriptPlayableRuntimeReflection)
    , m_Records(kMemDirectorLabel)
    , m_NullRecord()
    , m_Generation(0)
{
}

int16_t ScriptPlayableMethodCache::LookupMethods(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return 0;
    auto found = m_Map.find(klass);
    if (found != m_Map.end())
        return (int16_t)found->second;

    // The search stops at the behaviour base class: its own methods are not the script's.
    const ScriptingClassPtr behaviour = m_Reflection->behaviourClass != nullptr ? m_Reflection->behaviourClass() : nullptr;
    // Climbs to the behaviour class, or to the topmost base if that class is null or not met. For
    // Child : Base : PlayableBehaviour, root ends at PlayableBehaviour, so methods on Child and
    // Base are found and those on PlayableBehaviour are not.
    ScriptingClassPtr root = klass;
    for (ScriptingClassPtr parent = m_Reflection->getParent(root); parent != nullptr && root != behaviour;
         parent = m_Reflection->getParent(root))
        root = parent;
    found = m_Map.find(klass);
    if (found != m_Map.end())
        return (int16_t)found->second;

    ScriptPlayableMethods record;
    bool any = false;
    for (int i = 0; i < kBehaviourCallCount; ++i)
    {
        record.methods[i] = m_Reflection->findMethod(kScriptPlayableMethodNames[i], klass, root);
        any = any || record.methods[i] != nullptr;
    }
    if (!any)
    {
        // A class without methods is cached too, so it is not searched again until a flush. It
        // takes a map entry but no record.
        m_Map[klass] = kNoMethods;
        return (int16_t)kNoMethods;
    }
    if (m_Records.size() >= (size_t)kMaxRecords)
    {
        // Past the index encoding: the class is not cached and its playables make no calls.
        ErrorString("Too many script playable classes: behaviour methods of further classes are not called.");
        return (int16_t)kNoMethods;
    }
    m_Records.push_back(record);
    // The size is read after the push, so it is already position + 1: the third record in
    // generation 2 gets (3 << 2) | 2 = 14. With at most 16382 records the largest index is (16382
    // << 2) | 3 = 0xFFFB, which can't be mistaken for kNoMethods.
    const uint16_t index = (uint16_t)((m_Records.size() << 2) | m_Generation);
    m_Map[klass] = index;
    return (int16_t)index;
}

const ScriptPlayableMethods& ScriptPlayableMethodCache::GetMethods(int16_t index) const
{
    // Stored as i16 by the playables; the encoding is unsigned.
    const uint16_t value = (uint16_t)index;
    if (value == 0 || value == kNoMethods || (value & 3) != m_Generation)
        return m_NullRecord;
    const size_t position = (size_t)(value >> 2) - 1;
    return position < m_Records.size() ? m_Records[position] : m_NullRecord;
}

void ScriptPlayableMethodCache::Flush()
{
    m_Map.clear();
    m_Records.clear();
    // The mask keeps the generation within the index's two low bits, so 3 is followed by 0.
    m_Generation = (uint8_t)((m_Generation + 1) & 3);
}

void SetScriptPlayableInvoker(ScriptPlayableInvoker invoker) { s_ScriptPlayableInvoker = invoker; }

void InvokeScriptPlayableMethod(ScriptingMethodPtr method, ScriptingObjectPtr target, PlayableBehaviourCall call,
                                const HPlayable& handle, const ScriptFrameInfo* info, ScriptingObjectPtr playerData)
{
    // A replacement invoker takes the call before the null checks, so it must cope with a null
    // method, target or info itself.
    if (s_ScriptPlayableInvoker != nullptr)
    {
        s_ScriptPlayableInvoker(method, target, call, handle, info, playerData);
        return;
    }
    if (method == nullptr || target == nullptr)
        return;
    // The struct arguments are copied into the call: the script receives them by value.
    HPlayable handleArgument = handle;
    ScriptFrameInfo infoArgument = info != nullptr ? *info : ScriptFrameInfo();
    ScriptingInvocation invocation(target, method);
    invocation.AddStruct(&handleArgument);
    if (!ScriptPlayableCallTakesHandleOnly(call))
        invocation.AddStruct(&infoArgument);
    if (call == kBehaviourProcessFrame)
        invocation.AddObject(playerData);
    invocation.logException = true;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void InstallScriptPlayableHooks(ScriptPlayableMethodCache& cache)
{
    s_HookedMethodCache = &cache;
    SetPlayableBehaviourHooks(&kScriptPlayableHooks);
}

void UninstallScriptPlayableHooks(ScriptPlayableMethodCache& cache)
{
    // If another cache was installed in the meantime, its hooks stay in place and this call
    // changes nothing.
    if (s_HookedMethodCache != &cache)
        return;
    s_HookedMethodCache = nullptr;
    SetPlayableBehaviourHooks(nullptr);
}

bool AreScriptPlayableHooksOn(const ScriptPlayableMethodCache& cache) { return s_HookedMethodCache == &cache; }
