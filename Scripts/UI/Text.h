#pragma once

// The widget library's text element: a string drawn with a font. Its settings live in a FontData
// record; two cached generators lay the string out (one for drawing, one for size queries); the
// glyph quads are scaled from font pixels to canvas units, shifted by one pixel-rounding offset
// and handed to the shared vertex helper as quads. The font update tracker tells an enabled text
// when its font's texture was rebuilt.

#include "Scripts/UI/FontData.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Masking.h"

namespace ZolvaEngine
{
namespace UI
{
struct Text
{
    MaskableGraphic base;
    FontData* m_FontData;
    kavrin::String* m_Text;
    TextGenerator* m_TextGenerator;
    TextGenerator* m_LayoutTextGenerator;
    bool m_PopulatingMesh;
    kavrin::ArrayOf<UIVertex>* m_QuadVertices;
};

void Text_ctor(Text* self);
TextGenerator* Text_get_cachedTextGenerator(Text* self);
TextGenerator* Text_get_cachedTextGeneratorForLayout(Text* self);
Font* Text_get_font(Text* self);
void Text_set_font(Text* self, Font* value);
// `text` through its virtual slot (a subclass may override it).
kavrin::String* Text_Virtual_get_text(Text* self);
void Text_Virtual_set_text(Text* self, kavrin::String* value);
float Text_get_pixelsPerUnit(Text* self);
TextGenerationSettings Text_GetGenerationSettings(Text* self, Vector2 extents);
Vector2 Text_PivotOfAnchor(TextAnchor anchor);
// The rebuilt-texture notice of the font update tracker (also known as OnFontTextureRebuilt).
void Text_FontTextureChanged(Text* self);
void Text_OnPopulateMesh(Text* self, VertexHelper* toFill);
void Text_UpdateGeometry(Text* self);
void Text_OnEnable(Text* self);
void Text_OnDisable(Text* self);
float Text_get_preferredWidth(Text* self);
float Text_get_preferredHeight(Text* self);
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Text);
