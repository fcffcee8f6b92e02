// The script text generator's Populate on a warm dynamic font (DejaVu Sans, 16 pixels): 1,000 and
// 16,382 characters of sentences laid out without limits (every glyph already in the font's
// cache), vertices, characters and lines written. Anchor, measured alternately in the same
// iteration: FreeType called directly for the same characters (FT_Get_Char_Index, FT_Load_Glyph,
// FT_Get_Kerning), the glyph work alone without any layout. "ratio" is Populate's time over the
// direct time; the goal is below 1.

#include "Benchmarks/Fonts/FontBenchmarkSupport.h"
#include "Modules/TextRendering/TextGenerator.h"

namespace
{
void PopulateWarmVsDirectFreeType(benchmark::State& state)
{
    using namespace TextRendering;
    const int count = (int)state.range(0);
    std::vector<Object*> made;
    Font* font = MakeFontBenchmarkFont(state, made);
    if (font == nullptr)
        return;
    const std::vector<uint16_t> text = FontBenchmarkText(count);

    TextGenerator generator;
    TextGenerator::Settings settings;
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    settings.extents = Vector2f(400.0f, 300.0f);
    settings.pivot = Vector2f(0.5f, 0.5f);
    settings.anchor = 4;
    uint32_t errorBits = 0;
    generator.Populate(text.data(), count, font, settings, errorBits);  // warms the glyphs

    DirectFreeTypeAnchor anchor;

    double populate = 0, direct = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        generator.Populate(text.data(), count, font, settings, errorBits);
        benchmark::DoNotOptimize(generator.GetVertices().data());
        auto t1 = std::chrono::steady_clock::now();
        populate += std::chrono::duration<double>(t1 - t0).count();
        direct += anchor.Run(text);
    }
    state.counters["ratio"] = direct > 0 ? populate / direct : 0;
    state.counters["characters"] = (double)generator.GetCharacterCount();
    DestroyFontBenchmarkObjects(made);
}
BENCHMARK(PopulateWarmVsDirectFreeType)->Arg(1000)->Arg(16382)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
