/*
 * Gives each built-in script value a plain struct and a SerializeTraits specialization whose
 * Transfer routine hands its members, in a fixed order and under fixed names, to whichever backend
 * is passed in. The same routine takes the value by mutable reference, so a backend can either
 * read from the members or fill them in place. Vector-like types share one templated routine,
 * while the others spell out their members. A few routines also set a version or test at compile
 * time what the backend offers, and adapt the layout to it. Names, order and versions together
 * form the stored shape, so changing one of them changes the data format.
 */
#pragma once

// Stored layouts of the built-in values script fields hold. Each struct has the byte image of
// the script-side value, so fields and array elements are transferred in place; its routine gives
// the tree shape (names, type names, versions) every backend follows.

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <cstring>

namespace ScriptValues
{
    // Node flag of the vector-like structures.
    constexpr uint32_t kVectorNodeFlag = 0x200000;

    // The derived types add only a static function, so they stay exactly N elements large:
    // Vector3f is 12 bytes. A data member or virtual function added to one of them would break the
    // byte image.
    template<class T, int N>
    struct Components
    {
        T v[N];
    };

    struct Vector2f : Components<float, 2> { static const char* TypeName() { return "Vector2f"; } };
    struct Vector3f : Components<float, 3> { static const char* TypeName() { return "Vector3f"; } };
    struct Vector4f : Components<float, 4> { static const char* TypeName() { return "Vector4f"; } };
    struct Quaternionf : Components<float, 4> { static const char* TypeName() { return "Quaternionf"; } };
    struct Int2 : Components<int32_t, 2> { static const char* TypeName() { return "int2_storage"; } };
    struct Int3 : Components<int32_t, 3> { static const char* TypeName() { return "int3_storage"; } };

    template<class V>
    constexpr uint32_t NodeFlags() { return 0; }

    // Declaration order and field widths fix the byte image here, so reordering or widening a
    // field breaks the match with the script-side value even if the Transfer routine is left
    // alone.
    struct ColorRGBAf { float r, g, b, a; };
    struct Color32 { uint8_t rgba[4]; };
    struct Rectf { float x, y, width, height; };
    struct RectInt { int32_t x, y, width, height; };
    struct AABB { Vector3f center; Vector3f extent; };
    struct BoundsInt { Int3 position; Int3 size; };
    struct Matrix4x4f { float m[16]; };   // column by column: row r, column c at r + 4c
    struct BitField { uint32_t bits; };
    struct PropertyName { int32_t id; };
    struct RectOffset { int32_t left, right, top, bottom; };
}

namespace ScriptValuesDetail
{
    // Four names cap the vector types at four components; a longer one would index past the end of
    // this table.
    inline const char* const kComponentNames[4] = {"x", "y", "z", "w"};
    // Indexed by row * 4 + column, the first digit being the row and the second the column.
    inline const char* const kMatrixNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                  "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
}

// The part shared by all traits below. Name is pasted in as an expression, so it can be a literal
// or a call such as V::TypeName().
#define SCRIPT_VALUE_TRAITS_HEAD(Type, Name) \
    typedef Type value_type; \
    static const char* GetTypeString() { return Name; } \
    static constexpr bool IsBasicType() { return false; } \
    static constexpr bool MightContainPPtr() { return false; } \
    static constexpr bool AllowTypeNameConversion() { return true; }

