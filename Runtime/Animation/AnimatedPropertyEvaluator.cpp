/*
 * Bind resolves curve attributes to field offsets once; Evaluate then samples each bound curve and
 * writes through its offset with no name lookup. Bind appends, so a second call adds to the first.
 * Until a curve is bound, Evaluate writes nothing.
 */
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"

#include "Runtime/Animation/AnimationClip.h"

AnimatedPropertyEvaluator::AnimatedPropertyEvaluator() : m_Curves(kMemAnimation)
{
}

AnimatedPropertyEvaluator::~AnimatedPropertyEvaluator()
{
    for (BoundCurve* curve : m_Curves)
        ZOLVA_DELETE(curve, kMemAnimation);
    m_Curves.clear();
}

void AnimatedPropertyEvaluator::Bind(AnimationClip& clip, ScriptingObjectPtr target)
{
    if (target == nullptr)
        return;
    for (const FloatCurve& source : clip.GetFloatCurves())
    {
        ScriptFieldAccessor accessor;
        // Also false when the field exists but is not a boolean, float or double.
        if (!ResolveScriptField(source.attribute.c_str(), target, accessor))
            continue;
        BoundCurve* bound = ZOLVA_NEW(BoundCurve, kMemAnimation)();
        bound->field = accessor;
        bound->curve = source.curve;
        m_Curves.push_back(bound);
    }
}

void AnimatedPropertyEvaluator::Evaluate(void* objectData, float time)
{
    if (objectData == nullptr)
        return;
    // Offsets come from the Bind target's class, so objectData must share that layout.
    for (BoundCurve* bound : m_Curves)
    {
        const AnimationCurve& curve = bound->curve;
        // A lone key of value 2.0 yields 2.0 at any time.
        const float value = curve.GetKeyCount() == 1 ? curve.GetKey(0).value : curve.Evaluate(time);
        WriteScriptField(bound->field, objectData, value);
    }
}

AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(AnimationClip* clip, ScriptingObjectPtr target)
{
    if (clip == nullptr)
        return nullptr;
    AnimatedPropertyEvaluator* evaluator = ZOLVA_NEW(AnimatedPropertyEvaluator, kMemAnimation)();
    // A null target still yields an evaluator, with zero curves.
    evaluator->Bind(*clip, target);
    return evaluator;
}

void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator* evaluator)
{
    if (evaluator != nullptr)
        ZOLVA_DELETE(evaluator, kMemAnimation);
}
