/*
 * Stacks its inputs as layers in index order, each blended over the result of the layers before
 * it. Settings per layer live in m_Layers, which ResizeLayers keeps as long as the input list.
 * AllocateBindings turns those settings into per-layer outputs, value masks and root flags, and a
 * change of layer count or masks marks the playable for rebinding so they are built again. Both
 * evaluate passes go through LayerPass, which has a short path for a single override layer and
 * otherwise blends the layers one by one. The per-layer outputs stay allocated between passes and
 * can be read through the GetLayer accessors.
 */
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"

#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/Animation/Movara/Human.h"
#include "Runtime/Animation/Movara/HumanPoseBlending.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace movara::animation;

const AnimationPlayableDescriptor AnimationLayerMixerPlayable::kDescriptor = {"AnimationLayerMixerPlayable"};

// Null arrays and a zero count are the unbound state, which lets FreeLayerRecords run before
// anything was bound.
AnimationLayerMixerPlayable::AnimationLayerMixerPlayable()
    : AnimationPlayable(kAnimationPlayableOutputKind)
    , m_LayerMasks(nullptr)
    , m_BoundLayerCount(0)
    , m_LayerMovesRoot(nullptr)
{
}

// Two lifetimes end here: ReleaseBindings frees what one binding created, while the skeleton masks
// belong to m_Layers, survive a rebind and have to be freed separately.
AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    ReleaseBindings();
    for (LayerInfo& layer : m_Layers)
    {
        DestroySkeletonMask(layer.m_SkeletonMask, m_Allocator);
        layer.m_SkeletonMask = nullptr;
    }
}

ScriptingClassPtr AnimationLayerMixerPlayable::GetPlayableType() const
{
    ScriptingClassPtr klass = GetAnimationPlayableScriptClasses().layerMixer;
    // Falls back to the base type when no script class is set for the layer mixer.
    return klass != nullptr ? klass : Playable::GetPlayableType();
}

AnimationLayerMixerPlayable* CreateAnimationLayerMixerPlayable(PlayableGraph& graph, int layerCount)
{
    AnimationLayerMixerPlayable* mixer = CreateAnimationPlayable<AnimationLayerMixerPlayable>(graph, &AnimationLayerMixerPlayable::kDescriptor);
    // A count of zero or less leaves the mixer with its initial inputs. For a positive count, the
    // SetInputCount override also sizes m_Layers.
    if (layerCount > 0)
        mixer->SetInputCount(layerCount);
    return mixer;
}

void AnimationLayerMixerPlayable::ResizeLayers()
{
    const size_t count = (size_t)GetInputCount();
    // With an unchanged count nothing is marked, so the setters can call this each time without
    // forcing a rebind.
    if (m_Layers.size() == count)
        return;
    // The entries hold raw mask pointers, so the masks of dropped layers must be freed before the
    // resize loses them. Going from 4 layers to 2 frees those of layers 2 and 3; when growing, the
    // loop does not run.
    for (size_t i = count; i < m_Layers.size(); ++i)
        DestroySkeletonMask(m_Layers[i].m_SkeletonMask, m_Allocator);
    m_Layers.resize(count);
    MarkRebind(*this);
}

bool AnimationLayerMixerPlayable::SetInputCount(int n, ScriptingExceptionPtr* exception)
{
    const bool result = AnimationPlayable::SetInputCount(n, exception);
    // Runs whatever the base call returned, because ResizeLayers reads the actual input count and
    // not the requested one.
    ResizeLayers();
    return result;
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int inputIndex, int sourcePort)
{
    const bool result = AnimationPlayable::SetInputConnection(source, inputIndex, sourcePort);
    // Covers a connection that changes the number of inputs; if the count is the same this returns
    // at once.
    ResizeLayers();
    return result;
}

void AnimationLayerMixerPlayable::SetInputWeight(int index, float weight)
{
    AnimationPlayable::SetInputWeight(index, weight);
    ResizeLayers();
    // Reads the weight back from the input instead of using the argument, so the layer holds the
    // value the base class kept. An index outside the inputs leaves the layers alone.
    if (index >= 0 && index < GetInputCount() && (size_t)index < m_Layers.size())
        m_Layers[index].m_LayerWeight = GetInputWeight(index);
}

