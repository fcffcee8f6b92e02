// ZolvaEngine.UI.Text: the font settings of its FontData record turned into generation settings,
// the scale between font pixels and canvas units, and the glyph quads of the drawing generator
// handed to the vertex helper. The generator's output ends with one quad that is never drawn.

#include "Scripts/UI/Text.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Material.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Layout.h"

#include <cstring>

// Keeps the state of a text component and turns it into vertices. Setters write the shared
// FontData record or the string, and a real change marks the graphic dirty. A later rebuild
// reaches Text_OnPopulateMesh, which gathers generation settings, runs the drawing generator and
// emits scaled quads. Preferred sizes use the same settings but a second generator kept for
// measuring. Enabling and disabling add and remove the text at the font tracker, and a changed
// font texture invalidates the drawing generator. Several members of other classes are reached by
// name through TEXT_MEMBER and TextCall, and the table at the end registers this class's own.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Resources);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// A member of another class, by name and parameter count (each one used here is the only one of
// its name with that count), looked up once per call site.
kavrin::Method* TextMember(kavrin::Class* klass, const char* name, int paramCount)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, paramCount);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// Each expansion is a lambda of its own and so has its own static; one shared static would keep
// the first method found for every use. The arguments are evaluated only when a call site first
// runs, and the lambda captures nothing, so they must be globals or constants, not locals of the
// caller.
#define TEXT_MEMBER(Klass, Name, Count)                                                     \
    ([]() -> kavrin::Method* {                                                              \
        static kavrin::Method* method = TextMember(Klass, Name, Count);                     \
        return method;                                                                      \
    }())

// R and the argument types are deduced from the call and not compared with the method's real
// signature, so the caller must pass exactly the parameter types. Passing an int where the member
// takes a float would compile. A null receiver raises here, before the dispatch.
template <class R, class Self, class... A>
R TextCall(kavrin::Method* method, Self* self, A... args)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
    return kavrin::CallVirtual<R>(method, self, args...);
}

// Asks the inequality operator of Object instead of comparing the pointer, so that operator
// decides what counts as missing. Use this, not a plain null test, for fonts, materials, textures
// and canvases.
bool TextIsAlive(const void* object)
{
    return Object_op_Inequality(reinterpret_cast<Object*>(const_cast<void*>(object)), nullptr);
}

// The chain of base members follows the inheritance: the first step is MaskableGraphic, the second
// Graphic. The result points into the same object, so nothing is allocated or owned, and the
// number of steps must change if a level is added to the hierarchy.
Graphic* TextGraphic(Text* self) { return &self->base.base; }
Component* TextComponent(Text* self) { return &self->base.base.base.base.base.base; }

// ---- members of other modules ----
int32_t TextFontSize(Font* font) { return TextCall<int32_t>(TEXT_MEMBER(ZolvaEngine_Font, "get_fontSize", 0), font); }
Material* TextFontMaterial(Font* font) { return TextCall<Material*>(TEXT_MEMBER(ZolvaEngine_Font, "get_material", 0), font); }
float TextCanvasScaleFactor(Canvas* canvas) { return TextCall<float>(TEXT_MEMBER(ZolvaEngine_Canvas, "get_scaleFactor", 0), canvas); }

// A positive capacity goes to the one-argument constructor, while zero or less takes the one
// without parameters. A five-character text asks for 5, an empty one for the default.
TextGenerator* TextNewGenerator(int32_t capacity)
{
    auto* generator = reinterpret_cast<TextGenerator*>(kavrin_object_new(ZolvaEngine_TextGenerator));
    if (capacity > 0)
        TextCall<void>(TEXT_MEMBER(ZolvaEngine_TextGenerator, ".ctor", 1), generator, capacity);
    else
        TextCall<void>(TEXT_MEMBER(ZolvaEngine_TextGenerator, ".ctor", 0), generator);
    return generator;
}
void TextGeneratorInvalidate(TextGenerator* g) { TextCall<void>(TEXT_MEMBER(ZolvaEngine_TextGenerator, "Invalidate", 0), g); }
UIVertexList* TextGeneratorVerts(TextGenerator* g)
{
    return TextCall<UIVertexList*>(TEXT_MEMBER(ZolvaEngine_TextGenerator, "get_verts", 0), g);
}

bool TextFontIsDynamic(Font* font) { return Font_get_dynamic(font); }

