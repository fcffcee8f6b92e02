#pragma once

// The legacy Animation component's curve binding: the distinct bindings of all its states'
// clips collected into one table of bound curves, each resolved once below the component's game
// object (transform channels, game object activity, material properties of a renderer, or any
// serialized field through the generic bindings), and per state an array that maps a bound-curve
// index to the state's own curve for it. The same single-binding resolution serves the one-shot
// sampling of a clip on a game object.

#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/AnimationCurve.h"

#include <cstdint>
#include <functional>

class AnimationClip;
class Transform;
struct RTTI;

struct LegacyCurveBindingKey
{
    // Transform path below the component's game object, "" for the game object itself.
    const char* path;
    // Transform for the four transform curve kinds, else the float curve's class.
    const RTTI* type;
    // "m_LocalRotation", "m_LocalEuler", "m_LocalPosition", "m_LocalScale" or the float curve's attribute.
    const char* attribute;
    // The script asset of a script-field curve, else null.
    Object* script;
    int hash;
};

bool operator==(const LegacyCurveBindingKey& a, const LegacyCurveBindingKey& b);

struct LegacyBoundCurve : public BoundCurve
{
    InstanceID targetInstanceID;
    // Which active states animate this curve (the blending's bookkeeping).
    uint32_t activeStateMask;
};

// Material kinds (14-16) pack their bind type word: kind in the low 5 bits, the shader property
// id in the next 24 and the component in the top 3. The property's whole id is also kept in
// customBoundIndex: ids of built-in names use the top bits, which the packed word cannot hold.
inline int32_t PackLegacyMaterialBindType(int kind, int propertyID, int component)
{
    return (int32_t)(((uint32_t)kind & 0x1Fu) | (((uint32_t)propertyID & 0xFFFFFFu) << 5) | (((uint32_t)component & 7u) << 29));
}
inline int LegacyBindKind(int32_t bindType)
{
    const int kind = (int)((uint32_t)bindType & 0x1Fu);
    return kind >= kBindMaterialFloat && kind <= kBindMaterialScaleOffset ? kind : bindType;
}
inline int LegacyMaterialComponent(int32_t bindType) { return (int)(((uint32_t)bindType >> 29) & 7u); }
// Material bindings keep the material index in the target pointer field.
inline int LegacyMaterialIndex(const BoundCurve& bound) { return (int)(intptr_t)bound.targetPtr; }

// XXH32(path) ^ class id ^ XXH32(attribute) (seed 0x8f37154b); results below 2 become 2.
int ComputeLegacyBindingHash(const char* path, const RTTI* type, const char* attribute);

// The leaf of the resolution for transforms, game objects, materials (target: the renderer) and
// serialized fields. outAddress is the field's address (the material index for materials).
bool BindTypedProperty(const RTTI* type, Object& target, const char* attribute, void*& outAddress, int32_t& outBindType,
                       int32_t* outPropertyID = nullptr);
// Resolves one key below root into bound (left unbound on failure).
bool BindProperty(const LegacyCurveBindingKey& key, Transform& root, LegacyBoundCurve& bound);

// A curve is usable when it has a key and its first and last key times are finite.
bool IsUsableLegacyCurve(const AnimationCurve& curve);
bool IsUsableLegacyCurve(const AnimationCurveQuat& curve);
bool IsUsableLegacyCurve(const AnimationCurveVec3& curve);

// AwakeFromLoad(16) on the target of a field write (bind types 5, 6, 10, 11).
void NotifyTargetAfterWrite(const LegacyBoundCurve& bound);

// Writes a sampled float through a bound curve of a generic or material kind (not transforms);
// returns whether the target needs NotifyTargetAfterWrite.
bool WriteLegacyBoundFloat(const LegacyBoundCurve& bound, float value);

// One state's part in a rebind.
struct LegacyStateBinding
{
    AnimationClip* clip = nullptr;
    // With mixing transforms: whether a transform curve's target may be animated by this state.
    std::function<bool(Transform&)> admitsTransform;
    // Filled with one entry per bound curve: the state's curve for it (AnimationCurveQuat for bind
    // type 2, AnimationCurveVec3 for 1, 3 and 4, AnimationCurve otherwise) or null.
    dynamic_array<const void*>* curves = nullptr;
};

// Rebuilds the bound-curve table and every state's curve array; unbound keys are compacted away.
// root null (the component's game object has no transform): the table and arrays are emptied.
void RebindLegacyCurves(Transform* root, LegacyStateBinding* states, size_t stateCount, dynamic_array<LegacyBoundCurve>& boundCurves,
                        dynamic_array<Transform*>& animatedRoots);

// Whether every bound target is still the object recorded for it. False: the caller clears the
// table and rebinds before writing anything.
bool ValidateBoundTargets(const dynamic_array<LegacyBoundCurve>& boundCurves);