void AnimationLayerMixerPlayable::Destroy()
{
    for (LayerInfo& layer : m_Layers)
    {
        DestroySkeletonMask(layer.m_SkeletonMask, m_Allocator);
        // Cleared because the destructor walks the same array and would otherwise free the mask a
        // second time.
        layer.m_SkeletonMask = nullptr;
    }
    AnimationPlayable::Destroy();
}

// Logs an error for a bad index, unlike GetLayerInfo and the other GetLayer accessors for bound
// data, which quietly return null or false.
bool AnimationLayerMixerPlayable::CheckLayer(int layer) const
{
    if (layer >= 0 && (size_t)layer < m_Layers.size())
        return true;
    ErrorString(FormatString("The layer mixer has no layer %d", layer).c_str());
    return false;
}

void AnimationLayerMixerPlayable::SetLayerWeight(int layer, float weight)
{
    if (CheckLayer(layer))
        m_Layers[layer].m_LayerWeight = weight;
}

float AnimationLayerMixerPlayable::GetLayerWeight(int layer) const
{
    return CheckLayer(layer) ? m_Layers[layer].m_LayerWeight : 0.0f;
}

// Needs no rebind, since LayerPass reads the flag on each pass. For a mixer with one layer the
// flag also decides whether the short path is taken.
void AnimationLayerMixerPlayable::SetLayerAdditive(int layer, bool additive)
{
    if (CheckLayer(layer))
        m_Layers[layer].m_Additive = additive ? 1 : 0;
}

// The mixer keeps its own copy of the skeleton mask, so the caller still owns the one passed in.
// Null removes the mask, and the layer then covers all bindings.
void AnimationLayerMixerPlayable::SetLayerMasks(int layer, const HumanPoseMask& humanMask, const SkeletonMask* skeletonMask)
{
    if (!CheckLayer(layer))
        return;
    LayerInfo& info = m_Layers[layer];
    info.m_HumanPoseMask = humanMask;
    DestroySkeletonMask(info.m_SkeletonMask, m_Allocator);
    info.m_SkeletonMask = skeletonMask != nullptr ? CopySkeletonMask(*skeletonMask, m_Allocator) : nullptr;
    // The skeleton mask is baked into the layer's value mask by AllocateBindings and has no effect
    // on values until that runs again. The human mask is read directly by each pass.
    MarkRebind(*this);
}

// The result points into m_Layers, so do not hold it across a change of the layer count.
const AnimationLayerMixerPlayable::LayerInfo* AnimationLayerMixerPlayable::GetLayerInfo(int layer) const
{
    return layer >= 0 && (size_t)layer < m_Layers.size() ? &m_Layers[layer] : nullptr;
}

// Checks against the bound count, not the current one, because the outputs exist only for the
// layers present at binding time.
const AnimationNodeOutput* AnimationLayerMixerPlayable::GetLayerOutput(int layer) const
{
    return layer >= 0 && layer < m_BoundLayerCount && (size_t)layer < m_LayerOutputs.size() ? m_LayerOutputs[layer] : nullptr;
}

const ValueArrayMask* AnimationLayerMixerPlayable::GetLayerValueMask(int layer) const
{
    return layer >= 0 && layer < m_BoundLayerCount && m_LayerMasks != nullptr ? m_LayerMasks[layer] : nullptr;
}

bool AnimationLayerMixerPlayable::GetLayerMovesRoot(int layer) const
{
    return layer >= 0 && layer < m_BoundLayerCount && m_LayerMovesRoot != nullptr && m_LayerMovesRoot[layer] != 0;
}

