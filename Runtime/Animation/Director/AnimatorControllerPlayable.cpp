/*
 * Runs an animator controller inside a playable graph: it steps the controller's state machines
 * and carries their result over to a subgraph of mixers, blend trees and clips. SetController
 * rebuilds the run-time records, then the subgraph that depends on them, then the behaviour
 * instances. In each frame PrepareFrame updates the state machines, which drive the mixers, and
 * ApplyLayerWeights hands the layer weights on; the evaluation passes then pull values through the
 * base class. Nearly all of this works on m_Memory, whose constant, controller memory, playback
 * input and workspace are created and released together, with IsValid as the guard.
 */
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/Director/Core/PlayableFrame.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <set>

using namespace movara::animation;

const AnimationPlayableDescriptor AnimatorControllerPlayable::kDescriptor = {"AnimatorControllerPlayable"};
const char* const kInvalidControllerMessage = "The Animator Controller (%s) you have used is not valid. Animations will not play";
const char* const kInvalidLayerIndexMessage = "Invalid Layer Index '%d'";
const char* const kAnimatorResetDuringAwakeMessage = "An animator Reset was caused during %s::Awake. This will lead to undefined behaviour";

namespace
{
    // Entry 30 of the animation module's class table.
    ScriptingClassPtr ControllerSharedBehaviourAttribute()
    {
        void** classes = GetAnimationScriptingClasses();
        return classes != nullptr ? static_cast<ScriptingClassPtr>(classes[30]) : nullptr;
    }

    // Decides ownership: a shared behaviour is used as it is, any other is cloned on creation and
    // destroyed again with the controller's instances. If the class table is absent, each
    // behaviour counts as not shared.
    bool ControllerBehaviourIsShared(ScriptingClassPtr klass)
    {
        ScriptingClassPtr shared = ControllerSharedBehaviourAttribute();
        return shared != nullptr && ScriptingClassHasAttribute(klass, shared);
    }
}

// ---- behaviour instances ----

namespace
{
    // The object is looked up by id on each call instead of being kept as a pointer. An id that
    // leads to no object, or to one of another type, gives null, which the callers test.
    MonoBehaviour* ControllerBehaviourObject(InstanceID id)
    {
        return dynamic_cast<MonoBehaviour*>(Object::IDToPointer(id));
    }
}

bool AnimatorControllerBehaviour::HasInstance() const
{
    MonoBehaviour* behaviour = ControllerBehaviourObject(m_ID);
    return behaviour != nullptr && behaviour->IsInstanceLive();
}

bool AnimatorControllerBehaviour::IsEnabled() const
{
    MonoBehaviour* behaviour = ControllerBehaviourObject(m_ID);
    return behaviour != nullptr && behaviour->GetEnabled();
}

// Returns -1 when the behaviour or the method is missing, which keeps that case apart from a
// method with no parameters.
int AnimatorControllerBehaviour::GetMethodParameterCount(int slot) const
{
    MonoBehaviour* behaviour = ControllerBehaviourObject(m_ID);
    ScriptingMethodPtr method = behaviour != nullptr ? behaviour->GetMethod(slot) : nullptr;
    return method != nullptr ? ScriptingMethodGetArgumentCount(method) : -1;
}

// Returns true only if the script method ran without an exception. A missing method, an instance
// that is not live or an unsuitable parameter count gives false before anything is called.
bool AnimatorControllerBehaviour::Invoke(int slot, const movara::animation::StateMachineMessageArguments& arguments)
{
    MonoBehaviour* behaviour = ControllerBehaviourObject(m_ID);
    ScriptingMethodPtr method = behaviour != nullptr ? behaviour->GetMethod(slot) : nullptr;
    if (method == nullptr || !behaviour->IsInstanceLive())
        return false;
    // A state message passes the animator, the state info and the layer index, which makes 3; the
    // other kind passes the animator and the path hash, which makes 2. Either may take the
    // playable as one more parameter, so 3 or 4 and 2 or 3 are accepted.
    const int shortCount = arguments.m_IsStateMessage ? 3 : 2;
    const int count = ScriptingMethodGetArgumentCount(method);
    if (count != shortCount && count != shortCount + 1)
        return false;
    ScriptingInvocation invocation(behaviour->GetInstance(), method);
    invocation.AddObject(ScriptingWrapperForInstanceID(arguments.m_AnimatorInstanceID));
    AnimatorStateInfo info;
    // Zeroed first, so the script gets a defined struct even when the message carries no state
    // info.
    std::memset(&info, 0, sizeof(info));
    if (arguments.m_IsStateMessage)
    {
        if (arguments.m_StateInfo != nullptr)
            std::memcpy(&info, arguments.m_StateInfo, sizeof(info));
        invocation.AddStruct(&info);
        invocation.AddInt(arguments.m_LayerIndex);
    }
    else
        invocation.AddInt(arguments.m_PathHash);
    HPlayable handle = {nullptr, 0};
    if (count == shortCount + 1)
    {
        // A method that declares the extra parameter must receive an argument in any case. It gets
        // the empty handle if the message does not pass the playable.
        if (arguments.m_PassPlayable && arguments.m_PlayableHandle != nullptr)
            std::memcpy(&handle, arguments.m_PlayableHandle, sizeof(handle));
        invocation.AddStruct(&handle);
    }
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

// m_ThreadSafe starts at 1, so the first controller that is not thread safe counts as a change in
// SetController and refreshes the graph.
AnimatorControllerPlayable::AnimatorControllerPlayable()
    : AnimationPlayable(kAnimationPlayableOutputKind)
    , m_Controller(nullptr)
    , m_Behaviours(kMemDynamicArray)
    , m_BehaviourPlayer(this)
    , m_SelfHandle{nullptr, 0}
    , m_ParameterBindings(nullptr)
    , m_ParameterBindingCount(0)
    , m_BoundValues(nullptr)
    , m_BoundReadMask(nullptr)
    , m_LayerMixer(nullptr)
    , m_ThreadSafe(1)
{
    SetTag(kTag);
}

// Only memory from m_Allocator is released here. The subgraph and the behaviour instances are
// taken down in Destroy, which needs the graph.
AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    ReleaseBindings();
    FreeRecords();
}

// With a null controller SetController returns at once, because m_Controller is null already, and
// the playable stays without records.
AnimatorControllerPlayable* CreateAnimatorControllerPlayable(PlayableGraph& graph, RuntimeAnimatorController* controller)
{
    AnimatorControllerPlayable* playable = CreateAnimationPlayable<AnimatorControllerPlayable>(graph, &AnimatorControllerPlayable::kDescriptor);
    playable->SetController(controller);
    return playable;
}

// ---- records and subgraph ----

const LayerConstant* AnimatorControllerPlayable::Layer(std::uint32_t layer) const
{
    return m_Memory.m_Constant != nullptr ? GetControllerLayer(*m_Memory.m_Constant, layer) : nullptr;
}

// Gives null for an index past the count, so callers can pass a layer's state machine index
// without checking it first.
StateMachineMemory* AnimatorControllerPlayable::MachineMemory(std::uint32_t machine) const
{
    const ControllerMemory* memory = m_Memory.m_ControllerMemory;
    if (memory == nullptr || machine >= memory->m_StateMachineCount || memory->m_StateMachineMemory.IsNull())
        return nullptr;
    return memory->m_StateMachineMemory[machine].Get();
}

// The second index is the synchronized layer inside the machine, not the controller's layer. If
// controller layers 0 and 2 both use machine 0 with synchronized indices 0 and 1, their mixers are
// at [0][0] and [0][1].
AnimationStateMachineMixerPlayable* AnimatorControllerPlayable::GetStateMachineMixer(std::uint32_t machine, std::uint32_t layer) const
{
    if (machine >= m_Mixers.size() || layer >= m_Mixers[machine].size())
        return nullptr;
    return m_Mixers[machine][layer];
}

