/*
 * Builds, for a group of animation clips, one shared list of the properties they drive and, for
 * each usable clip, maps from a shared slot to that clip's own curve number. Bindings from the
 * clips are first merged by key and classed as constant or animated, then sorted, and the sorted
 * order fixes the slot numbers, the output lists and the value layout. Later steps look up the
 * merged entries through the same key functors, so hashing, equality and curve counting must stay
 * in agreement. Memory that outlives the call comes from the caller's allocator, and a failed
 * allocation unwinds through the destroy function, which is also how a finished result is
 * released.
 */
#include "Runtime/Animation/AnimationSetBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Animation/Movara/ClipMuscleKernels.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

using namespace movara::animation;

namespace
{
    // An entry's state only moves forward: once it is animated, no later clip can make it constant
    // again.
    enum SetBindingState
    {
        kSetBindingUnclassified = 0,
        kSetBindingConstant = 2,
        kSetBindingAnimated = 3,
    };

    // Chosen once per entry when slots are handed out; the list, map and layout steps then branch
    // on it instead of testing the binding again.
    enum SetBindingCategory
    {
        kSetCategoryFloat = 1,
        kSetCategoryInt = 3,
        kSetCategoryPosition = 6,
        kSetCategoryRotation = 7,
        kSetCategoryScale = 8,
        kSetCategoryMuscle = 10,
    };

    // Quaternion and Euler curves of one transform are two encodings of one rotation, so they
    // share an entry and a slot.
    bool SetBindingIsRotationKind(std::uint32_t attribute)
    {
        return attribute == kAnimationSetQuaternion || attribute == kAnimationSetEuler;
    }

    // Different instance IDs still match when both resolve to scripts with the same non-null
    // class. Equal IDs match without being resolved, which also covers bindings that both have no
    // script.
    bool SetBindingScriptsEqual(std::int32_t a, std::int32_t b)
    {
        if (a == b)
            return true;
        MonoScript* first = dynamic_cast<MonoScript*>(PPtr<Object>(a).DereferenceObject());
        MonoScript* second = dynamic_cast<MonoScript*>(PPtr<Object>(b).DereferenceObject());
        if (first == nullptr || second == nullptr)
            return false;
        ScriptingClassPtr klass = first->GetClass();
        return klass != nullptr && klass == second->GetClass();
    }

    // Mixes only path and attribute. Script is left out because two different script IDs can
    // compare equal, and equal keys must hash alike; type and custom type are left to the equality
    // test.
    struct SetBindingKeyHash
    {
        size_t operator()(const GenericBinding& b) const
        {
            // Both rotation kinds get one fixed value so that they land in the same bucket.
            // Otherwise the multiplication repeats the low 16 bits in the high half: attribute 5
            // becomes 0x50005.
            const std::uint32_t attribute = SetBindingIsRotationKind(b.attribute) ? 0x20002u : b.attribute * 65537u;
            return (size_t)(b.path ^ attribute);
        }
    };

    // Decides which bindings of different clips are the same property. Any change here must keep
    // equal keys hashing equally.
    struct SetBindingKeyEqual
    {
        bool operator()(const GenericBinding& a, const GenericBinding& b) const
        {
            if (a.path != b.path || a.typeID != b.typeID || a.isPPtrCurve != b.isPPtrCurve)
                return false;
            const bool rotations = SetBindingIsRotationKind(a.attribute) && SetBindingIsRotationKind(b.attribute);
            if (!rotations && a.attribute != b.attribute)
                return false;
            // For Euler curves the custom type holds the rotation order, so clips with different
            // orders still merge; the order is kept per clip in its own map.
            if (!rotations && a.customType != b.customType)
                return false;
            return SetBindingScriptsEqual(a.script, b.script);
        }
    };

