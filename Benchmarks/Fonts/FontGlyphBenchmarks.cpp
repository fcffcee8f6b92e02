// Warm glyph work of a dynamic font (DejaVu Sans, 16 pixels), the font side of laying out 1,000
// and 16,382 characters: one character request (every glyph already cached) and, per character,
// the quad, texture rectangle, advance and kerning lookups a generator makes. Anchor, measured
// alternately in each iteration: FreeType called directly for the same characters
// (FT_Get_Char_Index, FT_Load_Glyph, FT_Get_Kerning), which is what the text would cost without
// the glyph cache. "ratio" is cached time over direct time; the goal is below 1.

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

namespace
{
void EnsureFontBenchmarkObjects()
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

// Sentences of printable ASCII, as UI text is.
std::vector<uint16_t> FontBenchmarkText(int count)
{
    const char* words = "The quick brown fox jumps over the lazy dog, 0123456789 times! WAVE To AV; ";
    std::vector<uint16_t> text;
    for (size_t i = 0; (int)text.size() < count; ++i)
        text.push_back((uint16_t)words[i % std::char_traits<char>::length(words)]);
    return text;
}

void WarmGlyphsVsDirectFreeType(benchmark::State& state)
{
    EnsureFontBenchmarkObjects();
    using namespace TextRendering;
    const int count = (int)state.range(0);
    std::vector<Object*> made;
    std::string error;
    Font* font = ContentBuilder::MakeDynamicFont(ContentBuilder::kDejaVuSansPath, "Bench", "DejaVu Sans", 16, made, &error);
    if (font == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    font->AwakeFromLoad(kAwakeFromLoadDefault);
    const std::vector<uint16_t> text = FontBenchmarkText(count);
    FontImpl& impl = font->GetFontImpl();
    RequestCharacters(*font, text.data(), count, 0, 0, nullptr, 0, 1.0f);

    // The anchor's own face over the same file, sized as the font renders.
    std::vector<uint8_t> bytes;
    ContentBuilder::ReadFontFile(ContentBuilder::kDejaVuSansPath, bytes, &error);
    FT_Face face = nullptr;
    FT_New_Memory_Face(GetFreeTypeLibrary(), bytes.data(), (FT_Long)bytes.size(), 0, &face);
    FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);

    double cached = 0, direct = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        RequestCharacters(*font, text.data(), count, 0, 0, nullptr, 0, 1.0f);
        float pen = 0;
        Rectf vert, uv;
        bool flipped = false;
        uint16_t previous = 0;
        for (uint16_t c : text)
        {
            impl.GetCharacterRenderInfo(c, 0, 0, vert, uv, flipped, nullptr, 1.0f);
            benchmark::DoNotOptimize(vert);
            benchmark::DoNotOptimize(uv);
            pen += impl.GetCharacterWidth(c, 0, 0, nullptr, 1.0f) + font->GetKerning(previous, c);
            previous = c;
        }
        benchmark::DoNotOptimize(pen);
        auto t1 = std::chrono::steady_clock::now();
        FT_Pos x = 0;
        FT_UInt previousIndex = 0;
        for (uint16_t c : text)
        {
            const FT_UInt index = FT_Get_Char_Index(face, c);
            FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING);
            FT_Vector kerning = {0, 0};
            FT_Get_Kerning(face, previousIndex, index, FT_KERNING_DEFAULT, &kerning);
            x += face->glyph->metrics.horiAdvance + kerning.x;
            previousIndex = index;
        }
        benchmark::DoNotOptimize(x);
        auto t2 = std::chrono::steady_clock::now();
        cached += std::chrono::duration<double>(t1 - t0).count();
        direct += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = direct > 0 ? cached / direct : 0;
    state.counters["glyphs"] = (double)impl.m_CharacterCache.size();
    FT_Done_Face(face);
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DestroySingleObject(*it);
}
BENCHMARK(WarmGlyphsVsDirectFreeType)->Arg(1000)->Arg(16382)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
