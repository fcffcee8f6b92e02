/*
 * Streams float animation curves and their keys, gradients and colours through type tree and
 * binary transfers. The type tree routines declare field names and versions and read data back by
 * them, while the binary routines depend on field order and size alone, so a change to one side
 * must be matched on the other. Template helpers hold the field lists that several backends share.
 * After a load, curves drop their cached polynomials, and gradients clamp their key counts before
 * validating their keys.
 */
#include "Runtime/Math/AnimationCurveTransfer.h"

#include "Runtime/Serialization/TransferUtility.h"

#include <cstring>

namespace
{
    // The key array of a curve as the converting reader resizes it: new keys get time, value and
    // slopes 0, no weighting and weights 1/3 (data written before weights existed loads so).
    struct KeyframeArrayRef
    {
        // Borrowed from the curve being read; the wrapper lives only for the duration of the array
        // transfer.
        AnimationCurve::KeyframeContainer* keys;
    };

    // Used by both curve readers. The parameter is the float container, so the curve read
    // templates that call it compile for float curves only.
    void ResizeKeys(AnimationCurve::KeyframeContainer& keys, size_t count)
    {
        keys.resize_initialized(count, Keyframe(0.0f, 0.0f));
    }

    // These names identify the fields in type tree data, so renaming one breaks the match with
    // data already saved.
    const char* const kKeyNames[Gradient::kGradientMaxNumKeys] = { "key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7" };
    const char* const kColorTimeNames[Gradient::kGradientMaxNumKeys] = { "ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7" };
    const char* const kAlphaTimeNames[Gradient::kGradientMaxNumKeys] = { "atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7" };

    const uint32_t kColorRGBAfNodeMeta = 0x200000;

    // Counts beyond the eight keys come only from corrupt data; users index the key arrays by them.
    void ClampGradientKeyCounts(Gradient& gradient)
    {
        // Only the upper bound is enforced: 200 becomes 8, while 3 and 0 pass unchanged.
        if (gradient.m_NumColorKeys > Gradient::kGradientMaxNumKeys)
            gradient.m_NumColorKeys = Gradient::kGradientMaxNumKeys;
        if (gradient.m_NumAlphaKeys > Gradient::kGradientMaxNumKeys)
            gradient.m_NumAlphaKeys = Gradient::kGradientMaxNumKeys;
    }
}

// Routes the array reader's resize through ResizeKeys, so a key field that the stream lacks keeps
// its default instead of being left uninitialized. The specialization has to sit at namespace
// scope beside the primary template, hence the break in the anonymous namespace.
template<>
struct ArrayAdapter<KeyframeArrayRef>
{
    typedef Keyframe ElementType;
    static size_t Size(const KeyframeArrayRef& c) { return c.keys->size(); }
    static void Resize(KeyframeArrayRef& c, size_t size) { ResizeKeys(*c.keys, size); }
    static Keyframe* Data(KeyframeArrayRef& c) { return c.keys->data(); }
};

namespace
{
    // Every form of a key streams the same fields in this order.
    template<class TTransfer, class TKey>
    void TransferKeyframeFields(TTransfer& transfer, TKey& key)
    {
        // The order must equal the member order of KeyframeTpl: the binary reader copies a float
        // key as one block of 7 × 4 = 28 bytes, so swapping two lines here would make written keys
        // load with their fields exchanged.
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value");
        transfer.Transfer(key.inSlope, "inSlope");
        transfer.Transfer(key.outSlope, "outSlope");
        transfer.Transfer(key.weightedMode, "weightedMode");
        transfer.Transfer(key.inWeight, "inWeight");
        transfer.Transfer(key.outWeight, "outWeight");
    }

    // What follows the eight keys of a gradient in every form.
    template<class TTransfer>
    void TransferGradientTimesModeAndCounts(TTransfer& transfer, Gradient& gradient, uint32_t metaFlags)
    {
        // All the time slots are streamed whatever the key counts say, which keeps the size of a
        // gradient constant.
        for (int i = 0; i < Gradient::kGradientMaxNumKeys; ++i)
            transfer.Transfer(gradient.m_ColorTimes[i], kColorTimeNames[i], metaFlags);
        for (int i = 0; i < Gradient::kGradientMaxNumKeys; ++i)
            transfer.Transfer(gradient.m_AlphaTimes[i], kAlphaTimeNames[i], metaFlags);
        transfer.Transfer(gradient.m_Mode, "m_Mode", metaFlags);
        transfer.Transfer(gradient.m_NumColorKeys, "m_NumColorKeys", metaFlags);
        transfer.Transfer(gradient.m_NumAlphaKeys, "m_NumAlphaKeys", metaFlags);
    }