// ---- the font data properties: each marks what its change affects ----
template <class T>
bool TextSetIfChanged(T& field, T value)
{
    // Equal values return early, so assigning a property its present value starts no rebuild. A
    // float NaN compares unequal to itself and therefore reports a change every time.
    if (field == value)
        return false;
    field = value;
    return true;
}

void TextMarkVerticesAndLayout(Text* self)
{
    Graphic_Virtual_SetVerticesDirty(TextGraphic(self));
    Graphic_Virtual_SetLayoutDirty(TextGraphic(self));
}

// Generates a getter and setter pair whose names must match the entries in the class table below.
// Values are stored unclamped: a font size of zero or less is kept, and Text_get_pixelsPerUnit has
// to cope with it. Use this only for settings that can alter both the glyph quads and the measured
// size, since both are marked.
#define TEXT_FONT_PROPERTY(Name, Type, Field)                                                    \
    Type Text_get_##Name(Text* self) { return self->m_FontData->Field; }                         \
    void Text_set_##Name(Text* self, Type value)                                                 \
    {                                                                                            \
        if (TextSetIfChanged(self->m_FontData->Field, value))                                    \
            TextMarkVerticesAndLayout(self);                                                     \
    }

TEXT_FONT_PROPERTY(supportRichText, bool, m_RichText)
TEXT_FONT_PROPERTY(resizeTextForBestFit, bool, m_BestFit)
TEXT_FONT_PROPERTY(resizeTextMinSize, int32_t, m_MinSize)
TEXT_FONT_PROPERTY(resizeTextMaxSize, int32_t, m_MaxSize)
TEXT_FONT_PROPERTY(alignment, TextAnchor, m_Alignment)
TEXT_FONT_PROPERTY(fontSize, int32_t, m_FontSize)
TEXT_FONT_PROPERTY(horizontalOverflow, HorizontalWrapMode, m_HorizontalOverflow)
TEXT_FONT_PROPERTY(verticalOverflow, VerticalWrapMode, m_VerticalOverflow)
TEXT_FONT_PROPERTY(lineSpacing, float, m_LineSpacing)
TEXT_FONT_PROPERTY(fontStyle, FontStyle, m_FontStyle)

bool Text_get_alignByGeometry(Text* self) { return self->m_FontData->m_AlignByGeometry; }
void Text_set_alignByGeometry(Text* self, bool value)
{
    // Only the geometry moves: the laid-out size stays the same.
    if (TextSetIfChanged(self->m_FontData->m_AlignByGeometry, value))
        Graphic_Virtual_SetVerticesDirty(TextGraphic(self));
}

kavrin::String* Text_get_text(Text* self) { return self->m_Text; }

void Text_set_text(Text* self, kavrin::String* value)
{
    // Null and empty count as the same text. Going from one to the other changes nothing, and a
    // null is never stored by this setter: clearing a filled text stores an empty string.
    if (value == nullptr || kavrin_string_length(value) == 0)
    {
        if (self->m_Text == nullptr || kavrin_string_length(self->m_Text) == 0)
            return;
        self->m_Text = kavrin_string_new("");
        // Clearing marks the vertices alone; the layout is marked only on the path for non-empty
        // text.
        Graphic_Virtual_SetVerticesDirty(TextGraphic(self));
        return;
    }
    const int32_t length = kavrin_string_length(value);
    // The lengths are compared first, so memcmp stays inside both buffers: 4 characters compare 8
    // bytes. The match is by UTF-16 code unit, with no case folding or normalisation. An equal
    // string in a different object leaves the old reference in place.
    const bool same = self->m_Text != nullptr && kavrin_string_length(self->m_Text) == length &&
                      std::memcmp(kavrin_string_chars(self->m_Text), kavrin_string_chars(value), sizeof(char16_t) * static_cast<size_t>(length)) == 0;
    if (same)
        return;
    self->m_Text = value;
    TextMarkVerticesAndLayout(self);
}

