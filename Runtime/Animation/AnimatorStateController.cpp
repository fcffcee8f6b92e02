/*
 * Turns a stored byte form and a clip list into the constant data that the state machines run on.
 * The work is done on the first request for the constant and kept; the name and behaviour tables
 * are filled during the same build, so their queries answer with nothing before it. Loading or
 * setting new data drops all that was built, clears the failure mark and tells the users, and
 * pointers handed out earlier are dead from then on. Most built data sits in one chain allocator
 * and is dropped in one go, while the default values, the clip bindings and the behaviour objects
 * are released one by one.
 */
#include "Runtime/Animation/AnimatorStateController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Movara/BlendTree.h"
#include "Runtime/Animation/Movara/ControllerConstant.h"
#include "Runtime/Animation/Movara/HumanPoseOperations.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>
#include <new>

ZOLVA_IMPLEMENT_CLASS(AnimatorStateController, 1101, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(AnimatorStateController)

void RegisterAnimatorStateControllerClass(const char* module)
{
    RegisterClass_AnimatorStateController(module);
}

namespace mva = movara::animation;

// Nothing is built here. The chain and the heap stay without controller data until the constant is
// first asked for.
AnimatorStateController::AnimatorStateController(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Form(kMemAnimation), m_AnimationClips(kMemAnimation), m_Constants(4096, kMemAnimation), m_Heap(kMemAnimation),
      m_BehaviourObjects(kMemAnimation)
{
}

AnimatorStateController::~AnimatorStateController()
{
    // After MainThreadCleanup this finds nothing left: ReleaseBuilt nulls its pointers and empties
    // its lists, so it can run any number of times.
    ReleaseBuilt();
}

// Only the form and the clips are stored. The constant, names, bindings and behaviours are derived
// from them and must not be added here.
template<class TransferFunction>
void AnimatorStateController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_Form);
    // The byte array can have any length, so the stream is aligned again before the clip
    // references. Moving or dropping this changes the stored layout.
    transfer.Align();
    TRANSFER(m_AnimationClips);
}

void AnimatorStateController::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    ReleaseBuilt();
}

void AnimatorStateController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A load can write over an object that has already built its constant, and that constant would
    // still describe the old form.
    ReleaseBuilt();
    m_FormFailed = false;
    RebuildDependencies();
    // Sent last, so a user that asks for the constant in answer gets one built from the new data.
    NotifyUsers(kOnDidModifyAnimatorController);
}

// The bytes are not checked here. A form that cannot be read is reported at the next
// GetControllerConstant, not to this caller.
void AnimatorStateController::SetForm(const std::vector<std::uint8_t>& bytes)
{
    m_Form.assign(bytes.begin(), bytes.end());
    ReleaseBuilt();
    m_FormFailed = false;
    NotifyUsers(kOnDidModifyAnimatorController);
}

// The number of clips has to match the count in the form. When form and clips are both replaced, a
// build between the two calls can fail on that count; the second call clears the failure, so the
// next request builds again.
void AnimatorStateController::SetAnimationClips(const dynamic_array<PPtr<AnimationClip> >& clips)
{
    m_AnimationClips = clips;
    ReleaseBuilt();
    m_FormFailed = false;
    RebuildDependencies();
    NotifyUsers(kOnDidModifyAnimatorController);
}

// Brings the object back to its unbuilt state, also from a build that stopped halfway. It leaves
// m_FormFailed alone: the setters and AwakeFromLoad clear it, GetControllerConstant sets it.
void AnimatorStateController::ReleaseBuilt()
{
    // The bindings and the default values come from m_Heap, so resetting the chain would not free
    // them. They go first, while the layout the default values were made from still exists in the
    // chain.
    if (m_SetBindings != nullptr)
        DestroyAnimationSetBindings(m_SetBindings, m_Heap);
    m_SetBindings = nullptr;
    if (m_DefaultValues != nullptr)
        mva::DestroyValueArray(m_DefaultValues, m_Heap);
    m_DefaultValues = nullptr;
    // Everything else of the constant lives in the chain.
    m_Constant = nullptr;
    // Ends the life of every layer, state, transition and tree at once, including those of a
    // constant that a caller still points to.
    m_Constants.Reset();
    m_Checked = controllerform::Form();
    m_Names.clear();
    // The behaviours are held by id and looked up again, so one that was already destroyed
    // elsewhere is passed over and not destroyed twice.
    for (InstanceID id : m_BehaviourObjects)
        if (Object* behaviour = Object::IDToPointer(id))
            DestroySingleObject(behaviour);
    m_BehaviourObjects.clear();
    m_BehaviourMap.clear();
}

