/*
 * Implements the node of a playable graph: its links to other nodes, its local time, and the calls
 * into its script behaviour. A link is stored twice, as an input entry on the destination and an
 * output entry on the source, and the free functions Connect and DisconnectInput keep the two ends
 * in step while the member setters write one end. Link and port-count changes mark both the node
 * and its graph, if it has one, as changed. Script calls go through one shared hook table and do
 * nothing until a method cache index has been resolved. Destroy ends the script side and the
 * handles, while the destructor returns the pooled storage.
 */
#include "Runtime/Director/Core/Playable.h"

#include "Runtime/Director/Core/PlayableFrame.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cmath>
#include <unordered_set>

const char* const kPlayableCycleMessage =
    "Cannot connect the playables: the connection would make a playable its own input, the tree topology would be invalid.";

namespace
{
    // The table is held by pointer, so whoever installs it must keep it alive. While it is null,
    // method lookup and behaviour calls are skipped.
    const PlayableBehaviourHooks* s_PlayableBehaviourHooks = nullptr;

    const char* const kNegativeInputCountMessage = "Playable Input Count cannot be a negative number.";
    const char* const kNegativeOutputCountMessage = "Playable Output Count cannot be a negative number.";

    // Refuses a negative or oversized port count: a script exception when asked for, else a
    // logged error.
    bool CheckPlayablePortCount(int n, const char* negativeMessage, const char* what, ScriptingExceptionPtr* exception)
    {
        if (n < 0)
        {
            if (exception != nullptr)
                *exception = CreateZolvaException("%s", negativeMessage);
            else
                ErrorString(negativeMessage);
            return false;
        }
        // This limit is logged even when the caller passed an exception slot; only a negative
        // count fills that slot.
        if (n > kMaxPlayablePortCount)
        {
            ErrorStringFormat("Playable %s Count %d is larger than the limit of %d.", what, n, (int)kMaxPlayablePortCount);
            return false;
        }
        return true;
    }

    // A node starts without a graph and can be linked in that state, hence the null test.
    void MarkGraphTopologyChanged(PlayableGraph* graph)
    {
        if (graph != nullptr)
            graph->SetFlag(kGraphTopologyChanged, true);
    }

    // True when target is reached from start through inputs (start itself included). Visited
    // nodes are remembered (a short list, a set past it) so shared subtrees are walked once.
    bool PlayableReachesThroughInputs(Playable* start, const Playable* target)
    {
        // Covers connecting a node to itself, which is the shortest possible cycle.
        if (start == target)
            return true;
        // Most sources are leaves: nothing to walk.
        bool anyInput = false;
        for (int i = 0; i < start->GetInputCount() && !anyInput; ++i)
            anyInput = start->GetInput(i).source != nullptr;
        if (!anyInput)
            return false;
        // Small graphs stay within this stack array and its linear search. The 33rd distinct node
        // is the first to go into the hash set.
        enum { kShortVisitedList = 32 };
        Playable* visitedShort[kShortVisitedList];
        int visitedCount = 0;
        std::unordered_set<const Playable*> visitedMore;
        // Returns true the first time a node is seen and records it in the same step, so a node is
        // pushed at most once and the walk ends even if links already form a loop.
        auto firstVisit = [&](Playable* node) {
            for (int i = 0; i < visitedCount; ++i)
                if (visitedShort[i] == node)
                    return false;
            if (visitedCount < kShortVisitedList)
            {
                visitedShort[visitedCount++] = node;
                return true;
            }
            return visitedMore.insert(node).second;
        };
        // Depth-first walk with an explicit stack instead of recursion, so a long chain of inputs
        // cannot exhaust the thread's call stack.
        dynamic_array<Playable*> pending(kMemTempAlloc);
        Playable* node = start;
        firstVisit(start);
        for (;;)
        {
            for (int i = 0; i < node->GetInputCount(); ++i)
            {
                Playable* source = node->GetInput(i).source;
                if (source == nullptr)
                    continue;
                if (source == target)
                    return true;
                if (firstVisit(source))
                    pending.push_back(source);
            }
            if (pending.empty())
                return false;
            node = pending.back();
            pending.pop_back();
        }
    }
}