Texture* Text_get_mainTexture(Text* self)
{
    // The glyphs live in the font's texture, so that comes first. Each missing link (font, its
    // material, that material's texture) falls through to the user material and then to the base
    // graphic.
    Font* font = Text_get_font(self);
    if (TextIsAlive(font))
    {
        Material* material = TextFontMaterial(font);
        if (TextIsAlive(material))
        {
            Texture* texture = Material_get_mainTexture(material);
            if (TextIsAlive(texture))
                return texture;
        }
    }
    // The user material is read directly: the material getter would fall back to the default one.
    if (TextIsAlive(self->base.base.m_Material))
        return Material_get_mainTexture(self->base.base.m_Material);
    return Graphic_get_mainTexture(TextGraphic(self));
}

void Text_AssignDefaultFont(Text* self)
{
    // Resources.GetBuiltinResource(typeof(Font), "Arial.ttf") through the invoke entry (what it
    // raises goes on to the caller).
    void* args[] = {TypeOf(ZolvaEngine_Font), kavrin_string_new("Arial.ttf")};
    // The null instance is there because the method is static. The two arguments must stay in the
    // order type, then name.
    kavrin::Object* found = kavrin_runtime_invoke(TEXT_MEMBER(ZolvaEngine_Resources, "GetBuiltinResource", 2), nullptr, args, nullptr);
    // The cast is made only for its check, which raises on an object of another type, so its
    // result is dropped. A null result skips the check and is passed on as no font.
    if (found != nullptr)
        kavrin_object_castclass(found, ZolvaEngine_Font);
    Text_set_font(self, reinterpret_cast<Font*>(found));
}

// Nothing is computed ahead: the preferred sizes are measured when asked for, so both layout input
// steps stay empty.
void Text_CalculateLayoutInputHorizontal(Text*) {}
void Text_CalculateLayoutInputVertical(Text*) {}
float Text_get_minWidth(Text*) { return 0.0f; }
// By the layout element convention a negative value means the element states no flexible size,
// which differs from 0, a stated size of none.
float Text_get_flexibleWidth(Text*) { return -1.0f; }
float Text_get_minHeight(Text*) { return 0.0f; }
float Text_get_flexibleHeight(Text*) { return -1.0f; }
int32_t Text_get_layoutPriority(Text*) { return 0; }

kavrin::Object* TextObject(Text* self) { return reinterpret_cast<kavrin::Object*>(self); }
}

void Text_ctor(Text* self)
{
    // The fields are filled before the base constructor runs, so code reached from it already
    // finds a font record, a string and the quad buffer.
    self->m_FontData = FontData_get_defaultFontData();
    self->m_Text = kavrin_string_new("");
    // One four-vertex buffer per text, refilled for every quad in Text_OnPopulateMesh, which
    // avoids an allocation per glyph.
    self->m_QuadVertices = static_cast<kavrin::ArrayOf<UIVertex>*>(kavrin_array_new(ZolvaEngine_UIVertex, 4));
    MaskableGraphic_ctor(&self->base);
    // Comes after the base constructor so that this value is the one that remains.
    Graphic_set_useLegacyMeshGeneration(TextGraphic(self), false);
}

TextGenerator* Text_get_cachedTextGenerator(Text* self)
{
    if (self->m_TextGenerator == nullptr)
    {
        // The text length only sizes the generator when it is first created. Later texts of other
        // lengths keep using the same generator. The null test covers a string field that was set
        // to null without going through the setter.
        const int32_t length = self->m_Text != nullptr ? kavrin_string_length(self->m_Text) : 0;
        self->m_TextGenerator = TextNewGenerator(length);
    }
    return self->m_TextGenerator;
}

TextGenerator* Text_get_cachedTextGeneratorForLayout(Text* self)
{
    // Measuring has its own generator because its extents differ from those used for drawing;
    // sharing one would mix measurements into the generator whose vertices are drawn.
    if (self->m_LayoutTextGenerator == nullptr)
        self->m_LayoutTextGenerator = TextNewGenerator(0);
    return self->m_LayoutTextGenerator;
}

Font* Text_get_font(Text* self) { return self->m_FontData->m_Font; }

void Text_set_font(Text* self, Font* value)
{
    // Compared with Object's own operator, as in TextIsAlive. The early return also keeps the
    // tracker entry untouched when the font does not change.
    if (Object_op_Equality(reinterpret_cast<Object*>(self->m_FontData->m_Font), reinterpret_cast<Object*>(value)))
        return;
    // The tracker finds a text's set through its current font: untracked before, tracked after.
    FontUpdateTracker_UntrackText(TextObject(self));
    self->m_FontData->m_Font = value;
    FontUpdateTracker_TrackText(TextObject(self));
    // A font brings its own texture and metrics, so everything is marked and not just vertices and
    // layout.
    Graphic_Virtual_SetAllDirty(TextGraphic(self));
}

