#pragma once

// A controller that plays another controller (its base) with some of the base's clips replaced.
// Layers, state machines, parameters and behaviours stay the base's; the override answers the
// base's queries and keeps three caches derived from the base's clips and its own clip map,
// dropped whenever the base, one of the clips or the map changes.

#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Misc/UserList.h"
#include "Runtime/Serialization/TransferForward.h"

class AnimationClip;
struct AnimationSetBindings;

struct AnimationClipOverride
{
    DECLARE_SERIALIZE(AnimationClipOverride)
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;
};

struct AnimationClipOverrideMap
{
    dynamic_array<AnimationClipOverride> m_Clips{kMemAnimation};
};

class AnimatorOverrideController : public RuntimeAnimatorController
{
    ZOLVA_DECLARE_CLASS(AnimatorOverrideController, RuntimeAnimatorController)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    const movara::animation::ControllerConstant* GetControllerConstant(bool forceBuild) override;
    const AnimationSetBindings* GetAnimationSetBindings() override;
    // The base's clip list with the overrides applied.
    dynamic_array<InstanceID> GetAnimationClips() const override;
    core::string GetStringFromID(std::uint32_t id) const override;
    dynamic_array<InstanceID> GetBehaviours() const override;
    dynamic_array<InstanceID> FindBehaviours(std::uint32_t stateKey, std::int32_t layerIndex) const override;
    bool IsControllerThreadSafe() const override;
    const AnimationClipOverrideMap* GetOverrideClips() const override { return &m_ClipMap; }
    // The override ids aligned with the original clips (0 where an original has no entry).
    dynamic_array<InstanceID> CollectMotionIds() const override;

    // The base's clips, ascending by instance id, without duplicates.
    const dynamic_array<InstanceID>& GetOriginalClips() const;

    void RebuildCaches();
    void ClearCaches();

    RuntimeAnimatorController* GetController() const;
    void SetController(RuntimeAnimatorController* controller);
    dynamic_array<AnimationClipOverride>& GetClips() { return m_ClipMap.m_Clips; }
    // Replaces the map; the caches go and the users hear of it.
    void SetClips(const dynamic_array<AnimationClipOverride>& clips);

private:
    void OnBaseOrClipChanged();
    const AnimationClipOverride* FindEntry(InstanceID original) const;

    PPtr<RuntimeAnimatorController> m_Controller;
    AnimationClipOverrideMap m_ClipMap;
    AnimationSetBindings* m_ClipSet = nullptr;
    movara::memory::HeapAllocator m_CacheAllocator;
    UserListNode m_BaseLink;
    mutable dynamic_array<InstanceID> m_OriginalClips;
    mutable dynamic_array<InstanceID> m_OverriddenClips;
};
