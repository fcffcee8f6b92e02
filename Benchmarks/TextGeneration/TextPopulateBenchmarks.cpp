// The script text generator's Populate on a warm dynamic font (DejaVu Sans, 16 pixels): 1,000 and
// 16,382 characters of sentences laid out without limits (every glyph already in the font's
// cache), vertices, characters and lines written. Anchor, alternated with it in each iteration:
// FreeType's own cache for the same characters (FTC_CMapCache, FTC_SBitCache, FT_Get_Kerning),
// warmed first, the cached glyph work alone without any layout. "ratio" is the median Populate
// time over the median anchor time; the goal is below 1.

#include "Benchmarks/Fonts/FontBenchmarkSupport.h"
#include "Benchmarks/PairedSamples.h"
#include "Modules/TextRendering/TextGenerator.h"

namespace
{
void PopulateWarmVsFreeTypeCache(benchmark::State& state)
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

    CachedFreeTypeAnchor anchor;
    if (!anchor.Run(text, true))
    {
        state.SkipWithError("FreeType cache lookups failed");
        DestroyFontBenchmarkObjects(made);
        return;
    }

    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    generator.Populate(text.data(), count, font, settings, errorBits);
                    benchmark::DoNotOptimize(generator.GetVertices().data());
                });
            },
            [&] { return PairedSamples::Seconds([&] { anchor.Run(text); }); });
    }
    samples.Report(state, "ratio");
    state.counters["characters"] = (double)generator.GetCharacterCount();
    DestroyFontBenchmarkObjects(made);
}
BENCHMARK(PopulateWarmVsFreeTypeCache)->Arg(1000)->Arg(16382)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
