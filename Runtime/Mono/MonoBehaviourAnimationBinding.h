#pragma once

// The animation binding of script components: a curve on "m_Enabled" switches the component on
// and off through Behaviour::SetEnabled, so the usual OnEnable and OnDisable calls follow. No other
// attribute of a script component is animated through it.

#include "Runtime/Animation/AnimationBinding.h"

class MonoBehaviourPropertyBinding : public IAnimationBinding
{
public:
    // Binding type of script components in the animation module's table.
    enum { kBindingType = 24 };

    // 1 while the bound component is enabled, else 0.
    float GetFloatValue(const BoundCurve& bound) const override;
    // Enabled for values outside [-0.001, 0.001], disabled within.
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, InstanceID) const override {}
    InstanceID GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Claims exactly "m_Enabled" on a value curve; the binding is left as the caller made it.
    bool GenerateBinding(const char* attribute, bool isPPtr, GenericBinding& outBinding) const override;
    // The value is a bool.
    const RTTI* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override;
    core::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return core::string(); }
    core::string CurveAttributeToSerializedPath(Object&, const GenericBinding&) const override { return core::string(); }
};

// Made and registered by the script component's class initialisation when the animation module
// exists; freed by its clean-up.
void InitializeMonoBehaviourAnimationBinding();
void CleanupMonoBehaviourAnimationBinding();
// The registered binding, null when none.
MonoBehaviourPropertyBinding* GetMonoBehaviourAnimationBinding();