void SetPlayableBehaviourHooks(const PlayableBehaviourHooks* hooks) { s_PlayableBehaviourHooks = hooks; }
const PlayableBehaviourHooks* GetPlayableBehaviourHooks() { return s_PlayableBehaviourHooks; }

// The duration starts at DBL_MAX, so under the default wrap mode the clamp in UpdateTime has no
// practical effect until a real duration is set. The node also starts marked as changed.
Playable::Playable(ScriptingObjectPtr scriptObject, ScriptingClassPtr scriptClass, int32_t outputKind)
    : m_Connections(GetPlayableConnectionPool().Acquire(0))
    , m_Auxiliary(nullptr)
    , m_LastFrameId(~(uint64_t)0)
    , m_Delay(0.0)
    , m_Time(0.0)
    , m_PreviousTime(0.0)
    , m_Duration(DBL_MAX)
    , m_Speed(1.0)
    , m_LeadTime(0.0f)
    , m_PlayState(kPlayableStatePlaying)
    , m_LastNotifiedPlayState(-1)
    , m_OutputKind(outputKind)
    , m_HandleSlot(nullptr)
    , m_MethodCacheIndex(0)
    , m_Tag(0)
    , m_Descriptor(nullptr)
    , m_Graph(nullptr)
    , m_Flags(kPlayableConnectionsChanged)
    , m_WrapMode(kTimeWrapOnce)
{
    // The class is used only when no object is supplied; with neither, the node has no script side
    // and its behaviour calls do nothing.
    if (scriptObject == nullptr && scriptClass != nullptr)
        scriptObject = ScriptingObjectNew(scriptClass);
    if (scriptObject != nullptr)
    {
        m_ScriptObject.AcquireStrong(scriptObject);
        ResolveMethodCache();
    }
}

// No behaviour is notified here; that is Destroy's work. Neighbours are not unlinked either, so
// links to this node must be undone before it is deleted or they would dangle.
Playable::~Playable()
{
    GetPlayableConnectionPool().Release(m_Connections);
    m_Connections = nullptr;
    ReleaseHandleSlot(kHandleSlotPoolPlayables, m_HandleSlot);
    m_HandleSlot = nullptr;
    m_ScriptObject.ReleaseAndClear();
}

void Playable::ResolveMethodCache()
{
    // Zero means not resolved yet. If the object or the hooks are missing the index stays zero, so
    // a later call can try again; any other result, -1 included, is kept and not looked up twice.
    if (m_MethodCacheIndex != 0)
        return;
    ScriptingObjectPtr object = GetScriptObject();
    if (object == nullptr || s_PlayableBehaviourHooks == nullptr || s_PlayableBehaviourHooks->lookupMethods == nullptr)
        return;
    m_MethodCacheIndex = s_PlayableBehaviourHooks->lookupMethods(ScriptingObjectGetClass(object));
}

void Playable::CallBehaviour(PlayableBehaviourCall call, const FrameVisit* visit, ScriptingObjectPtr playerData)
{
    // Both 0 (unresolved) and -1 mean there is nothing to call. The visit is null for calls made
    // outside a frame, such as those from Destroy.
    if (m_MethodCacheIndex == 0 || m_MethodCacheIndex == -1 || s_PlayableBehaviourHooks == nullptr || s_PlayableBehaviourHooks->call == nullptr)
        return;
    s_PlayableBehaviourHooks->call(*this, call, visit, playerData);
}

void Playable::MarkConnectionsChanged()
{
    m_Flags |= kPlayableConnectionsChanged;
    MarkGraphTopologyChanged(m_Graph);
}