void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    if (controller == m_Controller)
        return;
    // Set before Rebuild, which reads the new controller. The old behaviour instances are still
    // found, since they are destroyed from m_Behaviours and not through the old controller.
    m_Controller = controller;
    Rebuild();
    MarkRebind(*this);
    // No controller counts as not thread safe. The graph is refreshed only if the value really
    // changes.
    const std::uint8_t threadSafe = controller != nullptr && controller->IsControllerThreadSafe() ? 1 : 0;
    if (threadSafe != m_ThreadSafe)
    {
        m_ThreadSafe = threadSafe;
        if (GetGraph() != nullptr)
            RefreshThreadSafety(*GetGraph());
    }
}

// The order is fixed. BuildSubgraph needs the constant and the memory from BuildRecords, and the
// behaviour map needs the constant too. Because the behaviours come last, their lists are still
// empty while BuildSubgraph enters the state machines.
void AnimatorControllerPlayable::Rebuild()
{
    DestroyStateMachineBehaviours();
    FreeRecords();
    BuildRecords();
    BuildSubgraph();
    CreateStateMachineBehaviours();
}

// Returns true when there are no valid records or the instances already exist. Returns false when
// the controller has no behaviours or when it was reset while they were being cloned.
bool AnimatorControllerPlayable::CreateStateMachineBehaviours()
{
    if (!IsValid() || !m_Behaviours.empty())
        return true;
    // Held by value, because cloning can run script code that changes the controller's own list.
    // The loop and the positions stored by BuildBehaviourMap need a list that stays the same.
    const dynamic_array<InstanceID> ids = m_Controller->GetBehaviours();
    m_Behaviours.reserve(ids.size());
    m_BehaviourPlayer.SetSender(this);
    for (InstanceID id : ids)
    {
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(PPtr<Object>(id).DereferenceObject());
        ScriptingClassPtr klass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        if (klass == nullptr)
        {
            // The entry is kept although the behaviour has no class. m_Behaviours must match the
            // controller's list position by position, as BuildBehaviourMap stores positions in one
            // and uses them for the other.
            m_Behaviours.push_back(id);
            continue;
        }
        // Read before cloning, since the message further down needs the name after script code has
        // run and the source object may no longer be there.
        const core::string className = behaviour->GetScriptClassName();
        if (ControllerBehaviourIsShared(klass))
            m_Behaviours.push_back(id);
        else
        {
            Object* clone = CloneObject(*behaviour);
            MonoBehaviour* instance = dynamic_cast<MonoBehaviour*>(clone);
            // A failed clone leaves 0 in its place, so later entries keep their positions.
            m_Behaviours.push_back(instance != nullptr ? instance->GetInstanceID() : 0);
            if (clone != nullptr)
                clone->SetHideFlags(61);
        }
        // The clone's Awake may have reset the animator, and with it this controller's list.
        if (m_Controller == nullptr || m_Controller->GetBehaviours().empty())
        {
            m_Behaviours.clear();
            FreeRecords();
            ErrorString(FormatString(kAnimatorResetDuringAwakeMessage, className.c_str()));
            return false;
        }
    }
    BuildBehaviourMap(ids);
    return !m_Behaviours.empty();
}

// Builds the lookup from a path hash and layer to behaviours. Each range covers a stretch of
// m_BehaviourIndices, whose entries are positions in controllerList and so in m_Behaviours as
// well. With the list {10, 20, 30} and a key that finds {30, 10}, the indices 2 and 0 are appended
// and the range has a count of 2.
void AnimatorControllerPlayable::BuildBehaviourMap(const dynamic_array<InstanceID>& controllerList)
{
    m_BehaviourViews.clear();
    m_BehaviourPointers.clear();
    m_BehaviourRanges.clear();
    m_BehaviourIndices.clear();
    m_BehaviourViews.reserve(m_Behaviours.size());
    for (InstanceID id : m_Behaviours)
        m_BehaviourViews.push_back(AnimatorControllerBehaviour(id));
    // The pointers are taken only after all views are in place, because a growing array may move
    // its elements and leave earlier pointers dangling.
    for (AnimatorControllerBehaviour& view : m_BehaviourViews)
        m_BehaviourPointers.push_back(&view);
    const ControllerConstant* constant = m_Memory.m_Constant;
    if (constant == nullptr || m_Controller == nullptr)
        return;
    // The keys behaviours can hang on: every state's full path and every entry/exit node's
    // machine, per layer of the state machine.
    std::set<std::pair<std::uint32_t, std::int32_t> > keys;
    // Two layers that share a state machine add its states once each, under their own layer index,
    // so behaviours can differ between synchronized layers.
    for (std::uint32_t j = 0; j < constant->m_LayerCount; ++j)
    {
        const LayerConstant* layer = Layer(j);
        if (layer == nullptr || layer->m_StateMachineIndex >= constant->m_StateMachineCount)
            continue;
        const StateMachineConstant* machine = constant->m_StateMachineArray[layer->m_StateMachineIndex].Get();
        if (machine == nullptr)
            continue;
        for (std::uint32_t s = 0; s < machine->m_StateConstantCount; ++s)
            if (const StateConstant* state = machine->m_StateConstantArray[s].Get())
                keys.insert(std::make_pair(state->m_FullPathID, std::int32_t(j)));
        for (std::uint32_t n = 0; n < machine->m_SelectorStateConstantCount && !machine->m_SelectorStateConstantArray.IsNull(); ++n)
            if (const EntryExitNodeConstant* node = machine->m_SelectorStateConstantArray[n].Get())
                keys.insert(std::make_pair(node->m_ID, std::int32_t(j)));
    }
    // The set is ordered by key, then layer: the order the player searches.
    for (const auto& key : keys)
    {
        // The result holds the controller's own ids, not those of the clones, so it is matched
        // against controllerList. An id that is not in that list is dropped.
        const dynamic_array<InstanceID> found = m_Controller->FindBehaviours(key.first, key.second);
        StateMachineBehaviourRange range;
        range.m_KeyHash = key.first;
        range.m_LayerIndex = key.second;
        range.m_First = (std::uint32_t)m_BehaviourIndices.size();
        for (InstanceID id : found)
        {
            const InstanceID* at = std::find(controllerList.begin(), controllerList.end(), id);
            if (at != controllerList.end())
                m_BehaviourIndices.push_back(std::uint32_t(at - controllerList.begin()));
        }
        range.m_Count = (std::uint32_t)m_BehaviourIndices.size() - range.m_First;
        // Empty ranges are not stored, so a key without a range simply has no behaviours.
        if (range.m_Count != 0)
            m_BehaviourRanges.push_back(range);
    }
}

// While no animator is bound the id is 0, and the state of this playable alone decides. Once one
// is bound, both have to exist.
bool AnimatorControllerPlayable::IsReceiverAlive() const
{
    if (IsDestroyed())
        return false;
    const std::int32_t animator = m_BehaviourPlayer.GetAnimatorInstanceID();
    return animator == 0 || Object::IDToPointer(animator) != nullptr;
}

// The returned list points into the member arrays. It is good only until the behaviours are next
// rebuilt or destroyed, and the same holds for the map from FindStateMachineBehaviours.
StateMachineBehaviourList AnimatorControllerPlayable::GetStateMachineBehaviours() const
{
    StateMachineBehaviourList list;
    list.m_Behaviours = m_BehaviourPointers.empty() ? nullptr : m_BehaviourPointers.data();
    list.m_Count = (std::uint32_t)m_BehaviourPointers.size();
    return list;
}

StateMachineBehaviourMap AnimatorControllerPlayable::FindStateMachineBehaviours() const
{
    StateMachineBehaviourMap map;
    map.m_Ranges = m_BehaviourRanges.empty() ? nullptr : m_BehaviourRanges.data();
    map.m_RangeCount = (std::uint32_t)m_BehaviourRanges.size();
    map.m_Indices = m_BehaviourIndices.empty() ? nullptr : m_BehaviourIndices.data();
    map.m_IndexCount = (std::uint32_t)m_BehaviourIndices.size();
    return map;
}

