#pragma once

// A node of a playable graph: inputs (upstream playable, its output port, a blend weight),
// outputs (downstream playables), a local clock with speed, duration, delay and wrap mode, and a
// play state. Reached from outside only through versioned handles (PlayableHandle.h).

#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Containers/ListElement.h"
#include "Runtime/Director/Core/DirectorTypes.h"
#include "Runtime/Director/Core/PlayableConnections.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cfloat>
#include <cstdint>

// The behaviour methods a script playable may define, in cache-record order.
enum PlayableBehaviourCall
{
    kBehaviourPrepareData = 0,
    kBehaviourPrepareFrame,
    kBehaviourProcessFrame,
    kBehaviourOnPlayableDestroy,
    kBehaviourOnPlayableCreate,
    kBehaviourOnBehaviourDelay,
    kBehaviourOnBehaviourPlay,
    kBehaviourOnBehaviourPause,
    kBehaviourOnGraphStart,
    kBehaviourOnGraphStop,
    kBehaviourCallCount
};

// Installed by the script behaviour layer; without it nodes carry no behaviour calls.
struct PlayableBehaviourHooks
{
    // Method cache index of a script class (0 = none looked up, -1 = no methods).
    int16_t (*lookupMethods)(ScriptingClassPtr klass);
    // Runs one behaviour call; visit is null for calls made outside a traversal.
    void (*call)(Playable& playable, PlayableBehaviourCall call, const FrameVisit* visit, ScriptingObjectPtr playerData);
    // Deletes an auxiliary object; perFrame runs its per-frame hook (both may be null).
    void (*deleteAuxiliary)(void* auxiliary);
    void (*auxiliaryPerFrame)(void* auxiliary, ScriptingObjectPtr scriptObject, float time);
};
void SetPlayableBehaviourHooks(const PlayableBehaviourHooks* hooks);
const PlayableBehaviourHooks* GetPlayableBehaviourHooks();

// Largest port count of a playable's inputs or outputs: a count past it is refused.
enum { kMaxPlayablePortCount = 65536 };

class Playable : public ListElement
{
public:
    // scriptObject or scriptClass may be null: a strong reference is kept to the object (an
    // instance is made of the class when only the class is given).
    Playable(ScriptingObjectPtr scriptObject, ScriptingClassPtr scriptClass, int32_t outputKind);

    virtual ~Playable();
    virtual bool IsThreadSafe() const { return m_MethodCacheIndex == 0; }
    // false with a script exception (or a logged error without exception out-param) for n < 0.
    virtual bool SetInputCount(int n, ScriptingExceptionPtr* exception = nullptr);
    virtual bool SetOutputCount(int n, ScriptingExceptionPtr* exception = nullptr);
    virtual void SetInputWeight(int index, float weight);
    virtual float GetInputWeight(int index) const;
    virtual void PrepareData(const FrameVisit& visit);
    virtual void PrepareFrame(const FrameVisit& visit);
    virtual void SetLeadTime(float t);
    virtual float GetLeadTime() const { return m_LeadTime; }
    virtual void SetTime(double t);
    virtual double GetTime() const { return m_Time; }
    virtual void BroadcastToInputs(void* first, void* second);
    virtual void ProcessFrame(const FrameVisit& visit, ScriptingObjectPtr playerData);
    virtual ScriptingClassPtr GetPlayableType() const;
    virtual bool IsOfType(ScriptingClassPtr klass) const { return klass != nullptr && klass == GetPlayableType(); }
    virtual void OnPaused() {}
    virtual void* GetSubclassData();
    virtual void OnPlayStateChanged(PlayableState) {}
    virtual void Destroy();
    virtual void UpdateTime(double dt);
    virtual bool SetInputConnection(Playable* source, int inputIndex, int sourcePort);
    virtual bool SetOutputConnection(Playable* destination, int outputIndex);
    virtual void ClearInputConnection(int index);
    virtual void ClearOutputConnection(int index);

    // ---- fields, read by the traversal and the graph ----
    int GetInputCount() const { return (int)m_Connections->inputs.size(); }
    int GetOutputCount() const { return (int)m_Connections->outputs.size(); }
    const PlayableInput& GetInput(int index) const { return m_Connections->inputs[index]; }
    Playable* GetOutput(int index) const { return m_Connections->outputs[index]; }
    const PlayableConnections& GetConnections() const { return *m_Connections; }

    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    bool IsDestroyed() const { return HasFlag(kPlayableDestroyed); }

