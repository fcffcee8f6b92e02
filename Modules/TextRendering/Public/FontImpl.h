#pragma once

// FontImpl: everything of a font besides its four first fields: the glyph table and its sorted
// cache, kerning, metrics, the font bytes and family names, the packing state of the dynamic
// texture and the FreeType faces the font has opened.

#include "Modules/TextRendering/Public/Font.h"

#include <map>
#include <set>

class BinaryReadTransfer;
struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace TextRendering
{
// (family name, style bits), ordered byte-wise by name (shorter first on a common prefix), then
// by style.
typedef std::pair<core::string, int32_t> FontFaceKey;
struct FontFaceKeyLess
{
    bool operator()(const FontFaceKey& a, const FontFaceKey& b) const;
};
// A key may hold null: an open that failed is remembered.
typedef std::map<FontFaceKey, FT_FaceRec_*, FontFaceKeyLess> FontFaceCache;

struct PackingRect
{
    int32_t x, y, width, height;
};
struct PackingPoint
{
    int32_t x, y;
    // By x + y, ties by x.
    bool operator<(const PackingPoint& o) const
    {
        int64_t a = (int64_t)x + y, b = (int64_t)o.x + o.y;
        return a != b ? a < b : x < o.x;
    }
};

class FontImpl
{
public:
    explicit FontImpl(Font& owner);
    ~FontImpl();
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;

    // Lookups. Codes are UTF-16 units; size 0 stands for the font size; flags may be null.
    uint32_t CharacterToIndex(uint16_t code) const;
    void GetCharacterRenderInfo(uint16_t code, int size, int style, Rectf& vert, Rectf& uv, bool& flipped, uint32_t* flags,
                                float scale);
    bool HasCharacterInCache(uint16_t code, int size, int style, uint32_t* flags, float scale);
    float GetCharacterWidth(uint16_t code, int size, int style, uint32_t* flags, float scale);
    int32_t GetFittingCharacterCount(const uint16_t* characters, int count, int size, int style, float width);
    // The cached entry of a key, or null (stamps nothing).
    const CharacterInfo* FindCharacter(uint16_t code, int size, int style, uint32_t* flags, float scale) const;
    // Appends to the table and inserts into the cache (an existing key keeps its entry).
    void AddCharacter(const CharacterInfo& info);
    void BuildCharacterCache();

    // Requests characters before a lookup (dynamic fonts; a static font answers true at once).
    bool RequestCharacters(const uint16_t* characters, int count, int size, int style, const FontFormatChange* changes, int changeCount,
                           float scale)
    {
        return TextRendering::RequestCharacters(m_Owner, characters, count, size, style, changes, changeCount, scale);
    }

    Font& GetOwner() const { return m_Owner; }

    // Replaces the font bytes (the faces opened on the old ones must be closed first).
    void SetFontData(const char* first, const char* last);
    // Reads the stored bytes, pointing at an equal shared copy without a copy of their own.
    void ReadFontData(BinaryReadTransfer& transfer);
    // After a read: the bytes become the one copy shared by every font holding the same bytes.
    void ShareFontData();
    // Gives up the shared copy, if the bytes are one; the bytes are then empty, or an own copy
    // of the same bytes when keepBytes is set.
    void ReleaseSharedFontData(bool keepBytes = false);

    // Serialized and run-time state.
    KerningTable m_KerningValues;
    float m_Tracking = 1.0f;
    int32_t m_CharacterSpacing = 0;
    int32_t m_CharacterPadding = 1;
    int32_t m_AsciiStartOffset = 0;
    bool m_UseLegacyBoundsCalculation = false;
    bool m_ShouldRoundAdvanceValue = true;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    dynamic_array<CharacterInfo> m_CharacterRects;
    std::vector<CharacterInfo> m_CharacterCache;
    // The font file's bytes, in the file format's type ("char"). Bytes read from stored data are
    // shared with every other font that read the same bytes (one family's face stored under
    // several names, the built-in default font beside a scene's copy of it): they are read-only,
    // and new bytes go in through SetFontData.
    dynamic_array<char> m_FontData;
    dynamic_array<core::string> m_FontNames;
    dynamic_array<PPtr<Font>> m_FallbackFonts;

    // Packing state of the dynamic texture.
    std::vector<PackingRect> m_UsedRects;
    std::set<PackingPoint> m_FreePoints;
    std::set<PackingPoint>::iterator m_SearchPosition;
    int32_t m_TexWidth = 256;
    int32_t m_TexHeight = 256;
    // Loaded on another thread (a reference read while a scene loads in the background): the
    // texture, which only the main thread can give to the device, is rebuilt at the first use.
    bool m_TextureRebuildPending = false;
    int32_t m_CellSide = 1;
    int32_t m_CellIndex = 0;

    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    int32_t m_FontRenderingMode = 0;
    int32_t m_RebuildNesting = 0;
    FontFaceCache* m_FaceCache = nullptr;

private:
    // The cache key of a lookup (size and style limited; flags collect dropped overrides).
    CharacterInfo MakeKey(uint16_t code, int size, int style, uint32_t* flags, float scale) const;
    Font& m_Owner;
};

// Faces and fallback lookup (FreeType).
bool InitializeFreeType();
void CleanupFreeType();
// The process-wide library, null when set-up failed or has not run.
FT_LibraryRec_* GetFreeTypeLibrary();
void LoadFontFaces(Font& font);
FT_FaceRec_* FindFaceForCharacter(FontFaceCache& cache, const dynamic_array<core::string>& names,
                                  const dynamic_array<PPtr<Font>>& fallbacks, int style, uint32_t code);
FT_FaceRec_* GetFaceWithCharacter(FontFaceCache& cache, const FontFaceKey& key, const dynamic_array<PPtr<Font>>& fallbacks,
                                  uint32_t code);
FT_FaceRec_* GetFace(FontFaceCache& cache, const FontFaceKey& key, const dynamic_array<PPtr<Font>>& fallbacks);
FT_FaceRec_* OpenSystemFace(FontFaceCache& cache, const FontFaceKey& key);
void ScanFontFile(const core::string& path);
// Closes every face of a font's face cache and empties it.
void CloseFontFaces(FontFaceCache& cache);
// Distinct font byte copies shared by fonts, and the fonts sharing them.
size_t GetSharedFontDataCount();
size_t GetSharedFontDataUsers();
const dynamic_array<core::string>& GetFallbackFontNames();
}