// Destroys only the clones. Shared behaviours belong to the controller and are merely forgotten,
// as are entries that no longer lead to an object with a class.
void AnimatorControllerPlayable::DestroyStateMachineBehaviours()
{
    for (InstanceID id : m_Behaviours)
    {
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(PPtr<Object>(id).DereferenceObject());
        ScriptingClassPtr klass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        if (klass != nullptr && !ControllerBehaviourIsShared(klass))
            DestroySingleObject(behaviour);
    }
    m_Behaviours.clear();
    m_BehaviourViews.clear();
    m_BehaviourPointers.clear();
    m_BehaviourRanges.clear();
    m_BehaviourIndices.clear();
}

// On failure m_Memory is left without records, and the other methods notice this through IsValid.
void AnimatorControllerPlayable::BuildRecords()
{
    if (m_Controller == nullptr)
        return;
    const ControllerConstant* constant = m_Controller->GetControllerConstant(true);
    // The records below are sized from the constant, so one that fails validation is treated like
    // a missing one and ends in the same warning.
    if (constant != nullptr && !IsControllerConstantValid(*constant))
        constant = nullptr;
    if (constant == nullptr)
    {
        WarningStringInstance(FormatString(kInvalidControllerMessage, m_Controller->GetName()), m_Controller->GetInstanceID());
        return;
    }
    m_Memory.m_Constant = constant;
    m_Memory.m_PlaybackInput = CreateControllerPlaybackInput(*constant, m_Allocator);
    m_Memory.m_ControllerMemory = CreateControllerMemory(*constant, m_Allocator);
    m_Memory.m_Workspace = CreateControllerWorkspace(*constant, m_Allocator);
    // Zero means the controller memory is a tree of separate allocations. PackMemory and
    // RestoreMemory store a real size once it is a single block, and FreeRecords chooses its way
    // of releasing by this value.
    m_Memory.m_BlockSize = 0;
    // If one record could not be created the others are freed too, so the records exist all
    // together or not at all.
    if (m_Memory.m_PlaybackInput == nullptr || m_Memory.m_ControllerMemory == nullptr || m_Memory.m_Workspace == nullptr)
    {
        ErrorString("No memory for the animator controller's run-time records");
        FreeRecords();
        return;
    }
    // Entry i stands for clip i of the animation set. Blend tree nodes address clips by that
    // number, so an empty slot still gets an entry with null pointers.
    m_MotionEntries.clear();
    const AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    const AnimationSet* set = bindings != nullptr ? bindings->m_AnimationSet : nullptr;
    for (std::uint32_t i = 0; set != nullptr && set->m_ClipConstArray != nullptr && i < set->m_ClipCount; ++i)
    {
        MotionListEntry entry;
        entry.m_Clip = set->m_ClipConstArray[i].m_Clip;
        entry.m_Constant = entry.m_Clip != nullptr ? entry.m_Clip->GetClipConstant() : nullptr;
        m_MotionEntries.push_back(entry);
    }
    // Taken after the last push_back, since growth could move the entries. RefreshClips later
    // changes them in place and leaves this pointer valid.
    m_Motions.m_Entries = m_MotionEntries.empty() ? nullptr : m_MotionEntries.data();
    m_Motions.m_Count = (std::uint32_t)m_MotionEntries.size();
}

// May run more than once, for instance from Destroy and then from the destructor, so each pointer
// is reset after its release. The constant is only forgotten here, not freed, because it came from
// the controller.
void AnimatorControllerPlayable::FreeRecords()
{
    DestroyControllerPlaybackInput(m_Memory.m_PlaybackInput, m_Allocator);
    // A packed memory is one block; otherwise a tree of allocations.
    if (m_Memory.m_BlockSize != 0 && m_Memory.m_ControllerMemory != nullptr)
        m_Allocator.Deallocate(m_Memory.m_ControllerMemory);
    else
        DestroyControllerMemory(m_Memory.m_ControllerMemory, m_Allocator);
    DestroyControllerWorkspace(m_Memory.m_Workspace, m_Allocator);
    m_Memory.m_PlaybackInput = nullptr;
    m_Memory.m_ControllerMemory = nullptr;
    m_Memory.m_Workspace = nullptr;
    m_Memory.m_Constant = nullptr;
    m_Memory.m_BlockSize = 0;
}

// Without a graph the nodes are just forgotten. The views point into the mixers, so both tables
// have to be emptied together.
void AnimatorControllerPlayable::TearDownSubgraph()
{
    if (m_LayerMixer != nullptr && GetGraph() != nullptr)
        DestroySubgraph(*GetGraph(), GetHandle(*m_LayerMixer));
    m_LayerMixer = nullptr;
    m_Mixers.clear();
    m_MixerViews.clear();
}

void AnimatorControllerPlayable::BuildSubgraph()
{
    TearDownSubgraph();
    PlayableGraph* graph = GetGraph();
    const ControllerConstant* constant = m_Memory.m_Constant;
    if (m_Controller == nullptr || constant == nullptr || graph == nullptr || !IsValid())
        return;
    m_LayerMixer = CreateAnimationLayerMixerPlayable(*graph, (int)constant->m_LayerCount);
    m_LayerMixer->SetTag(kSubgraphTag);
    // On the first build the controller has no input and one is added. On a rebuild input 0 is
    // still there and is used again, so the controller keeps a single input.
    if (GetInputCount() == 0)
        ConnectAnimation(m_LayerMixer, this, -1, -1);
    else
        ConnectAnimation(m_LayerMixer, this, -1, 0);

    // Both tables are indexed by state machine and then by synchronized layer. Their inner arrays
    // get their full size before any mixer is stored, as the view arrays are handed to the state
    // machines as raw pointers.
    m_Mixers.assign(constant->m_StateMachineCount, std::vector<AnimationStateMachineMixerPlayable*>());
    m_MixerViews.assign(constant->m_StateMachineCount, std::vector<StateMachineMixer*>());
    for (std::uint32_t j = 0; j < constant->m_StateMachineCount; ++j)
    {
        const StateMachineConstant* machine = GetControllerStateMachine(*constant, j);
        const std::uint32_t layers = machine != nullptr ? machine->m_SynchronizedLayerCount : 0;
        m_Mixers[j].assign(layers, nullptr);
        m_MixerViews[j].assign(layers, nullptr);
    }
    const int capacity = (int)ControllerMaxBlendTreeNodeCount(*constant);
    const float* layerWeights = m_Memory.m_ControllerMemory->m_LayerWeights.Get();
    for (std::uint32_t i = 0; i < constant->m_LayerCount; ++i)
    {
        const LayerConstant* layer = Layer(i);
        if (layer == nullptr)
            continue;
        const std::uint32_t j = layer->m_StateMachineIndex, k = layer->m_StateMachineSynchronizedLayerIndex;
        // The constant was validated, but an index is never used unchecked.
        if (j >= m_Mixers.size() || k >= m_Mixers[j].size())
            continue;
        // The mixer created below starts with the normal wiring, so the memory must not claim an
        // interrupted transition.
        if (StateMachineMemory* memory = MachineMemory(j))
            memory->m_InInterruptedTransition = false;
        AnimationBlendTreePlayable* current = CreateAnimationBlendTreePlayable(*graph, capacity);
        AnimationBlendTreePlayable* next = CreateAnimationBlendTreePlayable(*graph, capacity);
        AnimationStateMachineMixerPlayable* mixer = CreateAnimationStateMachineMixerPlayable(*graph, current, next);
        for (AnimationPlayable* part : {static_cast<AnimationPlayable*>(current), static_cast<AnimationPlayable*>(next), static_cast<AnimationPlayable*>(mixer)})
            part->SetTag(kSubgraphTag);
        // Input 2 is not created here but comes with the mixer, so it has to be tagged through the
        // mixer's input.
        if (Playable* pose = mixer->GetInput(2).source)
            pose->SetTag(kSubgraphTag);
        ConnectAnimation(mixer, m_LayerMixer, -1, (int)i);
        // Layer 0 is the base and has full weight whatever the memory holds. With stored weights
        // {0.2, 0.5} and three layers the result is 1, 0.5 and 0, since the third has no stored
        // weight.
        const float weight = i == 0 ? 1.0f : (layerWeights != nullptr && i < m_Memory.m_ControllerMemory->m_LayerCount ? layerWeights[i] : 0.0f);
        m_LayerMixer->SetInputWeight((int)i, weight);
        mixer->SetWiring(AnimationStateMachineMixerPlayable::kWiringNormal);
        // Only the current state is heard at first; the next state and the third input join in
        // when their weights are raised.
        mixer->SetInputWeight(0, 1.0f);
        mixer->SetInputWeight(1, 0.0f);
        mixer->SetInputWeight(2, 0.0f);
        m_Mixers[j][k] = mixer;
        m_MixerViews[j][k] = &mixer->GetStateMachineMixer();
    }

    // A controller without triggers has no trigger array (null); memset may not be handed null.
    if (m_Memory.m_Workspace->m_ConsumedTriggerCount != 0)
        std::memset(m_Memory.m_Workspace->m_ConsumedTriggers, 0, m_Memory.m_Workspace->m_ConsumedTriggerCount);
    // The machines are entered only after all mixers exist, since one machine drives a mixer for
    // each layer synchronized to it. The time step is 0, so entering does not advance the states.
    for (std::uint32_t j = 0; j < constant->m_StateMachineCount && j < m_Memory.m_Workspace->m_StateMachineCount; ++j)
    {
        const StateMachineConstant* machine = GetControllerStateMachine(*constant, j);
        StateMachineMemory* memory = MachineMemory(j);
        if (machine == nullptr || memory == nullptr)
            continue;
        StateMachineInput input;
        FillMachineInput(j, 0.0f, input);
        StateMachineOutput& output = *m_Memory.m_Workspace->m_StateMachineOutput[j];
        output.m_Mixers = m_MixerViews[j].empty() ? nullptr : m_MixerViews[j].data();
        EnterStateMachine(*machine, input, output, *memory, *m_Memory.m_Workspace->m_StateMachineWorkspace[j]);
    }
    // Comes after the machines have been entered, because the automatic layer weights are read
    // from their memory.
    ApplyLayerWeights();
}

