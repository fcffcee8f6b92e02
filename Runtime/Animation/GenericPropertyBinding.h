#pragma once

// A ready-made animation binding for component classes whose animatable properties are a few
// scalars: a table of at most 16 property paths, each keyed by the CRC-32 of its text, with a getter
// and a setter that read and write the value as a float. A class fills one table in its start-up
// callback and registers it with the animation module under its own binding type.

#include "Runtime/Animation/AnimationBinding.h"

class GenericPropertyBinding : public IAnimationBinding
{
public:
    enum { kMaxProperties = 16 };

    typedef float (*Getter)(Object& target);
    typedef void (*Setter)(Object& target, float value);

    GenericPropertyBinding();

    // Stores the property at the next index (the caller keeps within 16).
    void AddProperty(const char* path, const RTTI* valueType, Getter getter, Setter setter, uint8_t flag = 0);
    uint32_t GetPropertyCount() const { return m_Count; }
    uint32_t GetPropertyHash(uint32_t index) const { return m_Hashes[index]; }

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve& bound, InstanceID value) const override {}
    InstanceID GetPPtrValue(const BoundCurve& bound) const override { return kInstanceIDNone; }
    bool GenerateBinding(const char* attribute, bool isPPtr, GenericBinding& outBinding) const override;
    const RTTI* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override;
    core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath) const override
    {
        return core::string();
    }
    core::string CurveAttributeToSerializedPath(Object& target, const GenericBinding& binding) const override
    {
        return core::string();
    }

    // The entry of an attribute hash; -1 when none.
    int FindProperty(uint32_t hash) const;

private:
    uint32_t m_Hashes[kMaxProperties];
    Getter m_Getters[kMaxProperties];
    Setter m_Setters[kMaxProperties];
    const RTTI* m_ValueTypes[kMaxProperties];
    uint8_t m_Flags[kMaxProperties];
    uint32_t m_Count;
};

// Conventions of the registering classes: a bool property reads as 1 or 0 and is set when the value
// lies outside [-0.001, 0.001]; an integer property is set from the value rounded half up.
inline float BoolToAnimatedFloat(bool value) { return value ? 1.0f : 0.0f; }
inline bool AnimatedFloatToBool(float value) { return value < -0.001f || value > 0.001f; }
int AnimatedFloatToInt(float value);
