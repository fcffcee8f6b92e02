// Warm glyph work of a dynamic font (DejaVu Sans, 16 pixels), the font side of laying out 1,000
// and 16,382 characters: one character request (every glyph already cached) and, per character,
// the quad, texture rectangle, advance and kerning lookups a generator makes. Anchor, measured
// alternately in each iteration: FreeType called directly for the same characters
// (FT_Get_Char_Index, FT_Load_Glyph, FT_Get_Kerning), which is what the text would cost without
// the glyph cache. "ratio" is cached time over direct time; the goal is below 1.

#include "Benchmarks/Fonts/FontBenchmarkSupport.h"

namespace
{
void WarmGlyphsVsDirectFreeType(benchmark::State& state)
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

    DirectFreeTypeAnchor anchor;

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
        cached += std::chrono::duration<double>(t1 - t0).count();
        direct += anchor.Run(text);
    }
    state.counters["ratio"] = direct > 0 ? cached / direct : 0;
    state.counters["glyphs"] = (double)impl.m_CharacterCache.size();
    DestroyFontBenchmarkObjects(made);
}
BENCHMARK(WarmGlyphsVsDirectFreeType)->Arg(1000)->Arg(16382)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
