#pragma once

// What the font and text benchmarks share: the object layer they start, the text they lay out,
// and their anchor, FreeType's own glyph cache for the same characters.

#include "Modules/TextRendering/Public/FontImpl.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Tools/ContentBuilder/FontContent.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

inline void EnsureFontBenchmarkObjects()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    GetGraphicsCaps().maxTextureSize = 4096;
}

// The benchmarks' dynamic font, DejaVu Sans at 16 pixels, with the objects it was made of (to be
// given back to DestroyFontBenchmarkObjects); null, with the benchmark skipped, when it cannot be
// made.
inline TextRendering::Font* MakeFontBenchmarkFont(benchmark::State& state, std::vector<Object*>& made)
{
    EnsureFontBenchmarkObjects();
    std::string error;
    TextRendering::Font* font = ContentBuilder::MakeDynamicFont(ContentBuilder::kDejaVuSansPath, "Bench", "DejaVu Sans", 16, made, &error);
    if (font == nullptr)
    {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    font->AwakeFromLoad(kAwakeFromLoadDefault);
    return font;
}

inline void DestroyFontBenchmarkObjects(std::vector<Object*>& made)
{
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DestroySingleObject(*it);
    made.clear();
}

// Sentences of printable ASCII, as UI text is.
inline std::vector<uint16_t> FontBenchmarkText(int count)
{
    const char* words = "The quick brown fox jumps over the lazy dog, 0123456789 times! WAVE To AV; ";
    std::vector<uint16_t> text;
    for (size_t i = 0; (int)text.size() < count; ++i)
        text.push_back((uint16_t)words[i % std::char_traits<char>::length(words)]);
    return text;
}

// The anchor: FreeType's own cache over DejaVu Sans at the benchmarks' size (16 pixels), which is
// what a text layout that keeps its glyphs without the engine would use: per character the cached
// glyph index (FTC_CMapCache), the cached rendered glyph with its advance (FTC_SBitCache, loaded
// unhinted as the engine's font loads them) and the kerning with the one before.
class CachedFreeTypeAnchor
{
public:
    CachedFreeTypeAnchor()
    {
        std::string error;
        if (!ContentBuilder::ReadFontFile(ContentBuilder::kDejaVuSansPath, m_Bytes, &error))
            return;
        // A library of its own with FreeType's default memory, as a program using FreeType has.
        if (FT_Init_FreeType(&m_Library) != 0)
        {
            m_Library = nullptr;
            return;
        }
        if (FTC_Manager_New(m_Library, 2, 4, 1 << 20, &RequestFace, this, &m_Manager) != 0)
        {
            m_Manager = nullptr;
            return;
        }
        if (FTC_CMapCache_New(m_Manager, &m_CMaps) != 0 || FTC_SBitCache_New(m_Manager, &m_Glyphs) != 0)
            return;
        m_Type.face_id = FaceId();
        m_Type.width = 0;
        m_Type.height = 16;
        m_Type.flags = FT_LOAD_NO_HINTING | FT_LOAD_RENDER;
        m_Valid = true;
    }
    ~CachedFreeTypeAnchor()
    {
        for (FTC_Node node : m_Held)
            FTC_Node_Unref(node, m_Manager);
        if (m_Manager != nullptr)
            FTC_Manager_Done(m_Manager);
        if (m_Library != nullptr)
            FT_Done_FreeType(m_Library);
    }
    CachedFreeTypeAnchor(const CachedFreeTypeAnchor&) = delete;
    CachedFreeTypeAnchor& operator=(const CachedFreeTypeAnchor&) = delete;

    bool IsValid() const { return m_Valid; }

    // Lays the text out once through the caches; false when a lookup fails. Warm it once before
    // timing (hold = true), so the caches hold every glyph as the engine's font does: the warm-up
    // keeps a reference to each glyph node. Unreferenced nodes were dropped between lookups in
    // this process (every lookup rendered its glyph again), whatever the cache's byte limit.
    bool Run(const std::vector<uint16_t>& text, bool hold = false)
    {
        FT_Size size = nullptr;
        if (!LookupSize(&size))
            return false;
        const bool kerning = FT_HAS_KERNING(size->face);
        FT_Pos x = 0;
        FT_UInt previousIndex = 0;
        bool ok = true;
        for (uint16_t c : text)
        {
            FT_UInt index = 0;
            FTC_SBit glyph = nullptr;
            if (!LookupGlyph(c, hold, &index, &glyph))
            {
                ok = false;
                continue;
            }
            FT_Vector pair = {0, 0};
            if (kerning && previousIndex != 0)
                FT_Get_Kerning(size->face, previousIndex, index, FT_KERNING_DEFAULT, &pair);
            x += glyph->xadvance * 64 + pair.x;
            benchmark::DoNotOptimize(glyph->buffer);
            previousIndex = index;
        }
        benchmark::DoNotOptimize(x);
        return ok;
    }

protected:
    // The face at the benchmarks' size; false when the anchor is not valid or the lookup fails.
    bool LookupSize(FT_Size* size)
    {
        FTC_ScalerRec scaler = {};
        scaler.face_id = FaceId();
        scaler.width = 0;
        scaler.height = 16;
        scaler.pixel = 1;
        *size = nullptr;
        return m_Valid && FTC_Manager_LookupSize(m_Manager, &scaler, size) == 0;
    }

    // A code's glyph index and cached rendered glyph; with hold the glyph's node stays referenced.
    bool LookupGlyph(uint16_t c, bool hold, FT_UInt* index, FTC_SBit* glyph)
    {
        *index = FTC_CMapCache_Lookup(m_CMaps, FaceId(), -1, c);
        FTC_Node node = nullptr;
        *glyph = nullptr;
        if (FTC_SBitCache_Lookup(m_Glyphs, &m_Type, *index, glyph, hold ? &node : nullptr) != 0 || *glyph == nullptr)
            return false;
        if (node != nullptr)
            m_Held.push_back(node);
        return true;
    }

private:
    FTC_FaceID FaceId() { return static_cast<FTC_FaceID>(this); }

    static FT_Error RequestFace(FTC_FaceID, FT_Library library, FT_Pointer data, FT_Face* face)
    {
        CachedFreeTypeAnchor* self = static_cast<CachedFreeTypeAnchor*>(data);
        return FT_New_Memory_Face(library, self->m_Bytes.data(), (FT_Long)self->m_Bytes.size(), 0, face);
    }

    std::vector<uint8_t> m_Bytes;
    FT_Library m_Library = nullptr;
    FTC_Manager m_Manager = nullptr;
    FTC_CMapCache m_CMaps = nullptr;
    FTC_SBitCache m_Glyphs = nullptr;
    FTC_ImageTypeRec m_Type = {};
    std::vector<FTC_Node> m_Held;
    bool m_Valid = false;
};
