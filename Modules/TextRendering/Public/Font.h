#pragma once

// TextRendering::Font: the font asset. A static font carries a glyph table and a texture made
// offline; a dynamic font (m_ConvertCase == -2) carries the bytes of a TrueType/OpenType file and
// rasterizes the glyphs that text asks for into its own single-channel texture. The glyph cache,
// packing state and FreeType faces live in the font's FontImpl (FontImpl.h).

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>
#include <utility>
#include <vector>

class Material;
class Texture;

namespace TextRendering
{
class FontImpl;

// Style bits shared by fonts, text settings and text components.
enum FontStyleFlags : int32_t
{
    kStyleDefault = 0,
    kStyleFlagBold = 1,
    kStyleFlagItalic = 2,
};

// Bits a static font sets in a lookup's flags when it drops a requested override.
enum FontLookupFlags : uint32_t
{
    kFontLookupSizeIgnored = 1,
    kFontLookupStyleIgnored = 2,
};

// m_ConvertCase values.
enum FontConvertCase : int32_t
{
    kFontDynamic = -2,
    kFontUpperCase = 1,
    kFontLowerCase = 2,
};

// Largest pixel size a glyph is looked up or rendered at.
inline constexpr int kMaxFontGlyphSize = 500;

// One glyph entry: the texture rectangle (uv), the quad relative to the pen on the baseline
// (vert, font units; y is the top edge, negative height downwards), the pen advance and the key
// (index, size, style, scale) it was made for.
struct CharacterInfo
{
    DECLARE_SERIALIZE_NO_PPTR(CharacterInfo)

    uint32_t index = 0xFFFFFFFFu;
    Rectf uv = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Rectf vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float advance = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedInFrame = 0;
    bool flipped = false;

    // Cache order: (index, size, style, scale).
    bool operator<(const CharacterInfo& o) const
    {
        if (index != o.index)
            return index < o.index;
        if (size != o.size)
            return size < o.size;
        if (style != o.style)
            return style < o.style;
        return scale < o.scale;
    }
};

// One kerning pair; the table is sorted by (left, right) and searched for an exact pair.
struct KerningEntry
{
    uint16_t left = 0;
    uint16_t right = 0;
    float value = 0.0f;
};
typedef std::vector<KerningEntry> KerningTable;

class Font : public NamedObject
{
    ZOLVA_DECLARE_CLASS(Font, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Font(MemLabelId label, ObjectCreationMode mode);
    ~Font() override;

    // The FreeType library and the system-font registry live with the class.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    bool IsDynamic() const;
    // m_Texture when it is a live texture, else the default material's "_MainTex", else null.
    Texture* GetTexture() const;
    PPtr<Material> GetDefaultMaterial() const { return m_DefaultMaterial; }
    // Dynamic: every code from 32 up; static: whether the table holds the code at the font size.
    bool HasCharacter(uint16_t code);

    int GetFontSize() const { return m_FontSize; }
    float GetLineSpacing() const { return m_LineSpacing; }
    float GetAscent() const;
    float GetDescent() const;
    const KerningTable& GetKerningTable() const;
    // The kerning value of an exact pair, 0 when the table lacks it.
    float GetKerning(uint16_t left, uint16_t right) const;
    int GetCharacterSpacing() const;
    int GetCharacterPadding() const;
    const dynamic_array<core::string>& GetFontNames() const;
    const dynamic_array<PPtr<Font>>& GetFallbackFonts() const;

    FontImpl& GetFontImpl() { return *m_Impl; }
    const FontImpl& GetFontImpl() const { return *m_Impl; }

    // Setters for the content builder and tests (loaded fonts get these from their data).
    void SetFontSize(int size) { m_FontSize = size; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    void SetDefaultMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    PPtr<Texture> GetTexturePPtr() const { return m_Texture; }

private:
    float m_LineSpacing = 0.1f;
    int32_t m_FontSize = 0;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    FontImpl* m_Impl = nullptr;

    friend class FontImpl;
};

// The entries of a format list that a character request reads: the character position where a
// change applies, the characters its tag occupies, and what it pushes (flags: 1 bold, 2 italic,
// 8 size given, 0x8000 a closing change that pops). Text generation converts its rich-text
// changes into these.
struct FontFormatChange
{
    int32_t position = 0;
    int32_t length = 0;
    int32_t size = 0;
    int32_t flags = 0;
};

// Flushed whenever a font texture is rebuilt: cached text meshes register here.
typedef void (*TextUsersRefreshFunction)();
void AddTextUsersRefreshCallback(TextUsersRefreshFunction function);
void RemoveTextUsersRefreshCallback(TextUsersRefreshFunction function);

// Dynamic font services (texture packing and rasterization).
bool RequestCharacters(Font& font, const uint16_t* characters, int count, int size, int style, const FontFormatChange* changes,
                       int changeCount, float scale);
bool AddCharacterToTexture(Font& font, uint16_t code, int size, int style, float scale);
bool RebuildTexture(Font& font);
void GrowTexture(Font& font, int pixelSize);
void ResetPacking(Font& font);
void RefreshTextUsers();
void NotifyTextureRebuilt(Font& font);
// Device callback: every loaded font's texture is rebuilt and text users refresh; no script
// notification.
void RebuildAllFontTextures();

// Rendered glyph pixels (8-bit coverage, rows top to bottom) with their placement.
struct RenderedGlyph
{
    const uint8_t* pixels = nullptr;  // null for a blank glyph or nothing rendered
    int width = 0;
    int rows = 0;
    int pitch = 0;
    Rectf vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float advance = 0.0f;
};
// False when no face supplies the glyph or FreeType fails; the pixels stay valid until the next
// call.
bool RenderGlyph(Font& font, uint16_t code, int size, int style, float scale, RenderedGlyph& out);

// The built-in font resource "Arial.ttf", or null.
Font* GetDefaultFont();
}
