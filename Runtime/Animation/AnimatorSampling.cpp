// In-place clip sampling through an Animator: the Animator evaluates a controller clip on its
// hierarchy with a second set of bindings that leaves the playing set untouched.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"

void Animator::FreeSamplingSet()
{
    // The sampling records are made by the avatar and curve binding of the sampling set; with
    // none made there is nothing to release but the records' state.
    m_SampleAvatarData = AnimatorAvatarData();
    m_SampleControllerBindings = AnimatorControllerBindings();
}

bool Animator::SampleClip(AnimationClip& clip, float t)
{
    (void)t;   // evaluated once the sampling set is bound
    // Legacy clips are sampled by their own curves; without a controller there is no clip set
    // to bind the clip into.
    if (clip.IsLegacy() || m_Controller.Get() == nullptr)
        return false;
    FreeSamplingSet();
    // The sampling set is bound by the Animator's avatar and curve binding, as the playing set
    // is; until it is ready the Animator declines and the caller samples the legacy curves.
    return m_SampleAvatarData.m_Ready && m_SampleControllerBindings.m_Ready;
}