// Collects what one state machine needs for an update. The layer weights go into an array of the
// workspace that all machines share, so the input is usable only until the next call.
void AnimatorControllerPlayable::FillMachineInput(std::uint32_t machineIndex, float deltaTime, StateMachineInput& input)
{
    const ControllerConstant& constant = *m_Memory.m_Constant;
    ControllerWorkspace& workspace = *m_Memory.m_Workspace;
    const float* layerWeights = m_Memory.m_ControllerMemory->m_LayerWeights.Get();
    std::uint32_t owningLayer = 0;
    for (std::uint32_t k = 0; k < workspace.m_SynchronizedLayerWeightCount; ++k)
        workspace.m_SynchronizedLayerWeights[k] = 0.0f;
    for (std::uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant* layer = Layer(i);
        if (layer == nullptr || layer->m_StateMachineIndex != machineIndex)
            continue;
        const std::uint32_t k = layer->m_StateMachineSynchronizedLayerIndex;
        // The layer with synchronized index 0 is the one that leads the machine. Its index selects
        // the state request and is reported to the behaviours.
        if (k == 0)
            owningLayer = i;
        if (k >= workspace.m_SynchronizedLayerWeightCount)
            continue;
        const float weight = layerWeights != nullptr && i < m_Memory.m_ControllerMemory->m_LayerCount ? layerWeights[i] : 0.0f;
        // Says how much each layer counts in the machine's timing. For a leading layer, a
        // synchronized layer of weight 0.25 that affects timing and another of weight 0.8 that
        // does not, the array becomes {1, 0.25, 0}.
        workspace.m_SynchronizedLayerWeights[k] = k == 0 ? 1.0f : (layer->m_SyncedLayerAffectsTiming ? weight : 0.0f);
    }
    input.m_DeltaTime = deltaTime;
    input.m_Motions = &m_Motions;
    input.m_Speed = m_Memory.m_PlaybackInput->m_Speed;
    input.m_Values = m_Memory.m_ControllerMemory->m_Values.Get();
    input.m_SynchronizedLayerWeights = workspace.m_SynchronizedLayerWeights;
    // Requests are stored per controller layer, not per machine, hence the index of the leading
    // layer. Without an array there is no request.
    input.m_GotoStateRequest = m_Memory.m_PlaybackInput->m_GotoStateRequests != nullptr ? &m_Memory.m_PlaybackInput->m_GotoStateRequests[owningLayer] : nullptr;
    input.m_FirstEval = m_Memory.m_ControllerMemory->m_FirstEval;
    input.m_BehaviourPlayer = &m_BehaviourPlayer;
    input.m_LayerIndex = owningLayer;
    if (StateMachineWorkspace* machineWorkspace = workspace.m_StateMachineWorkspace[machineIndex])
        machineWorkspace->m_ValuesConstant = constant.m_Values.Get();
}

// Passes two different weights to the layer mixer. The input weight includes the automatic factor
// from the state machine and the layer weight does not: a stored weight of 0.5 with an automatic
// factor of 0.4 gives 0.2 and 0.5. Without state machine data the factor is 1, and the input
// weight of layer 0 ignores it.
void AnimatorControllerPlayable::ApplyLayerWeights()
{
    if (m_LayerMixer == nullptr || !IsValid())
        return;
    const ControllerConstant& constant = *m_Memory.m_Constant;
    const float* layerWeights = m_Memory.m_ControllerMemory->m_LayerWeights.Get();
    for (std::uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant* layer = Layer(i);
        if (layer == nullptr)
            continue;
        const float layerWeight = i == 0 ? 1.0f : (layerWeights != nullptr && i < m_Memory.m_ControllerMemory->m_LayerCount ? layerWeights[i] : 0.0f);
        float automatic = 1.0f;
        if (const StateMachineMemory* memory = MachineMemory(layer->m_StateMachineIndex))
            if (layer->m_StateMachineSynchronizedLayerIndex < memory->m_SynchronizedLayerCount && !memory->m_SynchronizedLayerAutoWeightArray.IsNull())
                automatic = memory->m_SynchronizedLayerAutoWeightArray[layer->m_StateMachineSynchronizedLayerIndex];
        m_LayerMixer->SetInputWeight((int)i, i == 0 ? 1.0f : layerWeight * automatic);
        m_LayerMixer->SetLayerWeight((int)i, layerWeight);
        m_LayerMixer->SetLayerAdditive((int)i, layer->IsAdditive());
    }
}

// ---- frame update ----

void AnimatorControllerPlayable::PrepareFrame(const FrameVisit& visit)
{
    AnimationPlayable::PrepareFrame(visit);
    // Rebind and keep-values flags are reported to the top of the output's tree. Without an output
    // this controller serves as the top.
    Playable* outputPlayable = visit.frame != nullptr && visit.frame->output != nullptr ? visit.frame->output->GetSourcePlayable() : nullptr;
    PrepareControllerFrame((float)visit.deltaTime, outputPlayable != nullptr ? outputPlayable : this, false);
}