// Works for any struct with an array v and a static TypeName().
template<class V>
struct ScriptVectorTraits
{
    SCRIPT_VALUE_TRAITS_HEAD(V, V::TypeName())
    template<class TransferFunction>
    static void Transfer(V& data, TransferFunction& transfer)
    {
        // Element count from the array itself: 12 bytes / 4 bytes gives 3 for Vector3f, which then
        // transfers x, y and z.
        constexpr int n = sizeof(data.v) / sizeof(data.v[0]);
        for (int i = 0; i < n; ++i)
            transfer.Transfer(data.v[i], ScriptValuesDetail::kComponentNames[i]);
    }
};
// A new vector type needs its own line here as well as its struct; deriving from Components alone
// does not connect it to this routine.
template<> struct SerializeTraits<ScriptValues::Vector2f> : ScriptVectorTraits<ScriptValues::Vector2f> {};
template<> struct SerializeTraits<ScriptValues::Vector3f> : ScriptVectorTraits<ScriptValues::Vector3f> {};
template<> struct SerializeTraits<ScriptValues::Vector4f> : ScriptVectorTraits<ScriptValues::Vector4f> {};
template<> struct SerializeTraits<ScriptValues::Quaternionf> : ScriptVectorTraits<ScriptValues::Quaternionf> {};
template<> struct SerializeTraits<ScriptValues::Int2> : ScriptVectorTraits<ScriptValues::Int2> {};
template<> struct SerializeTraits<ScriptValues::Int3> : ScriptVectorTraits<ScriptValues::Int3> {};

template<>
struct SerializeTraits<ScriptValues::ColorRGBAf>
{
    SCRIPT_VALUE_TRAITS_HEAD(ScriptValues::ColorRGBAf, "ColorRGBA")
    template<class TransferFunction>
    static void Transfer(ScriptValues::ColorRGBAf& c, TransferFunction& transfer)
    {
        transfer.Transfer(c.r, "r", 0x1);
        transfer.Transfer(c.g, "g", 0x1);
        transfer.Transfer(c.b, "b", 0x1);
        transfer.Transfer(c.a, "a", 0x1);
    }
};

// Shares the type name "ColorRGBA" with the float color, so the name alone doesn't tell them
// apart; the version and the children do.
template<>
struct SerializeTraits<ScriptValues::Color32>
{
    SCRIPT_VALUE_TRAITS_HEAD(ScriptValues::Color32, "ColorRGBA")
    template<class TransferFunction>
    static void Transfer(ScriptValues::Color32& c, TransferFunction& transfer)
    {
        // Chosen at compile time by whether the backend has EndMember(). This path returns before
        // SetVersion, so the version is set only for the packed form.
        if constexpr (requires { transfer.EndMember(); })
        {
            // JSON: four numbers.
            transfer.Transfer(c.rgba[0], "r");
            transfer.Transfer(c.rgba[1], "g");
            transfer.Transfer(c.rgba[2], "b");
            transfer.Transfer(c.rgba[3], "a");
            return;
        }
        transfer.SetVersion(2);
        // The four bytes in memory order, seen as one 32-bit word.
        uint32_t word;
        // Copying through a local avoids reading a byte array as a uint32_t, which would break
        // alignment and aliasing rules. Filling the word first also gives a writing backend the
        // current color. On a little-endian machine bytes 1, 2, 3, 4 become 0x04030201.
        std::memcpy(&word, c.rgba, 4);
        transfer.Transfer(word, "rgba", 0x1);
        // Puts a loaded word back into the bytes; without it a read would be lost in the local.
        // After a write it changes nothing.
        std::memcpy(c.rgba, &word, 4);
    }
};

template<>
struct SerializeTraits<ScriptValues::Rectf>
{
    SCRIPT_VALUE_TRAITS_HEAD(ScriptValues::Rectf, "Rectf")
    template<class TransferFunction>
    static void Transfer(ScriptValues::Rectf& r, TransferFunction& transfer)
    {
        // The version is set before the first member is transferred. RectInt has the same member
        // names but sets no version.
        transfer.SetVersion(2);
        transfer.Transfer(r.x, "x");
        transfer.Transfer(r.y, "y");
        transfer.Transfer(r.width, "width");
        transfer.Transfer(r.height, "height");
    }
};

template<>
struct SerializeTraits<ScriptValues::RectInt>
{
    SCRIPT_VALUE_TRAITS_HEAD(ScriptValues::RectInt, "RectInt")
    template<class TransferFunction>
    static void Transfer(ScriptValues::RectInt& r, TransferFunction& transfer)
    {
        transfer.Transfer(r.x, "x");
        transfer.Transfer(r.y, "y");
        transfer.Transfer(r.width, "width");
        transfer.Transfer(r.height, "height");
    }
};

