/*
 * Finds and opens the FreeType face that can draw a character, from a font's own bytes or from
 * files the platform names. InitializeFreeType must have succeeded first; without a library no
 * face is opened. A character lookup runs from FindFaceForCharacter through GetFaceWithCharacter
 * to GetFace, which tries the font's own cache, then its fallback fonts, then OpenSystemFace. One
 * process-wide state holds the library, a registry of font files by family and style, and the
 * fallback names, until CleanupFreeType drops them. Open faces belong to the font caches, not to
 * that state.
 */
#include "Modules/TextRendering/Public/FontImpl.h"

#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialization/TypeConverter.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_BITMAP_H

#include <map>
#include <set>

namespace TextRendering
{
void ReleaseGlyphConversionBitmap();

namespace
{
struct FontFileEntry
{
    core::string path;
    int32_t faceIndex = 0;
};

struct FontFacesState
{
    // Must outlive the library: FreeType allocates and frees through this record until
    // FT_Done_Library returns.
    FT_Memory memory = nullptr;
    FT_Library library = nullptr;
    std::map<FontFaceKey, FontFileEntry, FontFaceKeyLess>* registry = nullptr;
    std::set<core::string>* scannedFiles = nullptr;
    dynamic_array<core::string>* fallbackNames = nullptr;
};

FontFacesState& FacesState()
{
    static FontFacesState s_State;
    return s_State;
}

void* FontFreeTypeAlloc(FT_Memory, long size)
{
    return size > 0 ? ZOLVA_MALLOC_ALIGNED(kMemFont, (size_t)size, 16) : nullptr;
}

void FontFreeTypeFree(FT_Memory, void* block)
{
    if (block != nullptr)
        ZOLVA_FREE(kMemFont, block);
}

void* FontFreeTypeRealloc(FT_Memory, long, long newSize, void* block)
{
    // A negative new size is taken as 0, so that the cast cannot turn it into a huge one.
    return ZOLVA_REALLOC_ALIGNED(kMemFont, block, (size_t)(newSize > 0 ? newSize : 0), 16);
}

std::map<FontFaceKey, FontFileEntry, FontFaceKeyLess>& Registry()
{
    FontFacesState& s = FacesState();
    if (s.registry == nullptr)
        s.registry = new std::map<FontFaceKey, FontFileEntry, FontFaceKeyLess>();
    return *s.registry;
}

std::set<core::string>& ScannedFiles()
{
    FontFacesState& s = FacesState();
    if (s.scannedFiles == nullptr)
        s.scannedFiles = new std::set<core::string>();
    return *s.scannedFiles;
}

// The platform's names under the names this code uses for them.
void GetSystemFallbackFontNames(dynamic_array<core::string>& names)
{
    ZolvaGetFallbackFontNames(names);
}

SystemFont FindSystemFont(const core::string& family, bool bold, bool italic)
{
    return ZolvaFindSystemFont(family, bold, italic);
}

int32_t FontFaceStyleBits(FT_Face face)
{
    int32_t style = 0;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        style |= kStyleFlagItalic;
    if (face->style_flags & FT_STYLE_FLAG_BOLD)
        style |= kStyleFlagBold;
    return style;
}

// Removes the first occurrence of part from name; true when there was one.
bool FontRemoveStylePart(core::string& name, const char* part)
{
    const size_t n = std::strlen(part);
    // Written as i + n <= size because the unsigned size - n would wrap for a name shorter than
    // part.
    for (size_t i = 0; i + n <= name.size(); ++i)
    {
        if (std::memcmp(name.data() + i, part, n) == 0)
        {
            // Taking " Bold" out of "Arial Bold MT" at i = 5 joins "Arial" and " MT" to "Arial
            // MT".
            name = core::string(name.substr(0, i)) + core::string(name.substr(i + n));
            return true;
        }
    }
    return false;
}
}

FT_LibraryRec_* GetFreeTypeLibrary()
{
    return FacesState().library;
}

bool InitializeFreeType()
{
    FontFacesState& s = FacesState();
    if (s.library != nullptr)
        return true;
    GetFallbackFontNames();
    s.memory = (FT_Memory)ZOLVA_MALLOC_ALIGNED(kMemFont, sizeof(*s.memory), 16);
    bool ok = false;
    if (s.memory == nullptr)
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
    else
    {
        s.memory->user = nullptr;
        s.memory->alloc = &FontFreeTypeAlloc;
        s.memory->free = &FontFreeTypeFree;
        s.memory->realloc = &FontFreeTypeRealloc;
        if (FT_New_Library(s.memory, &s.library) != 0)
        {
            s.library = nullptr;
            ZOLVA_FREE(kMemFont, s.memory);
            s.memory = nullptr;
        }
        else
        {
            // FT_New_Library, unlike FT_Init_FreeType, registers no font drivers; without this
            // call no face could be opened.
            FT_Add_Default_Modules(s.library);
            ok = true;
        }
    }
    if (!ok)
        ErrorString("Could not initialize FreeType");
    RegisterFieldRename("CharacterInfo", "width", "advance");
    return ok;
}

void CleanupFreeType()
{
    FontFacesState& s = FacesState();
    ReleaseGlyphConversionBitmap();
    if (s.library != nullptr)
    {
        // This call still frees through the memory record, so the record is released only
        // afterwards.
        FT_Done_Library(s.library);
        s.library = nullptr;
        ZOLVA_FREE(kMemFont, s.memory);
        s.memory = nullptr;
    }
    delete s.registry;
    s.registry = nullptr;
    delete s.scannedFiles;
    s.scannedFiles = nullptr;
    delete s.fallbackNames;
    s.fallbackNames = nullptr;
}

const dynamic_array<core::string>& GetFallbackFontNames()
{
    FontFacesState& s = FacesState();
    // Built once; the returned reference stays valid until CleanupFreeType. List order is search
    // order: the fixed names, the platform's names, then LastResort.
    if (s.fallbackNames == nullptr)
    {
        s.fallbackNames = new dynamic_array<core::string>(kMemFont);
        static const char* const kFixed[] = {"Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei",
                                             "Malgun Gothic", "Gulim", "MS Gothic", "Nirmala UI"};
        for (const char* name : kFixed)
            s.fallbackNames->push_back(core::string(name));
        dynamic_array<core::string> platform(kMemTempAlloc);
        GetSystemFallbackFontNames(platform);
        for (const core::string& name : platform)
            s.fallbackNames->push_back(name);
        s.fallbackNames->push_back(core::string("LastResort"));
    }
    return *s.fallbackNames;
}

void CloseFontFaces(FontFaceCache& cache)
{
    // Once the library is gone its faces went with it: a font outliving the class clean-up only
    // forgets them.
    if (GetFreeTypeLibrary() != nullptr)
        for (auto& item : cache)
            if (item.second != nullptr)
                FT_Done_Face(item.second);
    cache.clear();
}

Font* GetDefaultFont()
{
    return GetBuiltinResource<Font>("Arial.ttf");
}

// Opens the font's own bytes if its cache is still empty, then works out ascent and line spacing
// if the ascent is still 0. Once both are in place, another call changes nothing.
void LoadFontFaces(Font& font)
{
    FontImpl& impl = font.GetFontImpl();
    FT_Library library = GetFreeTypeLibrary();
    if (library != nullptr && !impl.m_FontData.empty() && impl.m_FaceCache->empty())
    {
        FT_Face face = nullptr;
        const FT_Byte* bytes = reinterpret_cast<const FT_Byte*>(impl.m_FontData.data());
        const FT_Long length = (FT_Long)impl.m_FontData.size();
        // FreeType makes no copy and reads these bytes while the face is open, so m_FontData must
        // stay unchanged until CloseFontFaces.
        if (FT_New_Memory_Face(library, bytes, length, 0, &face) != 0 || face == nullptr)
            ErrorString("Failed to load font from memory");
        else
        {
            // The spelling is the one stored data and callers look for; kept as it stands.
            core::string family = face->family_name != nullptr ? core::string(face->family_name) : core::string("Unreadeable font name.");
            // Names are tried in order, so the embedded family goes first and is met before any
            // system font.
            if (impl.m_FontNames.empty() || impl.m_FontNames[0] != family)
                impl.m_FontNames.insert(impl.m_FontNames.begin(), family);
            const int32_t style = FontFaceStyleBits(face);
            (*impl.m_FaceCache)[FontFaceKey(family, style)] = face;
            // A bold or italic file is opened a second time under style 0, so that plain lookups,
            // such as the metrics search below, find this file and not a system font of the same
            // family.
            if (style != 0)
            {
                FT_Face plain = nullptr;
                if (FT_New_Memory_Face(library, bytes, length, 0, &plain) == 0 && plain != nullptr)
                {
                    FT_Face& slot = (*impl.m_FaceCache)[FontFaceKey(family, 0)];
                    if (slot != nullptr)
                        FT_Done_Face(slot);
                    slot = plain;
                }
            }
        }
    }

    if (impl.m_Ascent == 0.0f)
    {
        FT_Face metricsFace = nullptr;
        for (size_t i = 0; metricsFace == nullptr && i < impl.m_FontNames.size(); ++i)
            metricsFace = GetFace(*impl.m_FaceCache, FontFaceKey(impl.m_FontNames[i], 0), impl.m_FallbackFonts);
        const dynamic_array<core::string>& fallbackNames = GetFallbackFontNames();
        for (size_t i = 0; metricsFace == nullptr && i < fallbackNames.size(); ++i)
            metricsFace = GetFace(*impl.m_FaceCache, FontFaceKey(fallbackNames[i], 0), impl.m_FallbackFonts);
        if (metricsFace != nullptr && metricsFace->units_per_EM != 0)
        {
            // FreeType holds pixels per em in 16 bits, hence the limit. A font size of 0 or less
            // passes 0 for both dimensions, which FreeType takes as 1 pixel.
            const int pixelSize = font.GetFontSize() > 0 ? std::min(font.GetFontSize(), 0xFFFF) : 0;
            FT_Set_Pixel_Sizes(metricsFace, (FT_UInt)pixelSize, 0);
            const float ppem = (float)metricsFace->size->metrics.y_ppem;
            const float em = (float)metricsFace->units_per_EM;
            // Converts font units to pixels: an ascender of 1800 in an em of 2000 at 20 pixels per
            // em gives 1800 * 20 / 2000 = 18.
            impl.m_Ascent = (float)metricsFace->ascender * ppem / em;
            font.SetLineSpacing((float)metricsFace->height * ppem / em);
        }
        else if (Font* defaultFont = GetDefaultFont(); defaultFont != nullptr && defaultFont != &font)
        {
            impl.m_Ascent = defaultFont->GetAscent();
            font.SetLineSpacing(defaultFont->GetLineSpacing());
        }
    }
}

// Registers the scalable, named faces of a file, of which a collection holds several. Only path
// and index are kept; OpenSystemFace opens the face again for the cache that needs it.
void ScanFontFile(const core::string& path)
{
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr)
        return;
    auto& registry = Registry();
    // Starts at 1 so that face 0 is opened, which then tells the real number: a collection of 3
    // raises count to 3, and the loop goes on with 1 and 2.
    FT_Long count = 1;
    for (FT_Long i = 0; i < count; ++i)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), i, &face) != 0 || face == nullptr)
        {
            if (i == 0)
                return;
            continue;
        }
        if (i == 0)
            count = face->num_faces;
        if ((face->face_flags & FT_FACE_FLAG_SCALABLE) != 0 && face->family_name != nullptr)
        {
            FontFileEntry entry;
            entry.path = path;
            entry.faceIndex = (int32_t)i;
            // emplace keeps an earlier registration of the same key.
            registry.emplace(FontFaceKey(core::string(face->family_name), FontFaceStyleBits(face)), entry);
        }
        FT_Done_Face(face);
    }
}

