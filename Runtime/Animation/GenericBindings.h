#pragma once

// Generic curve bindings: every animated value that is not a transform channel is described by a
// GenericBinding (hashes of path and attribute, class, script, flags), resolved once on a
// hierarchy into a BoundCurve that points at the animated field (found through the owner's
// generated type tree: byte offsets, script fields flagged by bit 31) or at a custom binding of
// another module, and then written through that BoundCurve. The process keeps one context with
// the custom binding registry and the per-class attribute tables.

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

class GameObject;
struct RTTI;

// What a BoundCurve writes. 1-4 come from the transform binding, 12-16 from the legacy binding's
// material and object-reference kinds; any value above 16 (or 21-37) is a custom binding index.
enum GenericBindType : int32_t
{
    kBindUnbound = 0,
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindTransformEuler = 4,
    kBindFloat = 5,
    kBindBool = 6,
    kBindGameObjectActive = 7,
    kBindScriptObjectReference = 9,
    kBindInt = 10,
    kBindEnum = 11,
    kBindMaterialReference = 12,
    kBindSpriteReference = 13,
    kBindMaterialFloat = 14,
    kBindMaterialVectorComponent = 15,
    kBindMaterialScaleOffset = 16,
};

enum
{
    // customType of a muscle curve of the Animator (never a custom binding index).
    kMuscleCurveCustomType = 8,
    // Custom binding indices run from 0 to 37.
    kCustomBindingSlotCount = 38,
    // The channel kinds of transform bindings' attribute.
    kTransformChannelPosition = 1,
    kTransformChannelRotation = 2,
    kTransformChannelScale = 3,
    kTransformChannelEuler = 4,
};

// Node meta flags the attribute tables read.
enum : uint32_t
{
    kAnimatedBoolMetaFlag = 0x100,
    kNotAnimatableMetaFlag = 0x800000,
};

// Writes through a binding end with this awake mode on the target.
constexpr AwakeFromLoadMode kAwakeFromLoadAnimated = (AwakeFromLoadMode)16;

struct BoundAttributeEntry
{
    uint32_t hash;
    uint32_t offset;
    int32_t bindType;
    // The referenced engine class of object-reference fields, else null.
    const RTTI* referencedClass;
};

// One allocation: this header, then the entries sorted by hash.
struct BoundAttributeTable
{
    ScriptingClassPtr scriptingClass;
    const RTTI* type;
    uint64_t count;
    BoundAttributeEntry* entries;
};

struct CustomBindingRegistration
{
    const RTTI* type;
    int32_t index;
};

struct GenericBindingContext
{
    GenericBindingContext();

    dynamic_array<CustomBindingRegistration> registrations;
    dynamic_array<IAnimationBinding*> customBindings;
    // Indexed by runtime type index.
    dynamic_array<BoundAttributeTable*> classTables;
    // Searched by scripting class.
    dynamic_array<BoundAttributeTable*> scriptTables;
    uint32_t activeAttributeHash;
};

// The process-wide context (null before start-up and after shut-down). The start-up node makes
// it; tests create and destroy it themselves.
GenericBindingContext* GetGenericBindingContext();
GenericBindingContext& CreateGenericBindingContext();
void DestroyGenericBindingContext();

// CRC-32 of a path or attribute ("" is 0).
uint32_t ComputeGenericBindingHash(const char* text, size_t length);
inline uint32_t ComputeGenericBindingHash(const core::string& text) { return ComputeGenericBindingHash(text.data(), text.size()); }

void CreateTransformBinding(const core::string& path, int channelKind, GenericBinding& outBinding);
void CreateGenericBinding(GenericBindingContext& context, const core::string& path, const RTTI* type, InstanceID script,
                          const core::string& attribute, bool isPPtr, GenericBinding& outBinding);
// Indices outside 0-37 are refused (logged).
void RegisterCustomBinding(GenericBindingContext& context, const RTTI& type, int index, IAnimationBinding* binding);

// Resolution on the game object the binding's path leads to. The result is the value's type record
// (ValueTypeRecord Float, Bool, Int, or an engine class for references) or null, with the bound
// curve unbound.
const RTTI* BindCurve(GenericBindingContext& context, const GenericBinding& binding, GameObject& target, BoundCurve& outBound);
const RTTI* BindPPtrCurve(GenericBindingContext& context, const GenericBinding& binding, GameObject& target, BoundCurve& outBound);

float GetBoundCurveFloatValue(const BoundCurve& bound);
// Whether the stored value changed (activity writes report no change).
bool SetBoundCurveFloatValue(const BoundCurve& bound, float value);
InstanceID GetBoundCurveIntValue(const BoundCurve& bound);
bool SetBoundCurveIntValue(const BoundCurve& bound, InstanceID value);

// Calls AwakeFromLoad(16) so the target re-applies what was written into its fields.
void NotifyAnimatedObjectChanged(Object& object);
bool IsMuscleBinding(const GenericBinding& binding);

// The attribute table of a native component or of a behaviour's script class, built on first use
// (null when the owner cannot be described).
const BoundAttributeTable* GetNativeAttributeTable(GenericBindingContext& context, Object& owner);
const BoundAttributeTable* GetScriptAttributeTable(GenericBindingContext& context, Object& behaviour);
// Drops every script table (script classes are being released).
void ReleaseScriptAttributeTables(GenericBindingContext& context);
