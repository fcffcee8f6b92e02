#pragma once

// The animation binding of rect transforms: curves on "m_AnchoredPosition.x", "m_SizeDelta.y", ...
// go through the rect transform's own setters, so animated values update the rectangle, the
// transform, the child rectangles and the layout drivers as a script assignment would.

#include "Runtime/Animation/GenericPropertyBinding.h"

class RectTransformPropertyBinding : public IAnimationBinding
{
public:
    // Binding type of rect transforms in the animation module's table.
    enum { kBindingType = 28 };

    explicit RectTransformPropertyBinding(GenericPropertyBinding* table) : m_Table(table) {}

    float GetFloatValue(const BoundCurve& bound) const override { return m_Table->GetFloatValue(bound); }
    void SetFloatValue(const BoundCurve& bound, float value) const override { m_Table->SetFloatValue(bound, value); }
    void SetPPtrValue(const BoundCurve& bound, InstanceID value) const override {}
    InstanceID GetPPtrValue(const BoundCurve& bound) const override { return m_Table->GetPPtrValue(bound); }
    bool GenerateBinding(const char* attribute, bool isPPtr, GenericBinding& outBinding) const override
    {
        return m_Table->GenerateBinding(attribute, isPPtr, outBinding);
    }
    const RTTI* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override
    {
        return m_Table->BindValue(target, binding, outBound);
    }
    core::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return core::string(); }
    core::string CurveAttributeToSerializedPath(Object&, const GenericBinding&) const override { return core::string(); }

    GenericPropertyBinding* GetTable() const { return m_Table; }

private:
    GenericPropertyBinding* m_Table;
};

// Creates the binding and registers it with the animation module (only when the module exists).
void InitializeRectTransformAnimationBinding();
// Frees the table, then the binding.
void CleanupRectTransformAnimationBinding();
// The registered binding, null when none.
RectTransformPropertyBinding* GetRectTransformAnimationBinding();
