#pragma once

// The animation module's description of one animated value (GenericBinding), the same value
// resolved on a target (BoundCurve), and the interface through which other modules make their own
// properties animatable (IAnimationBinding). Only what the object layer's bindings use is here;
// the animation module resolves curves through these records.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/CoreString.h"

#include <cstdint>

class IAnimationBinding;

struct GenericBinding
{
    // CRC-32 of the target's path relative to the animated root.
    uint32_t path;
    // CRC-32 of the attribute name, or whatever a custom binding stores.
    uint32_t attribute;
    // Script asset of script-field bindings, else 0.
    int32_t script;
    // Persistent class id of the target.
    int32_t typeID;
    // 0 none; otherwise the index of the custom binding that claimed the curve.
    uint8_t customType;
    uint8_t isPPtrCurve;
    // Run-time flag: the curve writes an integer value.
    uint8_t isIntCurve;
};

struct BoundCurve
{
    void* targetPtr;
    int32_t bindType;
    IAnimationBinding* customBinding;
    Object* targetObject;
    // The entry a custom binding resolved the attribute to.
    int32_t customBoundIndex;
};

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() {}
    // Slot 0.
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    // Slot 1.
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    // Slot 2.
    virtual void SetPPtrValue(const BoundCurve& bound, InstanceID value) const = 0;
    // Slot 3.
    virtual InstanceID GetPPtrValue(const BoundCurve& bound) const = 0;
    // Slot 4: claims the curve of the attribute (and may rewrite the binding's attribute).
    virtual bool GenerateBinding(const char* attribute, bool isPPtr, GenericBinding& outBinding) const = 0;
    // Slot 5: the value's type record ("float", "bool", "int" or an object class), or null.
    virtual const RTTI* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const = 0;
    // Slots 6 and 7: editor-facing paths; empty in every implementation of this program.
    virtual core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath) const = 0;
    virtual core::string CurveAttributeToSerializedPath(Object& target, const GenericBinding& binding) const = 0;
};
