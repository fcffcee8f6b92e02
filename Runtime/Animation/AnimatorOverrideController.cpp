/*
 * Presents another controller with some of its animation clips swapped: the state machine, strings
 * and behaviours come from the base controller, while the clip list is the base's with the
 * overrides put in. The clip lists and the bindings are caches, filled on first use and emptied
 * whenever the base or a clip changes. Each such change is also passed on to this controller's
 * users, so that they fetch the data again. Queries reach the base through GetController, which
 * treats a circular chain as having no base.
 */
#include "Runtime/Animation/AnimatorOverrideController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>

ZOLVA_IMPLEMENT_CLASS(AnimatorOverrideController, 221, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController)

template<class TransferFunction>
void AnimationClipOverride::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_OriginalClip);
    TRANSFER(m_OverrideClip);
}

template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Controller);
    transfer.Transfer(m_ClipMap.m_Clips, "m_Clips");
    transfer.Align();
}

AnimatorOverrideController::AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_CacheAllocator(label), m_BaseLink(this), m_OriginalClips(label), m_OverriddenClips(label)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    ClearCaches();
}

void AnimatorOverrideController::InitializeClass()
{
    REGISTER_MESSAGE_VOID(AnimatorOverrideController, kOnDidModifyAnimatorController, OnBaseOrClipChanged);
    REGISTER_MESSAGE_VOID(AnimatorOverrideController, kOnDidModifyMotion, OnBaseOrClipChanged);
    REGISTER_MESSAGE_VOID(AnimatorOverrideController, kOnDidDeleteMotion, OnBaseOrClipChanged);
}

// Links this object to the base's user list so that changes there are reported here, then drops
// the old caches and notifies users.
void AnimatorOverrideController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_BaseLink.Clear();
    RuntimeAnimatorController* base = GetController();
    if (base != nullptr)
        m_BaseLink.SetTarget(&base->GetUserList());
    OnBaseOrClipChanged();
    // A notified user may already have asked for the bindings and so caused the rebuild; it is not
    // repeated then.
    if (m_ClipSet == nullptr)
        RebuildCaches();
}

void AnimatorOverrideController::MainThreadCleanup()
{
    // The link is cut first, so that the base can no longer notify this object while it is being
    // torn down.
    m_BaseLink.Clear();
    Super::MainThreadCleanup();
    ClearCaches();
}

RuntimeAnimatorController* AnimatorOverrideController::GetController() const
{
    // Overrides whose bases lead back to this one form a ring that would forward every query
    // round for ever: such a ring has no base.
    RuntimeAnimatorController* base = m_Controller.Get();
    const RuntimeAnimatorController* step = base;
    for (int depth = 0; step != nullptr; ++depth)
    {
        // The depth limit also ends rings that do not contain this object, such as a base A whose
        // own base B leads back to A; the first test alone would never stop there.
        if (step == this || depth > 64)
            return nullptr;
        const AnimatorOverrideController* over = dynamic_cast<const AnimatorOverrideController*>(step);
        step = over != nullptr ? over->m_Controller.Get() : nullptr;
    }
    return base;
}

void AnimatorOverrideController::SetController(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    m_BaseLink.Clear();
    // Linked through GetController instead of the argument, so a controller that would close a
    // ring is stored but not linked.
    if (RuntimeAnimatorController* base = GetController())
        m_BaseLink.SetTarget(&base->GetUserList());
    OnBaseOrClipChanged();
}

void AnimatorOverrideController::SetClips(const dynamic_array<AnimationClipOverride>& clips)
{
    m_ClipMap.m_Clips = clips;
    OnBaseOrClipChanged();
}

void AnimatorOverrideController::OnBaseOrClipChanged()
{
    // Emptied before the notification, because a user may query the clips or bindings while
    // handling it and must not get the old ones.
    ClearCaches();
    NotifyUsers(kOnDidModifyAnimatorController);
}

void AnimatorOverrideController::ClearCaches()
{
    m_OriginalClips.clear();
    m_OverriddenClips.clear();
    // The bindings must go back to the same allocator that RebuildCaches created them with.
    if (m_ClipSet != nullptr)
        DestroyAnimationSetBindings(m_ClipSet, m_CacheAllocator);
    m_ClipSet = nullptr;
}

void AnimatorOverrideController::RebuildCaches()
{
    ClearCaches();
    RuntimeAnimatorController* base = GetController();
    if (base == nullptr || base->GetControllerConstant(true) == nullptr)
    {
        // Nothing to override: the map is dropped with the base.
        m_ClipMap.m_Clips.clear();
        m_ClipMap.m_Clips.shrink_to_fit();
        return;
    }
    RefreshDependencies();
    // Fills the overridden list as a side effect. The bindings are built from it in the same
    // order, which is the order of the base's clips.
    const dynamic_array<InstanceID> overridden = GetAnimationClips();
    dynamic_array<PPtr<AnimationClip> > clips(kMemAnimation);
    for (InstanceID id : overridden)
        clips.push_back(PPtr<AnimationClip>(id));
    m_ClipSet = CreateAnimationSetBindingsFromReferences(clips, m_CacheAllocator);
}