namespace
{
    bool StateControllerClassIsBehaviour(ScriptingClassPtr klass)
    {
        // Starts at the parent, so a class that derives from the behaviour base at any depth
        // passes, while the base class itself does not.
        for (ScriptingClassPtr current = ScriptingClassGetParent(klass); current != nullptr; current = ScriptingClassGetParent(current))
            if (std::strcmp(ScriptingClassGetName(current), "StateMachineBehaviour") == 0 &&
                std::strcmp(ScriptingClassGetNamespace(current), "ZolvaEngine") == 0)
                return true;
        return false;
    }
}

// Makes one object for each reference and files it under the key and layer that FindBehaviours is
// asked with. The key is the id of a full path such as "Base.Run", for states and machines alike.
// A class that cannot be used costs only its own behaviour, not the controller.
void AnimatorStateController::BuildBehaviours(const std::vector<controllerform::BehaviourReference>& references, std::uint32_t key, std::int32_t layer)
{
    for (const controllerform::BehaviourReference& reference : references)
    {
        // Splits at the last dot: "Game.AI.Patrol" gives the namespace "Game.AI" and the class
        // "Patrol". A name without a dot has an empty namespace.
        const std::size_t dot = reference.className.rfind('.');
        const std::string nameSpace = dot != std::string::npos ? reference.className.substr(0, dot) : std::string();
        const std::string name = dot != std::string::npos ? reference.className.substr(dot + 1) : reference.className;
        ScriptingClassPtr klass = FindScriptingClass(reference.assembly.c_str(), nameSpace.c_str(), name.c_str());
        const char* fault = klass == nullptr ? "which is not loaded" : (!StateControllerClassIsBehaviour(klass) ? "which is no state-machine behaviour" : nullptr);
        if (fault != nullptr)
        {
            WarningStringInstance(FormatString("The controller '%s' names the behaviour class '%s' of '%s', %s; the behaviour is skipped", GetName(),
                                      reference.className.c_str(), reference.assembly.c_str(), fault), GetInstanceID());
            continue;
        }
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetHideFlags(61);
        // The class has to be set before ResetAndAwake, so that the object wakes as an instance of
        // that script.
        behaviour->SetScriptFromClass(klass);
        behaviour->ResetAndAwake(true);
        // The flat list is what ReleaseBuilt destroys from, the map is only for lookup. An object
        // entered in the map alone would outlive the controller's data.
        m_BehaviourObjects.push_back(behaviour->GetInstanceID());
        m_BehaviourMap[std::make_pair(key, layer)].push_back(behaviour->GetInstanceID());
    }
}