    // One merged property of the whole set. The binding is the copy met first, so for a rotation
    // its attribute tells only how that first clip stored it.
    struct SetBindingEntry
    {
        GenericBinding binding;
        int state = kSetBindingUnclassified;
        // Values from the first clip that holds the property as a constant; later clips are
        // compared with these and don't replace them.
        float constants[4] = {0, 0, 0, 0};
        int category = 0;
        // Slot within the entry's category, not a position in the sorted order. It stays -1 for
        // muscle bindings, which get no slot.
        std::int32_t index = -1;
    };

    int SetTransformKindOrder(std::uint32_t attribute)
    {
        switch (attribute)
        {
            case kAnimationSetPosition: return 0;
            case kAnimationSetQuaternion:
            case kAnimationSetEuler: return 1;
            default: return 2;
        }
    }

    // Puts animated entries before constant ones, and transforms first within each group. As
    // non-transform entries are always classed as animated, the result is animated transforms,
    // then other properties, then constant transforms. Building the transform list relies on this.
    bool SetBindingLess(const SetBindingEntry* x, const SetBindingEntry* y)
    {
        const GenericBinding& a = x->binding;
        const GenericBinding& b = y->binding;
        const bool animatedA = x->state == kSetBindingAnimated, animatedB = y->state == kSetBindingAnimated;
        if (animatedA != animatedB)
            return animatedA;
        const bool transformA = IsTransformBinding(a), transformB = IsTransformBinding(b);
        if (transformA != transformB)
            return transformA;
        // Transforms group by kind before path, so animated positions take consecutive slots, and
        // rotations and scales likewise.
        if (transformA)
        {
            const int ka = SetTransformKindOrder(a.attribute), kb = SetTransformKindOrder(b.attribute);
            if (ka != kb)
                return ka < kb;
            return a.path < b.path;
        }
        if (a.typeID != b.typeID)
            return a.typeID < b.typeID;
        if (a.isPPtrCurve != b.isPPtrCurve)
            return a.isPPtrCurve < b.isPPtrCurve;
        if (a.customType != b.customType)
            return a.customType < b.customType;
        if (a.path != b.path)
            return a.path < b.path;
        if (a.script != b.script)
            return a.script < b.script;
        const std::uint32_t attributeA = SetBindingIsRotationKind(a.attribute) ? 2u : a.attribute;
        const std::uint32_t attributeB = SetBindingIsRotationKind(b.attribute) ? 2u : b.attribute;
        return attributeA < attributeB;
    }

    // A count of zero gives null and is no failure, so callers must test ok rather than the
    // pointer. ok is only ever cleared, which lets several calls run in a row before one check.
    // The elements are left uninitialised.
    template<class T>
    T* SetAllocateArray(std::uint64_t count, movara::memory::RuntimeBaseAllocator& allocator, bool& ok)
    {
        if (count == 0)
            return nullptr;
        T* array = static_cast<T*>(allocator.Allocate(count * sizeof(T), alignof(T)));
        if (array == nullptr)
            ok = false;
        return array;
    }

    // Starts each slot at -1, meaning that the clip has no curve for it.
    std::int16_t* SetAllocateMap(std::uint32_t count, movara::memory::RuntimeBaseAllocator& allocator, bool& ok)
    {
        std::int16_t* map = SetAllocateArray<std::int16_t>(count, allocator, ok);
        for (std::uint32_t i = 0; map != nullptr && i < count; ++i)
            map[i] = -1;
        return map;
    }

    // What a clip brings to the set: its binding list, and where its constant curves start.
    struct SetClipSource
    {
        // Borrowed from the clip, not owned. It stays null for a clip that was skipped, and the
        // map step uses that to pass over it.
        const GenericBinding* bindings = nullptr;
        std::uint32_t bindingCount = 0;
        // Curves numbered below this are streamed or dense; the constant curves follow, so this is
        // also the offset to subtract when indexing the constants.
        std::uint32_t animatedCurveCount = 0;
        const float* constants = nullptr;
        std::uint32_t constantCount = 0;
        const ClipMuscleConstant* constant = nullptr;
    };
}

