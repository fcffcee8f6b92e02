#pragma once

// Stacks its inputs as layers: layer 0 is the base, every further layer is blended over the
// result so far, overriding it or adding to it, restricted by a human pose mask and a skeleton
// mask.

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Movara/SkeletonMask.h"

#include <vector>

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    struct LayerInfo
    {
        movara::animation::SkeletonMask* m_SkeletonMask = nullptr;
        movara::animation::HumanPoseMask m_HumanPoseMask = movara::animation::FullHumanPoseMask();
        float m_LayerWeight = 0.0f;
        std::uint8_t m_Reserved = 0;
        std::uint8_t m_Additive = 0;
    };

    static const AnimationPlayableDescriptor kDescriptor;

    AnimationLayerMixerPlayable();
    ~AnimationLayerMixerPlayable() override;

    ScriptingClassPtr GetPlayableType() const override;
    bool SetInputCount(int n, ScriptingExceptionPtr* exception = nullptr) override;
    bool SetInputConnection(Playable* source, int inputIndex, int sourcePort) override;
    void SetInputWeight(int index, float weight) override;
    void Destroy() override;

    void EvaluateRootMotion(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output) override;
    void EvaluatePose(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output) override;
    void CollectClipEvents(dynamic_array<AnimationClipEventRange>& events, float weight) override;
    void AllocateBindings(const AnimatorBindingInfo& info) override;
    void ReleaseBindings() override;

    // Layer operations log and ignore a layer index outside the inputs.
    void SetLayerWeight(int layer, float weight);
    float GetLayerWeight(int layer) const;
    void SetLayerAdditive(int layer, bool additive);
    void SetLayerMasks(int layer, const movara::animation::HumanPoseMask& humanMask, const movara::animation::SkeletonMask* skeletonMask);
    // Null for an index outside the inputs.
    const LayerInfo* GetLayerInfo(int layer) const;
    int GetLayerCount() const { return (int)m_Layers.size(); }
    // The bound per-layer records (null when unbound or out of range).
    const movara::animation::AnimationNodeOutput* GetLayerOutput(int layer) const;
    const movara::animation::ValueArrayMask* GetLayerValueMask(int layer) const;
    bool GetLayerMovesRoot(int layer) const;

private:
    void ResizeLayers();
    bool CheckLayer(int layer) const;
    void FreeLayerRecords();
    void LayerPass(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output, bool posePass);

    std::vector<movara::animation::AnimationNodeOutput*> m_LayerOutputs;
    movara::animation::ValueArrayMask** m_LayerMasks;
    std::int32_t m_BoundLayerCount;
    std::uint8_t* m_LayerMovesRoot;
    std::vector<LayerInfo> m_Layers;
};

AnimationLayerMixerPlayable* CreateAnimationLayerMixerPlayable(PlayableGraph& graph, int layerCount);

