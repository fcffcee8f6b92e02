// The widget library's layout pass against a plain loop computing the same rectangles, in one run:
//   VerticalGroupOf1000: an immediate rebuild of a column of 1,000 children, each with a layout
//     element (minimum 10, preferred 20 high): per child the size queries over its components,
//     the collection of children and the placement through the rect transform natives.
//   GridOf32x32: an immediate rebuild of a 32 x 32 grid (1,024 children) of 10 x 10 cells.
// The anchor of each is a loop over plain arrays that computes the same positions and sizes
// (the two-stage sharing of the column, the cell arithmetic of the grid) and stores them. The
// ratio (engine over anchor) is the price of the component searches, the script calls and the
// native rect transforms; the engine's result is checked against the anchor's once.

#include "Benchmarks/PairedSamples.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Transform/RectTransform.h"
#include "Scripts/UI/Layout.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
const char kAssembly[] = "LayoutBench.dll";
constexpr int kColumnChildren = 1000;
constexpr int kGridSide = 32;

struct BenchMarker
{
    ZolvaEngine::MonoBehaviour base;
};

struct LayoutBenchScene
{
    UI::RectTransform* root = nullptr;
    std::vector<UI::RectTransform*> children;
};

void StartOnce()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    StartScriptingWithObjectLayerForBenchmarks(kAssembly);
    if (!IsJobSystemCreated())
        CreateJobSystem();
}

template <class T>
T* AddScript(UI::RectTransform& rect, kavrin::Class* klass)
{
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(klass);
    rect.GetGameObject()->AddComponentInternal(behaviour);
    return reinterpret_cast<T*>(behaviour->GetInstance());
}

UI::RectTransform& NewRect(UI::RectTransform* parent, float width, float height)
{
    GameObject* go = CreateGameObject("node", "RectTransform", nullptr);
    UI::RectTransform& rect = *go->QueryComponent<UI::RectTransform>();
    if (parent != nullptr)
        rect.SetParent(parent, false);
    rect.SetSizeDelta(Vector2f(width, height));
    return rect;
}

ZolvaEngine::RectTransform* ScriptOf(UI::RectTransform* rect) { return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(rect)); }

// The child's top distance from its parent's top edge, from the engine's rect geometry.
float TopOf(UI::RectTransform& child)
{
    auto* parent = static_cast<UI::RectTransform*>(child.GetParent());
    const RectTransformRect c = child.GetRect();
    const RectTransformRect p = parent->GetRect();
    return (p.y + p.height) - (child.GetLocalPosition().y + c.y + c.height);
}

LayoutBenchScene& ColumnScene()
{
    static LayoutBenchScene s_Scene;
    if (s_Scene.root != nullptr)
        return s_Scene;
    StartOnce();
    s_Scene.root = &NewRect(nullptr, 200, 15000);
    auto* column = AddScript<ZolvaEngine::UI::VerticalLayoutGroup>(*s_Scene.root, ZolvaEngine_UI_VerticalLayoutGroup);
    column->base.m_Spacing = 2;
    column->base.m_ChildForceExpandHeight = false;
    for (int i = 0; i < kColumnChildren; ++i)
    {
        UI::RectTransform& child = NewRect(s_Scene.root, 10, 10);
        auto* element = AddScript<ZolvaEngine::UI::LayoutElement>(child, ZolvaEngine_UI_LayoutElement);
        element->m_MinHeight = 10;
        element->m_PreferredHeight = 20;
        s_Scene.children.push_back(&child);
    }
    return s_Scene;
}

LayoutBenchScene& GridScene()
{
    static LayoutBenchScene s_Scene;
    if (s_Scene.root != nullptr)
        return s_Scene;
    StartOnce();
    s_Scene.root = &NewRect(nullptr, kGridSide * 10, kGridSide * 10);
    auto* grid = AddScript<ZolvaEngine::UI::GridLayoutGroup>(*s_Scene.root, ZolvaEngine_UI_GridLayoutGroup);
    grid->m_CellSize = {10, 10};
    for (int i = 0; i < kGridSide * kGridSide; ++i)
        s_Scene.children.push_back(&NewRect(s_Scene.root, 1, 1));
    return s_Scene;
}

struct PlainRect
{
    float x, y, width, height;
};

// The column's placement over plain arrays: totals, the lerp from minimum to preferred, positions.
void PlainColumn(const std::vector<float>& mins, const std::vector<float>& preferreds, float width, float height, float spacing,
                 std::vector<PlainRect>& out)
{
    float totalMin = 0, totalPreferred = 0;
    for (size_t i = 0; i < mins.size(); ++i)
    {
        totalMin += mins[i] + spacing;
        totalPreferred += std::max(mins[i], preferreds[i]) + spacing;
    }
    totalMin -= spacing;
    totalPreferred -= spacing;
    const float lerp = totalPreferred != totalMin ? std::min(1.0f, std::max(0.0f, (height - totalMin) / (totalPreferred - totalMin))) : 0;
    float pos = 0;
    for (size_t i = 0; i < mins.size(); ++i)
    {
        const float size = mins[i] + (std::max(mins[i], preferreds[i]) - mins[i]) * lerp;
        out[i] = {0, pos, width, size};
        pos += size + spacing;
    }
}

void PlainGrid(int count, float width, float cell, std::vector<PlainRect>& out)
{
    const int columns = std::max(1, static_cast<int>(std::floor((width + 0.001f) / cell)));
    for (int i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = {cell * static_cast<float>(i % columns), cell * static_cast<float>(i / columns), cell, cell};
}

void VerticalGroupOf1000(benchmark::State& state)
{
    LayoutBenchScene& scene = ColumnScene();
    std::vector<float> mins(kColumnChildren, 10), preferreds(kColumnChildren, 20);
    std::vector<PlainRect> plain(kColumnChildren);
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run([&] { return PairedSamples::Seconds([&] { ZolvaEngine::UI::LayoutRebuilder_ForceRebuildLayoutImmediate(ScriptOf(scene.root)); }); },
                    [&] {
                        return PairedSamples::Seconds([&] {
                            PlainColumn(mins, preferreds, 200, 15000, 2, plain);
                            benchmark::DoNotOptimize(plain.data());
                        });
                    });
    }
    samples.Report(state, "ratio");
    if (std::fabs(TopOf(*scene.children.back()) - plain.back().y) > 0.01f)
        state.SkipWithError("the column's last child is not where the plain loop puts it");
}
BENCHMARK(VerticalGroupOf1000)->Unit(benchmark::kMicrosecond);

void GridOf32x32(benchmark::State& state)
{
    LayoutBenchScene& scene = GridScene();
    std::vector<PlainRect> plain(kGridSide * kGridSide);
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run([&] { return PairedSamples::Seconds([&] { ZolvaEngine::UI::LayoutRebuilder_ForceRebuildLayoutImmediate(ScriptOf(scene.root)); }); },
                    [&] {
                        return PairedSamples::Seconds([&] {
                            PlainGrid(kGridSide * kGridSide, kGridSide * 10, 10, plain);
                            benchmark::DoNotOptimize(plain.data());
                        });
                    });
    }
    samples.Report(state, "ratio");
    if (std::fabs(TopOf(*scene.children.back()) - plain.back().y) > 0.01f)
        state.SkipWithError("the grid's last cell is not where the plain loop puts it");
}
BENCHMARK(GridOf32x32)->Unit(benchmark::kMicrosecond);
}

KAVRIN_BEGIN_CLASS(LayoutBench_Marker, BenchMarker, kAssembly, "public class LayoutBench.Marker : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

BENCHMARK_MAIN();