template<>
struct SerializeTraits<ScriptValues::AABB>
{
    SCRIPT_VALUE_TRAITS_HEAD(ScriptValues::AABB, "AABB")
    template<class TransferFunction>
    static void Transfer(ScriptValues::AABB& b, TransferFunction& transfer)
    {
        // The flag is passed with each member, because the vector traits themselves carry no
        // flags.
        transfer.Transfer(b.center, "m_Center", ScriptValues::kVectorNodeFlag);
        transfer.Transfer(b.extent, "m_Extent", ScriptValues::kVectorNodeFlag);
    }
};

template<>
struct SerializeTraits<ScriptValues::BoundsInt>
{
    SCRIPT_VALUE_TRAITS_HEAD(ScriptValues::BoundsInt, "BoundsInt")
    template<class TransferFunction>
    static void Transfer(ScriptValues::BoundsInt& b, TransferFunction& transfer)
    {
        transfer.Transfer(b.position, "m_Position", ScriptValues::kVectorNodeFlag);
        transfer.Transfer(b.size, "m_Size", ScriptValues::kVectorNodeFlag);
    }
};

// Element names follow the row-by-row order, not the memory order: row 1, column 2 is read from
// m[9] and named "e12".
template<>
struct SerializeTraits<ScriptValues::Matrix4x4f>
{
    SCRIPT_VALUE_TRAITS_HEAD(ScriptValues::Matrix4x4f, "Matrix4x4f")
    template<class TransferFunction>
    static void Transfer(ScriptValues::Matrix4x4f& m, TransferFunction& transfer)
    {
        // Stored row by row although held column by column.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(m.m[row + 4 * column], ScriptValuesDetail::kMatrixNames[row * 4 + column]);
    }
};

template<>
struct SerializeTraits<ScriptValues::BitField>
{
    SCRIPT_VALUE_TRAITS_HEAD(ScriptValues::BitField, "BitField")
    template<class TransferFunction>
    static void Transfer(ScriptValues::BitField& b, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // Must come before the upgrade below, which tests the value just loaded. A version-1 mask
        // of 0x21 has bit 5 set and becomes 0xFFFF0021, while 0x01 stays as it is. Backends
        // without LookupVersion() get no upgrade code at all.
        transfer.Transfer(b.bits, "m_Bits", 0x400001);
        // Version-1 JSON masks had the user layers folded into bit 5.
        if constexpr (requires { transfer.LookupVersion(); })
            if (transfer.LookupVersion() == 1 && (b.bits & 0x20) != 0)
                b.bits |= 0xFFFF0000u;
    }
};

// The type name reported is "string", yet the only child is the 32-bit integer id; no characters
// are transferred.
template<>
struct SerializeTraits<ScriptValues::PropertyName>
{
    SCRIPT_VALUE_TRAITS_HEAD(ScriptValues::PropertyName, "string")
    template<class TransferFunction>
    static void Transfer(ScriptValues::PropertyName& p, TransferFunction& transfer)
    {
        transfer.Transfer(p.id, "id");
    }
};

template<>
struct SerializeTraits<ScriptValues::RectOffset>
{
    SCRIPT_VALUE_TRAITS_HEAD(ScriptValues::RectOffset, "RectOffset")
    template<class TransferFunction>
    static void Transfer(ScriptValues::RectOffset& r, TransferFunction& transfer)
    {
        // Left and right come before top and bottom, the same order as the struct's fields.
        transfer.Transfer(r.left, "m_Left");
        transfer.Transfer(r.right, "m_Right");
        transfer.Transfer(r.top, "m_Top");
        transfer.Transfer(r.bottom, "m_Bottom");
    }
};

#undef SCRIPT_VALUE_TRAITS_HEAD