    // One routine serves reading and writing, so the two layouts, including the final alignment,
    // cannot drift apart.
    template<class TTransfer>
    void TransferGradientBinary(TTransfer& transfer, Gradient& gradient)
    {
        for (int i = 0; i < Gradient::kGradientMaxNumKeys; ++i)
            transfer.Transfer(gradient.m_Keys[i], kKeyNames[i]);
        TransferGradientTimesModeAndCounts(transfer, gradient, 0);
        transfer.Align();
    }

    template<class TTransfer>
    void TransferColorChannels(TTransfer& transfer, ColorRGBAf& color, uint32_t metaFlags)
    {
        transfer.Transfer(color.r, "r", metaFlags);
        transfer.Transfer(color.g, "g", metaFlags);
        transfer.Transfer(color.b, "b", metaFlags);
        transfer.Transfer(color.a, "a", metaFlags);
    }
}

// ---- Keyframe ----

template<class T>
void KeyframeTpl<T>::TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer)
{
    // Must stay equal to the version set in TransferTypeTreeRead.
    transfer.SetVersion(3);
    TransferKeyframeFields(transfer, *this);
}

template<class T>
void KeyframeTpl<T>::TransferTypeTreeRead(TypeTreeReadTransfer& transfer)
{
    transfer.SetVersion(3);
    TransferKeyframeFields(transfer, *this);
}

template<class T>
void KeyframeTpl<T>::TransferBinaryWrite(BinaryWriteTransfer& transfer)
{
    // No version and no alignment between fields, because the matching read is a plain copy of the
    // whole key.
    TransferKeyframeFields(transfer, *this);
}

// ---- AnimationCurve ----

template<class T>
void AnimationCurveTpl<T>::TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Curve, "m_Curve", kTransferMetaFlag0x1);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", kTransferMetaFlag0x1);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", kTransferMetaFlag0x1);
    transfer.Transfer(m_RotationOrder, "m_RotationOrder", kTransferMetaFlag0x1);
}

template<class T>
void AnimationCurveTpl<T>::TransferTypeTreeRead(TypeTreeReadTransfer& transfer)
{
    transfer.SetVersion(2);
    TypeConverter converter;
    // A result of 0 leaves m_Curve as it was and needs no EndTransfer. A positive result reads the
    // array directly, and a negative one goes through the converter if there is one. Every nonzero
    // result must be closed by EndTransfer, even when no converter was supplied.
    const int result = transfer.BeginTransfer("m_Curve", "vector", &converter, 0);
    if (result != 0)
    {
        if (result > 0)
        {
            KeyframeArrayRef keys = { &m_Curve };
            transfer.TransferSTLStyleArray(keys, kNoTransferMetaFlags);
        }
        else if (converter != nullptr)
        {
            converter(&m_Curve, transfer);
        }
        transfer.EndTransfer();
    }
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    transfer.Transfer(m_RotationOrder, "m_RotationOrder");
    // The modes and keys were stored directly, bypassing the setters that invalidate. Without this
    // call, Evaluate could still answer from a polynomial built from the previous keys when t lies
    // in the cached interval.
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::TransferBinaryRead(BinaryReadTransfer& transfer)
{
    uint32_t count = 0;
    transfer.TransferBasicData(count);
    // The checked count replaces the raw one before anything is sized, so the resize and the byte
    // length agree. With 3 keys the stream holds a 4-byte count and then 3 × 28 = 84 bytes of
    // keys.
    count = transfer.CheckArrayCount(count, sizeof(Keyframe));
    ResizeKeys(m_Curve, count);
    transfer.ReadDirect(m_Curve.data(), (size_t)count * sizeof(Keyframe));
    transfer.Align();
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    transfer.Transfer(m_RotationOrder, "m_RotationOrder");
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::TransferBinaryWrite(BinaryWriteTransfer& transfer)
{
    // Has to produce what TransferBinaryRead consumes: the count, the packed keys, then the
    // alignment ahead of the wrap modes.
    transfer.Transfer(m_Curve, "m_Curve", kTransferMetaFlag0x1);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    transfer.Transfer(m_RotationOrder, "m_RotationOrder");
}

// The definitions above are visible in this .cpp only, so callers elsewhere link against these
// instantiations.
template void KeyframeTpl<float>::TransferTypeTreeBuild(TypeTreeBuildTransfer&);
template void KeyframeTpl<float>::TransferTypeTreeRead(TypeTreeReadTransfer&);
template void KeyframeTpl<float>::TransferBinaryWrite(BinaryWriteTransfer&);
template void AnimationCurveTpl<float>::TransferTypeTreeBuild(TypeTreeBuildTransfer&);
template void AnimationCurveTpl<float>::TransferTypeTreeRead(TypeTreeReadTransfer&);
template void AnimationCurveTpl<float>::TransferBinaryRead(BinaryReadTransfer&);
template void AnimationCurveTpl<float>::TransferBinaryWrite(BinaryWriteTransfer&);

// ---- Gradient ----

void Gradient::TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer)
{
    transfer.SetVersion(2);
    // Float colours are declared under the type name "ColorRGBA", which the four-byte colour uses
    // too. The name therefore cannot tell the two forms apart; the gradient's version does.
    for (int i = 0; i < kGradientMaxNumKeys; ++i)
        transfer.TransferWithTypeString(m_Keys[i], kKeyNames[i], "ColorRGBA", kTransferMetaFlag0x1);
    TransferGradientTimesModeAndCounts(transfer, *this, kTransferMetaFlag0x1);
    transfer.Align();
}

void Gradient::TransferTypeTreeRead(TypeTreeReadTransfer& transfer)
{
    transfer.SetVersion(2);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 kept each key as four bytes.
        for (int i = 0; i < kGradientMaxNumKeys; ++i)
        {
            ColorRGBA key = m_Keys[i].ToColorRGBA();
            transfer.TransferWithTypeString(key, kKeyNames[i], "ColorRGBA", kTransferMetaFlag0x1);
            // Converts back only after a successful read. A byte has just 256 levels per channel,
            // so storing the round trip of an unread key could alter its float colour.
            if (transfer.DidReadLastProperty())
                m_Keys[i] = key.ToColorRGBAf();
        }
    }
    else
    {
        for (int i = 0; i < kGradientMaxNumKeys; ++i)
            transfer.TransferWithTypeString(m_Keys[i], kKeyNames[i], "ColorRGBA", kTransferMetaFlag0x1);
    }
    TransferGradientTimesModeAndCounts(transfer, *this, 0);
    // Clamping precedes validation so that both validators start from counts within the key
    // arrays.
    ClampGradientKeyCounts(*this);
    ValidateColorKeys();
    ValidateAlphaKeys();
}

