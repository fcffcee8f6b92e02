#pragma once

// Script classes of the field-serialization tests, registered in the scripting tests' assembly
// (so they count as script assembly classes), and stand-ins for the engine script classes the
// serializer recognises (MonoBehaviour, SerializeField, the built-in value types).

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Scripting/Serialization/GUIStyleLayout.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include <cstdint>
#include <vector>

namespace SerTests
{
struct MonoBehaviour { ZolvaEngine::Object base; };
struct Vector3 { float x, y, z; };
// Held column by column, as the script struct declares m00, m10, m20, m30, m01, ...
struct Matrix4x4
{
    float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;
};
struct Color32 { uint8_t r, g, b, a; };
struct CurveObject { kavrin::Object header; intptr_t m_Ptr; };
struct GradientObject { kavrin::Object header; intptr_t m_Ptr; };
struct ThingRef { kavrin::Object header; intptr_t m_CachedPtr; int32_t constructed; };

enum class LongMode : int64_t { A = 0, B = 1 };
enum class ByteMode : uint8_t { A = 0, B = 7 };

struct Callback { kavrin::corlib::Delegate base; };

struct Rules
{
    MonoBehaviour base;
    int32_t a;
    int32_t b;                  // [SerializeField] private
    int32_t c;                  // private
    int32_t r;                  // public readonly
    int32_t n;                  // [NonSerialized] public
    Callback* cb;               // delegate
    kavrin::Dictionary<int32_t, int32_t>* dict;
    Rules* other;               // own type, an engine object: a reference
    LongMode longMode;          // Int64 enum
    ByteMode byteMode;
    kavrin::ArrayOf<kavrin::ArrayOf<int32_t>*>* jagged;
};
struct RulesStatics { int32_t s; };

struct DerivedRules { Rules base; int32_t d; };

struct SelfRef { kavrin::Object header; SelfRef* self; int32_t v; };
struct SelfHolder { MonoBehaviour base; SelfRef* holder; };

struct PrivateAll { MonoBehaviour base; int32_t p; int32_t r; };

// A chain of nested classes: Link1 holds Link2 ... Link8 holds Link9.
#define SERTESTS_LINK(N, Next) \
    struct Link##N { kavrin::Object header; Next* next; int32_t v; Vector3 pos; kavrin::ArrayOf<int32_t>* arr; };
struct Link9 { kavrin::Object header; int32_t v; };
SERTESTS_LINK(8, Link9)
SERTESTS_LINK(7, Link8)
SERTESTS_LINK(6, Link7)
SERTESTS_LINK(5, Link6)
SERTESTS_LINK(4, Link5)
SERTESTS_LINK(3, Link4)
SERTESTS_LINK(2, Link3)
SERTESTS_LINK(1, Link2)
#undef SERTESTS_LINK
struct ChainRoot { MonoBehaviour base; Link1* next; };

struct IntBuffer4 { int32_t FixedElementField; int32_t e1, e2, e3; };
struct FixedHolder { IntBuffer4 values; int32_t after; };
struct FixedBehaviour { MonoBehaviour base; FixedHolder holder; };

struct Item { kavrin::Object header; int32_t v; kavrin::String* s; };
// A nested object whose field shares its name with a field of the enclosing class, and the same
// class as it was before the nested object was added.
struct InnerX { kavrin::Object header; int32_t x; };
struct OuterX { MonoBehaviour base; int32_t x; InnerX* inner; };
struct OnlyX { MonoBehaviour base; int32_t x; };
struct Pair { int32_t a; };
struct Collections
{
    MonoBehaviour base;
    kavrin::List<int32_t>* ints;
    kavrin::List<Item*>* items;
    kavrin::ArrayOf<Pair>* pairs;
    kavrin::ArrayOf<uint8_t>* bytes;
    Item* single;
};

struct CallbackCounts { int32_t before; int32_t after; };
struct WithCallbacks { MonoBehaviour base; int32_t v; int32_t beforeCalls; int32_t afterCalls; };

struct References
{
    MonoBehaviour base;
    int32_t plain;
    ThingRef* thing;
    kavrin::ArrayOf<ThingRef*>* things;
};

struct NumbersOnly { MonoBehaviour base; int32_t i; float f; kavrin::String* s; Vector3 v; };

struct Golden
{
    MonoBehaviour base;
    bool flag;
    int32_t number;
    kavrin::ArrayOf<uint8_t>* bytes;
    kavrin::String* text;
    Matrix4x4 matrix;
    CurveObject* curve;
    GradientObject* gradient;
    kavrin::String* nullText;
    kavrin::List<int32_t>* nullList;
    Color32 color;
    int16_t shortValue;
    kavrin::Int64 longValue;
};

// Two versions of one class: the old one as data was written, the new one as the code is now.
struct OldShape { MonoBehaviour base; int32_t count; int32_t ratio; int32_t dropped; int32_t kept; Vector3 pos; kavrin::ArrayOf<int32_t>* list; kavrin::Int64 big; };
struct NewShape { MonoBehaviour base; int32_t total; float ratio; int32_t kept; int32_t added; Vector3 pos; kavrin::ArrayOf<int32_t>* list; kavrin::Int64 big; };

struct Vector2 { float x, y; };
struct Vector4 { float x, y, z, w; };
struct Quaternion { float x, y, z, w; };
struct Color { float r, g, b, a; };
struct Rect { float x, y, width, height; };
struct RectInt { int32_t x, y, width, height; };
struct Vector2Int { int32_t x, y; };
struct Vector3Int { int32_t x, y, z; };
struct Bounds { Vector3 center; Vector3 extents; };
struct BoundsInt { Vector3Int position; Vector3Int size; };
struct LayerMask { int32_t m_Mask; };
struct PropertyName { int32_t id; };
struct RectOffsetObject { kavrin::Object header; intptr_t m_Ptr; };
struct GUIStyleObject { kavrin::Object header; intptr_t m_Ptr; };
struct GUIStyleStateObject { kavrin::Object header; intptr_t m_Ptr; };

// A style between two integers, and an array of styles.
struct StyleHolder
{
    MonoBehaviour base;
    int32_t before;
    GUIStyleObject* style;
    kavrin::ArrayOf<GUIStyleObject*>* styles;
    int32_t after;
};

// One field of every value form, and arrays of some.
struct AllForms
{
    MonoBehaviour base;
    Vector2 v2;
    Vector4 v4;
    Quaternion q;
    Color c;
    Rect rect;
    RectInt rectInt;
    Vector2Int v2i;
    Vector3Int v3i;
    Bounds bounds;
    BoundsInt boundsInt;
    LayerMask mask;
    PropertyName property;
    RectOffsetObject* offset;
    int8_t sbyte;
    uint16_t ushortValue;
    char16_t ch;
    uint32_t uintValue;
    kavrin::UInt64 ulongValue;
    double dbl;
    kavrin::ArrayOf<Vector3>* points;
    kavrin::ArrayOf<kavrin::String*>* names;
    kavrin::ArrayOf<Color>* colors;
    kavrin::ArrayOf<CurveObject*>* curves;
    kavrin::ArrayOf<double>* doubles;
};

// The same data written with narrower types and read with wider ones; "before" became "after".
struct NarrowForms
{
    MonoBehaviour base;
    int32_t whole;
    float single;
    kavrin::ArrayOf<float>* singles;
    kavrin::ArrayOf<uint8_t>* bytes;
    kavrin::ArrayOf<kavrin::String*>* names;
    int32_t before;
};
struct WideForms
{
    MonoBehaviour base;
    float whole;
    double single;
    kavrin::ArrayOf<double>* singles;
    kavrin::ArrayOf<uint8_t>* bytes;
    kavrin::ArrayOf<kavrin::String*>* names;
    int32_t after;
};

// One field of every built-in row, in the rows' order (the style aside).
struct EveryRow
{
    MonoBehaviour base;
    int32_t i32;
    bool flag;
    float f32;
    kavrin::String* text;
    Vector3 v3;
    Vector3Int v3i;
    Vector2 v2;
    Vector2Int v2i;
    Quaternion q;
    Color c;
    Bounds bounds;
    BoundsInt boundsInt;
    uint8_t u8;
    int16_t i16;
    kavrin::Int64 i64;
    char16_t ch;
    Vector4 v4;
    Rect rect;
    RectInt rectInt;
    Matrix4x4 matrix;
    Color32 color32;
    LayerMask mask;
    PropertyName property;
    CurveObject* curve;
    GradientObject* gradient;
    RectOffsetObject* offset;
    int8_t i8;
    uint16_t u16;
    uint32_t u32;
    kavrin::UInt64 u64;
    double f64;
};
// EveryRow's integer and floating fields of the same names, each of a wider type.
struct WiderRows
{
    MonoBehaviour base;
    kavrin::Int64 i32;
    double f32;
    int32_t u8;
    int32_t i16;
    int16_t i8;
    uint32_t u16;
    kavrin::UInt64 u32;
};

AnimationCurve& NativeCurve(CurveObject* object);
int32_t* NativeOffset(RectOffsetObject* object);
GUIStyle& NativeStyle(GUIStyleObject* object);
// The styles whose InternalOnAfterDeserialize ran, in call order (the stand-in style records them).
inline std::vector<GUIStyleObject*> g_StylesFinished;

// Registers an immediate-mode GUI module whose style class is the stand-in ZolvaEngine.GUIStyle
// and refills the core backends (the style row then joins them); the destructor removes it.
class ScopedStyleModule
{
public:
    ScopedStyleModule();
    ~ScopedStyleModule();
};
Gradient& NativeGradient(GradientObject* object);
}

