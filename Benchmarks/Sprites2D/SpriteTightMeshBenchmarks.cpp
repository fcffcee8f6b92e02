// A sprite made from a readable texture with a tight mesh (whole-texture read, window copy, trace,
// simplify, triangulate, mesh write) against one plain pass copying the texture's pixels, for 256x256
// and 1024x1024 textures, measured alternately in each iteration. "ratio" is sprite time over copy
// time; "points" is the traced outline's length, which the simplification cost grows with.
// The ratio is information only, never a goal: the copy is the floor of the pixel read, not the
// trace, simplification and triangulation the sprite does (no outside library here does the same
// job); the row's label says so.

#include "Runtime/2D/Sprite.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    void EnsureSpriteBenchmarkObjects()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
    }

    // A wavy ring: the rim grows with the size.
    Texture2D* RingTexture(int size)
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>();
        t->InitTexture(size, size, TextureFormat::RGBA32, 0, 1, -1);
        std::vector<ColorRGBA32> pixels((size_t)size * size, ColorRGBA32(0, 0, 0, 0));
        const double c = size / 2.0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const double dx = x + 0.5 - c, dy = y + 0.5 - c;
                const double r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
                if (r < size * (0.38 + 0.06 * std::sin(a * 9)) && r > size * 0.12)
                    pixels[(size_t)y * size + x] = ColorRGBA32(200, 100, 50, 255);
            }
        t->SetPixels32(0, pixels.data(), (int)pixels.size());
        return t;
    }

    void SpriteTightMeshVsPixelCopy(benchmark::State& state)
    {
        EnsureSpriteBenchmarkObjects();
        const int size = (int)state.range(0);
        Texture2D* texture = RingTexture(size);
        std::vector<ColorRGBA32> source((size_t)size * size), copy((size_t)size * size);
        texture->GetPixels32(0, source.data(), (int)source.size());
        Sprite* sprite = CreateObjectFromCode<Sprite>();
        double tight = 0, plain = 0;
        for (auto _ : state)
        {
            auto t0 = std::chrono::steady_clock::now();
            sprite->SetupFromTexture(texture, Rectf(0, 0, (float)size, (float)size), Vector2f(0.5f, 0.5f), 0, kSpriteMeshTypeTight,
                                     Vector4f(0, 0, 0, 0), false, 100, -1, false);
            benchmark::DoNotOptimize(sprite->GetRenderData().meshData.Get());
            auto t1 = std::chrono::steady_clock::now();
            std::memcpy(copy.data(), source.data(), source.size() * sizeof(ColorRGBA32));
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
            auto t2 = std::chrono::steady_clock::now();
            tight += std::chrono::duration<double>(t1 - t0).count();
            plain += std::chrono::duration<double>(t2 - t1).count();
        }
        OutlineList outline;
        sprite->GenerateOutlineAndMesh(texture, sprite->GetRect(), sprite->GetOffset(), 0, true, 1, false, 100, -1, &outline, nullptr, nullptr,
                                       nullptr);
        size_t points = 0;
        for (const auto& path : outline)
            points += path.size();
        state.counters["ratio"] = plain > 0 ? tight / plain : 0;
        state.SetLabel("information only: the anchor copies pixels, it traces nothing");
        state.counters["points"] = (double)points;
        state.counters["indices"] = (double)sprite->GetRenderData().GetIndexCount();
        DestroySingleObject(sprite);
        DestroySingleObject(texture);
    }
    BENCHMARK(SpriteTightMeshVsPixelCopy)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
}