// Goes through the virtual member, so an override of get_text supplies the string that is drawn.
// The preferred size getters read m_Text directly and do not pass through such an override.
kavrin::String* Text_Virtual_get_text(Text* self)
{
    return TextCall<kavrin::String*>(TEXT_MEMBER(ZolvaEngine_UI_Text, "get_text", 0), self);
}

void Text_Virtual_set_text(Text* self, kavrin::String* value) { TextCall<void>(TEXT_MEMBER(ZolvaEngine_UI_Text, "set_text", 1), self, value); }

// Font pixels per canvas unit. A dynamic font follows the canvas: scale factor 2 gives 2. A static
// font has a fixed size, so the ratio does the scaling: a font of size 32 shown at size 16 gives
// 32 / 16 = 2, and its glyphs are drawn at half their pixel size. Without a canvas the answer is
// 1.
float Text_get_pixelsPerUnit(Text* self)
{
    Canvas* canvas = Graphic_get_canvas(TextGraphic(self));
    if (!TextIsAlive(canvas))
        return 1.0f;
    Font* font = Text_get_font(self);
    // A missing font is treated like a dynamic one and takes the canvas scale.
    if (!TextIsAlive(font) || TextFontIsDynamic(font))
        return TextCanvasScaleFactor(canvas);
    const int32_t fontSize = TextFontSize(font);
    // Keeps the division below away from zero and the ratio positive, since callers divide by this
    // result.
    if (self->m_FontData->m_FontSize <= 0 || fontSize <= 0)
        return 1.0f;
    return static_cast<float>(fontSize) / static_cast<float>(self->m_FontData->m_FontSize);
}

TextGenerationSettings Text_GetGenerationSettings(Text* self, Vector2 extents)
{
    TextGenerationSettings settings{};
    FontData* data = self->m_FontData;
    Font* font = data->m_Font;
    settings.generationExtents = extents;
    // A static font gets 0 for all three sizes, because its glyphs exist at one size only and are
    // scaled through pixelsPerUnit instead.
    const bool dynamic = TextIsAlive(font) && TextFontIsDynamic(font);
    settings.fontSize = dynamic ? data->m_FontSize : 0;
    settings.resizeTextMinSize = dynamic ? data->m_MinSize : 0;
    settings.resizeTextMaxSize = dynamic ? data->m_MaxSize : 0;
    settings.textAnchor = data->m_Alignment;
    settings.alignByGeometry = data->m_AlignByGeometry;
    // The generator works in scaled pixels, so whatever it returns must be divided by the same
    // pixelsPerUnit to get back to canvas units. Drawing and both preferred sizes do that.
    settings.scaleFactor = Text_get_pixelsPerUnit(self);
    settings.color = Graphic_Virtual_get_color(TextGraphic(self));
    settings.font = font;
    settings.pivot = RectTransform_get_pivot(Graphic_get_rectTransform(TextGraphic(self)));
    settings.richText = data->m_RichText;
    settings.lineSpacing = data->m_LineSpacing;
    settings.fontStyle = data->m_FontStyle;
    settings.resizeTextForBestFit = data->m_BestFit;
    settings.updateBounds = false;
    settings.horizontalOverflow = data->m_HorizontalOverflow;
    settings.verticalOverflow = data->m_VerticalOverflow;
    settings.generateOutOfBounds = false;
    return settings;
}

// x runs 0, 0.5, 1 from left to right and y runs 0, 0.5, 1 from lower to upper, so UpperRight is
// (1, 1) and LowerCenter is (0.5, 0).
Vector2 Text_PivotOfAnchor(TextAnchor anchor)
{
    switch (anchor)
    {
    case TextAnchor::UpperLeft: return {0.0f, 1.0f};
    case TextAnchor::UpperCenter: return {0.5f, 1.0f};
    case TextAnchor::UpperRight: return {1.0f, 1.0f};
    case TextAnchor::MiddleLeft: return {0.0f, 0.5f};
    case TextAnchor::MiddleCenter: return {0.5f, 0.5f};
    case TextAnchor::MiddleRight: return {1.0f, 0.5f};
    case TextAnchor::LowerLeft: return {0.0f, 0.0f};
    case TextAnchor::LowerCenter: return {0.5f, 0.0f};
    case TextAnchor::LowerRight: return {1.0f, 0.0f};
    }
    // Reached only by a value outside the nine anchors, which gets the same pivot as LowerLeft.
    return {0.0f, 0.0f};
}

