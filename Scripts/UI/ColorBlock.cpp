// ZolvaEngine.UI.ColorBlock: a control's four state colours, the multiplier applied to them and the
// length of the cross-fade between them. Colours compare with the engine's colour equality, the two
// floats exactly.

#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Maps byte-style channels to floats by dividing by 255.0f; the float divisor matters, since an
// integer division would turn each value below 255 into 0. For example 245 becomes about 0.961 and
// 128 about 0.502. Nothing is clamped, so arguments are expected to lie in 0 to 255.
Color ColorBlockColor(int r, int g, int b, int a) { return Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

// Passes the channels as a four-component vector in the order r, g, b, a, so alpha counts as much
// as the colour channels: two equal greys with different alpha go through the same test as two
// different greys.
bool ColorBlockSameColor(Color x, Color y) { return Vector4_op_Equality({x.r, x.g, x.b, x.a}, {y.r, y.g, y.b, y.a}); }

Color ColorBlock_get_normalColor(ColorBlock* self) { return self->m_NormalColor; }
// Like the other setters here, this is a plain store into the block that self points to. A block
// is a value, so changing a copy leaves the block it was copied from as it was.
void ColorBlock_set_normalColor(ColorBlock* self, Color value) { self->m_NormalColor = value; }
Color ColorBlock_get_highlightedColor(ColorBlock* self) { return self->m_HighlightedColor; }
void ColorBlock_set_highlightedColor(ColorBlock* self, Color value) { self->m_HighlightedColor = value; }
Color ColorBlock_get_pressedColor(ColorBlock* self) { return self->m_PressedColor; }
void ColorBlock_set_pressedColor(ColorBlock* self, Color value) { self->m_PressedColor = value; }
Color ColorBlock_get_disabledColor(ColorBlock* self) { return self->m_DisabledColor; }
void ColorBlock_set_disabledColor(ColorBlock* self, Color value) { self->m_DisabledColor = value; }
float ColorBlock_get_colorMultiplier(ColorBlock* self) { return self->m_ColorMultiplier; }
// The Range(1, 5) attribute registered for this field is not applied here: a value of 0 or 7 is
// stored unchanged.
void ColorBlock_set_colorMultiplier(ColorBlock* self, float value) { self->m_ColorMultiplier = value; }
float ColorBlock_get_fadeDuration(ColorBlock* self) { return self->m_FadeDuration; }
void ColorBlock_set_fadeDuration(ColorBlock* self, float value) { self->m_FadeDuration = value; }

bool ColorBlock_EqualsObject(ColorBlock* self, kavrin::Object* obj)
{
    // A null result means there is no ColorBlock to compare with. The test on the next line then
    // answers false before the pointer is dereferenced.
    const ColorBlock* other = UnboxAs<ColorBlock>(obj, ZolvaEngine_UI_ColorBlock);
    return other != nullptr && ColorBlock_Equals(self, *other);
}

// Both operands arrive by value, so the address taken is that of a local copy, valid for the
// length of the call.
bool ColorBlock_op_Equality(ColorBlock point1, ColorBlock point2) { return ColorBlock_Equals(&point1, point2); }
// Negates the same comparison, so the two operators cannot disagree. A block whose multiplier or
// fade length is NaN is therefore unequal even to itself.
bool ColorBlock_op_Inequality(ColorBlock point1, ColorBlock point2) { return !ColorBlock_Equals(&point1, point2); }
}

ColorBlock ColorBlock_get_defaultColorBlock()
{
    // The fields are filled in one by one below; a field added to the struct needs a value here
    // and a term in ColorBlock_Equals.
    ColorBlock block;
    block.m_NormalColor = ColorBlockColor(255, 255, 255, 255);
    block.m_HighlightedColor = ColorBlockColor(245, 245, 245, 255);
    block.m_PressedColor = ColorBlockColor(200, 200, 200, 255);
    // Same grey as the pressed state; only the alpha, 128 / 255 or about half, sets the two apart.
    block.m_DisabledColor = ColorBlockColor(200, 200, 200, 128);
    block.m_ColorMultiplier = 1.0f;
    block.m_FadeDuration = 0.1f;
    return block;
}

bool ColorBlock_Equals(ColorBlock* self, ColorBlock other)
{
    // The chain stops at the first difference, colours before floats. With no tolerance on the
    // floats, fade lengths of 0.1f and 0.1000001f make two blocks unequal.
    return ColorBlockSameColor(self->m_NormalColor, other.m_NormalColor) && ColorBlockSameColor(self->m_HighlightedColor, other.m_HighlightedColor) &&
           ColorBlockSameColor(self->m_PressedColor, other.m_PressedColor) && ColorBlockSameColor(self->m_DisabledColor, other.m_DisabledColor) &&
           self->m_ColorMultiplier == other.m_ColorMultiplier && self->m_FadeDuration == other.m_FadeDuration;
}
}
}

using namespace ZolvaEngine::UI;

// The FormerlySerializedAs names are keys under which older data may hold a field, so they must
// stay when a field is renamed again; the highlighted colour has two of them.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_ColorBlock, ColorBlock, ZolvaEngine::kUIAssembly, "[System.Serializable] public struct ZolvaEngine.UI.ColorBlock")
    KAVRIN_FIELD(m_NormalColor, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"normalColor\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_HighlightedColor, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"highlightedColor\")] [ZolvaEngine.Serialization.FormerlySerializedAs(\"m_SelectedColor\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_PressedColor, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"pressedColor\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_DisabledColor, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"disabledColor\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_ColorMultiplier, "[ZolvaEngine.Range(1, 5)] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_FadeDuration, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"fadeDuration\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(ColorBlock_get_normalColor, "public get_normalColor()")
    KAVRIN_METHOD(ColorBlock_set_normalColor, "public set_normalColor(value)")
    KAVRIN_METHOD(ColorBlock_get_highlightedColor, "public get_highlightedColor()")
    KAVRIN_METHOD(ColorBlock_set_highlightedColor, "public set_highlightedColor(value)")
    KAVRIN_METHOD(ColorBlock_get_pressedColor, "public get_pressedColor()")
    KAVRIN_METHOD(ColorBlock_set_pressedColor, "public set_pressedColor(value)")
    KAVRIN_METHOD(ColorBlock_get_disabledColor, "public get_disabledColor()")
    KAVRIN_METHOD(ColorBlock_set_disabledColor, "public set_disabledColor(value)")
    KAVRIN_METHOD(ColorBlock_get_colorMultiplier, "public get_colorMultiplier()")
    KAVRIN_METHOD(ColorBlock_set_colorMultiplier, "public set_colorMultiplier(value)")
    KAVRIN_METHOD(ColorBlock_get_fadeDuration, "public get_fadeDuration()")
    KAVRIN_METHOD(ColorBlock_set_fadeDuration, "public set_fadeDuration(value)")
    KAVRIN_METHOD(ColorBlock_get_defaultColorBlock, "public static get_defaultColorBlock()")
    KAVRIN_METHOD(ColorBlock_Equals, "public Equals(other)")
    KAVRIN_METHOD(ColorBlock_EqualsObject, "public override Equals(obj)")
    KAVRIN_METHOD(ColorBlock_op_Equality, "public static op_Equality(point1, point2)")
    KAVRIN_METHOD(ColorBlock_op_Inequality, "public static op_Inequality(point1, point2)")
KAVRIN_END_CLASS()