// Builds the node array of one state's tree in the chain. Null means an allocation failed; what
// was made up to then is left in the chain, and the ReleaseBuilt that follows a failed build drops
// it.
mva::BlendTreeConstant* AnimatorStateController::BuildTree(const controllerform::State& state)
{
    // The form is checked: every child index is after its node and inside the node array.
    const std::uint32_t nodeCount = (std::uint32_t)state.tree.size();
    void* treeMemory = m_Constants.Allocate(sizeof(mva::BlendTreeConstant), alignof(mva::BlendTreeConstant));
    void* pointerMemory = m_Constants.Allocate(sizeof(mva::OffsetPtr<mva::BlendTreeNodeConstant>) * nodeCount, 8);
    if (treeMemory == nullptr || pointerMemory == nullptr)
        return nullptr;
    mva::BlendTreeConstant* tree = new(treeMemory) mva::BlendTreeConstant();
    mva::OffsetPtr<mva::BlendTreeNodeConstant>* pointers = static_cast<mva::OffsetPtr<mva::BlendTreeNodeConstant>*>(pointerMemory);
    // The chain hands out raw memory, so every pointer is constructed before the first one is set.
    for (std::uint32_t n = 0; n < nodeCount; ++n)
        new(&pointers[n]) mva::OffsetPtr<mva::BlendTreeNodeConstant>();
    tree->m_NodeArray.Set(pointers);
    tree->m_NodeCount = nodeCount;
    for (std::uint32_t n = 0; n < nodeCount; ++n)
    {
        const controllerform::TreeNode& source = state.tree[n];
        void* nodeMemory = m_Constants.Allocate(sizeof(mva::BlendTreeNodeConstant), alignof(mva::BlendTreeNodeConstant));
        if (nodeMemory == nullptr)
            return nullptr;
        mva::BlendTreeNodeConstant* node = new(nodeMemory) mva::BlendTreeNodeConstant();
        pointers[n].Set(node);
        // A leaf takes its clip number and duration scale and keeps the defaults for the rest;
        // only nodes that blend need children and thresholds.
        if (source.kind == controllerform::kNodeClip)
        {
            node->m_ClipID = source.clip;
            node->m_Duration = source.durationScale;
            continue;
        }
        const std::uint32_t childCount = (std::uint32_t)source.children.size();
        std::uint32_t* children = static_cast<std::uint32_t*>(m_Constants.Allocate(sizeof(std::uint32_t) * childCount, 4));
        float* thresholds = static_cast<float*>(m_Constants.Allocate(sizeof(float) * childCount, 4));
        void* dataMemory = m_Constants.Allocate(sizeof(mva::Blend1dData), alignof(mva::Blend1dData));
        if (children == nullptr || thresholds == nullptr || dataMemory == nullptr)
            return nullptr;
        // The two arrays run in parallel: threshold c belongs to child c. Children are indices
        // into this tree's node array, so they hold without change for the array built above.
        for (std::uint32_t c = 0; c < childCount; ++c)
        {
            children[c] = source.children[c].node;
            thresholds[c] = source.children[c].threshold;
        }
        mva::Blend1dData* data = new(dataMemory) mva::Blend1dData();
        data->m_ChildThresholdCount = childCount;
        data->m_ChildThresholdArray.Set(thresholds);
        node->m_BlendType = mva::kBlendTree1D;
        // The form names the parameter by index, the constant by the id of its name. This is the
        // same id the parameter gets in the layout in BuildConstant, which is how the two are
        // matched.
        node->m_BlendEventID = mva::StateMachineNameID(m_Checked.parameters[source.parameter].name.c_str());
        node->m_ChildCount = childCount;
        node->m_ChildIndices.Set(children);
        node->m_Blend1dData.Set(data);
    }
    return tree;
}