void AnimatorControllerPlayable::PrepareControllerFrame(float deltaTime, Playable* outputPlayable, bool force)
{
    if (!IsValid() || GetInputCount() == 0 || GetInput(0).source == nullptr)
        return;
    // RestoreMemory marks the memory as being played back, and a normal update would move the
    // restored state on. Only a forced call gets past this.
    if (!force && m_Memory.m_ControllerMemory->m_InPlayback)
        return;
    // The first step with a nonzero time moves the value from 0 to 1, and MarkFirstEvaluationDone
    // later moves it to 2. Steps of zero time leave it at 0.
    if (deltaTime != 0.0f && m_Memory.m_ControllerMemory->m_FirstEval == 0)
        m_Memory.m_ControllerMemory->m_FirstEval = 1;
    UpdateControllerStateMachines(deltaTime);
    AnimationPlayable* top = outputPlayable != nullptr ? FindTopAnimationPlayable(*outputPlayable) : nullptr;
    if (top != nullptr)
    {
        // Checked after the update, because the state machines may just have changed the subgraph
        // or the keep-values flag.
        if (GetRebindNeeded() || GetDescendantNeedsRebind() || !IsBound())
            top->SetDescendantNeedsRebind(true);
        if (GetKeepWrittenValuesFlag())
            top->SetKeepWrittenValuesFlag(true);
    }
}

void AnimatorControllerPlayable::UpdateControllerStateMachines(float deltaTime)
{
    // Cleared first and raised again by any machine that asks for it, so the flag speaks for this
    // update only. PrepareControllerFrame reads it right afterwards.
    SetKeepWrittenValuesFlag(false);
    if (!IsValid())
        return;
    const ControllerConstant& constant = *m_Memory.m_Constant;
    ControllerWorkspace& workspace = *m_Memory.m_Workspace;
    // Starts an empty record of used triggers. The triggers themselves are reset only after the
    // loop, so one that is consumed by the first machine can still be seen by the second in the
    // same update.
    if (workspace.m_ConsumedTriggerCount != 0)
        std::memset(workspace.m_ConsumedTriggers, 0, workspace.m_ConsumedTriggerCount);
    for (std::uint32_t j = 0; j < constant.m_StateMachineCount && j < workspace.m_StateMachineCount; ++j)
    {
        const StateMachineConstant* machine = GetControllerStateMachine(constant, j);
        StateMachineMemory* memory = MachineMemory(j);
        if (machine == nullptr || memory == nullptr)
            continue;
        StateMachineInput input;
        FillMachineInput(j, deltaTime, input);
        StateMachineOutput& output = *workspace.m_StateMachineOutput[j];
        output.m_Mixers = j < m_MixerViews.size() && !m_MixerViews[j].empty() ? m_MixerViews[j].data() : nullptr;
        UpdateStateMachine(*machine, input, output, *memory, *workspace.m_StateMachineWorkspace[j]);
        // A behaviour may have destroyed this playable's graph: nothing here may be touched.
        if (!m_BehaviourPlayer.IsValid())
            return;
        if (memory->m_InInterruptedTransition || output.m_KeepWrittenValues)
            SetKeepWrittenValuesFlag(true);
        // The request to reset the graph lasts for one update of its machine. Left set, it would
        // still be there in the next update.
        memory->m_ResetPlayableGraph = false;
    }
    // Turns the triggers recorded during the loop off in the parameter values, now that no machine
    // needs them any more.
    ClearConsumedTriggers(constant.m_Values.Get(), *m_Memory.m_ControllerMemory->m_Values.Get(), workspace.m_ConsumedTriggers, workspace.m_ConsumedTriggerCount);
    ApplyLayerWeights();
}

// Replaces the tree of allocations by one block. The clone is made first, so if it fails the old
// memory stays in use; memory that is already packed is left alone.
void AnimatorControllerPlayable::PackMemory()
{
    if (!IsValid() || m_Memory.m_BlockSize != 0)
        return;
    std::uint32_t size = 0;
    ControllerMemory* packed = CloneControllerMemory(*m_Memory.m_ControllerMemory, m_Allocator, size);
    if (packed == nullptr)
        return;
    DestroyControllerMemory(m_Memory.m_ControllerMemory, m_Allocator);
    m_Memory.m_ControllerMemory = packed;
    m_Memory.m_BlockSize = size;
}

// Puts a saved controller state in place of the current one. The saved memory is cloned and stays
// with the caller, and a failed clone changes nothing.
void AnimatorControllerPlayable::RestoreMemory(const ControllerMemory& saved)
{
    if (!IsValid())
        return;
    std::uint32_t size = 0;
    ControllerMemory* copy = CloneControllerMemory(saved, m_Allocator, size);
    if (copy == nullptr)
        return;
    // An existing block is used again if the new image fits. With a block of 512 bytes and an
    // image of 384 the image is copied in and m_BlockSize remains 512, the room really available.
    if (m_Memory.m_BlockSize != 0 && size <= m_Memory.m_BlockSize)
    {
        // The block's offset pointers are relative: the image is valid wherever it is copied.
        std::memcpy(static_cast<void*>(m_Memory.m_ControllerMemory), copy, size);
        m_Allocator.Deallocate(copy);
    }
    else
    {
        if (m_Memory.m_BlockSize != 0)
            m_Allocator.Deallocate(m_Memory.m_ControllerMemory);
        else
            DestroyControllerMemory(m_Memory.m_ControllerMemory, m_Allocator);
        m_Memory.m_ControllerMemory = copy;
        m_Memory.m_BlockSize = size;
    }
    // Set after the copy, because the image brings its own value. From here on
    // PrepareControllerFrame leaves the state alone unless it is forced.
    m_Memory.m_ControllerMemory->m_InPlayback = true;
    for (std::uint32_t j = 0; j < m_Mixers.size() && j < m_Memory.m_Workspace->m_StateMachineCount; ++j)
    {
        const StateMachineMemory* memory = MachineMemory(j);
        const StateMachineOutput& output = *m_Memory.m_Workspace->m_StateMachineOutput[j];
        // The mixers are not part of the memory image, so each is brought in line with the
        // restored transition state.
        for (AnimationStateMachineMixerPlayable* mixer : m_Mixers[j])
            if (mixer != nullptr && memory != nullptr)
                mixer->SetInterrupted(memory->m_InInterruptedTransition, output.m_IKOnFeet);
    }
}

// Exchanges clips without rebuilding the subgraph. The entries keep their number and order, since
// blend tree nodes refer to them by index; an entry that the animation set no longer covers gets a
// null clip.
void AnimatorControllerPlayable::RefreshClips()
{
    if (!IsValid() || m_Controller == nullptr)
        return;
    const AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    const AnimationSet* set = bindings != nullptr ? bindings->m_AnimationSet : nullptr;
    for (std::uint32_t i = 0; i < m_MotionEntries.size(); ++i)
    {
        AnimationClip* clip = set != nullptr && set->m_ClipConstArray != nullptr && i < set->m_ClipCount ? set->m_ClipConstArray[i].m_Clip : nullptr;
        m_MotionEntries[i].m_Clip = clip;
        m_MotionEntries[i].m_Constant = clip != nullptr ? clip->GetClipConstant() : nullptr;
    }
    for (std::uint32_t j = 0; j < m_Mixers.size(); ++j)
    {
        const StateMachineConstant* machine = GetControllerStateMachine(*m_Memory.m_Constant, j);
        const StateMachineMemory* memory = MachineMemory(j);
        if (machine == nullptr || memory == nullptr)
            continue;
        for (std::uint32_t k = 0; k < m_Mixers[j].size(); ++k)
        {
            AnimationStateMachineMixerPlayable* mixer = m_Mixers[j][k];
            if (mixer == nullptr)
                continue;
            for (int side = 0; side < 2; ++side)
            {
                // Side 0 holds the current state and side 1 the next one. The next state's tree is
                // looked at only while the mixer has its normal wiring.
                if (side == 1 && mixer->GetWiring() != AnimationStateMachineMixerPlayable::kWiringNormal)
                    continue;
                const std::uint32_t stateIndex = side == 0 ? memory->m_CurrentStateIndex : memory->m_NextStateIndex;
                const StateConstant* state = stateIndex < machine->m_StateConstantCount ? GetState(*machine, stateIndex) : nullptr;
                const BlendTreeConstant* tree = state != nullptr ? GetStateBlendTree(*state, k) : nullptr;
                // GetOtherSide takes the side opposite to the one wanted, so the index is flipped:
                // side 0 is fetched by passing 1.
                AnimationBlendTreePlayable* playable = dynamic_cast<AnimationBlendTreePlayable*>(mixer->GetOtherSide(side ^ 1));
                if (tree == nullptr || playable == nullptr)
                    continue;
                // Counts only nodes that have a clip, which is how the tree's clip children are
                // numbered. If nodes 1 and 3 of four carry clips, they match children 0 and 1.
                int position = 0;
                for (std::uint32_t n = 0; n < tree->m_NodeCount; ++n)
                {
                    const BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
                    if (node == nullptr || node->m_ClipID == kBlendTreeNoClip)
                        continue;
                    AnimationClipPlayable* child = playable->GetClipChild(position++);
                    // A node whose clip number lies past the list gets a null clip, so the child
                    // does not keep an outdated one.
                    if (child != nullptr)
                        SetClip(*child, node->m_ClipID < m_Motions.m_Count ? m_MotionEntries[node->m_ClipID].m_Clip : nullptr);
                }
            }
        }
    }
}

