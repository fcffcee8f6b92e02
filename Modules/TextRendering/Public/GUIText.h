#pragma once

// TextRenderingPrivate::GUIText: the legacy screen-space text component. Its game object's
// position places it in viewport coordinates; every camera's GUI layer draws it after the scene.
// It owns no mesh: each draw fetches the cached text mesh of its current settings, so a changed
// setting simply leads to another cached entry.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <utility>

class Material;
namespace TextRendering
{
class Font;
class CachedTextMesh;
}

namespace TextRenderingPrivate
{
class GUIText : public GUIElement
{
    ZOLVA_DECLARE_CLASS(GUIText, GUIElement)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUIText(MemLabelId label, ObjectCreationMode mode);
    ~GUIText() override;

    void Reset() override;
    void RenderGUIElement(const Rectf& cameraRect, ShaderRenderState& state) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // The font and material to draw with; the default font (and its material) stands in for
    // what is missing. Either may be null.
    std::pair<TextRendering::Font*, Material*> GetFontAndMaterial();

    const core::string& GetText() const { return m_Text; }
    void SetText(const core::string& text) { m_Text = text; }
    int GetAnchor() const { return m_Anchor; }
    void SetAnchor(int anchor) { m_Anchor = static_cast<int16_t>(anchor); }
    int GetAlignment() const { return m_Alignment; }
    void SetAlignment(int alignment) { m_Alignment = static_cast<int16_t>(alignment); }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size) { m_TabSize = size; }
    bool GetPixelCorrect() const { return m_PixelCorrect; }
    void SetPixelCorrect(bool on) { m_PixelCorrect = on; }
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool on) { m_RichText = on; }
    Vector2f GetPixelOffset() const { return m_PixelOffset; }
    void SetPixelOffset(const Vector2f& offset) { m_PixelOffset = offset; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    int GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int style) { m_FontStyle = style; }
    ColorRGBA GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA& color) { m_Color = color; }
    PPtr<TextRendering::Font> GetFont() const { return m_Font; }
    void SetFont(PPtr<TextRendering::Font> font) { m_Font = font; }
    PPtr<Material> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<Material> material) { m_Material = material; }

    // The cached mesh of the current settings (null for empty text or without a font), with the
    // anchor offset of the text block.
    TextRendering::CachedTextMesh* FetchTextMesh(TextRendering::Font*& font, Material*& material, Vector2f& offset);

private:
    core::string m_Text;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
    Vector2f m_PixelOffset = Vector2f(0.0f, 0.0f);
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA m_Color = ColorRGBA(255, 255, 255, 255);
    PPtr<TextRendering::Font> m_Font;
    PPtr<Material> m_Material;
};
}