// Builds in the order of dependence: checked form, parameter layout, default values, then each
// layer's states and machines, and the controller over them all. It can return false at many
// points without cleaning up, and relies on GetControllerConstant to call ReleaseBuilt.
bool AnimatorStateController::BuildConstant()
{
    std::string error;
    // Read into the member and not a local, because BuildTree takes the parameter names from
    // m_Checked later in the build.
    if (!controllerform::ReadForm(m_Form.data(), m_Form.size(), m_Checked, error))
    {
        ErrorStringInstance(FormatString("The controller data of '%s' is not valid (%s); it plays nothing", GetName(), error.c_str()), GetInstanceID());
        return false;
    }
    // The tree nodes refer to clips by number, so the form and the clip list have to agree on how
    // many there are.
    if (m_Checked.clipCount != m_AnimationClips.size())
    {
        ErrorStringInstance(FormatString("The controller data of '%s' is not valid (it names %u clips, the controller holds %u); it plays nothing",
                                GetName(), m_Checked.clipCount, (unsigned)m_AnimationClips.size()), GetInstanceID());
        m_Checked = controllerform::Form();
        return false;
    }
    const controllerform::Form& form = m_Checked;

    // Parameters: floats, ints and bools (triggers among the bools) each numbered in their group.
    const std::uint32_t parameterCount = (std::uint32_t)form.parameters.size();
    // The float type is only a starting value; the loop below gives each entry its own type.
    mva::ValueArrayConstant* layout = mva::CreateValueArrayConstant(mva::kFloatType, parameterCount, m_Constants);
    if (layout == nullptr || layout->m_Count != parameterCount)
        return false;
    std::uint32_t groupCounts[3] = {0, 0, 0};
    for (std::uint32_t p = 0; p < parameterCount; ++p)
    {
        const controllerform::Parameter& parameter = form.parameters[p];
        const int group = parameter.type == controllerform::kParameterFloat ? 0 : (parameter.type == controllerform::kParameterInt ? 1 : 2);
        mva::ValueConstant& value = layout->m_ValueArray[p];
        value.m_ID = mva::StateMachineNameID(parameter.name.c_str());
        value.m_Type = parameter.type;
        // The index counts within the type's group. A float, an int, a trigger and a bool in that
        // order get 0, 0, 0 and 1, as trigger and bool share a group.
        value.m_Index = groupCounts[group]++;
        m_Names[value.m_ID] = parameter.name;
    }
    // The layout must be complete by now, because the value arrays are made from its types.
    m_DefaultValues = mva::CreateValueArray(layout, m_Heap);
    if (m_DefaultValues == nullptr)
        return false;
    for (std::uint32_t p = 0; p < parameterCount; ++p)
    {
        const controllerform::Parameter& parameter = form.parameters[p];
        // This index is only good for the array of the parameter's own group, so it must be paired
        // with the same type test as above.
        const std::uint32_t index = layout->m_ValueArray[p].m_Index;
        // The form holds every default as a float. An int drops its fraction, so 2.7 becomes 2; a
        // bool is true for any value but 0; a trigger starts false whatever its default says.
        if (parameter.type == controllerform::kParameterFloat)
            m_DefaultValues->m_FloatValues[index] = parameter.defaultValue;
        else if (parameter.type == controllerform::kParameterInt)
            m_DefaultValues->m_IntValues[index] = (std::int32_t)parameter.defaultValue;
        else
            m_DefaultValues->m_BoolValues[index] = parameter.type == controllerform::kParameterBool && parameter.defaultValue != 0.0f;
    }

    const std::uint32_t layerCount = (std::uint32_t)form.layers.size();
    std::vector<mva::LayerConstant*> layers(layerCount, nullptr);
    std::vector<mva::StateMachineConstant*> machines(layerCount, nullptr);
    for (std::uint32_t l = 0; l < layerCount; ++l)
    {
        const controllerform::Layer& layer = form.layers[l];
        m_Names[mva::StateMachineNameID(layer.name.c_str())] = layer.name;
        std::vector<mva::StateConstant*> states(layer.states.size(), nullptr);
        for (std::size_t s = 0; s < layer.states.size(); ++s)
        {
            const controllerform::State& state = layer.states[s];
            std::vector<mva::StateTransitionConstant*> transitions;
            // A state destination is the plain state index. For machine 3 the number is the base +
            // 6 for the entry and the base + 7 for the exit.
            for (const controllerform::Transition& transition : state.transitions)
            {
                // A machine's entry is node 2m, its exit node 2m + 1.
                const std::uint32_t destination = transition.destinationKind == controllerform::kToState ? transition.destination
                    : mva::kStateMachineNodeDestinationBase + 2 * transition.destination + (transition.destinationKind == controllerform::kToMachineExit ? 1 : 0);
                std::vector<mva::TransitionConditionConstant*> conditions;
                for (const controllerform::Condition& condition : transition.conditions)
                {
                    conditions.push_back(mva::CreateTransitionConditionConstant(condition.mode,
                        mva::StateMachineNameID(form.parameters[condition.parameter].name.c_str()), condition.threshold, m_Constants));
                    if (conditions.back() == nullptr)
                        return false;
                }
                transitions.push_back(mva::CreateStateTransitionConstant(conditions.data(), (std::uint32_t)conditions.size(), destination,
                    transition.duration, transition.offset, transition.exitTime, transition.hasExitTime, transition.fixedDuration,
                    mva::kInterruptionSourceNone, false, false, m_Constants));
                if (transitions.back() == nullptr)
                    return false;
            }
            // A state without a tree is allowed and keeps a null in its single tree slot. A null
            // for a tree that has nodes means memory ran out, and ends the build.
            mva::BlendTreeConstant* tree = nullptr;
            if (!state.tree.empty() && (tree = BuildTree(state)) == nullptr)
                return false;
            // For the state "Run" in the layer "Base" the full path is "Base.Run". Equal state
            // names in two layers share the short id, so behaviours are filed under the full
            // path's id. Both ids go into the name table and can be turned back into text.
            const std::string fullPath = layer.name + "." + state.name;
            const std::uint32_t nameID = mva::StateMachineNameID(state.name.c_str());
            const std::uint32_t fullPathID = mva::StateMachineNameID(fullPath.c_str());
            m_Names[nameID] = state.name;
            m_Names[fullPathID] = fullPath;
            states[s] = mva::CreateStateConstant(transitions.data(), (std::uint32_t)transitions.size(), 0, false, true, false, 0, 0, state.speed, 0.0f, 0,
                &tree, 1, nameID, fullPathID, fullPathID, 0, state.loop, m_Constants);
            if (states[s] == nullptr)
                return false;
            BuildBehaviours(state.behaviours, fullPathID, std::int32_t(l));
        }
        std::vector<mva::EntryExitNodeConstant*> nodes;
        for (const controllerform::Machine& machine : layer.machines)
        {
            const std::string fullPath = layer.name + "." + machine.name;
            const std::uint32_t machineID = mva::StateMachineNameID(fullPath.c_str());
            m_Names[machineID] = fullPath;
            // Side 0 adds the entry node and side 1 the exit node, so machine m's nodes land at 2m
            // and 2m + 1, the numbers the state transitions above point to. Both are added even
            // when they have no transitions; skipping an empty one would shift all later machines.
            for (int side = 0; side < 2; ++side)
            {
                std::vector<mva::EntryExitTransitionConstant*> ways;
                for (const controllerform::NodeTransition& way : side == 0 ? machine.entries : machine.exits)
                {
                    std::vector<mva::TransitionConditionConstant*> conditions;
                    for (const controllerform::Condition& condition : way.conditions)
                    {
                        conditions.push_back(mva::CreateTransitionConditionConstant(condition.mode,
                            mva::StateMachineNameID(form.parameters[condition.parameter].name.c_str()), condition.threshold, m_Constants));
                        if (conditions.back() == nullptr)
                            return false;
                    }
                    // The destination is passed on as the form holds it, without the conversion
                    // that state transitions get.
                    ways.push_back(mva::CreateEntryExitTransitionConstant(way.destination, conditions.data(), (std::uint32_t)conditions.size(), m_Constants));
                    if (ways.back() == nullptr)
                        return false;
                }
                nodes.push_back(mva::CreateEntryExitNodeConstant(ways.data(), (std::uint32_t)ways.size(), machineID, side == 0, m_Constants));
                if (nodes.back() == nullptr)
                    return false;
            }
            BuildBehaviours(machine.behaviours, machineID, std::int32_t(l));
        }
        machines[l] = mva::CreateStateMachineConstant(states.data(), (std::uint32_t)states.size(), layer.defaultState, nullptr, 0,
            nodes.empty() ? nullptr : nodes.data(), (std::uint32_t)nodes.size(), 1, m_Constants);
        // Layer l runs machine l, so the two arrays must keep the same order and length.
        layers[l] = mva::CreateLayerConstant(l, 0, m_Constants);
        if (machines[l] == nullptr || layers[l] == nullptr)
            return false;
        layers[l]->m_BodyMask = mva::FullHumanPoseMask();
        layers[l]->m_LayerBlendingMode = layer.additive ? mva::kLayerBlendingAdditive : mva::kLayerBlendingOverride;
        layers[l]->m_DefaultWeight = layer.defaultWeight;
    }
    // The constant is given the default values that live in m_Heap, so those must last as long as
    // the constant does; ReleaseBuilt drops the two together.
    m_Constant = mva::CreateControllerConstant(layerCount, layers.data(), layerCount, machines.data(), layout, m_DefaultValues, m_Constants);
    // What the form check let through must also be what the state machines accept.
    if (m_Constant != nullptr && !mva::IsControllerConstantValid(*m_Constant))
        m_Constant = nullptr;
    return m_Constant != nullptr;
}

