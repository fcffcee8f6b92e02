/*
 * Binds the curves of legacy animation clips to the objects they animate and writes single floats
 * through the result. RebindLegacyCurves gathers the curves of all states, merges those with equal
 * keys, resolves each key once below the root and gives every state an array parallel to the bound
 * curves. Transforms, materials, game objects and serialized fields are resolved here; other
 * component classes go through the generic binding context. The states' arrays point into the
 * clips and the bound curves into live objects, so ValidateBoundTargets tells when targets have
 * gone and a rebind is due.
 */
#include "Runtime/Animation/LegacyCurveBinding.h"

#include "Platform/Kavrin/Kavrin.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

#include <xxhash.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace
{
    // Seeds both string hashes of a key. Hashes are compared before anything else, so all keys
    // have to be hashed with the same seed.
    const uint32_t kLegacyBindingSeed = 0x8f37154bu;

    const char* const kLegacyRotation = "m_LocalRotation";
    const char* const kLegacyEuler = "m_LocalEuler";
    const char* const kLegacyPosition = "m_LocalPosition";
    const char* const kLegacyScale = "m_LocalScale";

    // One generated tree per native class, for the life of the process.
    std::map<const RTTI*, TypeTree*>& LegacyTypeTreeCache()
    {
        // Allocated with new and never deleted, so the trees are not torn down by a static
        // destructor at exit.
        static std::map<const RTTI*, TypeTree*>* s_Cache = new std::map<const RTTI*, TypeTree*>();
        return *s_Cache;
    }

    // Fills the tree from a live object. The address ranges of the object and, for a behaviour, of
    // its script instance must be set before the transfer runs, because fields are located
    // relative to them. A size that is unknown or not positive is passed as 0.
    void BuildLegacyTargetTree(Object& target, TypeTree& tree)
    {
        TypeTreeBuildTransfer transfer(tree, 0);
        const RTTI* type = target.GetType();
        transfer.SetObjectBase(&target, type != nullptr && type->size > 0 ? (size_t)type->size : 0);
        if (target.Is<MonoBehaviour>())
            if (ScriptingObjectPtr instance = static_cast<MonoBehaviour&>(target).GetInstance())
            {
                const int32_t size = kavrin_class_instance_size(kavrin_object_get_class(instance));
                transfer.SetManagedBase(instance, size > 0 ? (size_t)size : 0);
            }
        target.TransferTypeTreeBuild(transfer);
    }

    // Finds a field by its path in the target's type tree and returns its address and bind type.
    // The outputs are written only on success, which lets BindTypedProperty rely on the values it
    // reset.
    bool BindSerializedField(Object& target, const char* attribute, void*& outAddress, int32_t& outBindType)
    {
        TypeTree scratch(kMemTypeTree);
        const TypeTree* tree = nullptr;
        const bool script = target.Is<MonoBehaviour>();
        if (script)
        {
            // Behaviours share one native type while their fields depend on the script class, so a
            // cache keyed by native type can't serve them. Their tree is built for this call and
            // dropped at its end.
            BuildLegacyTargetTree(target, scratch);
            tree = &scratch;
        }
        else
        {
            // A reference into the map: the first lookup inserts null and the new tree is stored
            // through it. Offsets are relative to the object, so the tree built from one instance
            // serves all others of its class.
            TypeTree*& cached = LegacyTypeTreeCache()[target.GetType()];
            if (cached == nullptr)
            {
                cached = ZOLVA_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
                BuildLegacyTargetTree(target, *cached);
            }
            tree = cached;
        }
        TypeTreeIterator node = tree->Root().FindByPath(attribute);
        if (node.IsNull())
            return false;
        const int32_t offset = node.GetByteOffset();
        // Must come before the test of bit 31, because -1 has that bit set as well and would be
        // taken for a script field.
        if (offset == -1)
            return false;
        const char* type = node.Type();
        const uint32_t meta = node.GetNode()->m_MetaFlag;
        // Only these type names can be animated; any other leaves with false. A UInt8 counts as a
        // bool only when its meta flag says so.
        int32_t bindType = kBindUnbound;
        if (strcmp(type, "float") == 0)
            bindType = kBindFloat;
        else if (strcmp(type, "bool") == 0 || (strcmp(type, "UInt8") == 0 && (meta & kAnimatedBoolMetaFlag)))
            bindType = kBindBool;
        else if (strcmp(type, "int") == 0)
            bindType = kBindInt;
        else if (strcmp(type, "PPtr<Material>") == 0)
            bindType = kBindMaterialReference;
        else if (strcmp(type, "PPtr<Sprite>") == 0)
            bindType = kBindSpriteReference;
        else
            return false;
        uint8_t* base = reinterpret_cast<uint8_t*>(&target);
        // Bit 31 selects the base and the lower 31 bits are the distance from it: 0x18 is byte 24
        // of the native object, 0x80000018 is byte 24 of the script instance.
        if ((uint32_t)offset & 0x80000000u)
        {
            ScriptingObjectPtr instance = script ? static_cast<MonoBehaviour&>(target).GetInstance() : nullptr;
            if (instance == nullptr)
                return false;
            base = reinterpret_cast<uint8_t*>(instance);
        }
        outAddress = base + ((uint32_t)offset & 0x7FFFFFFFu);
        outBindType = bindType;
        return true;
    }

    // Parses a material attribute of the form [index].property.component, where index and
    // component are optional. For example, "[2]._Color.g" gives material 2, property "_Color" and
    // component 1, while "_Color" alone gives material 0 and the plain float kind.
    bool BindMaterialAttribute(const char* attribute, void*& outAddress, int32_t& outBindType, int32_t* outPropertyID)
    {
        long materialIndex = 0;
        const char* rest = attribute;
        if (*rest == '[')
        {
            char* end = nullptr;
            materialIndex = strtol(rest + 1, &end, 10);
            // Refuses an index without digits, without the closing "]." or outside 0 to 65535.
            if (end == rest + 1 || end[0] != ']' || end[1] != '.' || materialIndex < 0 || materialIndex > 0xFFFF)
                return false;
            rest = end + 2;
        }
        // The first dot after the index ends the property name; what follows is the suffix.
        const char* dot = strchr(rest, '.');
        const std::string property = dot != nullptr ? std::string(rest, dot) : std::string(rest);
        if (property.empty())
            return false;
        const int propertyID = PropertyNameToID(property.c_str());
        int kind = kBindMaterialFloat;
        int component = 0;
        if (dot != nullptr)
        {
            const char* suffix = dot + 1;
            const size_t suffixLength = strlen(suffix);
            const char last = suffixLength > 0 ? suffix[suffixLength - 1] : '\0';
            kind = kBindMaterialVectorComponent;
            // The first letter of the suffix decides, and only 'r' has to stand alone. Suffixes
            // starting with 's' or 'o' address the four scale and offset components, where the
            // last letter picks the axis: "scale.x" is 0, "scale.y" 1, "offset.x" 2 and "offset.y"
            // 3.
            switch (suffix[0])
            {
                case 'x': component = 0; break;
                case 'r':
                    if (suffixLength != 1)
                        return false;
                    component = 0;
                    break;
                case 'y': case 'g': component = 1; break;
                case 'z': case 'b': component = 2; break;
                case 'w': case 'a': component = 3; break;
                case 's': kind = kBindMaterialScaleOffset; component = last == 'x' ? 0 : 1; break;
                case 'o': kind = kBindMaterialScaleOffset; component = last == 'x' ? 2 : 3; break;
                default: return false;
            }
        }
        // For materials the address slot carries the material index, so it must not be
        // dereferenced.
        outAddress = reinterpret_cast<void*>((intptr_t)materialIndex);
        // Kind, property and component share one integer, which is why WriteLegacyBoundFloat
        // unpacks the kind before switching on it. The full property ID is also returned
        // separately for the material setters.
        outBindType = PackLegacyMaterialBindType(kind, propertyID, component);
        if (outPropertyID != nullptr)
            *outPropertyID = propertyID;
        return true;
    }

    bool IsLegacyTransformAttribute(const char* attribute)
    {
        return strcmp(attribute, kLegacyPosition) == 0 || strcmp(attribute, kLegacyRotation) == 0 || strcmp(attribute, kLegacyScale) == 0 ||
               strcmp(attribute, kLegacyEuler) == 0;
    }

    // Looks at the first and last key only; with a single key both are the same. An empty curve is
    // unusable.
    template<class Curve>
    bool LegacyCurveTimesUsable(const Curve& curve)
    {
        const int count = curve.GetKeyCount();
        return count > 0 && std::isfinite(curve.GetKey(0).time) && std::isfinite(curve.GetKey(count - 1).time);
    }

    // One curve of one clip. The key is an index into the collector's keys, and the curve pointer
    // is borrowed from the clip.
    struct LegacyCollectedCurve
    {
        size_t key;
        const void* curve;
        bool usable;
    };

    // Gives equal keys one index, so a property animated by several clips is bound once. The keys
    // borrow their strings from the clips, whose curves must therefore stay unchanged while the
    // collector is in use.
    struct LegacyKeyCollector
    {
        std::vector<LegacyCurveBindingKey> keys;
        std::unordered_multimap<int, size_t> byHash;

        size_t Add(const LegacyCurveBindingKey& key)
        {
            // Different keys may have the same hash, so each candidate is compared in full.
            auto range = byHash.equal_range(key.hash);
            for (auto it = range.first; it != range.second; ++it)
                if (keys[it->second] == key)
                    return it->second;
            keys.push_back(key);
            byHash.emplace(key.hash, keys.size() - 1);
            return keys.size() - 1;
        }
    };

    // Appends one entry for every curve of the clip. Unusable curves are recorded too, so their
    // property is still bound, but RebindLegacyCurves leaves their slot null.
    void CollectLegacyClipCurves(AnimationClip& clip, LegacyKeyCollector& collector, std::vector<LegacyCollectedCurve>& out)
    {
        const RTTI* transform = TypeOf<Transform>();
        for (QuaternionCurve& curve : clip.GetRotationCurves())
        {
            LegacyCurveBindingKey key = {curve.path.c_str(), transform, kLegacyRotation, nullptr,
                                         ComputeLegacyBindingHash(curve.path.c_str(), transform, kLegacyRotation)};
            out.push_back({collector.Add(key), &curve.curve, IsUsableLegacyCurve(curve.curve)});
        }
        const struct
        {
            AnimationClip::Vector3Curves* curves;
            const char* attribute;
        } vectorKinds[] = {{&clip.GetEulerCurves(), kLegacyEuler}, {&clip.GetPositionCurves(), kLegacyPosition}, {&clip.GetScaleCurves(), kLegacyScale}};
        for (const auto& kind : vectorKinds)
            for (Vector3Curve& curve : *kind.curves)
            {
                LegacyCurveBindingKey key = {curve.path.c_str(), transform, kind.attribute, nullptr,
                                             ComputeLegacyBindingHash(curve.path.c_str(), transform, kind.attribute)};
                out.push_back({collector.Add(key), &curve.curve, IsUsableLegacyCurve(curve.curve)});
            }
        for (FloatCurve& curve : clip.GetFloatCurves())
        {
            // The script takes no part in the hash; keys that differ only in it are told apart by
            // operator==.
            Object* script = curve.script.GetInstanceID() != kInstanceIDNone ? Object::IDToPointer(curve.script.GetInstanceID()) : nullptr;
            LegacyCurveBindingKey key = {curve.path.c_str(), curve.classID, curve.attribute.c_str(), script,
                                         ComputeLegacyBindingHash(curve.path.c_str(), curve.classID, curve.attribute.c_str())};
            out.push_back({collector.Add(key), &curve.curve, IsUsableLegacyCurve(curve.curve)});
        }
    }

    // Collects the topmost marked transforms, depth first. The descent stops at a marked one, so
    // if a hip and a knee below it are both animated, only the hip is listed.
    void CollectAnimatedRoots(Transform& transform, const std::set<InstanceID>& marked, dynamic_array<Transform*>& roots)
    {
        if (marked.count(transform.GetInstanceID()) != 0)
        {
            roots.push_back(&transform);
            return;
        }
        for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
            if (Transform* child = transform.GetChild((int)i))
                CollectAnimatedRoots(*child, marked, roots);
    }

    // Sets every field, as RebindLegacyCurves passes in an uninitialized curve and BindProperty
    // may return early.
    void ClearLegacyBoundCurve(LegacyBoundCurve& bound)
    {
        bound.targetPtr = nullptr;
        bound.bindType = kBindUnbound;
        bound.customBinding = nullptr;
        bound.targetObject = nullptr;
        bound.customBoundIndex = 0;
        bound.targetInstanceID = kInstanceIDNone;
        bound.activeStateMask = 0;
    }
}

