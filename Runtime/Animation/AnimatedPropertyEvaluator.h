#pragma once

// Animates the fields of one script object from the float curves of a clip: each curve's
// attribute names a field path of the object (Runtime/Animation/AnimatedScriptFields.h), and
// Evaluate writes every bound curve's value at a time into the object.

#include "Runtime/Animation/AnimatedScriptFields.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/AnimationCurve.h"

class AnimationClip;

class AnimatedPropertyEvaluator
{
public:
    struct BoundCurve
    {
        ScriptFieldAccessor field;
        AnimationCurve curve;

        BoundCurve() : field(), curve(kMemAnimation) {}
    };

    AnimatedPropertyEvaluator();
    virtual ~AnimatedPropertyEvaluator();

    // Writes every bound curve's value at time into objectData (the script object).
    virtual void Evaluate(void* objectData, float time);

    // Binds the clip's float curves against the target's class; unresolved curves are dropped.
    void Bind(AnimationClip& clip, ScriptingObjectPtr target);
    size_t GetBoundCurveCount() const { return m_Curves.size(); }
    const BoundCurve& GetBoundCurve(size_t index) const { return *m_Curves[index]; }

private:
    AnimatedPropertyEvaluator(const AnimatedPropertyEvaluator&) = delete;
    AnimatedPropertyEvaluator& operator=(const AnimatedPropertyEvaluator&) = delete;

    dynamic_array<BoundCurve*> m_Curves;
};

// Null for a null clip; otherwise a new evaluator (animation label) bound against the target.
AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(AnimationClip* clip, ScriptingObjectPtr target);
void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator* evaluator);