// Builds on the first call and returns the kept constant afterwards. The flag makes no difference:
// a missing constant is built either way. The pointer is good until the form or the clips change
// or the object is cleaned up.
const mva::ControllerConstant* AnimatorStateController::GetControllerConstant(bool)
{
    if (m_Constant != nullptr || m_FormFailed)
        return m_Constant;
    if (!BuildConstant())
    {
        // Removes what a half-finished build left behind, the names and live behaviour objects
        // included. The mark set next keeps later calls from building again and repeating the same
        // errors until new data arrives.
        ReleaseBuilt();
        m_FormFailed = true;
    }
    return m_Constant;
}

const AnimationSetBindings* AnimatorStateController::GetAnimationSetBindings()
{
    // Asking for the constant first means a controller whose form failed gets no bindings either,
    // and the result is null. Once made, the bindings are kept until ReleaseBuilt.
    if (m_SetBindings == nullptr && GetControllerConstant(true) != nullptr)
        m_SetBindings = CreateAnimationSetBindingsFromReferences(m_AnimationClips, m_Heap);
    return m_SetBindings;
}

dynamic_array<InstanceID> AnimatorStateController::GetAnimationClips() const
{
    // No clip is replaced in this controller, so the clips that play are exactly the ones listed.
    return CollectMotionIds();
}

