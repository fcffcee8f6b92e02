#pragma once

// The animation module's interface as other modules use it (GetAnimationInterface returns it, or
// null while the module is absent).

#include <cstdint>

struct RTTI;
class IAnimationBinding;

class IAnimation
{
public:
    virtual ~IAnimation() {}
    // Components of the class (and derived classes) resolve and write curves through the binding
    // stored at that index of the module's binding table.
    virtual void RegisterCustomBinding(const RTTI& type, int bindingType, IAnimationBinding* binding) = 0;
};

class AnimatedPropertyEvaluator;
class AnimationClip;
class Animator;
struct JobFence;

// The animation module's interface object: stateless, created at the module's start-up.
class MovaraAnimation : public IAnimation
{
public:
    // Node index of each bone in the avatar skeleton of an animator without a transform hierarchy.
    virtual bool BindSkinBonesToAvatar(Animator* animator, const std::uint32_t* boneIds, std::int32_t boneCount, std::uint16_t* nodeIndices);
    void RegisterCustomBinding(const RTTI& type, int bindingType, IAnimationBinding* binding) override;
    // What the animator's write jobs of this frame signal.
    virtual JobFence* GetAnimatorJobFence(Animator* animator);
    // Null for a null source; target is the script object whose fields the clip's curves drive.
    virtual AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(AnimationClip* source, void* target);
    // Destroys the evaluator and clears the pointer.
    virtual void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator** evaluator);
};
