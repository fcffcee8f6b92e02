#pragma once

// What the font and text benchmarks share: the object layer they start, the text they lay out,
// and their anchor, FreeType called directly for the same characters.

#include "Modules/TextRendering/Public/FontImpl.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Tools/ContentBuilder/FontContent.h"

#include <ft2build.h>
#include FT_FREETYPE_H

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

// The anchor: its own face over DejaVu Sans, sized as the benchmarks' font renders (16 pixels),
// and per character the index, the glyph and the kerning with the one before.
class DirectFreeTypeAnchor
{
public:
    DirectFreeTypeAnchor()
    {
        std::string error;
        ContentBuilder::ReadFontFile(ContentBuilder::kDejaVuSansPath, m_Bytes, &error);
        FT_New_Memory_Face(TextRendering::GetFreeTypeLibrary(), m_Bytes.data(), (FT_Long)m_Bytes.size(), 0, &m_Face);
        if (m_Face != nullptr)
            FT_Set_Char_Size(m_Face, 0, 16 * 64, 72, 72);
    }
    ~DirectFreeTypeAnchor()
    {
        if (m_Face != nullptr)
            FT_Done_Face(m_Face);
    }
    DirectFreeTypeAnchor(const DirectFreeTypeAnchor&) = delete;
    DirectFreeTypeAnchor& operator=(const DirectFreeTypeAnchor&) = delete;

    bool IsValid() const { return m_Face != nullptr; }

    // Seconds taken by the direct calls for the text.
    double Run(const std::vector<uint16_t>& text)
    {
        const auto start = std::chrono::steady_clock::now();
        FT_Pos x = 0;
        FT_UInt previousIndex = 0;
        for (uint16_t c : text)
        {
            const FT_UInt index = FT_Get_Char_Index(m_Face, c);
            FT_Load_Glyph(m_Face, index, FT_LOAD_NO_HINTING);
            FT_Vector kerning = {0, 0};
            FT_Get_Kerning(m_Face, previousIndex, index, FT_KERNING_DEFAULT, &kerning);
            x += m_Face->glyph->metrics.horiAdvance + kerning.x;
            previousIndex = index;
        }
        benchmark::DoNotOptimize(x);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    std::vector<uint8_t> m_Bytes;
    FT_Face m_Face = nullptr;
};