dynamic_array<InstanceID> AnimatorStateController::CollectMotionIds() const
{
    dynamic_array<InstanceID> ids(kMemDynamicArray);
    // Nothing is dropped or merged: a clip listed twice gives its id twice, and the ids keep the
    // order of the clip list.
    for (const PPtr<AnimationClip>& clip : m_AnimationClips)
        ids.push_back(clip.GetInstanceID());
    return ids;
}

core::string AnimatorStateController::GetStringFromID(std::uint32_t id) const
{
    // Does not start a build, so before the first GetControllerConstant every id gives an empty
    // string, as an unknown id does later.
    const auto found = m_Names.find(id);
    return found != m_Names.end() ? core::string(found->second.c_str()) : core::string();
}

dynamic_array<InstanceID> AnimatorStateController::GetBehaviours() const
{
    // The caller gets its own copy of the ids, but the objects stay the controller's: after a
    // ReleaseBuilt the ids no longer lead to live behaviours.
    return dynamic_array<InstanceID>(m_BehaviourObjects, kMemDynamicArray);
}

dynamic_array<InstanceID> AnimatorStateController::FindBehaviours(std::uint32_t stateKey, std::int32_t layerIndex) const
{
    dynamic_array<InstanceID> ids(kMemDynamicArray);
    // stateKey has to be the id of the full path, as the short name's id is never used as a key. A
    // pair without behaviours gives an empty list, and find keeps the lookup from adding an entry.
    const auto found = m_BehaviourMap.find(std::make_pair(stateKey, layerIndex));
    if (found != m_BehaviourMap.end())
        for (InstanceID id : found->second)
            ids.push_back(id);
    return ids;
}