// Asks the platform about a key only once: whatever the answer, the registry then has an entry for
// the key, with an empty path for a miss. The opened face is owned by cache.
FT_Face OpenSystemFace(FontFaceCache& cache, const FontFaceKey& key)
{
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr)
        return nullptr;
    auto& registry = Registry();
    auto found = registry.find(key);
    if (found == registry.end())
    {
        const SystemFont system = FindSystemFont(key.first, (key.second & kStyleFlagBold) != 0, (key.second & kStyleFlagItalic) != 0);
        if (!system.filePath.empty())
        {
            if (ScannedFiles().insert(system.filePath).second)
                ScanFontFile(system.filePath);
            if (system.familyName == key.first)
            {
                // The scan has registered the key if the file holds this family in this style;
                // otherwise an empty entry records the miss.
                found = registry.find(key);
                if (found == registry.end())
                    found = registry.emplace(key, FontFileEntry()).first;
            }
            else
            {
                // The platform chose another family. If that one is registered, its path and index
                // are copied under the requested key, so the next request skips the platform;
                // otherwise both keys become misses.
                const FontFaceKey platformKey(system.familyName, (system.bold ? kStyleFlagBold : 0) | (system.italic ? kStyleFlagItalic : 0));
                auto alias = registry.find(platformKey);
                if (alias != registry.end())
                    found = registry.emplace(key, alias->second).first;
                else
                {
                    registry.emplace(platformKey, FontFileEntry());
                    found = registry.emplace(key, FontFileEntry()).first;
                }
            }
        }
        else
            found = registry.emplace(key, FontFileEntry()).first;
    }
    if (found->second.path.empty())
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, found->second.path.c_str(), found->second.faceIndex, &face) != 0)
        face = nullptr;
    FT_Face& slot = cache[key];
    if (slot != nullptr && slot != face)
        FT_Done_Face(slot);
    // A failed open stores null, which GetFace later returns without trying the file again.
    slot = face;
    return face;
}