// Curves of a clip are numbered by adding up these counts in binding order. A position, a
// quaternion and a float therefore start at curves 0, 3 and 7, and each loop that walks a binding
// list must advance by this count.
int CurveCountOfBinding(const GenericBinding& binding)
{
    if (!IsTransformBinding(binding))
        return 1;
    return binding.attribute == kAnimationSetQuaternion ? 4 : 3;
}

bool IsTransformBinding(const GenericBinding& binding)
{
    return binding.typeID == TypeOf<Transform>()->classID;
}

// A reference that doesn't resolve to a clip becomes a null entry instead of being dropped, so the
// clip indices of the set still match the caller's list.
AnimationSetBindings* CreateAnimationSetBindingsFromReferences(const dynamic_array<PPtr<AnimationClip> >& clips, movara::memory::RuntimeBaseAllocator& allocator)
{
    dynamic_array<AnimationClip*> resolved(kMemTempAlloc);
    resolved.reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
        resolved.push_back(dynamic_cast<AnimationClip*>(reference.DereferenceObject()));
    return CreateAnimationSetBindings(resolved, allocator);
}

// Accepts null and partly built results, since array pointers that were never filled are null. The
// allocator must be the one used for creation.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, movara::memory::RuntimeBaseAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    void* arrays[] = {bindings->m_FloatBindings, bindings->m_IntBindings, bindings->m_ObjectReferenceBindings, bindings->m_TransformBindings,
                      bindings->m_ConstantValues};
    for (void* array : arrays)
        if (array != nullptr)
            allocator.Deallocate(array);
    DestroyAnimationSet(bindings->m_AnimationSet, allocator);
    allocator.Deallocate(bindings);
}