// The hash comes first as the cheap test that settles most unequal pairs; the strings are compared
// by content because equal paths from two clips lie at different addresses.
bool operator==(const LegacyCurveBindingKey& a, const LegacyCurveBindingKey& b)
{
    return a.hash == b.hash && a.type == b.type && strcmp(a.path, b.path) == 0 && strcmp(a.attribute, b.attribute) == 0 && a.script == b.script;
}

int ComputeLegacyBindingHash(const char* path, const RTTI* type, const char* attribute)
{
    const uint32_t classID = type != nullptr ? (uint32_t)type->classID : 0u;
    uint32_t hash = XXH32(path, strlen(path), kLegacyBindingSeed) ^ classID ^ XXH32(attribute, strlen(attribute), kLegacyBindingSeed);
    // Keeps 0 and 1 out of the results: both become 2. The extra collision is harmless, since
    // equal hashes are always followed by a full comparison.
    if (hash < 2)
        hash = 2;
    return (int)hash;
}

// Resolves an attribute on a target that has already been found. On failure the address is null
// and the bind type unbound. The property ID is written only for materials and may be null.
bool BindTypedProperty(const RTTI* type, Object& target, const char* attribute, void*& outAddress, int32_t& outBindType, int32_t* outPropertyID)
{
    outAddress = nullptr;
    outBindType = kBindUnbound;
    if (type == nullptr || attribute == nullptr)
        return false;
    if (type == TypeOf<Transform>() && target.Is<Transform>())
    {
        Transform& transform = static_cast<Transform&>(target);
        if (strcmp(attribute, kLegacyPosition) == 0)
        {
            outAddress = const_cast<Vector3f*>(&transform.GetSerializedLocalPosition());
            outBindType = kBindTransformPosition;
            return true;
        }
        if (strcmp(attribute, kLegacyScale) == 0)
        {
            outAddress = const_cast<Vector3f*>(&transform.GetSerializedLocalScale());
            outBindType = kBindTransformScale;
            return true;
        }
        // Rotation and euler curves share the serialized quaternion as their address; the bind
        // type alone tells which kind of value is animated.
        if (strcmp(attribute, kLegacyRotation) == 0 || strcmp(attribute, kLegacyEuler) == 0)
        {
            outAddress = const_cast<Quaternionf*>(&transform.GetSerializedLocalRotation());
            outBindType = strcmp(attribute, kLegacyRotation) == 0 ? kBindTransformRotation : kBindTransformEuler;
            return true;
        }
    }
    else if (type == TypeOf<Material>())
    {
        // Material curves bind to the renderer that holds the material, and never fall back to a
        // serialized field.
        return target.Is<Renderer>() && BindMaterialAttribute(attribute, outAddress, outBindType, outPropertyID);
    }
    else if (type == TypeOf<GameObject>() && target.Is<GameObject>() && strcmp(attribute, "m_IsActive") == 0)
    {
        // Activity has no field address: the result is true with a null pointer, so success must
        // not be judged by the address.
        outBindType = kBindGameObjectActive;
        return true;
    }
    // Also reached by transform and game object attributes that have no special case above.
    return BindSerializedField(target, attribute, outAddress, outBindType);
}