void Text_FontTextureChanged(Text* self)
{
    if (!TextIsAlive(self))
        return;
    // Generating glyphs can itself make the font rebuild its texture. A notice that arrives during
    // this text's own population is ignored, because invalidating now would discard the result
    // being produced.
    if (self->m_PopulatingMesh)
        return;
    // Done before the active test, so an inactive text also drops vertices that refer to the old
    // texture.
    TextGeneratorInvalidate(Text_get_cachedTextGenerator(self));
    if (!Graphic_Virtual_IsActive(TextGraphic(self)))
        return;
    // While the registry is rebuilding, the geometry is remade at once instead of being queued by
    // a dirty mark. Outside a rebuild, marking everything dirty is enough.
    if (CanvasUpdateRegistry_IsRebuildingGraphics() || CanvasUpdateRegistry_IsRebuildingLayout())
        Graphic_Virtual_UpdateGeometry(TextGraphic(self));
    else
        Graphic_Virtual_SetAllDirty(TextGraphic(self));
}

void Text_UpdateGeometry(Text* self)
{
    // With no font the canvas renderer keeps the mesh it last received.
    if (TextIsAlive(Text_get_font(self)))
        Graphic_UpdateGeometry(TextGraphic(self));
}

void Text_OnPopulateMesh(Text* self, VertexHelper* toFill)
{
    // Returns before the helper is cleared, so toFill keeps whatever it held.
    if (!TextIsAlive(Text_get_font(self)))
        return;
    self->m_PopulatingMesh = true;
    // Cleared however the population ends, so a later rebuilt texture is heard again.
    struct PopulatingFlag
    {
        Text* text;
        ~PopulatingFlag() { text->m_PopulatingMesh = false; }
    } flag{self};

    const Rect rect = RectTransform_get_rect(Graphic_get_rectTransform(TextGraphic(self)));
    const TextGenerationSettings settings = Text_GetGenerationSettings(self, Vector2{rect.m_Width, rect.m_Height});
    TextGenerator* generator = Text_get_cachedTextGenerator(self);
    // The returned success flag is not used: whatever vertices the generator holds afterwards are
    // drawn. The game object is passed along as the context for errors.
    TextCall<bool>(TEXT_MEMBER(ZolvaEngine_TextGenerator, "PopulateWithErrors", 3), generator,
                   Text_Virtual_get_text(self), settings, Component_get_gameObject(TextComponent(self)));

    UIVertexList* verts = TextGeneratorVerts(generator);
    // The vertices come back in pixels. With 2 pixels per unit the factor is 0.5, and a vertex at
    // x = 30 lands at 15 units.
    const float unitsPerPixel = 1.0f / Text_get_pixelsPerUnit(self);
    const int32_t count = kavrin::list_detail::GetCount(verts);
    VertexHelper_Clear(toFill);
    // The generator's output ends with a quad that is never drawn; an output of fewer than four
    // vertices (nothing but that quad, or less) draws nothing, and its first vertex is not read.
    if (count < 4)
        return;
    // 12 vertices leave 8, which is two quads.
    const int32_t vertCount = count - 4;
    // Only the first vertex is aligned to the pixel grid, and its correction is applied to the
    // whole text, so the spacing between glyphs is unchanged. If (10.25, 4) is adjusted to (10,
    // 4), every vertex moves by (-0.25, 0). Both points must be in canvas units, hence the scaling
    // first.
    const UIVertex first = kavrin::list_detail::GetItem(verts, 0);
    const Vector2 unadjusted{first.position.x * unitsPerPixel, first.position.y * unitsPerPixel};
    const Vector2 adjusted = Graphic_PixelAdjustPoint(TextGraphic(self), unadjusted);
    const Vector2 offset{adjusted.x - unadjusted.x, adjusted.y - unadjusted.y};
    const bool shift = offset.x != 0.0f || offset.y != 0.0f;
    kavrin::ArrayOf<UIVertex>& quad = *self->m_QuadVertices;
    for (int32_t i = 0; i < vertCount; ++i)
    {
        // The remainder of i by 4: vertex 6 is corner 2 of the second quad.
        const int32_t corner = i & 3;
        // Works on a copy. Scaling the generator's own list would scale it again if the same
        // cached vertices were read for another population.
        UIVertex v = kavrin::list_detail::GetItem(verts, i);
        v.position.x *= unitsPerPixel;
        v.position.y *= unitsPerPixel;
        v.position.z *= unitsPerPixel;
        if (shift)
        {
            v.position.x += offset.x;
            v.position.y += offset.y;
        }
        quad[corner] = v;
        // The quad goes out when its fourth corner is in place, and the next vertex starts
        // overwriting the buffer. Vertices left over from an incomplete quad are not emitted: a
        // count of 10 leaves 6, which gives one quad and drops two vertices.
        if (corner == 3)
            VertexHelper_AddUIVertexQuad(toFill, self->m_QuadVertices);
    }
}