bool Playable::SetInputCount(int n, ScriptingExceptionPtr* exception)
{
    if (!CheckPlayablePortCount(n, kNegativeInputCountMessage, "Input", exception))
        return false;
    // Links of dropped inputs are undone on both ends: a source must not keep an output entry
    // naming this node through a port it no longer has.
    for (int i = GetInputCount() - 1; i >= n; --i)
        if (GetInput(i).source != nullptr)
            DisconnectInput(this, i);
    if (!GetPlayableConnectionPool().GrowTo(m_Connections, (size_t)n))
        return false;
    // Added inputs start with weight 0 and no source, so growing from 2 to 4 leaves inputs 2 and 3
    // silent until a weight is set. An input appended by SetInputConnection starts at weight 1
    // instead.
    m_Connections->inputs.resize_initialized((size_t)n, PlayableInput{0.0f, nullptr, 0});
    MarkConnectionsChanged();
    return true;
}

bool Playable::SetOutputCount(int n, ScriptingExceptionPtr* exception)
{
    if (!CheckPlayablePortCount(n, kNegativeOutputCountMessage, "Output", exception))
        return false;
    // Going from 3 outputs to 1 drops port 2, then port 1. The port is compared along with the
    // source because one destination may be fed by several outputs of this node, and the kept ones
    // must survive.
    for (int port = GetOutputCount() - 1; port >= n; --port)
    {
        Playable* destination = GetOutput(port);
        if (destination == nullptr)
            continue;
        for (int i = 0; i < destination->GetInputCount(); ++i)
            if (destination->GetInput(i).source == this && destination->GetInput(i).port == port)
            {
                DisconnectInput(destination, i);
                break;
            }
        // DisconnectInput has normally emptied this port already. It is still set when no input of
        // the destination named it, and the entry is then cleared from this end alone.
        if (GetOutput(port) != nullptr)
            ClearOutputConnection(port);
    }
    if (!GetPlayableConnectionPool().GrowTo(m_Connections, (size_t)n))
        return false;
    m_Connections->outputs.resize_initialized((size_t)n, nullptr);
    MarkConnectionsChanged();
    return true;
}

void Playable::SetInputWeight(int index, float weight)
{
    // NaN is refused with the negative weights.
    if (!(weight >= 0.0f) || index < 0 || index >= GetInputCount())
        return;
    m_Connections->inputs[index].weight = weight;
}

float Playable::GetInputWeight(int index) const
{
    // A bad index gives -1, which cannot be mistaken for a weight because SetInputWeight refuses
    // negative values.
    if (index < 0 || index >= GetInputCount())
        return -1.0f;
    return m_Connections->inputs[index].weight;
}

void Playable::PrepareData(const FrameVisit& visit)
{
    CallBehaviour(kBehaviourPrepareData, &visit);
}

void Playable::PrepareFrame(const FrameVisit& visit)
{
    // The auxiliary object is served before the behaviour's own prepare call and receives the
    // node's time narrowed to float.
    if (m_Auxiliary != nullptr && s_PlayableBehaviourHooks != nullptr && s_PlayableBehaviourHooks->auxiliaryPerFrame != nullptr)
        s_PlayableBehaviourHooks->auxiliaryPerFrame(m_Auxiliary, GetScriptObject(), (float)m_Time);
    CallBehaviour(kBehaviourPrepareFrame, &visit);
}

void Playable::SetLeadTime(float t)
{
    if (t < 0.0f)
    {
        // The message keeps its historic wording.
        WarningStringFormat("Can't set a negative lead time (%.2f), value clamped to 0.0f.", (double)t);
        m_LeadTime = 0.0f;
        return;
    }
    m_LeadTime = t;
}

// Sets the local time and makes the next UpdateTime keep it instead of advancing. Only the first
// call between two updates saves the previous time: at time 2, SetTime(5) then SetTime(7) leaves
// previous 2 and current 7.
void Playable::SetTime(double t)
{
    if ((m_Flags & kPlayableTimeSetExplicitly) == 0)
        m_PreviousTime = m_Time;
    m_Time = t;
    m_Flags |= kPlayableTimeSetExplicitly;
    // Each node tests its own flag, so propagation stops at a source that does not have it, after
    // that source's time has been set.
    if ((m_Flags & kPlayablePropagateSetTime) == 0)
        return;
    // A node shared by several parents is set once per propagation: passing the time on
    // through stacked shared inputs would otherwise double the work at every level.
    static thread_local std::unordered_set<const Playable*>* s_SetTimeReached = nullptr;
    // The set lives on the stack of the outermost call, and nested calls find it through the
    // thread-local pointer, which the outermost call must reset before it returns.
    std::unordered_set<const Playable*> reached;
    const bool outermost = s_SetTimeReached == nullptr;
    if (outermost)
        s_SetTimeReached = &reached;
    s_SetTimeReached->insert(this);
    for (int i = 0; i < GetInputCount(); ++i)
        if (Playable* source = GetInput(i).source)
            if (s_SetTimeReached->insert(source).second)
                source->SetTime(t);
    if (outermost)
        s_SetTimeReached = nullptr;
}