// Resolves a key below the root: path to transform, then type to target, then attribute to
// address. On false the curve must not be used. An empty path means the root itself.
bool BindProperty(const LegacyCurveBindingKey& key, Transform& root, LegacyBoundCurve& bound)
{
    ClearLegacyBoundCurve(bound);
    if (key.path == nullptr || key.attribute == nullptr || key.type == nullptr)
        return false;
    Transform* transform = key.path[0] == '\0' ? &root : root.FindRelativeTransformWithPath(key.path, false);
    if (transform == nullptr)
        return false;
    GameObject* go = transform->GetGameObject();
    Object* target = nullptr;
    void* address = nullptr;
    int32_t bindType = kBindUnbound;
    int32_t propertyID = 0;
    if (key.type == TypeOf<GameObject>())
    {
        target = go;
        if (target == nullptr || !BindTypedProperty(key.type, *target, key.attribute, address, bindType))
            return false;
    }
    else if (key.type == TypeOf<Animator>())
        return false;
    else if (key.type == TypeOf<Transform>())
    {
        target = transform;
        if (!BindTypedProperty(key.type, *target, key.attribute, address, bindType))
            return false;
    }
    else if (key.type == TypeOf<Material>())
    {
        target = go != nullptr ? go->QueryComponent<Renderer>() : nullptr;
        if (target == nullptr || !BindTypedProperty(key.type, *target, key.attribute, address, bindType, &propertyID))
            return false;
        // For a material curve this field holds the shader property ID, which the material setters
        // take.
        bound.customBoundIndex = propertyID;
    }
    else
    {
        GenericBindingContext* context = GetGenericBindingContext();
        if (context == nullptr || go == nullptr)
            return false;
        // Other classes are described as a generic binding and resolved by BindCurve, which also
        // covers custom bindings. Object references are not requested here, as the isPPtr argument
        // is false.
        GenericBinding binding = {};
        const InstanceID script = key.script != nullptr ? key.script->GetInstanceID() : kInstanceIDNone;
        CreateGenericBinding(*context, core::string(key.path), key.type, script, core::string(key.attribute), false, binding);
        BoundCurve generic = {};
        if (BindCurve(*context, binding, *go, generic) == nullptr || generic.bindType == kBindUnbound)
            return false;
        // Copies just the base part, so the instance ID, which BoundCurve does not supply, has to
        // be set afterwards.
        static_cast<BoundCurve&>(bound) = generic;
        bound.targetInstanceID = generic.targetObject != nullptr ? generic.targetObject->GetInstanceID() : kInstanceIDNone;
        return true;
    }
    bound.targetPtr = address;
    bound.bindType = bindType;
    bound.targetObject = target;
    // Target can't be null here, since each branch that gets this far has checked it. The ID is
    // kept so that a destroyed target can be noticed later without touching its memory.
    bound.targetInstanceID = target->GetInstanceID();
    return true;
}