// Only the step from 1 to 2 is made here. A value of 0 means no time has passed yet and must stay
// for the first real update.
void AnimatorControllerPlayable::MarkFirstEvaluationDone()
{
    if (IsValid() && m_Memory.m_ControllerMemory->m_FirstEval == 1)
        m_Memory.m_ControllerMemory->m_FirstEval = 2;
}

// ---- passes ----

void AnimatorControllerPlayable::Destroy()
{
    // The subgraph goes first, while the graph can still be reached, and the base class comes
    // last.
    TearDownSubgraph();
    DestroyStateMachineBehaviours();
    FreeRecords();
    AnimationPlayable::Destroy();
}

// Links the controller's parameters to the animator's float curves and creates the buffers the
// evaluation passes work on. Without valid records only the base class is bound. A second call
// does nothing until ReleaseBindings has run.
void AnimatorControllerPlayable::AllocateBindings(const AnimatorBindingInfo& info)
{
    if (IsBound())
        return;
    if (IsValid())
    {
        const ValueArrayConstant* layout = m_Memory.m_Constant->m_Values.Get();
        const std::uint32_t count = layout != nullptr && !layout->m_ValueArray.IsNull() ? layout->m_Count : 0;
        if (count != 0)
        {
            m_ParameterBindings = static_cast<std::int32_t*>(m_Allocator.Allocate(sizeof(std::int32_t) * count, alignof(std::int32_t)));
            m_ParameterBindingCount = m_ParameterBindings != nullptr ? count : 0;
            for (std::uint32_t p = 0; p < m_ParameterBindingCount; ++p)
                m_ParameterBindings[p] = -1;
            const std::int32_t animatorType = TypeOf<Animator>()->classID;
            for (std::uint64_t i = 0; m_ParameterBindings != nullptr && info.m_FloatBindings != nullptr && i < info.m_FloatBindingCount; ++i)
            {
                // A curve drives a parameter if it targets the Animator type at path 0 and its
                // attribute equals the id of a float parameter. If float binding 5 matches
                // parameter 2, m_ParameterBindings[2] becomes 5; parameters without a curve keep
                // -1.
                const GenericBinding& binding = info.m_FloatBindings[i];
                if (binding.path != 0 || binding.typeID != animatorType)
                    continue;
                for (std::uint32_t p = 0; p < count; ++p)
                    if (layout->m_ValueArray[p].m_ID == binding.attribute && layout->m_ValueArray[p].m_Type == kFloatType)
                        m_ParameterBindings[p] = (std::int32_t)i;
            }
        }
        // Private copies, because PrepareParameterPass writes parameter defaults and mask bits
        // into them. The defaults in info are shared with other playables and must stay as they
        // are.
        m_BoundValues = CreateValueArray(info.m_ValueLayout, m_Allocator);
        m_BoundReadMask = CreateValueArrayMask(info.m_ValueLayout, m_Allocator);
        if (m_BoundValues != nullptr && info.m_DefaultValues != nullptr)
            CopyValueArray(*info.m_DefaultValues, *m_BoundValues);
        // The handle is passed on by address, so it lives in a member and not in a local variable
        // that would end with this call.
        m_SelfHandle = GetHandle(*this);
        m_BehaviourPlayer.Bind(info.m_Animator != nullptr ? info.m_Animator->GetInstanceID() : 0, &m_SelfHandle);
        if (m_LayerMixer != nullptr)
            for (std::uint32_t i = 0; i < m_Memory.m_Constant->m_LayerCount; ++i)
                if (const LayerConstant* layer = Layer(i))
                    m_LayerMixer->SetLayerMasks((int)i, layer->m_BodyMask, layer->m_SkeletonMask.Get());
    }
    AnimationPlayable::AllocateBindings(info);
}

// Once the binding table is gone no parameter counts as driven by a curve, so SetFloat accepts
// them all until the next AllocateBindings.
void AnimatorControllerPlayable::ReleaseBindings()
{
    if (m_ParameterBindings != nullptr)
        m_Allocator.Deallocate(m_ParameterBindings);
    m_ParameterBindings = nullptr;
    DestroyValueArray(m_BoundValues, m_Allocator);
    DestroyValueArrayMask(m_BoundReadMask, m_Allocator);
    m_BoundValues = nullptr;
    m_BoundReadMask = nullptr;
    m_ParameterBindingCount = 0;
    AnimationPlayable::ReleaseBindings();
}

// Prepares changed copies of info and input for a pass over the subgraph, in which the curves on
// parameters are switched on or off by read. Returns false when there are no parameters or
// buffers, and the caller then evaluates with what it was given. The copies point to
// m_BoundReadMask and m_BoundValues, so one prepared pass must be finished before the next is set
// up.
bool AnimatorControllerPlayable::PrepareParameterPass(const AnimatorBindingInfo& info, const AnimationNodeInput& input, bool read,
    AnimatorBindingInfo& passInfo, AnimationNodeInput& passInput)
{
    if (!IsValid() || m_ParameterBindings == nullptr || m_BoundValues == nullptr || m_BoundReadMask == nullptr)
        return false;
    passInfo = info;
    passInput = input;
    // Works on a copy, since the bits of single parameters change below. Input without a mask
    // means that everything is read.
    if (input.m_ReadMask != nullptr)
        CopyValueMask(*input.m_ReadMask, *m_BoundReadMask);
    else
        SetValueMask(*m_BoundReadMask, 1);
    const ValueArrayConstant* layout = m_Memory.m_Constant->m_Values.Get();
    const ValueArray* parameterDefaults = m_Memory.m_Constant->m_DefaultValues.Get();
    for (std::uint32_t p = 0; p < m_ParameterBindingCount; ++p)
    {
        const std::int32_t b = m_ParameterBindings[p];
        if (b < 0 || (std::uint32_t)b >= m_BoundReadMask->m_FloatCount || (std::uint32_t)b >= m_BoundValues->m_FloatCount)
            continue;
        // EvaluateRootMotion reads these curves and EvaluatePose does not, so a parameter is
        // driven once per evaluation.
        m_BoundReadMask->m_FloatValues[b] = read ? 1 : 0;
        // The curves of a parameter blend against its default value.
        const std::uint32_t index = layout->m_ValueArray[p].m_Index;
        if (parameterDefaults != nullptr && index < parameterDefaults->m_FloatCount)
            m_BoundValues->m_FloatValues[b] = parameterDefaults->m_FloatValues[index];
    }
    passInput.m_ReadMask = m_BoundReadMask;
    // Parameter curves are generic floats. Without this request the root motion pass could skip
    // them.
    passInput.m_GenericValuesWanted = 1;
    // The pass takes its defaults from the private array with the parameters' own defaults, so the
    // set that came with the input is dropped.
    passInfo.m_DefaultValues = m_BoundValues;
    passInput.m_DefaultValues = nullptr;
    return true;
}