void Text_OnEnable(Text* self)
{
    MaskableGraphic_OnEnable(&self->base);
    // While disabled the text was not tracked and may have missed a texture rebuild, so cached
    // vertices cannot be kept.
    TextGeneratorInvalidate(Text_get_cachedTextGenerator(self));
    FontUpdateTracker_TrackText(TextObject(self));
}

void Text_OnDisable(Text* self)
{
    // Untracked first, so no texture notice arrives through the tracker while the base class shuts
    // the graphic down.
    FontUpdateTracker_UntrackText(TextObject(self));
    MaskableGraphic_OnDisable(&self->base);
}

float Text_get_preferredWidth(Text* self)
{
    // Zero extents, because the wanted width must not depend on the present rect. The result is in
    // pixels: 120 at 2 pixels per unit is 60 units.
    const TextGenerationSettings settings = Text_GetGenerationSettings(self, Vector2{0.0f, 0.0f});
    const float width = TextCall<float>(TEXT_MEMBER(ZolvaEngine_TextGenerator, "GetPreferredWidth", 2),
                                        Text_get_cachedTextGeneratorForLayout(self), self->m_Text, settings);
    return width / Text_get_pixelsPerUnit(self);
}

float Text_get_preferredHeight(Text* self)
{
    // Height depends on where lines wrap, so the present width is passed in and the height left at
    // 0. The width must therefore be settled before this is read, or the height belongs to the old
    // width.
    const Rect adjusted = Graphic_GetPixelAdjustedRect(TextGraphic(self));
    const TextGenerationSettings settings = Text_GetGenerationSettings(self, Vector2{adjusted.m_Width, 0.0f});
    const float height = TextCall<float>(TEXT_MEMBER(ZolvaEngine_TextGenerator, "GetPreferredHeight", 2),
                                         Text_get_cachedTextGeneratorForLayout(self), self->m_Text, settings);
    return height / Text_get_pixelsPerUnit(self);
}
}
}

using namespace ZolvaEngine::UI;