// Returns null when an allocation fails, after destroying what was built so far. Otherwise the
// caller owns the result and must pass it to DestroyAnimationSetBindings with the same allocator.
// Null clips are allowed and keep their place.
AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<AnimationClip*>& clips, movara::memory::RuntimeBaseAllocator& allocator)
{
    const std::uint32_t clipCount = (std::uint32_t)clips.size();
    void* block = allocator.Allocate(sizeof(AnimationSetBindings), alignof(AnimationSetBindings));
    AnimationSet* set = CreateAnimationSet(clipCount, allocator);
    if (block == nullptr || set == nullptr || (clipCount != 0 && set->m_ClipConstArray == nullptr))
    {
        ErrorString("No memory for the animation set bindings");
        if (block != nullptr)
            allocator.Deallocate(block);
        DestroyAnimationSet(set, allocator);
        return nullptr;
    }
    AnimationSetBindings* result = new (block) AnimationSetBindings();
    // Zeroed pointers let any later failure go straight to the destroy function, and the zeroed
    // counts serve as write positions when the lists are filled.
    std::memset(result, 0, sizeof(*result));
    result->m_AnimationSet = set;
    set->m_SecondIndex = 4;

    // 1. The clips and their binding lists.
    std::vector<SetClipSource> sources(clipCount);
    for (std::uint32_t c = 0; c < clipCount; ++c)
    {
        AnimationClip* clip = clips[c];
        // Recorded before any check, so a clip without usable data still occupies its entry.
        set->m_ClipConstArray[c].m_Clip = clip;
        const ClipMuscleConstant* constant = clip != nullptr ? clip->GetClipConstant() : nullptr;
        const Clip* data = constant != nullptr ? constant->m_Clip.Get() : nullptr;
        if (data == nullptr)
            continue;
        // Gathered over the whole set: one clip with motion or root curves is enough to set the
        // bit.
        set->m_Flags |= (HasMotionCurves(*constant) || HasRootCurves(*constant)) ? 1 : 0;
        set->m_ClipConstArray[c].m_ClipValues[0] = constant->m_StartTime;
        set->m_ClipConstArray[c].m_ClipValues[1] = constant->m_StopTime;
        const dynamic_array<GenericBinding>& list = clip->GetBindingConstant().genericBindings;
        // Summed in 64 bits so that a huge binding list can't wrap round and slip under the limit.
        std::uint64_t curves = 0;
        for (const GenericBinding& binding : list)
            curves += (std::uint64_t)CurveCountOfBinding(binding);
        // The maps store curve numbers as signed 16-bit values with -1 reserved for absent. A clip
        // over the limit keeps its times but adds no bindings and gets no maps.
        if (curves > kAnimationSetMaxClipCurves)
        {
            ErrorString(FormatString("The clip \"%s\" has %llu curves: an animation set maps at most 32,767 curves of a clip", clip->GetName(),
                (unsigned long long)curves).c_str());
            continue;
        }
        SetClipSource& source = sources[c];
        source.bindings = list.data();
        source.bindingCount = (std::uint32_t)list.size();
        source.animatedCurveCount = data->m_StreamedClip.curveCount + data->m_DenseClip.m_CurveCount;
        source.constants = data->m_ConstantClip.data.Get();
        source.constantCount = source.constants != nullptr ? data->m_ConstantClip.curveCount : 0;
        source.constant = constant;
    }

    // 2. Unify and classify.
    std::vector<SetBindingEntry> entries;
    // Maps to an index rather than a pointer, because entries reallocates as it grows.
    std::unordered_map<GenericBinding, size_t, SetBindingKeyHash, SetBindingKeyEqual> unified;
    for (const SetClipSource& source : sources)
    {
        std::uint32_t curve = 0;
        for (std::uint32_t b = 0; b < source.bindingCount; ++b)
        {
            const GenericBinding& binding = source.bindings[b];
            const int count = CurveCountOfBinding(binding);
            auto found = unified.find(binding);
            const bool fresh = found == unified.end();
            if (fresh)
            {
                found = unified.emplace(binding, entries.size()).first;
                entries.push_back(SetBindingEntry());
                entries.back().binding = binding;
            }
            SetBindingEntry& entry = entries[found->second];
            // With 6 streamed and 3 dense curves, a position starting at curve 9 is constant and
            // reads constants 0 to 2; one starting at curve 3 is animated.
            const bool constantCurve = curve >= source.animatedCurveCount;
            const std::uint32_t first = curve - (constantCurve ? source.animatedCurveCount : 0);
            // Checks the whole range in 64 bits before any value is read. A constant curve whose
            // values are missing is treated as animated.
            const bool readable = constantCurve && (std::uint64_t)first + (std::uint64_t)count <= source.constantCount;
            // Only transforms can be constant for the set. For them, a single clip that animates
            // the property settles the state for all clips.
            if (!constantCurve || !IsTransformBinding(binding) || !readable)
                entry.state = kSetBindingAnimated;
            else if (fresh || entry.state == kSetBindingUnclassified)
            {
                entry.state = kSetBindingConstant;
                for (int k = 0; k < count; ++k)
                    entry.constants[k] = source.constants[first + (std::uint32_t)k];
            }
            else if (entry.state == kSetBindingConstant)
            {
                // The test is a negated "less or equal" so that a NaN, which fails every
                // comparison, makes the entry animated. Constants of 1.0 and 1.5 in two clips do
                // the same, as the set can hold just one shared value.
                for (int k = 0; k < count; ++k)
                    if (!(std::fabs(entry.constants[k] - source.constants[first + (std::uint32_t)k]) <= 0.000001f))
                        entry.state = kSetBindingAnimated;
            }
            curve += (std::uint32_t)count;
        }
    }

    // 3. Order.
    std::vector<SetBindingEntry*> order;
    // Pointers into entries are valid from here on because nothing is added to it any more.
    order.reserve(entries.size());
    for (SetBindingEntry& entry : entries)
        order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(), SetBindingLess);

    // 4. Slots.
    std::uint32_t positions = 0, rotations = 0, scales = 0, ints = 0, floats = 0, intBindings = 0, referenceBindings = 0, transforms = 0;
    std::uint32_t constantValues = 0;
    // Slots are counted separately for each category, in sorted order. The totals gathered here
    // size the lists and maps below, so both passes must sort bindings into categories in the same
    // way.
    for (SetBindingEntry* entry : order)
    {
        const GenericBinding& binding = entry->binding;
        if (IsTransformBinding(binding))
        {
            ++transforms;
            if (entry->state == kSetBindingConstant)
                constantValues += (std::uint32_t)CurveCountOfBinding(binding);
            if (binding.attribute == kAnimationSetPosition)
            {
                entry->category = kSetCategoryPosition;
                entry->index = (std::int32_t)positions++;
            }
            else if (SetBindingIsRotationKind(binding.attribute))
            {
                entry->category = kSetCategoryRotation;
                entry->index = (std::int32_t)rotations++;
            }
            else
            {
                entry->category = kSetCategoryScale;
                entry->index = (std::int32_t)scales++;
            }
        }
        else if (binding.isIntCurve != 0 || binding.isPPtrCurve != 0)
        {
            entry->category = kSetCategoryInt;
            // Integers and object references draw from one counter. In the order integer,
            // reference, integer they get slots 0, 1 and 2, although they end up in two separate
            // lists.
            entry->index = (std::int32_t)ints++;
            if (binding.isPPtrCurve != 0)
                ++referenceBindings;
            else
                ++intBindings;
        }
        else if (IsMuscleBinding(binding))
        {
            // Muscle curves get no slot, list entry or layout value, but they still take up a
            // curve number in their clip.
            entry->category = kSetCategoryMuscle;
            entry->index = -1;
        }
        else
        {
            entry->category = kSetCategoryFloat;
            entry->index = (std::int32_t)floats++;
        }
    }

    // 5. The lists.
    bool ok = true;
    // All five are requested before the single check; lists with no elements stay null.
    result->m_FloatBindings = SetAllocateArray<GenericBinding>(floats, allocator, ok);
    result->m_IntBindings = SetAllocateArray<GenericBinding>(intBindings, allocator, ok);
    result->m_ObjectReferenceBindings = SetAllocateArray<GenericBinding>(referenceBindings, allocator, ok);
    result->m_TransformBindings = SetAllocateArray<AnimationSetTransformBinding>(transforms, allocator, ok);
    result->m_ConstantValues = SetAllocateArray<float>(constantValues, allocator, ok);
    if (!ok)
    {
        ErrorString("No memory for the animation set bindings");
        DestroyAnimationSetBindings(result, allocator);
        return nullptr;
    }
    bool constantSeen = false;
    for (SetBindingEntry* entry : order)
    {
        const GenericBinding& binding = entry->binding;
        switch (entry->category)
        {
            case kSetCategoryPosition:
            case kSetCategoryRotation:
            case kSetCategoryScale:
            {
                if (entry->state == kSetBindingConstant)
                {
                    constantSeen = true;
                    // Values are packed without stored offsets, so a reader must walk the constant
                    // transforms in list order. A constant position followed by a quaternion fills
                    // values 0 to 2 and then 3 to 6.
                    for (int k = 0; k < CurveCountOfBinding(binding); ++k)
                        result->m_ConstantValues[result->m_ConstantValueCount++] = entry->constants[k];
                }
                else if (!constantSeen)
                    ++result->m_AnimatedTransformCount;
                result->m_TransformBindings[result->m_TransformBindingCount++] = AnimationSetTransformBinding{binding.path, binding.attribute};
                break;
            }
            case kSetCategoryInt:
                if (binding.isPPtrCurve != 0)
                    result->m_ObjectReferenceBindings[result->m_ObjectReferenceBindingCount++] = binding;
                else
                    result->m_IntBindings[result->m_IntBindingCount++] = binding;
                break;
            case kSetCategoryFloat:
                result->m_FloatBindings[result->m_FloatBindingCount++] = binding;
                break;
            default:
                break;
        }
    }

    // 6. The per-clip maps.
    for (std::uint32_t c = 0; c < clipCount && ok; ++c)
    {
        const SetClipSource& source = sources[c];
        if (source.bindings == nullptr)
            continue;
        AnimationSetClip& clipEntry = set->m_ClipConstArray[c];
        // Each map is indexed by the set's slot and yields the clip's first curve for it. Its
        // length is the slot count of the whole set, not the number of bindings in this clip.
        std::int16_t* positionMap = SetAllocateMap(positions, allocator, ok);
        std::int16_t* quaternionMap = SetAllocateMap(rotations, allocator, ok);
        std::int16_t* eulerMap = SetAllocateMap(rotations, allocator, ok);
        std::int16_t* orderMap = SetAllocateMap(rotations, allocator, ok);
        std::int16_t* scaleMap = SetAllocateMap(scales, allocator, ok);
        std::int16_t* floatMap = SetAllocateMap(floats, allocator, ok);
        std::int16_t* intMap = SetAllocateMap(ints, allocator, ok);
        std::uint16_t* referenceFlags = SetAllocateArray<std::uint16_t>(ints, allocator, ok);
        for (std::uint32_t i = 0; referenceFlags != nullptr && i < ints; ++i)
            referenceFlags[i] = 0;
        ClipValueBinding& maps = clipEntry.m_Bindings;
        // Stored before ok is tested, so the set already holds whatever was allocated when the
        // failure path destroys it.
        maps.m_PositionIndex = positionMap;
        maps.m_QuaternionIndex = quaternionMap;
        maps.m_EulerIndex = eulerMap;
        maps.m_RotationOrder = orderMap;
        maps.m_ScaleIndex = scaleMap;
        maps.m_FloatIndex = floatMap;
        maps.m_IntIndex = intMap;
        maps.m_IntIsReference = referenceFlags;
        if (!ok)
            break;
        const dynamic_array<PPtr<Object> >& references = clipEntry.m_Clip->GetBindingConstant().pptrCurveMapping;
        // Points at the existing reference list without copying it, so that list must outlive the
        // set and stay unchanged.
        maps.m_ReferenceTable = references.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(references.data());
        maps.m_ReferenceCount = (std::uint32_t)references.size();

        std::uint32_t curve = 0;
        std::uint64_t needed = 0;
        for (std::uint32_t b = 0; b < source.bindingCount; ++b)
        {
            const GenericBinding& binding = source.bindings[b];
            // The lookup can't miss, because the merge step entered each binding of this same
            // list.
            const SetBindingEntry& entry = entries[unified.find(binding)->second];
            // Fits in 16 bits because longer clips were rejected earlier. If a clip lists the same
            // property twice, the later curve replaces the earlier one.
            const std::int16_t at = (std::int16_t)curve;
            switch (entry.category)
            {
                case kSetCategoryPosition: positionMap[entry.index] = at; break;
                case kSetCategoryRotation:
                    // A rotation slot has a separate map for each encoding, so the clip's own
                    // attribute is tested here and not the one kept in the merged entry.
                    if (binding.attribute == kAnimationSetEuler)
                    {
                        eulerMap[entry.index] = at;
                        orderMap[entry.index] = (std::int16_t)binding.customType;
                    }
                    else
                        quaternionMap[entry.index] = at;
                    break;
                case kSetCategoryScale: scaleMap[entry.index] = at; break;
                case kSetCategoryFloat: floatMap[entry.index] = at; break;
                case kSetCategoryInt:
                    intMap[entry.index] = at;
                    referenceFlags[entry.index] = binding.isPPtrCurve != 0 ? 1 : 0;
                    break;
                default: break;
            }
            curve += (std::uint32_t)CurveCountOfBinding(binding);
            // Records the end of the last binding that is animated in the set. With an animated
            // position at 0 to 2, a constant quaternion at 3 to 6 and an animated scale at 7 to 9,
            // the result is 10; if the scale is constant as well, it is 3.
            if (entry.state == kSetBindingAnimated)
                needed = curve;
        }
        // Curves that the muscle constant refers to must be covered too. An index of 11 raises the
        // count to at least 12, while negative entries are ignored.
        for (int k = 0; k < ClipMuscleConstant::kIndexCount; ++k)
            if (source.constant->m_IndexArray[k] >= 0)
                needed = std::max<std::uint64_t>(needed, (std::uint64_t)source.constant->m_IndexArray[k] + 1);
        clipEntry.m_TotalUsedOptimizedCurveCount = needed;
    }
    if (!ok)
    {
        ErrorString("No memory for the animation set bindings");
        DestroyAnimationSetBindings(result, allocator);
        return nullptr;
    }

    // 7. The value layout; integers and object references use their shared slot as index.
    const std::uint64_t valueCount = floats + ints + transforms;
    ValueArrayConstant* layout = CreateValueArrayConstant(kFloatType, (std::uint32_t)valueCount, allocator);
    // A layout with the wrong count is handled like a failed allocation, since the writes below
    // would not match its array.
    if (layout == nullptr || layout->m_Count != valueCount)
    {
        ErrorString("No memory for the animation set bindings");
        DestroyValueArrayConstant(layout, allocator);
        DestroyAnimationSetBindings(result, allocator);
        return nullptr;
    }
    std::uint32_t v = 0;
    auto put = [&](std::uint32_t id, std::uint32_t type, std::uint32_t index) {
        layout->m_ValueArray[v].m_ID = id;
        layout->m_ValueArray[v].m_Type = type;
        layout->m_ValueArray[v].m_Index = index;
        ++v;
    };
    // Three passes give floats, then integers, then references. The sorted order alone wouldn't do
    // this, as it compares the type before the kind of curve.
    for (int pass = 0; pass < 3; ++pass)
        for (SetBindingEntry* entry : order)
        {
            const GenericBinding& binding = entry->binding;
            if (pass == 0 && entry->category == kSetCategoryFloat)
                put(binding.attribute, kFloatType, (std::uint32_t)entry->index);
            else if (pass == 1 && entry->category == kSetCategoryInt && binding.isPPtrCurve == 0)
                put(binding.attribute, kIntType, (std::uint32_t)entry->index);
            else if (pass == 2 && entry->category == kSetCategoryInt && binding.isPPtrCurve != 0)
                put(binding.attribute, kIntType, (std::uint32_t)entry->index);
        }
    // Transforms close the layout in the same order as the transform list. Their ID is the path,
    // so position, rotation and scale of one transform share an ID and differ by type; the index
    // counts within the kind.
    for (SetBindingEntry* entry : order)
    {
        std::uint32_t type = 0;
        if (entry->category == kSetCategoryPosition)
            type = kPositionType;
        else if (entry->category == kSetCategoryScale)
            type = kScaleType;
        else if (entry->category == kSetCategoryRotation)
            type = kQuaternionType;
        if (type != 0)
            put(entry->binding.path, type, (std::uint32_t)entry->index);
    }
    set->m_DynamicFullValuesConstant = layout;

    // 8. The gravity weight.
    static const char kGravityWeight[] = "GravityWeight";
    // The size less one leaves the terminating zero out of the hash. The search returns a position
    // in the layout, which still has to be turned into a float slot.
    const std::int32_t gravity = FindValueIndex(layout, ComputeCRC32(kGravityWeight, sizeof(kGravityWeight) - 1));
    // The type is checked because IDs also hold transform paths and integer attributes, which
    // could equal this hash. Without a matching float the index is -1.
    set->m_GravityWeightIndex = gravity >= 0 && layout->m_ValueArray[(size_t)gravity].m_Type == kFloatType ? (std::int32_t)layout->m_ValueArray[(size_t)gravity].m_Index : -1;
    return result;
}