// Evaluates the subgraph with parameter curves switched on and then stores their results as
// parameter values. This bypasses SetFloat, which refuses such parameters. The state machines read
// the same array, so they see the new values in their next update.
void AnimatorControllerPlayable::EvaluateRootMotion(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* outputRef)
{
    AnimatorBindingInfo passInfo;
    AnimationNodeInput passInput;
    if (!PrepareParameterPass(info, input, true, passInfo, passInput))
    {
        AnimationPlayable::EvaluateRootMotion(info, input, outputRef);
        return;
    }
    AnimationPlayable::EvaluateRootMotion(passInfo, passInput, outputRef);
    if (outputRef == nullptr || outputRef->m_Output == nullptr)
        return;
    // Curves on the animator's own parameters drive them.
    const AnimationNodeOutput& output = *outputRef->m_Output;
    const ValueArrayConstant* layout = m_Memory.m_Constant->m_Values.Get();
    ValueArray* values = m_Memory.m_ControllerMemory->m_Values.Get();
    for (std::uint32_t p = 0; p < m_ParameterBindingCount; ++p)
    {
        const std::int32_t b = m_ParameterBindings[p];
        if (b < 0 || output.m_Values == nullptr || output.m_ValuesMask == nullptr)
            continue;
        const std::uint32_t index = layout->m_ValueArray[p].m_Index;
        // A value is taken over only if the pass really wrote it, so a parameter without a playing
        // curve keeps its value. With binding 5 and parameter index 1, output float 5 goes to
        // parameter float 1.
        if ((std::uint32_t)b < output.m_Values->m_FloatCount && (std::uint32_t)b < output.m_ValuesMask->m_FloatCount && output.m_ValuesMask->m_FloatValues[b] != 0
            && index < values->m_FloatCount)
            values->m_FloatValues[index] = output.m_Values->m_FloatValues[b];
    }
}

void AnimatorControllerPlayable::EvaluatePose(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output)
{
    AnimatorBindingInfo passInfo;
    AnimationNodeInput passInput;
    // The parameters' curves are not the animator's properties: the pose pass leaves them out.
    if (PrepareParameterPass(info, input, false, passInfo, passInput))
        AnimationPlayable::EvaluatePose(passInfo, passInput, output);
    else
        AnimationPlayable::EvaluatePose(info, input, output);
}

// Appends to the list without clearing it and skips ids that do not lead to a clip. A clip that
// the controller names twice is added twice.
void AnimatorControllerPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (!IsValid() || m_Controller == nullptr)
        return;
    for (InstanceID id : m_Controller->GetAnimationClips())
        if (AnimationClip* clip = dynamic_cast<AnimationClip*>(PPtr<Object>(id).DereferenceObject()))
            clips.push_back(clip);
}

void AnimatorControllerPlayable::OnBound(const AnimatorBindingInfo& info, const AnimationNodeOutput& output)
{
    (void)output;
    // Each layer is given its own output instead of the blended one, so a pose captured below a
    // layer holds what that layer produced.
    if (IsValid() && GetInputCount() > 0 && m_LayerMixer != nullptr)
        for (int i = 0; i < m_LayerMixer->GetInputCount(); ++i)
        {
            AnimationPlayable* child = ResolveInput(*m_LayerMixer, i);
            const AnimationNodeOutput* layerOutput = m_LayerMixer->GetLayerOutput(i);
            if (child != nullptr && layerOutput != nullptr)
                child->OnBound(info, *layerOutput);
        }
    // The new binding has taken account of both conditions, so they are reset only after the
    // children were told.
    SetKeepWrittenValuesFlag(false);
    SetTopologyChanged(false);
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimationPlayable*>& playables)
{
    playables.push_back(this);
}

// Walks from the layers through the state mixers and blend trees to the clips and multiplies the
// weights on the way. The state messages of the last update decide about clips of states that are
// just being entered or left.
void AnimatorControllerPlayable::CollectClipEvents(dynamic_array<AnimationClipEventRange>& events, float x)
{
    if (!IsValid() || m_LayerMixer == nullptr)
        return;
    const ControllerConstant& constant = *m_Memory.m_Constant;
    for (std::uint32_t i = 0; i < constant.m_LayerCount && (int)i < m_LayerMixer->GetInputCount(); ++i)
    {
        const LayerConstant* layer = Layer(i);
        if (layer == nullptr)
            continue;
        AnimationStateMachineMixerPlayable* mixer = GetStateMachineMixer(layer->m_StateMachineIndex, layer->m_StateMachineSynchronizedLayerIndex);
        if (mixer == nullptr || layer->m_StateMachineIndex >= m_Memory.m_Workspace->m_StateMachineCount)
            continue;
        const StateMachineOutput& output = *m_Memory.m_Workspace->m_StateMachineOutput[layer->m_StateMachineIndex];
        const float c = m_LayerMixer->GetInputWeight((int)i);
        if (c == 0.0f)
            continue;
        for (int side = 0; side < 2; ++side)
        {
            // With the frozen wiring the first input is not asked for events; the second still is.
            if (side == 0 && mixer->GetWiring() == AnimationStateMachineMixerPlayable::kWiringFrozen)
                continue;
            AnimationBlendTreePlayable* tree = dynamic_cast<AnimationBlendTreePlayable*>(mixer->GetInput(side).source);
            if (tree == nullptr)
                continue;
            // With a layer weight of 0.5, x at 1 and a mixer weight of 0.4 this is 0.2. A clip
            // with half the weight in its tree then reports 0.1.
            const float g = c * x * mixer->GetInputWeight(side);
            const std::uint32_t messages = side == 0 ? output.m_CurrentStateMessages : output.m_NextStateMessages;
            const bool enterOrExit = (messages & (kStateMessageEnter | kStateMessageExit)) != 0;
            for (int n = 0; n < tree->GetInputCount() - 1; ++n)
            {
                const float t = tree->GetInputWeight(n);
                AnimationClipPlayable* clip = tree->GetClipChild(n);
                if (clip == nullptr)
                    continue;
                // Such a clip reports no events, but it is told the weight of its state for later
                // use.
                if (t == 0.0f)
                {
                    if (g > 0.0f)
                        clip->SetLastEventWeight(g);
                    continue;
                }
                const float u = g * t;
                // On entering or leaving a state events are collected even at zero weight, so a
                // very short state does not lose them. When the state is left, the weight passed
                // on is 0 whatever u is.
                if (enterOrExit || u != 0.0f)
                    clip->CollectClipEvents(events, (messages & kStateMessageExit) != 0 ? 0.0f : u);
            }
        }
    }
}

// ---- parameters ----

const ValueConstant* AnimatorControllerPlayable::FindParameter(std::uint32_t id, int& result) const
{
    // The two ways of returning null are told apart by result: no valid controller, or an unknown
    // id. A found entry points into the constant's own array, which ParameterIndex relies on.
    if (!IsValid())
    {
        result = kParameterNoController;
        return nullptr;
    }
    const ValueArrayConstant* layout = m_Memory.m_Constant->m_Values.Get();
    for (std::uint32_t p = 0; layout != nullptr && !layout->m_ValueArray.IsNull() && p < layout->m_Count; ++p)
        if (layout->m_ValueArray[p].m_ID == id)
        {
            result = kParameterSucceeded;
            return &layout->m_ValueArray[p];
        }
    result = kParameterNotFound;
    return nullptr;
}

// Works by pointer distance, so the argument has to be an entry returned by FindParameter and not
// a copy of one.
int AnimatorControllerPlayable::ParameterIndex(const ValueConstant& parameter) const
{
    const ValueArrayConstant* layout = m_Memory.m_Constant->m_Values.Get();
    return (int)(&parameter - &layout->m_ValueArray[0]);
}

