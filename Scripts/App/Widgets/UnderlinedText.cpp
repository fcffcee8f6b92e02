// App.UnderlinedText: a line-broken text with an underline quad under every displayed line, made
// from the underline character's glyph so it takes the font's own texture.

#include "Scripts/App/Widgets/LocalizedText.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace App
{
namespace
{
using kavrin::String;
using ZolvaEngine::TextGenerator;
using ZolvaEngine::UIVertex;
using ZolvaEngine::Vector2;

// Adds underlines to a text's mesh after the base class has filled it. A second text generator
// lays out the underline character once per mesh fill; each line then gets a quad that takes its
// horizontal span from the text's vertices and its height and texture coordinates from that glyph.
// The setters only mark the vertices dirty, and the drawing happens when the mesh is next
// populated. Awake and OnLanguageChanged handle the translation key apart from the drawing.
kavrin::Method* UnderlineMember(kavrin::Class* klass, const char* name, int paramCount)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, paramCount);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// Each place that uses the macro gets its own lambda and so its own static, which means one lookup
// per place. The lambda captures nothing, so Klass and Name cannot be local variables.
#define UNDERLINE_MEMBER(Klass, Name, Count)                                                     \
    ([]() -> kavrin::Method* {                                                                   \
        static kavrin::Method* method = UnderlineMember(Klass, Name, Count);                     \
        return method;                                                                           \
    }())

ZolvaEngine::UI::Text* UnderlineWidget(UnderlinedText* self) { return &self->base.base.base; }
ZolvaEngine::UI::Graphic* UnderlineGraphic(UnderlinedText* self) { return &self->base.base.base.base.base; }

bool UnderlineIsEmpty(String* s) { return s == nullptr || s->length == 0; }

void UnderlineMarkDirty(UnderlinedText* self) { ZolvaEngine::UI::Graphic_SetVerticesDirty(UnderlineGraphic(self)); }

kavrin::List<UIVertex>* UnderlineVerts(TextGenerator* generator)
{
    return kavrin::CallVirtual<kavrin::List<UIVertex>*>(UNDERLINE_MEMBER(ZolvaEngine_TextGenerator, "get_verts", 0), generator);
}

kavrin::List<ZolvaEngine::UILineInfo>* UnderlineLines(TextGenerator* generator)
{
    return kavrin::CallVirtual<kavrin::List<ZolvaEngine::UILineInfo>*>(UNDERLINE_MEMBER(ZolvaEngine_TextGenerator, "get_lines", 0),
                                                                        generator);
}

// A separate generator is needed because the text's cached one still holds the lines and vertices
// being read while the glyph is laid out. It is made on first use, so a text that never draws an
// underline has none.
TextGenerator* UnderlineGenerator(UnderlinedText* self)
{
    if (self->underlineGenerator == nullptr)
    {
        auto* generator = reinterpret_cast<TextGenerator*>(kavrin_object_new(ZolvaEngine_TextGenerator));
        kavrin::CallVirtual<void>(UNDERLINE_MEMBER(ZolvaEngine_TextGenerator, ".ctor", 0), generator);
        self->underlineGenerator = generator;
    }
    return self->underlineGenerator;
}

// Clamps before converting, since a colour channel may lie outside 0 to 1, and rounds to the
// nearest value: 0.5 gives 127.5 and becomes 128.
uint8_t UnderlineByte(float channel) { return static_cast<uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f)); }

// Clears the flag on every way out of the mesh fill, including the early returns after it is set.
struct UnderlineFlag
{
    ZolvaEngine::UI::Text* text;
    ~UnderlineFlag() { text->m_PopulatingMesh = false; }
};
}

void UnderlinedText_ctor(UnderlinedText* self)
{
    self->underline = true;
    ZolvaEngine::UI::Text_ctor(UnderlineWidget(self));
}

bool UnderlinedText_get_underline(UnderlinedText* self) { return self->underline; }

void UnderlinedText_set_underline(UnderlinedText* self, bool value)
{
    if (self->underline == value)
        return;
    self->underline = value;
    UnderlineMarkDirty(self);
}

float UnderlinedText_get_underlineOffset(UnderlinedText* self) { return self->underlineOffset; }

void UnderlinedText_set_underlineOffset(UnderlinedText* self, float value)
{
    if (self->underlineOffset == value)
        return;
    self->underlineOffset = value;
    UnderlineMarkDirty(self);
}

void UnderlinedText_Awake(UnderlinedText* self)
{
    // A key that is already set wins; otherwise the text typed into the component becomes the key.
    // This is read before the base Awake runs.
    if (self->translateText && UnderlineIsEmpty(self->textKey))
    {
        String* typed = ZolvaEngine::UI::Text_Virtual_get_text(UnderlineWidget(self));
        if (!UnderlineIsEmpty(typed))
            self->textKey = typed;
    }
    LineBreakText_Awake(&self->base);
}

