#pragma once

// How animation clips drive a renderer: RendererAnimationBinding writes material slots from
// object-reference curves ("m_Materials.Array.data[N]"); RendererMaterialAnimationBinding writes
// material properties from float curves ("material._Color.a", "material._Glossiness") into the
// renderer-wide property sheet, leaving the materials themselves untouched.
//
// A material-property curve carries a 32-bit attribute: bits 0-27 the name's 28-bit CRC, bits
// 28-29 the vector component, bits 30-31 the kind (0 vector component, 1 colour component,
// 2 float). Once bound, the low 28 bits hold the low 28 bits of the property id instead.

#include "Runtime/Animation/AnimationBinding.h"

class Renderer;

enum RendererMaterialAttributeKind : uint32_t
{
    kRendererMaterialVector = 0,
    kRendererMaterialColor = 1,
    kRendererMaterialFloat = 2,
};

// The attribute of a property name hash, component and kind.
inline uint32_t MakeRendererMaterialAttribute(uint32_t nameHash, uint32_t component, uint32_t kind)
{
    return (nameHash & 0x0FFFFFFFu) | ((component & 3u) << 28) | ((kind & 3u) << 30);
}
inline uint32_t RendererMaterialAttributeName(uint32_t attribute) { return attribute & 0x0FFFFFFFu; }
inline uint32_t RendererMaterialAttributeComponent(uint32_t attribute) { return (attribute >> 28) & 3u; }
inline uint32_t RendererMaterialAttributeKindOf(uint32_t attribute) { return attribute >> 30; }

class RendererAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve& bound, float value) const override {}
    // A bound slot at or past the material count is ignored (reads 0).
    void SetPPtrValue(const BoundCurve& bound, InstanceID value) const override;
    InstanceID GetPPtrValue(const BoundCurve& bound) const override;
    // "m_Materials.Array.data[N]" on an object-reference curve, N not -1.
    bool GenerateBinding(const char* attribute, bool isPPtr, GenericBinding& outBinding) const override;
    // The slot index becomes the bound index; the value type is the Material class.
    const RTTI* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override;
    core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath) const override { return core::string(); }
    core::string CurveAttributeToSerializedPath(Object& target, const GenericBinding& binding) const override { return core::string(); }
};

class RendererMaterialAnimationBinding : public IAnimationBinding
{
public:
    // The renderer-wide sheet's value, else the first material that has the property, else 0.
    float GetFloatValue(const BoundCurve& bound) const override;
    // Into the renderer-wide sheet (made private to the renderer first).
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve& bound, InstanceID value) const override {}
    InstanceID GetPPtrValue(const BoundCurve& bound) const override { return kInstanceIDNone; }
    // "material.NAME" (float), "material.NAME.C" with C one of xyzw (vector) or rgba (colour).
    bool GenerateBinding(const char* attribute, bool isPPtr, GenericBinding& outBinding) const override;
    // Replaces the name hash by the property id's low 28 bits (all set when no name matches).
    const RTTI* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override;
    core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath) const override { return core::string(); }
    core::string CurveAttributeToSerializedPath(Object& target, const GenericBinding& binding) const override { return core::string(); }
};

// The bindings registered for the Renderer class while the animation module exists (null
// otherwise): the material-slot binding and the material-property binding.
RendererAnimationBinding* GetRendererMaterialSlotBinding();
RendererMaterialAnimationBinding* GetRendererMaterialPropertyBinding();

// Registration and release, from the Renderer class's set-up and clean-up.
void RegisterRendererMaterialBindings();
void CleanupRendererMaterialBindings();
