// Warm glyph work of a dynamic font (DejaVu Sans, 16 pixels), the font side of laying out 1,000
// and 16,382 characters: one character request (every glyph already cached) and, per character,
// the quad, texture rectangle, advance and kerning lookups a generator makes. Anchor, alternated
// with it in each iteration: FreeType's own cache for the same characters (FTC_CMapCache for the
// index, FTC_SBitCache for the rendered glyph and its advance, FT_Get_Kerning), warmed first as
// the font is. "ratio" is the median cached time over the median anchor time; the goal is below 1.

#include "Benchmarks/Fonts/FontBenchmarkSupport.h"
#include "Benchmarks/PairedSamples.h"

namespace
{
void WarmGlyphsVsFreeTypeCache(benchmark::State& state)
{
    using namespace TextRendering;
    const int count = (int)state.range(0);
    std::vector<Object*> made;
    Font* font = MakeFontBenchmarkFont(state, made);
    if (font == nullptr)
        return;
    const std::vector<uint16_t> text = FontBenchmarkText(count);
    FontImpl& impl = font->GetFontImpl();
    RequestCharacters(*font, text.data(), count, 0, 0, nullptr, 0, 1.0f);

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
                });
            },
            [&] { return PairedSamples::Seconds([&] { anchor.Run(text); }); });
    }
    samples.Report(state, "ratio");
    state.counters["glyphs"] = (double)impl.m_CharacterCache.size();
    DestroyFontBenchmarkObjects(made);
}
BENCHMARK(WarmGlyphsVsFreeTypeCache)->Arg(1000)->Arg(16382)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