// A face found in a fallback font stays in that font's cache and is not entered here, since two
// caches holding it would both close it. The caller must not close the result either.
FT_Face GetFace(FontFaceCache& cache, const FontFaceKey& key, const dynamic_array<PPtr<Font>>& fallbacks)
{
    auto own = cache.find(key);
    // A null entry is an answer too: the failed open is not repeated, and the fallback fonts are
    // not asked.
    if (own != cache.end())
        return own->second;
    for (const PPtr<Font>& reference : fallbacks)
    {
        Font* fallback = reference;
        if (fallback == nullptr)
            continue;
        const FontFaceCache& other = *fallback->GetFontImpl().m_FaceCache;
        if (&other == &cache)
            continue;
        auto it = other.find(key);
        if (it != other.end() && it->second != nullptr)
            return it->second;
    }
    return OpenSystemFace(cache, key);
}

// FreeType gives index 0 for a character the face lacks. A styled key that fails is retried with
// style 0, so the recursion goes at most one level deep.
FT_Face GetFaceWithCharacter(FontFaceCache& cache, const FontFaceKey& key, const dynamic_array<PPtr<Font>>& fallbacks, uint32_t code)
{
    FT_Face face = GetFace(cache, key, fallbacks);
    if (face != nullptr && FT_Get_Char_Index(face, code) != 0)
        return face;
    if (key.second != 0)
        return GetFaceWithCharacter(cache, FontFaceKey(key.first, 0), fallbacks, code);
    return nullptr;
}