void Gradient::TransferBinaryRead(BinaryReadTransfer& transfer)
{
    TransferGradientBinary(transfer, *this);
    ClampGradientKeyCounts(*this);
    ValidateColorKeys();
    ValidateAlphaKeys();
}

void Gradient::TransferBinaryWrite(BinaryWriteTransfer& transfer)
{
    TransferGradientBinary(transfer, *this);
}

// ---- ColorRGBAf ----

void ColorRGBAf::TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer)
{
    // With no current node the flag is skipped, but the channels are still transferred.
    if (TypeTreeNode* node = transfer.GetCurrentNode())
        node->m_MetaFlag |= kColorRGBAfNodeMeta;
    TransferColorChannels(transfer, *this, kTransferMetaFlag0x1);
}

void ColorRGBAf::TransferTypeTreeRead(TypeTreeReadTransfer& transfer)
{
    TransferColorChannels(transfer, *this, 0);
}

void ColorRGBAf::TransferBinaryRead(BinaryReadTransfer& transfer)
{
    TransferColorChannels(transfer, *this, 0);
}

void ColorRGBAf::TransferBinaryWrite(BinaryWriteTransfer& transfer)
{
    TransferColorChannels(transfer, *this, 0);
}

// ---- ColorRGBA ----

void ColorRGBA::TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer)
{
    transfer.SetVersion(2);
    // The colour is described as a single 32-bit field rather than four channels; memcpy
    // reinterprets its bytes without breaking aliasing rules.
    uint32_t word;
    std::memcpy(&word, this, sizeof(word));
    transfer.Transfer(word, "rgba", kTransferMetaFlag0x1);
}

void ColorRGBA::TransferTypeTreeRead(TypeTreeReadTransfer& transfer)
{
    transfer.SetVersion(2);
    uint32_t word;
    std::memcpy(&word, this, sizeof(word));
    transfer.Transfer(word, "rgba");
    // Returning here leaves the colour untouched when the field was not read.
    if (!transfer.DidReadLastProperty())
        return;
    // The read reversed the word of an other-endian file; reverse it back so the four bytes keep
    // their stream order r, g, b, a.
    if (transfer.ConvertEndianess())
        TypeTreeReadTransfer::SwapBytes(&word, sizeof(word));
    // For stream bytes 10 20 30 40 from an other-endian file, the read leaves 40 30 20 10 in
    // memory and the second swap restores 10 20 30 40, so r is 10 and a is 40.
    std::memcpy(this, &word, sizeof(word));
}
