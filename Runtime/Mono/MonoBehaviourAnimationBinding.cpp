/*
 * Lets an animation curve drive a script component's enabled state: a written float becomes a
 * SetEnabled call, and a read gives 0 or 1. One binding object, held in a file-level pointer, is
 * registered with the animation module for the MonoBehaviour type at initialisation and deleted at
 * clean-up.
 */
#include "Runtime/Mono/MonoBehaviourAnimationBinding.h"

#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Mono/MonoBehaviour.h"

#include <cstring>

namespace
{
MonoBehaviourPropertyBinding* g_MonoBehaviourBinding = nullptr;

Behaviour* BoundBehaviour(const BoundCurve& bound)
{
    // A curve whose target is null or not a Behaviour yields null; such a curve reads as 0 and its
    // writes are ignored.
    return bound.targetObject ? dynamic_zolva_cast<Behaviour>(bound.targetObject) : nullptr;
}
}

float MonoBehaviourPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    Behaviour* behaviour = BoundBehaviour(bound);
    return behaviour && behaviour->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    if (Behaviour* behaviour = BoundBehaviour(bound))
        behaviour->SetEnabled(value > 0.001f || value < -0.001f);
}

bool MonoBehaviourPropertyBinding::GenerateBinding(const char* attribute, bool isPPtr, GenericBinding&) const
{
    return !isPPtr && attribute != nullptr && std::strcmp(attribute, "m_Enabled") == 0;
}

const RTTI* MonoBehaviourPropertyBinding::BindValue(Object&, const GenericBinding&, BoundCurve&) const
{
    return &ValueTypeRecord::Bool;
}

void InitializeMonoBehaviourAnimationBinding()
{
    IAnimation* animation = GetAnimationInterface();
    // Without an animation module nothing is made, and a repeated call keeps the binding that is
    // already registered.
    if (animation == nullptr || g_MonoBehaviourBinding != nullptr)
        return;
    g_MonoBehaviourBinding = ZOLVA_NEW(MonoBehaviourPropertyBinding, kMemAnimation)();
    animation->RegisterCustomBinding(*TypeOf<MonoBehaviour>(), MonoBehaviourPropertyBinding::kBindingType, g_MonoBehaviourBinding);
}

void CleanupMonoBehaviourAnimationBinding()
{
    ZOLVA_DELETE(g_MonoBehaviourBinding, kMemAnimation);
    // A null pointer lets a later initialisation make and register a new binding.
    g_MonoBehaviourBinding = nullptr;
}

MonoBehaviourPropertyBinding* GetMonoBehaviourAnimationBinding()
{
    return g_MonoBehaviourBinding;
}