KAVRIN_DECLARE_CLASS(SerTests_Rules);
KAVRIN_DECLARE_CLASS(SerTests_DerivedRules);
KAVRIN_DECLARE_CLASS(SerTests_SelfHolder);
KAVRIN_DECLARE_CLASS(SerTests_PrivateAll);
KAVRIN_DECLARE_CLASS(SerTests_ChainRoot);
KAVRIN_DECLARE_CLASS(SerTests_FixedBehaviour);
KAVRIN_DECLARE_CLASS(SerTests_Collections);
KAVRIN_DECLARE_CLASS(SerTests_Item);
KAVRIN_DECLARE_CLASS(SerTests_InnerX);
KAVRIN_DECLARE_CLASS(SerTests_OuterX);
KAVRIN_DECLARE_CLASS(SerTests_OnlyX);
KAVRIN_DECLARE_CLASS(SerTests_WithCallbacks);
KAVRIN_DECLARE_CLASS(SerTests_References);
KAVRIN_DECLARE_CLASS(SerTests_NumbersOnly);
KAVRIN_DECLARE_CLASS(SerTests_Golden);
KAVRIN_DECLARE_CLASS(SerTests_OldShape);
KAVRIN_DECLARE_CLASS(SerTests_NewShape);
KAVRIN_DECLARE_CLASS(SerTests_ThingRef);
KAVRIN_DECLARE_CLASS(SerTests_List_Int32);
KAVRIN_DECLARE_CLASS(SerTests_List_Item);
KAVRIN_DECLARE_CLASS(SerTests_AnimationCurve);
KAVRIN_DECLARE_CLASS(SerTests_Gradient);
KAVRIN_DECLARE_CLASS(SerTests_Pair);
KAVRIN_DECLARE_CLASS(SerTests_AllForms);
KAVRIN_DECLARE_CLASS(SerTests_NarrowForms);
KAVRIN_DECLARE_CLASS(SerTests_WideForms);
KAVRIN_DECLARE_CLASS(SerTests_RectOffset);
KAVRIN_DECLARE_CLASS(SerTests_GUIStyle);
KAVRIN_DECLARE_CLASS(SerTests_GUIStyleState);
KAVRIN_DECLARE_CLASS(SerTests_StyleHolder);
KAVRIN_DECLARE_CLASS(SerTests_Vector3);
KAVRIN_DECLARE_CLASS(SerTests_Color);
KAVRIN_DECLARE_CLASS(SerTests_EveryRow);
KAVRIN_DECLARE_CLASS(SerTests_WiderRows);