// Text_Virtual_get_text and Text_Virtual_set_text look up get_text and set_text by name and
// parameter count, so those entries must keep both. FontTextureChanged and OnFontTextureRebuilt
// share one function, and a change to it affects both. The two generators, the populating flag and
// the quad buffer are not serialized; only the font record and the string are.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Text, Text, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Text\", 10)] "
                   "public class ZolvaEngine.UI.Text : ZolvaEngine.UI.MaskableGraphic, ZolvaEngine.UI.ILayoutElement")
    KAVRIN_FIELD(m_FontData, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Text, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_TextGenerator, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_LayoutTextGenerator, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_PopulatingMesh, "[System.NonSerialized] private")
    KAVRIN_FIELD(m_QuadVertices, "[System.NonSerialized] private readonly")
    KAVRIN_METHOD(Text_ctor, "protected .ctor()")
    KAVRIN_METHOD(Text_get_cachedTextGenerator, "public get_cachedTextGenerator()")
    KAVRIN_METHOD(Text_get_cachedTextGeneratorForLayout, "public get_cachedTextGeneratorForLayout()")
    KAVRIN_METHOD(Text_get_mainTexture, "public override get_mainTexture()")
    KAVRIN_METHOD(Text_FontTextureChanged, "public FontTextureChanged()")
    KAVRIN_METHOD(Text_FontTextureChanged, "public OnFontTextureRebuilt()")
    KAVRIN_METHOD(Text_get_font, "public get_font()")
    KAVRIN_METHOD(Text_set_font, "public set_font(value)")
    KAVRIN_METHOD(Text_get_text, "public virtual get_text()")
    KAVRIN_METHOD(Text_set_text, "public virtual set_text(value)")
    KAVRIN_METHOD(Text_get_supportRichText, "public get_supportRichText()")
    KAVRIN_METHOD(Text_set_supportRichText, "public set_supportRichText(value)")
    KAVRIN_METHOD(Text_get_resizeTextForBestFit, "public get_resizeTextForBestFit()")
    KAVRIN_METHOD(Text_set_resizeTextForBestFit, "public set_resizeTextForBestFit(value)")
    KAVRIN_METHOD(Text_get_resizeTextMinSize, "public get_resizeTextMinSize()")
    KAVRIN_METHOD(Text_set_resizeTextMinSize, "public set_resizeTextMinSize(value)")
    KAVRIN_METHOD(Text_get_resizeTextMaxSize, "public get_resizeTextMaxSize()")
    KAVRIN_METHOD(Text_set_resizeTextMaxSize, "public set_resizeTextMaxSize(value)")
    KAVRIN_METHOD(Text_get_alignment, "public get_alignment()")
    KAVRIN_METHOD(Text_set_alignment, "public set_alignment(value)")
    KAVRIN_METHOD(Text_get_alignByGeometry, "public get_alignByGeometry()")
    KAVRIN_METHOD(Text_set_alignByGeometry, "public set_alignByGeometry(value)")
    KAVRIN_METHOD(Text_get_fontSize, "public get_fontSize()")
    KAVRIN_METHOD(Text_set_fontSize, "public set_fontSize(value)")
    KAVRIN_METHOD(Text_get_horizontalOverflow, "public get_horizontalOverflow()")
    KAVRIN_METHOD(Text_set_horizontalOverflow, "public set_horizontalOverflow(value)")
    KAVRIN_METHOD(Text_get_verticalOverflow, "public get_verticalOverflow()")
    KAVRIN_METHOD(Text_set_verticalOverflow, "public set_verticalOverflow(value)")
    KAVRIN_METHOD(Text_get_lineSpacing, "public get_lineSpacing()")
    KAVRIN_METHOD(Text_set_lineSpacing, "public set_lineSpacing(value)")
    KAVRIN_METHOD(Text_get_fontStyle, "public get_fontStyle()")
    KAVRIN_METHOD(Text_set_fontStyle, "public set_fontStyle(value)")
    KAVRIN_METHOD(Text_get_pixelsPerUnit, "public get_pixelsPerUnit()")
    KAVRIN_METHOD(Text_GetGenerationSettings, "public GetGenerationSettings(extents)")
    KAVRIN_METHOD(Text_PivotOfAnchor, "public static PivotOfAnchor(anchor)")
    KAVRIN_METHOD(Text_AssignDefaultFont, "public AssignDefaultFont()")
    KAVRIN_METHOD(Text_UpdateGeometry, "protected override UpdateGeometry()")
    KAVRIN_METHOD(Text_OnPopulateMesh, "protected override OnPopulateMesh(toFill)")
    KAVRIN_METHOD(Text_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(Text_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(Text_CalculateLayoutInputHorizontal, "public virtual CalculateLayoutInputHorizontal()")
    KAVRIN_METHOD(Text_CalculateLayoutInputVertical, "public virtual CalculateLayoutInputVertical()")
    KAVRIN_METHOD(Text_get_minWidth, "public virtual get_minWidth()")
    KAVRIN_METHOD(Text_get_preferredWidth, "public virtual get_preferredWidth()")
    KAVRIN_METHOD(Text_get_flexibleWidth, "public virtual get_flexibleWidth()")
    KAVRIN_METHOD(Text_get_minHeight, "public virtual get_minHeight()")
    KAVRIN_METHOD(Text_get_preferredHeight, "public virtual get_preferredHeight()")
    KAVRIN_METHOD(Text_get_flexibleHeight, "public virtual get_flexibleHeight()")
    KAVRIN_METHOD(Text_get_layoutPriority, "public virtual get_layoutPriority()")
KAVRIN_END_CLASS()