// A linear search in which the first entry wins if an original clip is listed twice. Returns null
// for a clip without an entry.
const AnimationClipOverride* AnimatorOverrideController::FindEntry(InstanceID original) const
{
    for (const AnimationClipOverride& entry : m_ClipMap.m_Clips)
        if (entry.m_OriginalClip.GetInstanceID() == original)
            return &entry;
    return nullptr;
}

// The base's constant is returned unchanged, since overriding affects clips and not the state
// machine.
const movara::animation::ControllerConstant* AnimatorOverrideController::GetControllerConstant(bool forceBuild)
{
    RuntimeAnimatorController* base = GetController();
    return base != nullptr ? base->GetControllerConstant(forceBuild) : nullptr;
}

const AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    if (m_ClipSet == nullptr)
        RebuildCaches();
    return m_ClipSet;
}

dynamic_array<InstanceID> AnimatorOverrideController::GetAnimationClips() const
{
    RuntimeAnimatorController* base = GetController();
    // An empty list doubles as the mark for not yet built, so a base without clips is asked again
    // on each call.
    if (m_OverriddenClips.empty() && base != nullptr)
    {
        for (InstanceID id : base->GetAnimationClips())
        {
            const AnimationClipOverride* entry = FindEntry(id);
            // The result keeps the base's order and duplicates, one ID per base clip. A clip
            // without an entry, or whose override does not resolve to an object, keeps its
            // original.
            if (entry == nullptr)
                m_OverriddenClips.push_back(id);
            else if (entry->m_OverrideClip.Get() != nullptr)
                m_OverriddenClips.push_back(entry->m_OverrideClip.GetInstanceID());
            else
                m_OverriddenClips.push_back(entry->m_OriginalClip.GetInstanceID());
        }
    }
    dynamic_array<InstanceID> result(kMemDynamicArray);
    result.assign(m_OverriddenClips.begin(), m_OverriddenClips.end());
    return result;
}

const dynamic_array<InstanceID>& AnimatorOverrideController::GetOriginalClips() const
{
    RuntimeAnimatorController* base = GetController();
    if (m_OriginalClips.empty() && base != nullptr)
    {
        const dynamic_array<InstanceID> clips = base->GetAnimationClips();
        m_OriginalClips.assign(clips.begin(), clips.end());
        // Sorted so that equal IDs become neighbours, which std::unique needs: 7, 3, 7 becomes 3,
        // 7. Positions therefore do not correspond to those in GetAnimationClips.
        std::sort(m_OriginalClips.begin(), m_OriginalClips.end());
        m_OriginalClips.erase(std::unique(m_OriginalClips.begin(), m_OriginalClips.end()), m_OriginalClips.end());
    }
    return m_OriginalClips;
}

dynamic_array<InstanceID> AnimatorOverrideController::CollectMotionIds() const
{
    dynamic_array<InstanceID> ids(kMemDynamicArray);
    for (InstanceID original : GetOriginalClips())
    {
        const AnimationClipOverride* entry = FindEntry(original);
        // One ID for each original, in the sorted order of GetOriginalClips. An original without
        // an entry yields the none ID here, not its own, unlike in GetAnimationClips.
        ids.push_back(entry != nullptr ? entry->m_OverrideClip.GetInstanceID() : kInstanceIDNone);
    }
    return ids;
}

core::string AnimatorOverrideController::GetStringFromID(std::uint32_t id) const
{
    RuntimeAnimatorController* base = GetController();
    return base != nullptr ? base->GetStringFromID(id) : core::string();
}

dynamic_array<InstanceID> AnimatorOverrideController::GetBehaviours() const
{
    RuntimeAnimatorController* base = GetController();
    return base != nullptr ? base->GetBehaviours() : dynamic_array<InstanceID>(kMemDynamicArray);
}

dynamic_array<InstanceID> AnimatorOverrideController::FindBehaviours(std::uint32_t stateKey, std::int32_t layerIndex) const
{
    RuntimeAnimatorController* base = GetController();
    return base != nullptr ? base->FindBehaviours(stateKey, layerIndex) : dynamic_array<InstanceID>(kMemDynamicArray);
}

bool AnimatorOverrideController::IsControllerThreadSafe() const
{
    RuntimeAnimatorController* base = GetController();
    // Without a base the answer is no.
    return base != nullptr && base->IsControllerThreadSafe();
}