// Hands both pointers down without using them. No visited set is kept here, so a source shared by
// two parents is reached once through each.
void Playable::BroadcastToInputs(void* first, void* second)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (Playable* source = GetInput(i).source)
            source->BroadcastToInputs(first, second);
}

void Playable::ProcessFrame(const FrameVisit& visit, ScriptingObjectPtr playerData)
{
    CallBehaviour(kBehaviourProcessFrame, &visit, playerData);
}

ScriptingClassPtr Playable::GetPlayableType() const
{
    // A node without a script object reports the core playable class.
    if (ScriptingObjectPtr object = GetScriptObject())
        return ScriptingObjectGetClass(object);
    return GetCoreScriptingClasses()->Class(kCorePlayable);
}

// Gives the address just past the Playable part. A plain Playable has nothing there, so the caller
// must know the node's real subclass before reading it.
void* Playable::GetSubclassData()
{
    return reinterpret_cast<char*>(this) + sizeof(Playable);
}

// Ends the node's life without freeing its memory. The order matters: a started node hears the
// graph stop before its own destruction, and the script object is released only after both calls,
// which need it. With the method index back at 0 and the state stopped, a second call would notify
// nobody.
void Playable::Destroy()
{
    if ((m_Flags & kPlayableGraphStateMask) == kPlayableGraphStarted)
    {
        CallBehaviour(kBehaviourOnGraphStop, nullptr);
        m_Flags = (m_Flags & ~kPlayableGraphStateMask) | kPlayableGraphStopped;
    }
    CallBehaviour(kBehaviourOnPlayableDestroy, nullptr);
    if (m_Auxiliary != nullptr)
    {
        if (s_PlayableBehaviourHooks != nullptr && s_PlayableBehaviourHooks->deleteAuxiliary != nullptr)
            s_PlayableBehaviourHooks->deleteAuxiliary(m_Auxiliary);
        m_Auxiliary = nullptr;
    }
    m_ScriptObject.ReleaseAndClear();
    m_MethodCacheIndex = 0;
    InvalidateHandleSlot(m_HandleSlot);
}

// Advances the local time by one step. Wrapped and held describe just the latest step and are
// cleared first; the done flag is not cleared here.
void Playable::UpdateTime(double dt)
{
    m_Flags &= ~(uint32_t)(kPlayableWrapped | kPlayableHeld);
    // A time set by hand is used as it stands for this update: the delta is dropped and the node
    // does not count as advanced. The next update advances normally from that time.
    if ((m_Flags & kPlayableTimeSetExplicitly) != 0)
    {
        m_Flags &= ~(uint32_t)(kPlayableTimeSetExplicitly | kPlayableTimeAdvanced);
        return;
    }
    m_PreviousTime = m_Time;
    switch (m_WrapMode)
    {
        case kTimeWrapOnce:
            // With duration 10, time 9.9 and a delta of 0.25, the time becomes 10 and the node is
            // done. A time already past the end is pulled back to the duration.
            m_Time = std::fmin(m_Time + dt, m_Duration);
            if (std::fabs(m_Time - m_Duration) <= 1e-30)
                m_Flags |= kPlayableDone;
            break;
        case kTimeWrapHold:
        {
            const double t = m_Time + dt;
            m_Time = std::fmin(t, m_Duration);
            // Exact comparison works because fmin returns one of its two arguments unchanged. This
            // mode reports held where the once mode reports done.
            if (m_Time == m_Duration)
                m_Flags |= kPlayableHeld;
            break;
        }
        case kTimeWrapLoop:
        {
            const double old = m_Time;
            double t = m_Time + dt;
            // With duration 4, time 3.5 and a delta of 1, 4.5 becomes 0.5, which is below 3.5 and
            // so counts as wrapped. Landing exactly on 4 gives 0. A duration near zero is handled
            // apart because fmod by zero yields NaN.
            if (m_Duration <= t)
                t = std::fabs(m_Duration) <= 1e-6 ? 0.0 : std::fmod(t, m_Duration);
            if (t <= old)
                m_Flags |= kPlayableWrapped;
            m_Time = t;
            break;
        }
        // Other modes leave the time where it is, yet the node still counts as advanced, with
        // previous and current time equal.
        default:
            break;
    }
    m_Flags |= kPlayableTimeAdvanced;
}