    double GetDelay() const { return m_Delay; }
    void SetDelay(double delay) { m_Delay = delay; }
    double GetPreviousTime() const { return m_PreviousTime; }
    double GetDuration() const { return m_Duration; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed) { m_Speed = speed; }
    PlayableState GetPlayState() const { return (PlayableState)m_PlayState; }
    void SetPlayState(PlayableState state) { m_PlayState = state; }
    int32_t GetLastNotifiedPlayState() const { return m_LastNotifiedPlayState; }
    void SetLastNotifiedPlayState(int32_t state) { m_LastNotifiedPlayState = state; }
    TimeWrapMode GetWrapMode() const { return (TimeWrapMode)m_WrapMode; }
    void SetWrapMode(TimeWrapMode mode) { m_WrapMode = mode; }
    int32_t GetOutputKind() const { return m_OutputKind; }
    uint64_t GetLastVisitedFrame() const { return m_LastFrameId; }
    void SetLastVisitedFrame(uint64_t id) { m_LastFrameId = id; }
    int16_t GetMethodCacheIndex() const { return m_MethodCacheIndex; }
    void SetMethodCacheIndex(int16_t index) { m_MethodCacheIndex = index; }
    int32_t GetTag() const { return m_Tag; }
    void SetTag(int32_t tag) { m_Tag = tag; }
    const void* GetDescriptor() const { return m_Descriptor; }
    void SetDescriptor(const void* descriptor) { m_Descriptor = descriptor; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    void SetGraph(PlayableGraph* graph) { m_Graph = graph; }
    void* GetAuxiliary() const { return m_Auxiliary; }
    void SetAuxiliary(void* auxiliary) { m_Auxiliary = auxiliary; }
    ScriptingObjectPtr GetScriptObject() const { return m_ScriptObject.HasHandle() ? m_ScriptObject.Resolve() : nullptr; }
    HandleSlot* GetHandleSlot() const { return m_HandleSlot; }

    // Sends a behaviour call through the installed hooks, when the node has a method cache.
    void CallBehaviour(PlayableBehaviourCall call, const FrameVisit* visit, ScriptingObjectPtr playerData = nullptr);
    // Resolves the method cache index from the script object's class (once: a stored index stays).
    void ResolveMethodCache();

protected:
    void MarkConnectionsChanged();

private:
    friend HPlayable GetHandle(Playable& playable);

    PlayableConnections* m_Connections;
    void* m_Auxiliary;
    uint64_t m_LastFrameId;
    double m_Delay;
    double m_Time;
    double m_PreviousTime;
    double m_Duration;
    double m_Speed;
    float m_LeadTime;
    int32_t m_PlayState;
    int32_t m_LastNotifiedPlayState;
    int32_t m_OutputKind;
    HandleSlot* m_HandleSlot;
    int16_t m_MethodCacheIndex;
    ScriptingGCHandle m_ScriptObject;
    int32_t m_Tag;
    const void* m_Descriptor;
    PlayableGraph* m_Graph;
    uint32_t m_Flags;
    int32_t m_WrapMode;
};

// ---- free operations on nodes ----

// Links source's output port to destination's input port (-1: append / the source's last port).
// Refused with a logged error when the link would close a cycle (destination reachable from the
// source through its inputs, or source == destination).
bool Connect(Playable* source, int sourceOutputPort, Playable* destination, int destinationInputPort);
void DisconnectInput(Playable* playable, int index);
void DisconnectAllInputs(Playable* playable);
void DisconnectAllOutputs(Playable* playable);
HPlayable GetHandle(Playable& playable);
// The live playable behind a handle, or null (stale, forged or null handle).
Playable* GetPlayableFromHandle(const HPlayable& handle);
void Play(Playable& playable);
void Pause(Playable& playable);
// For the script binding: checks the handle (raising the script exception for a bad one) and
// returns the script class of the playable's type.
ScriptingClassPtr GetPlayableTypeFromHandle(const HPlayable& handle);

// The message logged when a connection would close a cycle.
extern const char* const kPlayableCycleMessage;