// Returns the records to the unbound state. The masks go before the array that holds them, and the
// count is reset last because the first loop depends on it.
void AnimationLayerMixerPlayable::FreeLayerRecords()
{
    for (int i = 0; i < m_BoundLayerCount; ++i)
        if (m_LayerMasks != nullptr)
            DestroyValueArrayMask(m_LayerMasks[i], m_Allocator);
    if (m_LayerMasks != nullptr)
        m_Allocator.Deallocate(m_LayerMasks);
    if (m_LayerMovesRoot != nullptr)
        m_Allocator.Deallocate(m_LayerMovesRoot);
    m_LayerMasks = nullptr;
    m_LayerMovesRoot = nullptr;
    for (AnimationNodeOutput* output : m_LayerOutputs)
        DestroyAnimationNodeOutput(output, m_Allocator);
    m_LayerOutputs.clear();
    m_BoundLayerCount = 0;
}

void AnimationLayerMixerPlayable::AllocateBindings(const AnimatorBindingInfo& info)
{
    if (IsBound())
        return;
    ResizeLayers();
    // Drops any records left from an earlier binding, whose pointers would be overwritten below.
    FreeLayerRecords();
    const int count = (int)m_Layers.size();
    bool complete = true;
    if (count > 0)
    {
        m_LayerMasks = static_cast<ValueArrayMask**>(m_Allocator.Allocate(sizeof(ValueArrayMask*) * (size_t)count, alignof(ValueArrayMask*)));
        m_LayerMovesRoot = static_cast<std::uint8_t*>(m_Allocator.Allocate((size_t)count, 1));
        // The two arrays are kept or dropped together. If either allocation fails, the bound count
        // stays 0, so LayerPass sees a mismatch with the real layer count and returns.
        complete = m_LayerMasks != nullptr && m_LayerMovesRoot != nullptr;
        if (!complete)
        {
            if (m_LayerMasks != nullptr)
                m_Allocator.Deallocate(m_LayerMasks);
            if (m_LayerMovesRoot != nullptr)
                m_Allocator.Deallocate(m_LayerMovesRoot);
            m_LayerMasks = nullptr;
            m_LayerMovesRoot = nullptr;
        }
    }
    if (complete)
    {
        m_BoundLayerCount = count;
        const AvatarConstant* avatar = info.m_AvatarConstant;
        std::uint32_t rootMotionPath = 0;
        // A separate flag records whether a path was found, so a path value of 0 is not mistaken
        // for a missing one.
        bool hasRootMotionPath = false;
        if (avatar != nullptr && avatar->m_RootMotionBoneIndex >= 0 && (std::uint32_t)avatar->m_RootMotionBoneIndex < avatar->m_SkeletonNameIDCount
            && avatar->m_SkeletonNameIDArray.Get() != nullptr)
        {
            rootMotionPath = avatar->m_SkeletonNameIDArray[(size_t)avatar->m_RootMotionBoneIndex];
            hasRootMotionPath = true;
        }
        for (int i = 0; i < count; ++i)
        {
            // Null results are stored as they are, to keep the list index equal to the layer
            // index. LayerPass looks for them before it uses any layer.
            m_LayerOutputs.push_back(CreateAnimationNodeOutputForInfo(info, m_Allocator));
            ValueArrayMask* mask = CreateValueArrayMask(info.m_ValueLayout, m_Allocator);
            m_LayerMasks[i] = mask;
            // Starts with everything on, so a layer without a skeleton mask, or an Animator
            // without generic bindings, is not restricted.
            if (mask != nullptr)
                SetValueMask(*mask, 1);
            const SkeletonMask* skeleton = m_Layers[i].m_SkeletonMask;
            if (mask != nullptr && skeleton != nullptr && info.m_GenericBindings != nullptr && info.m_GenericBindings->m_Bindings != nullptr)
            {
                const AnimatorGenericBindingRecord& bindings = *info.m_GenericBindings;
                for (std::uint32_t b = 0; b < bindings.m_BindingCount; ++b)
                {
                    const AnimatorValueBinding& binding = bindings.m_Bindings[b];
                    // Float bindings keep the 1 set above: the skeleton mask limits the other
                    // value types only.
                    if (binding.m_Type == kFloatType)
                        continue;
                    const std::uint8_t on = SkeletonMaskHasPath(*skeleton, binding.m_Path) ? 1 : 0;
                    // Indices come from the Animator's bindings: an index outside the mask's
                    // group is skipped rather than written.
                    switch (binding.m_Type)
                    {
                        case kIntType:
                            if (binding.m_Index < mask->m_IntCount)
                                mask->m_IntValues[binding.m_Index] = on;
                            break;
                        case kPositionType:
                            if (binding.m_Index < mask->m_PositionCount)
                                mask->m_PositionValues[binding.m_Index] = on;
                            break;
                        case kQuaternionType:
                            if (binding.m_Index < mask->m_QuaternionCount)
                                mask->m_QuaternionValues[binding.m_Index] = on;
                            break;
                        case kScaleType:
                            if (binding.m_Index < mask->m_ScaleCount)
                                mask->m_ScaleValues[binding.m_Index] = on;
                            break;
                        default:
                            break;
                    }
                }
            }
            // Layer 0 and layers without a skeleton mask always move the root. Another layer does
            // so only if its mask contains the root motion bone's path; with a mask of arm bones
            // alone, layer 1 gets 0 here.
            bool movesRoot = i == 0 || skeleton == nullptr;
            if (!movesRoot)
                movesRoot = hasRootMotionPath && SkeletonMaskHasPath(*skeleton, rootMotionPath);
            m_LayerMovesRoot[i] = movesRoot ? 1 : 0;
        }
    }
    // Called even if the layer arrays could not be allocated, so the base class still does its
    // part of the binding.
    AnimationPlayable::AllocateBindings(info);
}