// Writes the destination's end of a link only; Connect pairs it with the source's end. Index -1
// appends a new input with weight 1, while an existing index keeps the weight it has.
bool Playable::SetInputConnection(Playable* source, int inputIndex, int sourcePort)
{
    if (sourcePort == -1)
        sourcePort = 0;
    if (inputIndex == -1)
    {
        // Grows while one entry is still spare: with capacity 4, the fourth input already triggers
        // it. A failed growth returns before anything is changed.
        if ((size_t)GetInputCount() + 1 >= m_Connections->Capacity())
            if (!GetPlayableConnectionPool().Grow(m_Connections))
                return false;
        m_Connections->inputs.push_back(PlayableInput{1.0f, source, sourcePort});
    }
    else if (inputIndex >= 0 && inputIndex < GetInputCount())
    {
        m_Connections->inputs[inputIndex].source = source;
        m_Connections->inputs[inputIndex].port = sourcePort;
    }
    else
        return false;
    MarkConnectionsChanged();
    return true;
}

bool Playable::SetOutputConnection(Playable* destination, int outputIndex)
{
    if (outputIndex == -1)
        outputIndex = 0;
    if (outputIndex < 0 || outputIndex >= GetOutputCount())
    {
        // The message keeps its historic spelling.
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    // An occupied output is refused, not replaced, since overwriting it would leave the old
    // destination with an input naming a port that now feeds another node.
    if (m_Connections->outputs[outputIndex] != nullptr)
    {
        ErrorStringFormat("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first", outputIndex);
        return false;
    }
    m_Connections->outputs[outputIndex] = destination;
    MarkConnectionsChanged();
    return true;
}

void Playable::ClearInputConnection(int index)
{
    if (index < 0 || index >= GetInputCount())
    {
        ErrorStringFormat("Attempt to disconnect invalid input (%d)", index);
        return;
    }
    // The entry is emptied, not removed, so the input count and the other indices stay as they
    // were. Port -1 marks it as unlinked, and the weight goes back to 1.
    m_Connections->inputs[index] = PlayableInput{1.0f, nullptr, -1};
    MarkConnectionsChanged();
}

void Playable::ClearOutputConnection(int index)
{
    if (index < 0 || index >= GetOutputCount())
    {
        ErrorStringFormat("Attempt to disconnect invalid output (%d)", index);
        return;
    }
    m_Connections->outputs[index] = nullptr;
    MarkConnectionsChanged();
}

// ---- free operations ----

bool Connect(Playable* source, int sourceOutputPort, Playable* destination, int destinationInputPort)
{
    if (destination == nullptr)
        return true;
    // The walk starts at the source: if A already feeds B, connecting B to A finds A among B's
    // inputs and is refused. This runs before any change, so a refusal leaves both nodes
    // untouched.
    if (source != nullptr && PlayableReachesThroughInputs(source, destination))
    {
        ErrorString(kPlayableCycleMessage);
        return false;
    }
    // An input that is overwritten gives up its old link on both ends first, so the old
    // source keeps no output entry naming the destination.
    const bool overwrites = destinationInputPort >= 0 && destinationInputPort < destination->GetInputCount() &&
                            destination->GetInput(destinationInputPort).source != nullptr;
    // A null source empties the given input, or with port -1 appends an unconnected one.
    if (source == nullptr)
    {
        if (overwrites)
            DisconnectInput(destination, destinationInputPort);
        return destination->SetInputConnection(nullptr, destinationInputPort, sourceOutputPort);
    }
    // The output is claimed before the old input link is dropped, so an occupied or missing output
    // port fails with the destination's existing link intact.
    if (!source->SetOutputConnection(destination, sourceOutputPort))
        return false;
    const int usedOutput = sourceOutputPort == -1 ? 0 : sourceOutputPort;
    int sourcePort = sourceOutputPort;
    if (sourcePort == -1)
        sourcePort = source->GetOutputCount() - 1;
    if (overwrites)
    {
        // Disconnecting resets the weight to 1, so it is saved and put back; replacing a source
        // must not change how strongly the input counts.
        const float weight = destination->GetInput(destinationInputPort).weight;
        DisconnectInput(destination, destinationInputPort);
        destination->SetInputWeight(destinationInputPort, weight);
    }
    // Reached with a failure when, for example, input 5 is asked of a node with 2 inputs. The
    // output claimed above is released so no one-sided link remains.
    if (!destination->SetInputConnection(source, destinationInputPort, sourcePort))
    {
        source->ClearOutputConnection(usedOutput);
        return false;
    }
    return true;
}

void DisconnectInput(Playable* playable, int index)
{
    if (playable == nullptr)
        return;
    if (index < 0 || index >= playable->GetInputCount())
    {
        ErrorStringFormat("Attempt to disconnect invalid input (%d)", index);
        return;
    }
    // A copy is needed, because clearing the input wipes the source and port that are used
    // afterwards to find the other end.
    const PlayableInput entry = playable->GetInput(index);
    playable->ClearInputConnection(index);
    if (entry.source == nullptr || entry.port == -1)
        return;
    // Only the entry that names this node: a port reused by another link is left alone.
    if (entry.port >= 0 && entry.port < entry.source->GetOutputCount() && entry.source->GetOutput(entry.port) != playable)
        return;
    entry.source->ClearOutputConnection(entry.port);
}

void DisconnectAllInputs(Playable* playable)
{
    if (playable == nullptr)
        return;
    // Indices stay valid during the loop because disconnecting empties entries without shrinking
    // the list.
    for (int i = 0; i < playable->GetInputCount(); ++i)
        if (playable->GetInput(i).source != nullptr)
            DisconnectInput(playable, i);
}

void DisconnectAllOutputs(Playable* playable)
{
    if (playable == nullptr)
        return;
    for (int port = 0; port < playable->GetOutputCount(); ++port)
    {
        Playable* destination = playable->GetOutput(port);
        if (destination == nullptr)
            continue;
        for (int i = 0; i < destination->GetInputCount(); ++i)
            if (destination->GetInput(i).source == playable)
            {
                DisconnectInput(destination, i);
                break;
            }
        // A destination that no longer names this node (its input was overwritten or
        // dropped) still loses the output entry: nothing may point at a freed node.
        if (port < playable->GetOutputCount() && playable->GetOutput(port) == destination)
            playable->ClearOutputConnection(port);
    }
}

HPlayable GetHandle(Playable& playable)
{
    return GetHandleOfSlot(kHandleSlotPoolPlayables, playable.m_HandleSlot, &playable, GetNullPlayableHandle());
}

Playable* GetPlayableFromHandle(const HPlayable& handle)
{
    return static_cast<Playable*>(ResolveHandleSlot(kHandleSlotPoolPlayables, handle.slot, handle.version));
}

// Play and Pause both cancel a pending delay as well as setting the state.
void Play(Playable& playable)
{
    playable.SetPlayState(kPlayableStatePlaying);
    playable.SetDelay(0.0);
}

void Pause(Playable& playable)
{
    playable.SetPlayState(kPlayableStatePaused);
    playable.SetDelay(0.0);
}

ScriptingClassPtr GetPlayableTypeFromHandle(const HPlayable& handle)
{
    CheckPlayableHandle(handle, false);
    Playable* playable = GetPlayableFromHandle(handle);
    // A handle that resolves to no node gives a null class.
    return playable != nullptr ? playable->GetPlayableType() : nullptr;
}
