#pragma once

// The animation module's interface as other modules use it (GetAnimationInterface returns it, or
// null while the module is absent).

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

// The animation module's interface object: stateless, created at the module's start-up.
class MovaraAnimation : public IAnimation
{
public:
    void RegisterCustomBinding(const RTTI& type, int bindingType, IAnimationBinding* binding) override;
    // Null for a null source; target is the script object whose fields the clip's curves drive.
    virtual AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(AnimationClip* source, void* target);
    // Destroys the evaluator and clears the pointer.
    virtual void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator** evaluator);
};
