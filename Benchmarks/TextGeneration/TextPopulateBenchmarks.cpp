// The script text generator's Populate on a warm dynamic font (DejaVu Sans, 16 pixels): 1,000 and
// 16,382 characters of sentences laid out without limits (every glyph already in the font's
// cache), vertices, characters and lines written. Anchors, alternated with it in each iteration:
// - "ratio": the same layout by FreeType's own cache plus a plain loop, warmed first: per
//   character the cached glyph index (FTC_CMapCache), the cached glyph with its metrics
//   (FTC_SBitCache) and the kerning with the one before (FT_Get_Kerning), its quad of four
//   vertices written (corners, texture coordinates, colour) with its cursor record, then one pass
//   that centres the line at the anchor and turns y down, and the line's record. The goal is
//   below 1.
// - "ratio_glyphs_only" (information only): FreeType's cache lookups for the same characters
//   alone, with no vertices, records or placement; it does less work than the row.

#include "Benchmarks/Fonts/FontBenchmarkSupport.h"
#include "Benchmarks/PairedSamples.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/UI/UIVertex.h"

#include <cmath>

namespace
{
// What a text layout without the engine does to give the same outputs as Populate: glyphs and
// kerning from FreeType's cache, the vertices and records in plain arrays kept between calls.
class FreeTypeLayoutAnchor : public CachedFreeTypeAnchor
{
public:
    // Lays the text out on one line, centred in extents (w, h); false when a lookup fails. Warm
    // it once with hold = true so that the cache keeps every glyph, as the engine's font does.
    bool Layout(const std::vector<uint16_t>& text, float w, float h, bool hold = false)
    {
        FT_Size size = nullptr;
        if (!LookupSize(&size))
            return false;
        const bool kerning = FT_HAS_KERNING(size->face);
        const float ascent = (float)(size->metrics.ascender >> 6);
        const float descent = (float)(size->metrics.descender >> 6);
        const size_t count = text.size();
        m_Vertices.assign(count * 4 + 4, UIVertex::Default());
        m_Characters.resize(count + 1);
        const ColorRGBA color(255, 255, 255, 255);
        const float texel = 1.0f / 256.0f;

        float x = 0.0f;
        FT_UInt previousIndex = 0;
        bool ok = true;
        for (size_t i = 0; i <= count; ++i)
        {
            UIVertex* v = &m_Vertices[i * 4];
            const uint16_t c = i < count ? text[i] : (uint16_t)'\n';
            float advance = 0.0f;
            if (c == '\n')
                v[0].position = v[1].position = v[2].position = v[3].position = Vector3f(x, 0.0f, 0.0f);
            else
            {
                FT_UInt index = 0;
                FTC_SBit glyph = nullptr;
                if (!LookupGlyph(c, hold, &index, &glyph))
                {
                    ok = false;
                    continue;
                }
                if (kerning && previousIndex != 0 && c != ' ')
                {
                    FT_Vector pair = {0, 0};
                    FT_Get_Kerning(size->face, previousIndex, index, FT_KERNING_DEFAULT, &pair);
                    x += std::floor((float)pair.x / 64.0f + 0.5f);
                }
                advance = (float)glyph->xadvance;
                const float left = x + (float)glyph->left, right = left + (float)glyph->width;
                const float top = (float)glyph->top, bottom = top - (float)glyph->height;
                // The glyph's cell in a 256-texel atlas of 16 cells a row.
                const float u = (float)(index % 16) * 16.0f * texel, t = (float)((index / 16) % 16) * 16.0f * texel;
                const float du = (float)glyph->width * texel, dt = (float)glyph->height * texel;
                v[0].position = Vector3f(left, top, 0.0f);
                v[1].position = Vector3f(right, top, 0.0f);
                v[2].position = Vector3f(right, bottom, 0.0f);
                v[3].position = Vector3f(left, bottom, 0.0f);
                v[0].uv0 = Vector2f(u, t + dt);
                v[1].uv0 = Vector2f(u + du, t + dt);
                v[2].uv0 = Vector2f(u + du, t);
                v[3].uv0 = Vector2f(u, t);
                benchmark::DoNotOptimize(glyph->buffer);
                previousIndex = c == ' ' ? 0 : index;
            }
            for (int n = 0; n < 4; ++n)
                v[n].color = color;
            m_Characters[i] = UICharInfo{Vector2f(x, ascent), advance};
            x += advance;
        }

        // Centred at the middle anchor, y turned down, rounded to pixels.
        const float dx = std::floor(w / 2.0f - std::floor(x / 2.0f + 0.5f) + 0.5f - w / 2.0f);
        const float height = ascent - descent;
        const float dy = std::floor((h - height) / 2.0f - h / 2.0f + 0.5f);
        for (UIVertex& vertex : m_Vertices)
            vertex.position = Vector3f(vertex.position.x + dx, vertex.position.y - dy, 0.0f);
        for (UICharInfo& character : m_Characters)
            character.cursorPos = Vector2f(character.cursorPos.x + dx, character.cursorPos.y - dy);
        m_Line = UILineInfo{0, (int32_t)height, ascent - dy, 0.0f};
        benchmark::DoNotOptimize(m_Vertices.data());
        benchmark::DoNotOptimize(m_Characters.data());
        benchmark::DoNotOptimize(m_Line);
        return ok;
    }

    size_t CharacterCount() const { return m_Characters.size(); }

private:
    std::vector<UIVertex> m_Vertices;
    std::vector<UICharInfo> m_Characters;
    UILineInfo m_Line = {};
};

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

    FreeTypeLayoutAnchor layout;
    CachedFreeTypeAnchor glyphs;
    if (!layout.Layout(text, settings.extents.x, settings.extents.y, true) || !glyphs.Run(text, true))
    {
        state.SkipWithError("FreeType cache lookups failed");
        DestroyFontBenchmarkObjects(made);
        return;
    }
    if (layout.CharacterCount() != generator.GetCharacters().size())
    {
        state.SkipWithError("the anchor's layout writes another number of characters than Populate");
        DestroyFontBenchmarkObjects(made);
        return;
    }

    auto populate = [&] {
        return PairedSamples::Seconds([&] {
            generator.Populate(text.data(), count, font, settings, errorBits);
            benchmark::DoNotOptimize(generator.GetVertices().data());
        });
    };
    PairedSamples samples, glyphSamples;
    for (auto _ : state)
    {
        samples.Run(populate, [&] { return PairedSamples::Seconds([&] { layout.Layout(text, settings.extents.x, settings.extents.y); }); });
        glyphSamples.Run(populate, [&] { return PairedSamples::Seconds([&] { glyphs.Run(text); }); });
    }
    samples.Report(state, "ratio");
    const double glyphAnchor = glyphSamples.AnchorMedian();
    state.counters["glyphs_only_us"] = glyphAnchor * 1e6;
    state.counters["ratio_glyphs_only"] = glyphAnchor > 0 ? glyphSamples.EngineMedian() / glyphAnchor : 0.0;
    state.counters["characters"] = (double)generator.GetCharacterCount();
    DestroyFontBenchmarkObjects(made);
}
BENCHMARK(PopulateWarmVsFreeTypeCache)->Arg(1000)->Arg(16382)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