// The value is set to 0 first, so the caller has a defined result on each failure. The type and
// the index are checked before the array is read, as ids alone do not say which array a parameter
// lives in.
int AnimatorControllerPlayable::GetFloat(std::uint32_t id, float& value) const
{
    value = 0.0f;
    int result;
    const ValueConstant* parameter = FindParameter(id, result);
    if (parameter == nullptr)
        return result;
    const ValueArray& values = *m_Memory.m_ControllerMemory->m_Values.Get();
    if (parameter->m_Type != kFloatType || parameter->m_Index >= values.m_FloatCount)
        return kParameterMismatchingType;
    value = values.m_FloatValues[parameter->m_Index];
    return kParameterSucceeded;
}

int AnimatorControllerPlayable::SetFloat(std::uint32_t id, float value)
{
    int result;
    const ValueConstant* parameter = FindParameter(id, result);
    if (parameter == nullptr)
        return result;
    const int p = ParameterIndex(*parameter);
    // The root motion pass would overwrite the value from the curve, so the caller is told that it
    // has no control. This check comes before the one for the type.
    if (m_ParameterBindings != nullptr && (std::uint32_t)p < m_ParameterBindingCount && m_ParameterBindings[p] >= 0)
        return kParameterControlledByCurve;
    ValueArray& values = *m_Memory.m_ControllerMemory->m_Values.Get();
    if (parameter->m_Type != kFloatType || parameter->m_Index >= values.m_FloatCount)
        return kParameterMismatchingType;
    values.m_FloatValues[parameter->m_Index] = value;
    return kParameterSucceeded;
}

int AnimatorControllerPlayable::GetInteger(std::uint32_t id, std::int32_t& value) const
{
    value = 0;
    int result;
    const ValueConstant* parameter = FindParameter(id, result);
    if (parameter == nullptr)
        return result;
    const ValueArray& values = *m_Memory.m_ControllerMemory->m_Values.Get();
    if (parameter->m_Type != kIntType || parameter->m_Index >= values.m_IntCount)
        return kParameterMismatchingType;
    value = values.m_IntValues[parameter->m_Index];
    return kParameterSucceeded;
}

int AnimatorControllerPlayable::SetInteger(std::uint32_t id, std::int32_t value)
{
    int result;
    const ValueConstant* parameter = FindParameter(id, result);
    if (parameter == nullptr)
        return result;
    const int p = ParameterIndex(*parameter);
    if (m_ParameterBindings != nullptr && (std::uint32_t)p < m_ParameterBindingCount && m_ParameterBindings[p] >= 0)
        return kParameterControlledByCurve;
    ValueArray& values = *m_Memory.m_ControllerMemory->m_Values.Get();
    if (parameter->m_Type != kIntType || parameter->m_Index >= values.m_IntCount)
        return kParameterMismatchingType;
    values.m_IntValues[parameter->m_Index] = value;
    return kParameterSucceeded;
}

int AnimatorControllerPlayable::GetBool(std::uint32_t id, bool& value) const
{
    value = false;
    int result;
    const ValueConstant* parameter = FindParameter(id, result);
    if (parameter == nullptr)
        return result;
    const ValueArray& values = *m_Memory.m_ControllerMemory->m_Values.Get();
    // Triggers are stored in the same array as bools, so both types can be read here.
    if ((parameter->m_Type != kBoolType && parameter->m_Type != kTriggerType) || parameter->m_Index >= values.m_BoolCount)
        return kParameterMismatchingType;
    value = values.m_BoolValues[parameter->m_Index];
    return kParameterSucceeded;
}

int AnimatorControllerPlayable::SetBool(std::uint32_t id, bool value)
{
    int result;
    const ValueConstant* parameter = FindParameter(id, result);
    if (parameter == nullptr)
        return result;
    const int p = ParameterIndex(*parameter);
    if (m_ParameterBindings != nullptr && (std::uint32_t)p < m_ParameterBindingCount && m_ParameterBindings[p] >= 0)
        return kParameterControlledByCurve;
    ValueArray& values = *m_Memory.m_ControllerMemory->m_Values.Get();
    if ((parameter->m_Type != kBoolType && parameter->m_Type != kTriggerType) || parameter->m_Index >= values.m_BoolCount)
        return kParameterMismatchingType;
    // For a trigger, true arms it. It stays set until a state machine consumes it and the update
    // then clears it.
    values.m_BoolValues[parameter->m_Index] = value;
    return kParameterSucceeded;
}

// ---- layers and state info ----

bool AnimatorControllerPlayable::ValidateLayerIndex(int layer) const
{
    // No message here, as BuildRecords has already warned about an invalid controller.
    if (!IsValid())
        return false;
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    WarningStringInstance(FormatString(kInvalidLayerIndexMessage, layer), m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
    return false;
}

int AnimatorControllerPlayable::GetLayerCount() const
{
    return IsValid() ? (int)m_Memory.m_Constant->m_LayerCount : 0;
}

bool AnimatorControllerPlayable::IsInTransition(int layer) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant* constant = Layer((std::uint32_t)layer);
    const StateMachineMemory* memory = constant != nullptr ? MachineMemory(constant->m_StateMachineIndex) : nullptr;
    // Synchronized layers share one state machine memory, so they give the same answer.
    return memory != nullptr && memory->m_InTransition;
}

// Fills info for one of the four states a machine keeps track of. The struct is zeroed first and
// is filled only after all checks have passed, so on false it holds nothing but zeros.
bool AnimatorControllerPlayable::GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const
{
    std::memset(&info, 0, sizeof(info));
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant* layerConstant = Layer((std::uint32_t)layer);
    if (layerConstant == nullptr)
        return false;
    const StateMachineConstant* machine = GetControllerStateMachine(*m_Memory.m_Constant, layerConstant->m_StateMachineIndex);
    const StateMachineMemory* memory = MachineMemory(layerConstant->m_StateMachineIndex);
    if (machine == nullptr || memory == nullptr)
        return false;
    std::uint32_t state;
    float time, duration, modifier;
    switch (which)
    {
        case kAnimatorStateCurrent:
            state = memory->m_CurrentStateIndex, time = memory->m_CurrentStatePreviousTime, duration = memory->m_CurrentStateDuration,
            modifier = memory->m_CurrentStateSpeedModifier;
            break;
        // The next state means something only during a transition; outside one the fields may hold
        // older values.
        case kAnimatorStateNext:
            if (!memory->m_InTransition)
                return false;
            state = memory->m_NextStateIndex, time = memory->m_NextStatePreviousTime, duration = memory->m_NextStateDuration,
            modifier = memory->m_NextStateSpeedModifier;
            break;
        case kAnimatorStateExit:
            state = memory->m_ExitStateIndex, time = memory->m_ExitStatePreviousTime, duration = memory->m_ExitStateDuration,
            modifier = memory->m_ExitStateSpeedModifier;
            break;
        case kAnimatorStateInterrupted:
            state = memory->m_InterruptedStateIndex, time = memory->m_InterruptedStatePreviousTime, duration = memory->m_InterruptedStateDuration,
            modifier = memory->m_InterruptedStateSpeedModifier;
            break;
        default:
            return false;
    }
    // Also catches the exit and interrupted states when their index does not name a state, as
    // those cases above have no test of their own.
    const StateConstant* constant = state < machine->m_StateConstantCount ? GetState(*machine, state) : nullptr;
    if (constant == nullptr)
        return false;
    info.m_FirstStateID = constant->m_NameID;
    info.m_PathID = constant->m_PathID;
    info.m_FullStateID = constant->m_FullPathID;
    info.m_NormalizedTime = time;
    info.m_Length = duration;
    // The fixed speed of the state and its run-time modifier are reported separately, not
    // multiplied.
    info.m_Speed = constant->m_Speed;
    info.m_SpeedModifier = modifier;
    info.m_TagID = constant->m_TagID;
    info.m_Loop = constant->m_Loop ? 1u : 0u;
    return true;
}