bool IsUsableLegacyCurve(const AnimationCurve& curve) { return LegacyCurveTimesUsable(curve); }
bool IsUsableLegacyCurve(const AnimationCurveQuat& curve) { return LegacyCurveTimesUsable(curve); }
bool IsUsableLegacyCurve(const AnimationCurveVec3& curve) { return LegacyCurveTimesUsable(curve); }

// Only values written straight into fields need this call, so transform, material, activity and
// custom bindings are passed over.
void NotifyTargetAfterWrite(const LegacyBoundCurve& bound)
{
    const int32_t type = bound.bindType;
    if ((type == kBindFloat || type == kBindBool || type == kBindInt || type == kBindEnum) && bound.targetObject != nullptr)
        NotifyAnimatedObjectChanged(*bound.targetObject);
}

// Writes one float. The result does not say whether the value changed: it is true for the same
// four field kinds that NotifyTargetAfterWrite handles, even if the stored value was already
// equal.
bool WriteLegacyBoundFloat(const LegacyBoundCurve& bound, float value)
{
    const int kind = LegacyBindKind(bound.bindType);
    switch (kind)
    {
        // Nothing is written for these kinds: a transform channel takes a whole vector or
        // quaternion, and a reference is not a float.
        case kBindUnbound:
        case kBindTransformPosition:
        case kBindTransformRotation:
        case kBindTransformScale:
        case kBindTransformEuler:
        case kBindMaterialReference:
        case kBindSpriteReference:
            return false;
        case kBindMaterialFloat:
        case kBindMaterialVectorComponent:
        case kBindMaterialScaleOffset:
        {
            if (bound.targetObject == nullptr || !bound.targetObject->Is<Renderer>())
                return false;
            Renderer& renderer = static_cast<Renderer&>(*bound.targetObject);
            // Checked at each write, because the renderer's materials may have changed since the
            // curve was bound.
            const int index = LegacyMaterialIndex(bound);
            if (index < 0 || index >= renderer.GetMaterialCount())
                return false;
            Material* material = renderer.GetMaterialArray()[index];
            if (material == nullptr)
                return false;
            const int component = LegacyMaterialComponent(bound.bindType);
            if (kind == kBindMaterialFloat)
                material->SetFloat(bound.customBoundIndex, value);
            else if (kind == kBindMaterialVectorComponent)
                material->SetColorComponent(bound.customBoundIndex, component, value);
            else
                material->SetTextureScaleOffsetComponent(bound.customBoundIndex, component, value);
            return false;
        }
        default:
            // Covers plain fields, activity and custom bindings; the last two are written but
            // return false.
            SetBoundCurveFloatValue(bound, value);
            return kind == kBindFloat || kind == kBindBool || kind == kBindInt || kind == kBindEnum;
    }
}

