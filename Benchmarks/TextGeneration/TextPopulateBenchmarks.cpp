// The script text generator's Populate on a warm dynamic font (DejaVu Sans, 16 pixels): 1,000 and
// 16,382 characters of sentences laid out without limits (every glyph already in the font's
// cache), vertices, characters and lines written. Anchor, measured alternately in the same
// iteration: FreeType called directly for the same characters (FT_Get_Char_Index, FT_Load_Glyph,
// FT_Get_Kerning), the glyph work alone without any layout. "ratio" is Populate's time over the
// direct time; the goal is below 1.

#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/TextGenerator.h"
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
void EnsureTextBenchmarkObjects()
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

std::vector<uint16_t> TextBenchmarkSentences(int count)
{
    const char* words = "The quick brown fox jumps over the lazy dog, 0123456789 times! WAVE To AV; ";
    std::vector<uint16_t> text;
    for (size_t i = 0; (int)text.size() < count; ++i)
        text.push_back((uint16_t)words[i % std::char_traits<char>::length(words)]);
    return text;
}

void PopulateWarmVsDirectFreeType(benchmark::State& state)
{
    EnsureTextBenchmarkObjects();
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
    const std::vector<uint16_t> text = TextBenchmarkSentences(count);

    TextGenerator generator;
    TextGenerator::Settings settings;
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    settings.extents = Vector2f(400.0f, 300.0f);
    settings.pivot = Vector2f(0.5f, 0.5f);
    settings.anchor = 4;
    uint32_t errorBits = 0;
    generator.Populate(text.data(), count, font, settings, errorBits);  // warms the glyphs

    std::vector<uint8_t> bytes;
    ContentBuilder::ReadFontFile(ContentBuilder::kDejaVuSansPath, bytes, &error);
    FT_Face face = nullptr;
    FT_New_Memory_Face(GetFreeTypeLibrary(), bytes.data(), (FT_Long)bytes.size(), 0, &face);
    FT_Set_Char_Size(face, 0, 16 * 64, 72, 72);

    double populate = 0, direct = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        generator.Populate(text.data(), count, font, settings, errorBits);
        benchmark::DoNotOptimize(generator.GetVertices().data());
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
        populate += std::chrono::duration<double>(t1 - t0).count();
        direct += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = direct > 0 ? populate / direct : 0;
    state.counters["characters"] = (double)generator.GetCharacterCount();
    FT_Done_Face(face);
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DestroySingleObject(*it);
}
BENCHMARK(PopulateWarmVsDirectFreeType)->Arg(1000)->Arg(16382)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