// Returns the first face with a glyph for code: it tries each name as given, then with its style
// words turned into style bits, and the fallback names last. Null means none of them has it.
FT_Face FindFaceForCharacter(FontFaceCache& cache, const dynamic_array<core::string>& names, const dynamic_array<PPtr<Font>>& fallbacks,
                             int style, uint32_t code)
{
    for (const core::string& name : names)
    {
        if (FT_Face face = GetFaceWithCharacter(cache, FontFaceKey(name, style), fallbacks, code))
            return face;
        core::string shortened = name;
        int32_t shortenedStyle = style;
        // For "Arial Bold Italic" with style 0, the first call leaves "Arial Italic" and the
        // second "Arial", which is then looked up with both bits set. Bits already in style are
        // kept.
        const bool bold = FontRemoveStylePart(shortened, " Bold");
        if (bold)
            shortenedStyle |= kStyleFlagBold;
        const bool italic = FontRemoveStylePart(shortened, " Italic");
        if (italic)
            shortenedStyle |= kStyleFlagItalic;
        if (bold || italic)
            if (FT_Face face = GetFaceWithCharacter(cache, FontFaceKey(shortened, shortenedStyle), fallbacks, code))
                return face;
    }
    for (const core::string& name : GetFallbackFontNames())
        if (FT_Face face = GetFaceWithCharacter(cache, FontFaceKey(name, style), fallbacks, code))
            return face;
    return nullptr;
}
}