// With translation on and no key, the text is cleared instead of keeping its old wording. With
// translation off, this step leaves the text alone and only the base handler runs.
void UnderlinedText_OnLanguageChanged(UnderlinedText* self)
{
    if (self->translateText)
        ZolvaEngine::UI::Text_Virtual_set_text(UnderlineWidget(self),
                                               UnderlineIsEmpty(self->textKey) ? kavrin_string_new("") : Localizer_Translate(self->textKey));
    LocalizedText_OnLanguageChanged(&self->base.base);
}

void UnderlinedText_OnPopulateMesh(UnderlinedText* self, ZolvaEngine::UI::VertexHelper* toFill)
{
    ZolvaEngine::UI::Text* widget = UnderlineWidget(self);
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(ZolvaEngine::UI::Text_get_font(widget)), nullptr))
        return;
    // Must come first: the underlines are measured from the lines and vertices of the cached
    // generator, and their quads are added to what the base put in toFill.
    LineBreakText_OnPopulateMesh(&self->base, toFill);
    if (!self->underline)
        return;
    widget->m_PopulatingMesh = true;
    UnderlineFlag flag{widget};

    TextGenerator* text = ZolvaEngine::UI::Text_get_cachedTextGenerator(widget);
    kavrin::List<ZolvaEngine::UILineInfo>* lines = UnderlineLines(text);
    kavrin::List<UIVertex>* verts = UnderlineVerts(text);
    const int32_t lineCount = lines != nullptr ? kavrin::list_detail::GetCount(lines) : 0;
    const int32_t vertCount = verts != nullptr ? kavrin::list_detail::GetCount(verts) : 0;
    // One character takes four vertices, so with fewer there is nothing to measure.
    if (lineCount == 0 || vertCount < 4)
        return;

    std::u16string glyphText(kUnderlineCharacter);
    // Adds one kLineBreakText for each line after the first, so a text of three lines gives the
    // underline character followed by two of them. Only the first four vertices of the result are
    // used.
    for (int32_t i = 1; i < lineCount; ++i)
        glyphText += kLineBreakText;
    const ZolvaEngine::Rect rect = ZolvaEngine::RectTransform_get_rect(ZolvaEngine::UI::Graphic_get_rectTransform(UnderlineGraphic(self)));
    ZolvaEngine::TextGenerationSettings settings = ZolvaEngine::UI::Text_GetGenerationSettings(widget, Vector2{rect.m_Width, rect.m_Height});
    // The size and extents are fixed, replacing the widget's own; the remaining settings still
    // come from the widget.
    settings.fontSize = 72;
    settings.generationExtents = Vector2{500.0f, 200.0f};
    TextGenerator* glyphGenerator = UnderlineGenerator(self);
    kavrin::CallVirtual<bool>(UNDERLINE_MEMBER(ZolvaEngine_TextGenerator, "Populate", 2), glyphGenerator,
                              kavrin_string_new_utf16(glyphText.data(), glyphText.size()), settings);
    kavrin::List<UIVertex>* glyphVerts = UnderlineVerts(glyphGenerator);
    // The result of Populate is ignored; this count decides whether there is a glyph to draw with.
    if (glyphVerts == nullptr || kavrin::list_detail::GetCount(glyphVerts) < 4)
        return;
    UIVertex glyph[4];
    for (int32_t k = 0; k < 4; ++k)
        glyph[k] = kavrin::list_detail::GetItem(glyphVerts, k);

    const Vector2 pivot = ZolvaEngine::UI::Text_PivotOfAnchor(widget->m_FontData->m_Alignment);
    // Picks the rect corner that the alignment hangs from: the right edge only for a pivot x of 1,
    // the bottom only for a pivot y of 0. With xMin -80 and width 160, right alignment gives 80,
    // while left and centre both give -80.
    const Vector2 reference{pivot.x == 1.0f ? rect.m_XMin + rect.m_Width : rect.m_XMin, pivot.y == 0.0f ? rect.m_YMin : rect.m_YMin + rect.m_Height};
    const Vector2 snapped = ZolvaEngine::UI::Graphic_PixelAdjustPoint(UnderlineGraphic(self), reference);
    // The distance from that corner to its pixel-snapped place; an x of 10.3 snapped to 10 moves
    // the underline ends by -0.3.
    const Vector2 rounding{snapped.x - reference.x, snapped.y - reference.y};
    const bool shift = rounding.x != 0.0f || rounding.y != 0.0f;

    const ZolvaEngine::Color color = ZolvaEngine::UI::Graphic_get_color(UnderlineGraphic(self));
    // Holds what all corners share; the loop below fills in only position and texture coordinates.
    UIVertex corner{};
    corner.normal = {0.0f, 0.0f, -1.0f};
    corner.tangent = {1.0f, 0.0f, 0.0f, -1.0f};
    corner.color = {UnderlineByte(color.r), UnderlineByte(color.g), UnderlineByte(color.b), UnderlineByte(color.a)};
    // One array serves every line, so AddUIVertexQuad has to have taken the vertices before the
    // next line overwrites them.
    auto* quad = reinterpret_cast<kavrin::ArrayOf<UIVertex>*>(kavrin_array_new(ZolvaEngine_UIVertex, 4));
    // Converts generator pixels to local units: at 2 pixels per unit, a vertex at x 120 lands at
    // 60.
    const float u = 1.0f / ZolvaEngine::UI::Text_get_pixelsPerUnit(widget);
    const float spacing = widget->m_FontData->m_LineSpacing;
    float sum = 0.0f;
    for (int32_t j = 0; j < lineCount; ++j)
    {
        const ZolvaEngine::UILineInfo line = kavrin::list_detail::GetItem(lines, j);
        // Four vertices per character, so a line that starts at character 12 starts at vertex 48.
        const int32_t startVertex = 4 * line.startCharIdx;
        int32_t endVertex = vertCount - 4;
        // The second vertex of the last character before the next line: if that line starts at
        // character 12, this is 4 * 11 + 1 = 45. The last line has no successor and uses the first
        // vertex of the final quad, which is 76 when there are 80 vertices.
        if (j + 1 < lineCount)
            endVertex = 4 * (kavrin::list_detail::GetItem(lines, j + 1).startCharIdx - 1) + 1;
        // A layout whose line starts point past its vertices draws no underline for that line.
        if (startVertex < 0 || startVertex >= vertCount || endVertex < 0 || endVertex >= vertCount)
            continue;
        const float startX = kavrin::list_detail::GetItem(verts, startVertex).position.x * u + (shift ? rounding.x : 0.0f);
        const float endX = kavrin::list_detail::GetItem(verts, endVertex).position.x * u + (shift ? rounding.x : 0.0f);
        // Left, right, right, left, paired by index with the glyph's corners; the glyph's own
        // width is dropped, so its image is stretched across the line.
        const float xs[4] = {startX, endX, endX, startX};
        for (int32_t k = 0; k < 4; ++k)
        {
            UIVertex v = corner;
            // The sum is in pixels and u scales it as a whole. With offset -4, a glyph corner at y
            // -20 and u 1, the first line gets -4 - 0 - 5 = -9; after a line of height 30 at
            // spacing 1, the second gets -39.
            v.position = {xs[k], u * (self->underlineOffset - sum + 0.25f * glyph[k].position.y), 0.0f};
            v.uv0 = glyph[k].uv0;
            (*quad)[static_cast<uint32_t>(k)] = v;
        }
        ZolvaEngine::UI::VertexHelper_AddUIVertexQuad(toFill, quad);
        // Added after the quad is made, so the first line is not lowered.
        sum += spacing * static_cast<float>(line.height);
    }
}
}

