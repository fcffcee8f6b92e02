#pragma once

// How curves, keys, gradients and colours are transferred as fields: include this in the .cpp
// whose transfer routine holds one of them, then transfer it like any field
// (transfer.Transfer(m_Curve, "m_Curve") or, for another type name,
// transfer.TransferWithTypeString(m_Gradient, "m_Gradient", "Gradient")). Each backend runs the
// value's own routine; none of these values holds object references.

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <type_traits>

class PPtrRemapTransfer;

// The key and curve routines are instantiated for float keys and curves only.

namespace value_transfer_detail
{
    template<class> inline constexpr bool kUnsupportedBackend = false;

    // The value's routine for the backend; the reference visitor has nothing to visit.
    template<class T, class TransferFunction>
    void Dispatch(T& value, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
            value.TransferBinaryWrite(transfer);
        else if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
            value.TransferBinaryRead(transfer);
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
            value.TransferTypeTreeBuild(transfer);
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            value.TransferTypeTreeRead(transfer);
        else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            return;
        else
            static_assert(kUnsupportedBackend<TransferFunction>, "no routine of this value type for this transfer backend");
    }
}

#define ZOLVA_VALUE_SERIALIZE_TRAITS_HEAD(Type, TypeName) \
    typedef Type value_type; \
    static const char* GetTypeString() { return TypeName; } \
    static constexpr bool IsBasicType() { return false; } \
    static constexpr bool MightContainPPtr() { return false; } \
    static constexpr bool AllowTypeNameConversion() { return false; }

template<>
struct SerializeTraits<AnimationCurveTpl<float> >
{
    ZOLVA_VALUE_SERIALIZE_TRAITS_HEAD(AnimationCurveTpl<float>, "AnimationCurve")
    template<class TransferFunction>
    static void Transfer(AnimationCurveTpl<float>& data, TransferFunction& transfer) { value_transfer_detail::Dispatch(data, transfer); }
};

template<>
struct SerializeTraits<KeyframeTpl<float> >
{
    ZOLVA_VALUE_SERIALIZE_TRAITS_HEAD(KeyframeTpl<float>, "Keyframe")
    template<class TransferFunction>
    static void Transfer(KeyframeTpl<float>& data, TransferFunction& transfer)
    {
        // The exact-layout reader copies a key as its 28 raw bytes.
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
            transfer.ReadDirect(&data, sizeof(data));
        else
            value_transfer_detail::Dispatch(data, transfer);
    }
};

template<>
struct SerializeTraits<Gradient>
{
    ZOLVA_VALUE_SERIALIZE_TRAITS_HEAD(Gradient, "Gradient")
    template<class TransferFunction>
    static void Transfer(Gradient& data, TransferFunction& transfer) { value_transfer_detail::Dispatch(data, transfer); }
};

template<>
struct SerializeTraits<ColorRGBAf>
{
    ZOLVA_VALUE_SERIALIZE_TRAITS_HEAD(ColorRGBAf, "ColorRGBA")
    template<class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer) { value_transfer_detail::Dispatch(data, transfer); }
};

template<>
struct SerializeTraits<ColorRGBA>
{
    ZOLVA_VALUE_SERIALIZE_TRAITS_HEAD(ColorRGBA, "ColorRGBA")
    template<class TransferFunction>
    static void Transfer(ColorRGBA& data, TransferFunction& transfer)
    {
        // The exact layout is the four bytes r, g, b, a.
        if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
            transfer.WriteDirect(&data, sizeof(data));
        else if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
            transfer.ReadDirect(&data, sizeof(data));
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
            data.TransferTypeTreeBuild(transfer);
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            data.TransferTypeTreeRead(transfer);
        else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            return;
        else
            static_assert(value_transfer_detail::kUnsupportedBackend<TransferFunction>, "no routine of ColorRGBA for this transfer backend");
    }
};

#undef ZOLVA_VALUE_SERIALIZE_TRAITS_HEAD