void AnimationLayerMixerPlayable::ReleaseBindings()
{
    FreeLayerRecords();
    AnimationPlayable::ReleaseBindings();
}

void AnimationLayerMixerPlayable::CollectClipEvents(dynamic_array<AnimationClipEventRange>& events, float weight)
{
    for (int i = 0; i < GetInputCount() && (size_t)i < m_Layers.size(); ++i)
    {
        // Written as a negated comparison so that NaN is skipped as well as zero and negative
        // weights.
        if (GetInput(i).source == nullptr || !(m_Layers[i].m_LayerWeight > 0.0f))
            continue;
        // Weights multiply down the tree: a mixer weight of 0.5 and an input weight of 0.4 pass
        // 0.2 to the child.
        if (AnimationPlayable* child = ResolveInput(*this, i))
            child->CollectClipEvents(events, weight * GetInput(i).weight);
    }
}

void AnimationLayerMixerPlayable::EvaluateRootMotion(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output)
{
    LayerPass(info, input, output, false);
}

void AnimationLayerMixerPlayable::EvaluatePose(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output)
{
    LayerPass(info, input, output, true);
}

// Runs one pass over all layers; posePass selects the pose pass, otherwise it is the root motion
// pass. The caller's output must have both values and a value mask, or nothing is written.
void AnimationLayerMixerPlayable::LayerPass(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* outputRef, bool posePass)
{
    if (outputRef == nullptr || outputRef->m_Output == nullptr || outputRef->m_Output->m_Values == nullptr || outputRef->m_Output->m_ValuesMask == nullptr)
        return;
    // Bound records are sized for the layer count at binding time; a pass over a changed count
    // waits for the rebind.
    const int layers = GetInputCount();
    if (!IsBound() || layers != m_BoundLayerCount || (size_t)layers != m_Layers.size())
        return;
    // One missing record cancels the whole pass, because the code below dereferences the records
    // of each layer without another check.
    for (int i = 0; i < layers; ++i)
        if (m_LayerOutputs[i] == nullptr || m_LayerMasks[i] == nullptr)
            return;
    AnimationNodeOutput& output = *outputRef->m_Output;
    const ValueTransformIndex root = GetRootTransformIndex(info);

    // A single override layer has nothing to blend with, so the child writes straight into the
    // caller's output. No base array is needed and the input weight is not read on this path.
    if (layers == 1 && m_Layers[0].m_Additive == 0)
    {
        AnimationNodeOutput& layerOutput = *m_LayerOutputs[0];
        if (AnimationPlayable* child = ResolveInput(*this, 0))
        {
            AnimationNodeInput layerInput = input;
            layerInput.m_Additive = m_Layers[0].m_Additive;
            layerInput.m_HumanPoseMask = &m_Layers[0].m_HumanPoseMask;
            // The layer's own buffer serves as the current values here; it holds what earlier
            // passes copied into it.
            layerInput.m_CurrentValues = layerOutput.m_Values;
            if (posePass)
                child->EvaluatePose(info, layerInput, outputRef);
            else
                child->EvaluateRootMotion(info, layerInput, outputRef);
        }
        const ValueArrayMask& layerMask = *m_LayerMasks[0];
        if (!posePass)
        {
            // The child bypassed the layer's output, so the results are copied back into it, which
            // keeps GetLayerOutput useful on this path too.
            if (layerOutput.m_MotionOutput != nullptr && output.m_MotionOutput != nullptr)
                *layerOutput.m_MotionOutput = *output.m_MotionOutput;
            if (info.m_HasRootTransformBindings || input.m_GenericValuesWanted)
            {
                AndValueMask(layerMask, *output.m_ValuesMask);
                if (info.m_HasRootTransformBindings)
                {
                    CopyTransformValues(root, *output.m_Values, *layerOutput.m_Values);
                    CopyTransformValueMask(root, *output.m_ValuesMask, *layerOutput.m_ValuesMask);
                }
                if (input.m_GenericValuesWanted)
                {
                    CopyFloatValues(*output.m_Values, *layerOutput.m_Values);
                    CopyFloatValueMask(*output.m_ValuesMask, *layerOutput.m_ValuesMask);
                }
            }
        }
        else
        {
            // The mask has to be narrowed before the copies, since the value copy uses it to
            // decide what to take and the layer's mask must match.
            AndValueMask(layerMask, *output.m_ValuesMask);
            CopyValueArrayMasked(*output.m_Values, *layerOutput.m_Values, *output.m_ValuesMask);
            CopyValueMask(*output.m_ValuesMask, *layerOutput.m_ValuesMask);
            if (info.m_IsHuman && output.m_HumanPose != nullptr)
            {
                // Parts of the pose outside the layer's human mask are reset first, because the
                // child wrote directly into the caller's pose.
                HumanPoseResetUnmasked(*output.m_HumanPose, m_Layers[0].m_HumanPoseMask);
                CopyAnimationNodeHumanPoses(layerOutput, output, m_Layers[0].m_HumanPoseMask);
            }
        }
        return;
    }

    // The output starts with cleared motion and an empty mask, so a mixer without layers reports
    // no written values.
    ResetAnimationNodeMotion(output);
    ClearValueMask(*output.m_ValuesMask);
    if (layers == 0)
        return;
    // Temporary array holding the values each layer starts from. It is freed after the loop, so
    // the loop body may skip a layer with continue but must not return.
    ValueArray* base = CreateValueArray(info.m_ValueLayout, m_Allocator);
    if (base == nullptr)
    {
        ErrorString("No memory for the layer mixer's base values");
        return;
    }
    CopyValueArray(*output.m_Values, *base);
    // The defaults passed with the input win over those of the binding info; if both are null,
    // base takes their place below.
    const ValueArray* blendBase = input.m_DefaultValues != nullptr ? input.m_DefaultValues : info.m_DefaultValues;
    for (int j = 0; j < layers; ++j)
    {
        const float x = GetInput(j).weight;
        if (!(x > 0.0f))
            continue;
        AnimationPlayable* child = ResolveInput(*this, j);
        if (child == nullptr || child->GetDelay() > 0.0)
            continue;
        const LayerInfo& layer = m_Layers[j];
        AnimationNodeOutput& layerOutput = *m_LayerOutputs[j];
        // Brings in what the earlier layers wrote, so the child sees the stack so far as its
        // current values. Values no layer has written keep what the output held on entry.
        CopyValueArrayMasked(*output.m_Values, *base, *output.m_ValuesMask);
        // Works on a copy, so one layer's settings reach neither the caller nor the next layer.
        AnimationNodeInput layerInput = input;
        layerInput.m_Additive = layer.m_Additive;
        layerInput.m_HumanPoseMask = &layer.m_HumanPoseMask;
        layerInput.m_CurrentValues = base;
        AnimationNodeOutputRef layerRef;
        layerRef.m_Output = &layerOutput;
        // The layer output is reused from pass to pass. Without clearing these flags, a child that
        // writes no motion or pose would have its earlier result blended again.
        layerOutput.m_MotionValid = 0;
        layerOutput.m_HumanPoseValid = 0;
        if (posePass)
            child->EvaluatePose(info, layerInput, &layerRef);
        else
            child->EvaluateRootMotion(info, layerInput, &layerRef);

        // The child fills in the mask of what it wrote; the layer's mask then removes what this
        // layer may not touch. This must come before the blends, which read the result.
        AndValueMask(*m_LayerMasks[j], *layerOutput.m_ValuesMask);
        const bool additive = layer.m_Additive != 0;
        const ValueArray& from = blendBase != nullptr ? *blendBase : *base;
        if (!posePass)
        {
            // The root motion pass blends only the root transform and, on request, the float
            // values. The remaining values are left to the pose pass.
            if (info.m_HasRootTransformBindings)
                TransformValueBlendLayer(root, from, *layerOutput.m_Values, *layerOutput.m_ValuesMask, additive, *output.m_Values, *output.m_ValuesMask, x);
            if (input.m_GenericValuesWanted)
                FloatValueArrayBlendLayer(from, *layerOutput.m_Values, *layerOutput.m_ValuesMask, additive, *output.m_Values, *output.m_ValuesMask, x);
            // Only override layers blend motion into the output, and the root flag from binding
            // tells the blend whether this layer may move the root.
            if (layerOutput.m_MotionValid != 0 && !additive && output.m_MotionOutput != nullptr && layerOutput.m_MotionOutput != nullptr)
                MotionOutputLerp(*output.m_MotionOutput, *layerOutput.m_MotionOutput, m_LayerMovesRoot[j] != 0, info.m_IsHuman, layer.m_HumanPoseMask, x);
            output.m_MotionValid |= layerOutput.m_MotionValid;
        }
        else
        {
            ValueArrayBlendLayer(from, *layerOutput.m_Values, *layerOutput.m_ValuesMask, additive, *output.m_Values, *output.m_ValuesMask, x);
            if (info.m_IsHuman && layerOutput.m_HumanPoseValid != 0 && output.m_HumanPose != nullptr && layerOutput.m_HumanPose != nullptr)
            {
                // A local copy, because the hand bits are cleared to suit the avatar while the
                // layer's stored mask stays as the user set it.
                HumanPoseMask mask = layer.m_HumanPoseMask;
                const Human* human = info.m_AvatarConstant != nullptr ? info.m_AvatarConstant->m_Human.Get() : nullptr;
                // An avatar without human data counts as having neither hand, so both bits are
                // cleared.
                if (human == nullptr || !human->m_HasLeftHand)
                    mask.Set(kHumanPoseMaskLeftHand, false);
                if (human == nullptr || !human->m_HasRightHand)
                    mask.Set(kHumanPoseMaskRightHand, false);
                if (additive)
                    HumanPoseBlendAdditive(*output.m_HumanPose, *layerOutput.m_HumanPose, mask, x);
                else
                    HumanPoseBlendOverride(*output.m_HumanPose, *layerOutput.m_HumanPose, mask, x);
                // The second pose is blended only if the mask includes the root, and uses the same
                // mask, weight and mode as the first.
                if (mask.Test(kHumanPoseMaskRoot) && output.m_HumanPoseSecond != nullptr && layerOutput.m_HumanPoseSecond != nullptr)
                {
                    if (additive)
                        HumanPoseBlendAdditive(*output.m_HumanPoseSecond, *layerOutput.m_HumanPoseSecond, mask, x);
                    else
                        HumanPoseBlendOverride(*output.m_HumanPoseSecond, *layerOutput.m_HumanPoseSecond, mask, x);
                }
            }
            output.m_HumanPoseValid |= layerOutput.m_HumanPoseValid;
            // Collected with OR, so one contributing layer that asks for foot IK turns it on for
            // the whole output, whatever its weight.
            outputRef->m_IKOnFeet |= layerRef.m_IKOnFeet;
        }
    }
    DestroyValueArray(base, m_Allocator);
}