using namespace App;

// The underline and its offset are private, so scripts change them through setters that redraw.
// The fields translateText and textKey are public, and writing them redraws nothing by itself; the
// code here reads them in Awake and on a language change.
KAVRIN_BEGIN_CLASS(App_UnderlinedText, UnderlinedText, kAppScriptAssembly, "public class App.UnderlinedText : App.LineBreakText")
    KAVRIN_FIELD(translateText, "public")
    KAVRIN_FIELD(underline, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(underlineOffset, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(textKey, "public")
    KAVRIN_FIELD(underlineGenerator, "[System.NonSerialized] private")
    KAVRIN_METHOD(UnderlinedText_ctor, "public .ctor()")
    KAVRIN_METHOD(UnderlinedText_get_underline, "public get_underline()")
    KAVRIN_METHOD(UnderlinedText_set_underline, "public set_underline(value)")
    KAVRIN_METHOD(UnderlinedText_get_underlineOffset, "public get_underlineOffset()")
    KAVRIN_METHOD(UnderlinedText_set_underlineOffset, "public set_underlineOffset(value)")
    KAVRIN_METHOD(UnderlinedText_Awake, "protected override Awake()")
    KAVRIN_METHOD(UnderlinedText_OnLanguageChanged, "protected override OnLanguageChanged()")
    KAVRIN_METHOD(UnderlinedText_OnPopulateMesh, "protected override OnPopulateMesh(toFill)")
KAVRIN_END_CLASS()