// Rebuilds the bound curves, the animated roots and each state's curve array in one go. These
// arrays belong together: slot i of a state's array is the curve that drives boundCurves[i], or
// null when the state doesn't animate it. Without a root everything ends up empty.
void RebindLegacyCurves(Transform* root, LegacyStateBinding* states, size_t stateCount, dynamic_array<LegacyBoundCurve>& boundCurves,
                        dynamic_array<Transform*>& animatedRoots)
{
    LegacyKeyCollector collector;
    std::vector<std::vector<LegacyCollectedCurve>> perState(stateCount);
    if (root != nullptr)
        for (size_t s = 0; s < stateCount; ++s)
            if (states[s].clip != nullptr)
                CollectLegacyClipCurves(*states[s].clip, collector, perState[s]);

    animatedRoots.clear();
    boundCurves.clear();
    // Maps a key index to its place in boundCurves, -1 when it did not bind. If the second of
    // three keys fails, this holds 0, -1, 1 and boundCurves has two entries.
    std::vector<int> compacted(collector.keys.size(), -1);
    if (root != nullptr && !collector.keys.empty())
    {
        std::set<InstanceID> marked;
        boundCurves.reserve(collector.keys.size());
        for (size_t k = 0; k < collector.keys.size(); ++k)
        {
            LegacyBoundCurve bound;
            if (!BindProperty(collector.keys[k], *root, bound))
                continue;
            // Only transform channels mark a root; a float curve on some other component does not.
            if (bound.targetObject != nullptr && bound.targetObject->Is<Transform>() && bound.bindType >= kBindTransformPosition &&
                bound.bindType <= kBindTransformEuler && IsLegacyTransformAttribute(collector.keys[k].attribute))
                marked.insert(bound.targetObject->GetInstanceID());
            compacted[k] = (int)boundCurves.size();
            boundCurves.push_back(bound);
        }
        CollectAnimatedRoots(*root, marked, animatedRoots);
    }
    if (boundCurves.empty())
    {
        // Clearing alone may keep the capacity, so the storage is swapped into a local array and
        // released with it.
        dynamic_array<LegacyBoundCurve> released(kMemAnimation);
        released.swap(boundCurves);
    }

    for (size_t s = 0; s < stateCount; ++s)
    {
        LegacyStateBinding& state = states[s];
        if (state.curves == nullptr)
            continue;
        state.curves->clear();
        // Sized for all bound curves, not just this state's own, so that one index fits every
        // state.
        state.curves->resize(boundCurves.size(), nullptr);
        // If a clip has two usable curves for the same property, the later one takes the slot.
        for (const LegacyCollectedCurve& collected : perState[s])
        {
            const int index = compacted[collected.key];
            if (!collected.usable || index < 0)
                continue;
            const LegacyBoundCurve& bound = boundCurves[index];
            // A state can exclude transforms through its filter, for which the slot stays null.
            // The cast holds because these bind types are given only to Transform targets.
            if (bound.bindType >= kBindTransformPosition && bound.bindType <= kBindTransformEuler && state.admitsTransform &&
                !state.admitsTransform(*static_cast<Transform*>(bound.targetObject)))
                continue;
            (*state.curves)[index] = collected.curve;
        }
    }
}

// Looks each target up by its ID and compares pointers without dereferencing the stored one, which
// may already be freed. One mismatch makes the whole set invalid; an empty set is valid.
bool ValidateBoundTargets(const dynamic_array<LegacyBoundCurve>& boundCurves)
{
    for (const LegacyBoundCurve& bound : boundCurves)
        if (Object::IDToPointer(bound.targetInstanceID) != bound.targetObject)
            return false;
    return true;
}
