/*
 * Moves an AnimationClip to or from its stored form by passing its fields, in a fixed order, to
 * whichever transfer object is given. AnimationClip::Transfer leads; the traits further down send
 * each nested key, curve, binding and event to its own routine. Those routines branch at compile
 * time on the backend: the binary reader copies keys as blocks, the tree reader looks fields up by
 * name and accepts older layouts, and reference remapping skips what holds no object references.
 * For the binary backends the order of the calls is the layout, so reordering, adding or removing
 * one changes the stored data.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <cstring>
#include <type_traits>

// The clip's stored form, version 6: flags, the curve arrays (rotation curves in one of two
// forms), sampling settings, bounds, the clip constant, the binding constant and the events. One
// description serves every backend; the converting reader adds the upgrades of older versions.

namespace
{
    // Transfer option: a compressed clip is stored without its compressed rotation curves.
    const uint32_t kClipTransferLeaveOutCompressedRotations = 0x2;
    const uint32_t kClipSmallVectorNodeFlag = 0x200000;
    const uint32_t kClipMetaFlag0x10 = 0x10;

    // These are compile-time constants, so a branch under if constexpr is not instantiated for the
    // other backends. That lets a routine call members, such as BeginTransfer, that the other
    // transfer classes need not have.
    template<class TransferFunction>
    constexpr bool kClipIsTreeRead = std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
    template<class TransferFunction>
    constexpr bool kClipIsTreeBuild = std::is_same_v<TransferFunction, TypeTreeBuildTransfer>;

    template<class TransferFunction>
    void MarkClipSmallVectorNode(TransferFunction& transfer)
    {
        // Only the tree builder has nodes to mark; for the other backends the body is empty. The
        // flag goes on the node being built, so the call belongs inside the Transfer of the vector
        // itself, before its components add nodes of their own.
        if constexpr (kClipIsTreeBuild<TransferFunction>)
            if (TypeTreeNode* node = transfer.GetCurrentNode())
                node->m_MetaFlag |= kClipSmallVectorNodeFlag;
    }

    // "Vector3f" and "Quaternionf" over a value held elsewhere (a key's value, a bound's centre).
    struct ClipVector3Field
    {
        static const char* GetTypeString() { return "Vector3f"; }
        static constexpr bool MightContainPPtr() { return false; }
        static constexpr bool AllowTypeNameConversion() { return true; }
        // A pointer, not a copy: what a reader transfers through the wrapper lands directly in the
        // caller's vector, with nothing to copy back.
        Vector3f* value;
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            MarkClipSmallVectorNode(transfer);
            transfer.Transfer(value->x, "x");
            transfer.Transfer(value->y, "y");
            transfer.Transfer(value->z, "z");
        }
    };

    struct ClipQuaternionField
    {
        static const char* GetTypeString() { return "Quaternionf"; }
        static constexpr bool MightContainPPtr() { return false; }
        static constexpr bool AllowTypeNameConversion() { return true; }
        Quaternionf* value;
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            MarkClipSmallVectorNode(transfer);
            transfer.Transfer(value->x, "x");
            transfer.Transfer(value->y, "y");
            transfer.Transfer(value->z, "z");
            transfer.Transfer(value->w, "w");
        }
    };

    // The two overloads are picked by the value type of the key, which lets TransferClipKey be
    // written once for vector and quaternion curves.
    template<class TransferFunction>
    void TransferClipKeyValue(TransferFunction& transfer, Vector3f& value, const char* name)
    {
        ClipVector3Field field = { &value };
        transfer.Transfer(field, name);
    }

    template<class TransferFunction>
    void TransferClipKeyValue(TransferFunction& transfer, Quaternionf& value, const char* name)
    {
        ClipQuaternionField field = { &value };
        transfer.Transfer(field, name);
    }

    struct ClipBoundsField
    {
        static const char* GetTypeString() { return "AABB"; }
        static constexpr bool MightContainPPtr() { return false; }
        static constexpr bool AllowTypeNameConversion() { return true; }
        AABB* bounds;
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TransferClipKeyValue(transfer, bounds->m_Center, "m_Center");
            TransferClipKeyValue(transfer, bounds->m_Extent, "m_Extent");
        }
    };

    // A key created by a resize: everything 0, both weights one third.
    template<class T>
    KeyframeTpl<T> MakeClipDefaultKey()
    {
        return KeyframeTpl<T>(0.0f, CurveValueTraits<T>::Splat(0.0f));
    }

    // Wraps a key array only to select the ArrayAdapter specialization below, which fills keys
    // added by a resize with the default key. The tree reader uses it.
    template<class T>
    struct ClipKeyArray
    {
        dynamic_array<KeyframeTpl<T> >* keys;
    };

    // A class reference ("Type*"): the persistent class ID, -1 for none. An ID the registry does
    // not know keeps a placeholder record, so it survives a later write.
    const RTTI* ResolveClipClassID(int32_t classID)
    {
        // Tested before the registry is asked, so "no class" stays a null pointer and never
        // creates a placeholder record for -1.
        if (classID == -1)
            return nullptr;
        ClassRegistry& registry = GetClassRegistry();
        const RTTI* type = registry.FindRTTIByClassID(classID);
        return type != nullptr ? type : registry.GetOrCreatePlaceholder(classID);
    }

    template<class TransferFunction>
    void TransferClipClassReference(TransferFunction& transfer, const RTTI*& type, const char* name)
    {
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            // A class reference is stored as a number, not as an object reference, so remapping
            // has nothing to visit.
            return;
        }
        else if constexpr (kClipIsTreeRead<TransferFunction>)
        {
            TypeConverter converter;
            // Three outcomes: 0 means the field is not there, so the type keeps its value and
            // EndTransfer must not be called; a positive result means the ID can be read directly;
            // a negative one leaves the reading to the converter, if one was given. Both nonzero
            // cases end with EndTransfer.
            const int found = transfer.BeginTransfer(name, "Type*", &converter, 0);
            if (found == 0)
                return;
            if (found > 0)
            {
                int32_t classID = -1;
                transfer.TransferBasicData(classID);
                type = ResolveClipClassID(classID);
            }
            else if (converter != nullptr)
            {
                converter(&type, transfer);
            }
            transfer.EndTransfer();
        }
        else
        {
            // Reading past the end of the data gives 0 here, not -1: the stream reader's zeros.
            int32_t classID = type != nullptr ? type->classID : -1;
            transfer.TransferWithTypeString(classID, name, "Type*");
            // Only reading turns the number back into a type. The other backends in this branch
            // pass the ID on and leave the caller's pointer as it was.
            if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
                type = ResolveClipClassID(classID);
        }
    }

    template<class TransferFunction, class T>
    void TransferClipKey(KeyframeTpl<T>& key, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        {
            // Copies the whole key in one read, so the memory layout of KeyframeTpl is part of the
            // stored form: its members must keep the order and sizes of the fields listed in the
            // branch below, without padding. A change to the struct needs a change here as well.
            transfer.ReadDirect(&key, sizeof(key));
        }
        else if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            // This version counts the layout of the key record alone. The curve, the generic
            // binding and the clip carry their own numbers (2, 2 and 6) and are raised separately.
            transfer.SetVersion(3);
            transfer.Transfer(key.time, "time");
            TransferClipKeyValue(transfer, key.value, "value");
            TransferClipKeyValue(transfer, key.inSlope, "inSlope");
            TransferClipKeyValue(transfer, key.outSlope, "outSlope");
            transfer.Transfer(key.weightedMode, "weightedMode");
            TransferClipKeyValue(transfer, key.inWeight, "inWeight");
            TransferClipKeyValue(transfer, key.outWeight, "outWeight");
        }
    }

    template<class TransferFunction, class T>
    void TransferClipCurve(AnimationCurveTpl<T>& curve, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            return;
        }
        else if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        {
            // The key array is one block copy: the in-memory key is the packed stream record.
            uint32_t count = 0;
            transfer.TransferBasicData(count);
            // The count comes from the data, so it is checked against the key size before memory
            // is requested. The checked value then drives both the resize and the read; they must
            // agree, because the resize leaves the keys uninitialized and the read has to fill
            // every one.
            count = transfer.CheckArrayCount(count, sizeof(KeyframeTpl<T>));
            curve.m_Curve.resize_uninitialized(count, true);
            transfer.ReadDirect(curve.m_Curve.data(), size_t(count) * sizeof(KeyframeTpl<T>));
            transfer.Align();
            transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity");
            transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity");
            transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder");
            curve.InvalidateCache();
        }
        else if constexpr (kClipIsTreeRead<TransferFunction>)
        {
            transfer.SetVersion(2);
            TypeConverter converter;
            // The array is opened by hand so that its keys go through ClipKeyArray and start from
            // defaults. Keys are read only on a positive result; otherwise the curve keeps those
            // it had. EndTransfer still has to follow any nonzero result.
            const int found = transfer.BeginTransfer("m_Curve", "vector", &converter, 1);
            if (found != 0)
            {
                if (found > 0)
                {
                    ClipKeyArray<T> keys = { &curve.m_Curve };
                    transfer.TransferSTLStyleArray(keys, kNoTransferMetaFlags);
                }
                transfer.EndTransfer();
            }
            transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity");
            transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity");
            transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder");
            // Whatever was found, the next evaluation must not use a segment of the old keys.
            curve.InvalidateCache();
        }
        else
        {
            transfer.SetVersion(2);
            // Must stay in step with the binary reader's branch above, which expects the keys
            // first, then the two infinity modes, then the rotation order.
            transfer.Transfer(curve.m_Curve, "m_Curve", kTransferMetaFlag0x1);
            transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity", kTransferMetaFlag0x1);
            transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity", kTransferMetaFlag0x1);
            transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder", kTransferMetaFlag0x1);
        }
    }

    template<class TransferFunction>
    void TransferClipRecord(QuaternionCurve& record, TransferFunction& transfer)
    {
        transfer.Transfer(record.curve, "curve");
        transfer.Transfer(record.path, "path");
    }

    // The curve is stored before the path, the reverse of the member order in Vector3Curve. The
    // calls here define the layout, not the struct, so members may be rearranged but these lines
    // may not.
    template<class TransferFunction>
    void TransferClipRecord(Vector3Curve& record, TransferFunction& transfer)
    {
        transfer.Transfer(record.curve, "curve");
        transfer.Transfer(record.path, "path");
    }

    template<class TransferFunction>
    void TransferClipRecord(FloatCurve& record, TransferFunction& transfer)
    {
        transfer.Transfer(record.curve, "curve");
        transfer.Transfer(record.attribute, "attribute");
        transfer.Transfer(record.path, "path");
        TransferClipClassReference(transfer, record.classID, "classID");
        transfer.Transfer(record.script, "script");
    }

    template<class TransferFunction>
    void TransferClipRecord(PPtrKeyframe& record, TransferFunction& transfer)
    {
        transfer.Transfer(record.time, "time");
        transfer.Transfer(record.value, "value");
    }

    template<class TransferFunction>
    void TransferClipRecord(PPtrCurve& record, TransferFunction& transfer)
    {
        transfer.Transfer(record.curve, "curve");
        transfer.Transfer(record.attribute, "attribute");
        transfer.Transfer(record.path, "path");
        TransferClipClassReference(transfer, record.classID, "classID");
        transfer.Transfer(record.script, "script");
    }

    template<class TransferFunction>
    void TransferClipRecord(GenericBinding& record, TransferFunction& transfer)
    {
        if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            transfer.SetVersion(2);
        transfer.Transfer(record.path, "path");
        transfer.Transfer(record.attribute, "attribute");
        // The binding keeps its script as a bare instance ID, which a backend would treat as a
        // plain number. Wrapping it in a temporary PPtr makes it travel as an object reference;
        // storing the ID back afterwards is what keeps the result of a read or a remap.
        PPtr<Object> script(record.script);
        transfer.Transfer(script, "script");
        record.script = script.GetInstanceID();
        // Kept outside the if constexpr so that the code below is shared. Only the tree reader can
        // meet old data; for the other backends it stays false and typeID is transferred.
        bool oldClassField = false;
        if constexpr (kClipIsTreeRead<TransferFunction>)
            oldClassField = transfer.IsVersionSmallerOrEqual(1);
        if (oldClassField)
        {
            // Version 1 named the component's class by reference.
            const RTTI* type = nullptr;
            TransferClipClassReference(transfer, type, "classID");
            // An old reference to class 95 becomes typeID 95. A missing field or a stored -1
            // leaves the type null and gives -1.
            record.typeID = type != nullptr ? type->classID : -1;
        }
        else
        {
            transfer.Transfer(record.typeID, "typeID");
        }
        transfer.Transfer(record.customType, "customType");
        transfer.Transfer(record.isPPtrCurve, "isPPtrCurve");
        transfer.Align();
    }

    template<class TransferFunction>
    void TransferClipRecord(AnimationClipBindingConstant& record, TransferFunction& transfer)
    {
        transfer.Transfer(record.genericBindings, "genericBindings");
        transfer.Transfer(record.pptrCurveMapping, "pptrCurveMapping");
    }

    template<class TransferFunction>
    void TransferClipRecord(AnimationEvent& record, TransferFunction& transfer)
    {
        transfer.Transfer(record.time, "time");
        transfer.Transfer(record.functionName, "functionName");
        transfer.Transfer(record.data, "data");
        transfer.Transfer(record.objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(record.floatParameter, "floatParameter");
        transfer.Transfer(record.intParameter, "intParameter");
        transfer.Transfer(record.messageOptions, "messageOptions");
    }
}

template<class T>
struct ArrayAdapter<ClipKeyArray<T> >
{
    typedef KeyframeTpl<T> ElementType;
    static size_t Size(const ClipKeyArray<T>& c) { return c.keys->size(); }
    // A key field that the stored layout lacks keeps what this fill gave it: a new key read from
    // data without inWeight ends with a weight of one third, not with leftover memory.
    static void Resize(ClipKeyArray<T>& c, size_t size) { c.keys->resize_initialized(size, MakeClipDefaultKey<T>(), true); }
    static KeyframeTpl<T>* Data(ClipKeyArray<T>& c) { return c.keys->data(); }
};

// HoldsReferences must be true when any member is transferred as a PPtr, even one nested deeper.
// These specializations have to stand before the code that first instantiates them, here the
// instantiation of AnimationClip::Transfer at the end.
#define ZOLVA_CLIP_RECORD_TRAITS(Type, TypeName, HoldsReferences, Routine) \
    template<> \
    struct SerializeTraits<Type> \
    { \
        typedef Type value_type; \
        static const char* GetTypeString() { return TypeName; } \
        static constexpr bool IsBasicType() { return false; } \
        static constexpr bool MightContainPPtr() { return HoldsReferences; } \
        static constexpr bool AllowTypeNameConversion() { return true; } \
        template<class TransferFunction> \
        static void Transfer(Type& data, TransferFunction& transfer) { Routine(data, transfer); } \
    };

// Vector and quaternion keys share the stored type name, as do their curves; the type of the value
// inside tells them apart. GenericBinding counts as holding references although its script member
// is only an ID, because it is transferred as a PPtr.
ZOLVA_CLIP_RECORD_TRAITS(KeyframeTpl<Vector3f>, "Keyframe", false, TransferClipKey)
ZOLVA_CLIP_RECORD_TRAITS(KeyframeTpl<Quaternionf>, "Keyframe", false, TransferClipKey)
ZOLVA_CLIP_RECORD_TRAITS(AnimationCurveTpl<Vector3f>, "AnimationCurve", false, TransferClipCurve)
ZOLVA_CLIP_RECORD_TRAITS(AnimationCurveTpl<Quaternionf>, "AnimationCurve", false, TransferClipCurve)
ZOLVA_CLIP_RECORD_TRAITS(QuaternionCurve, "QuaternionCurve", false, TransferClipRecord)
ZOLVA_CLIP_RECORD_TRAITS(Vector3Curve, "Vector3Curve", false, TransferClipRecord)
ZOLVA_CLIP_RECORD_TRAITS(FloatCurve, "FloatCurve", true, TransferClipRecord)
ZOLVA_CLIP_RECORD_TRAITS(PPtrKeyframe, "PPtrKeyframe", true, TransferClipRecord)
ZOLVA_CLIP_RECORD_TRAITS(PPtrCurve, "PPtrCurve", true, TransferClipRecord)
ZOLVA_CLIP_RECORD_TRAITS(GenericBinding, "GenericBinding", true, TransferClipRecord)
ZOLVA_CLIP_RECORD_TRAITS(AnimationClipBindingConstant, "AnimationClipBindingConstant", true, TransferClipRecord)
ZOLVA_CLIP_RECORD_TRAITS(AnimationEvent, "AnimationEvent", true, TransferClipRecord)

#undef ZOLVA_CLIP_RECORD_TRAITS

namespace
{
    // The rotation curves: the clip always holds them uncompressed; "m_Compressed" picks the
    // stored form. The form not used is stored (and read) as a discarded array.
    template<class TransferFunction>
    void TransferClipRotationCurves(TransferFunction& transfer, AnimationClip& clip)
    {
        AnimationClip::QuaternionCurves& rotations = clip.GetRotationCurves();
        const bool leaveOutCompressed = (transfer.GetFlags() & kClipTransferLeaveOutCompressedRotations) != 0;
        if (clip.IsCompressed())
        {
            AnimationClip::QuaternionCurves unused(kMemAnimation);
            transfer.Transfer(unused, "m_RotationCurves", kTransferMetaFlag0x1);
            // With this option the field is absent, not stored as an empty array, so a binary
            // reader must be given the same flag or everything after this point is read from the
            // wrong place.
            if (leaveOutCompressed)
                return;
            dynamic_array<CompressedAnimationCurve> compressed(kMemAnimation);
            // The compressed form exists only for the length of this call. The binary writer makes
            // it from the clip's curves; on the other backends the array starts out empty.
            if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
                clip.CompressRotationCurves(compressed);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kTransferMetaFlag0x1);
            // Decompression runs only when a reader really got the field. The binary reader always
            // does, by position; the tree reader has to ask. Otherwise the clip's rotation curves
            // are left alone, which also keeps a write from changing the clip it stores.
            bool present = std::is_same_v<TransferFunction, BinaryReadTransfer>;
            if constexpr (kClipIsTreeRead<TransferFunction>)
                present = transfer.DidReadLastProperty();
            if (present)
                clip.DecompressRotationCurves(compressed);
        }
        else
        {
            transfer.Transfer(rotations, "m_RotationCurves", kTransferMetaFlag0x1);
            dynamic_array<CompressedAnimationCurve> unused(kMemAnimation);
            transfer.Transfer(unused, "m_CompressedRotationCurves", kTransferMetaFlag0x1);
        }
    }

    // The two tables are matched by index, so they must keep the same length and order: entry 0
    // turns "MotionT.x" into "RootT.x" and entry 6 turns "MotionQ.w" into "RootQ.w".
    const char* const kClipOldMotionAttributes[] = { "MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w" };
    const char* const kClipRootAttributes[] = { "RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w" };
    const int32_t kClipAnimatorClassID = 95;

    // Before version 5 the animator's root curves were called motion curves.
    void RenameClipMotionCurves(AnimationClip::FloatCurves& curves)
    {
        for (FloatCurve& curve : curves)
        {
            // Curves of other classes keep their names, even when an attribute happens to be
            // called "MotionT.x". The test needs the resolved class of each curve, so the float
            // curves must have been read before this runs.
            if (curve.classID == nullptr || curve.classID->classID != kClipAnimatorClassID)
                continue;
            for (size_t i = 0; i < sizeof(kClipOldMotionAttributes) / sizeof(kClipOldMotionAttributes[0]); ++i)
            {
                if (std::strcmp(curve.attribute.c_str(), kClipOldMotionAttributes[i]) == 0)
                {
                    curve.attribute = kClipRootAttributes[i];
                    break;
                }
            }
        }
    }
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    TRANSFER(m_Legacy);
    transfer.Transfer(m_Compressed, "m_Compressed", kClipMetaFlag0x10);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kClipMetaFlag0x10);
    // Closes the run of three bools, so that the curve arrays after them start at an aligned
    // position.
    transfer.Align();
    // Must come after m_Compressed: the routine asks the clip itself which form is in use, and on
    // a read that answer is the flag transferred just above.
    TransferClipRotationCurves(transfer, *this);
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kTransferMetaFlag0x1);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kTransferMetaFlag0x1);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kTransferMetaFlag0x1);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kTransferMetaFlag0x1);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kTransferMetaFlag0x1);
    TRANSFER(m_SampleRate);
    int32_t wrapMode = m_WrapMode;
    transfer.Transfer(wrapMode, "m_WrapMode");
    m_WrapMode = wrapMode;
    ClipBoundsField bounds = { &m_Bounds };
    transfer.Transfer(bounds, "m_Bounds");

    // The binary reader gets no upgrades and takes its data to be in the current layout; older
    // versions are handled only where fields are found by name.
    if constexpr (kClipIsTreeRead<TransferFunction>)
    {
        if (transfer.IsVersionSmallerOrEqual(4) && !IsHumanMotion())
            RenameClipMotionCurves(m_FloatCurves);
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            // Version 5 named the player kind; 1 was the legacy player, and clips without the
            // field were all legacy.
            int32_t animationType = 1;
            // For these versions the result replaces whatever m_Legacy held after its own transfer
            // above. A stored 2 gives false; an absent field leaves the 1 in place and gives true.
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }

    // Pointer, size and allocator go together: the constant lives in the clip's own allocator, and
    // HasClipConstant needs both a pointer and a size other than zero.
    movara::animation::TransferClipMuscleConstant(transfer, m_MuscleClip, m_MuscleClipSize, m_ConstantAllocator);
    TRANSFER(m_ClipBindingConstant);
    transfer.Transfer(m_Events, "m_Events", kTransferMetaFlag0x1);
}

// Stands last because the Transfer template is defined only in this source, so its instantiations
// have to come from here, after the template and all the specializations it uses.
IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
