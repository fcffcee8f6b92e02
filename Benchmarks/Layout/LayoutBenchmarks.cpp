// The widget library's layout pass against a plain loop computing the same rectangles, in one run:
//   VerticalGroupOf1000: an immediate rebuild of a column of 1,000 children, each with a layout
//     element (minimum 10, preferred 20 high): per child the size queries over its components,
//     the collection of children and the placement through the rect transform natives.
//   GridOf32x32: an immediate rebuild of a 32 x 32 grid (1,024 children) of 10 x 10 cells.
// The anchor of each is a hand-written layout over the same tree, without the layout system: it
// walks the root's children, finds each child's layout element among its components (the column),
// computes the same positions and sizes (the two-stage sharing of the column, the cell arithmetic
// of the grid) and sets them through the same native rect transform setters (anchors, size,
// anchored position). The ratio (engine over anchor) is the price of the layout system's
// generality: its interface searches, script calls, pooled lists, the rebuild's passes. Once the
// loop ends, each side is run once more and the last child's place checked against the plain
// arithmetic (PlainColumn / PlainGrid), so both do the whole job. An earlier anchor was handed the
// sizes and wrote plain arrays (some 1,300x): it did not walk the tree nor set a rect transform.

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

// What the layout group's placement does to one axis of a child (inset from the left or top edge).
void PlaceAlongAxis(UI::RectTransform& rect, int axis, float inset, float size)
{
    const bool top = axis == 1;
    Vector2f anchorMin = rect.GetAnchorMin(), anchorMax = rect.GetAnchorMax(), sizeDelta = rect.GetSizeDelta();
    anchorMin[axis] = anchorMax[axis] = top ? 1.0f : 0.0f;
    sizeDelta[axis] = size;
    rect.SetAnchorMin(anchorMin);
    rect.SetAnchorMax(anchorMax);
    rect.SetSizeDelta(sizeDelta);
    Vector2f position = rect.GetStoredAnchoredPosition();
    const float pivot = rect.GetPivot()[axis];
    position[axis] = top ? -inset - (1.0f - pivot) * size : inset + size * pivot;
    rect.SetAnchoredPosition(position);
}

const ZolvaEngine::UI::LayoutElement* FindLayoutElement(GameObject& gameObject)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Zolva::Component* component = gameObject.GetComponentAtIndex(i);
        if (component->Is<MonoBehaviour>())
        {
            auto* behaviour = static_cast<MonoBehaviour*>(component);
            if (behaviour->GetClass() == ZolvaEngine_UI_LayoutElement)
                return reinterpret_cast<const ZolvaEngine::UI::LayoutElement*>(behaviour->GetInstance());
        }
    }
    return nullptr;
}

// The column laid out by hand over the tree: the children's minimum and preferred heights from
// their layout elements, the lerp from the minimum total to the preferred one, then each child
// placed (full width, as a column that controls and expands its children's widths).
void HandWrittenColumn(UI::RectTransform& root, float spacing, std::vector<float>& mins, std::vector<float>& preferreds)
{
    const RectTransformRect area = root.GetRect();
    const size_t count = root.GetChildrenCount();
    mins.resize(count);
    preferreds.resize(count);
    float totalMin = 0, totalPreferred = 0;
    for (size_t i = 0; i < count; ++i)
    {
        Transform* child = root.GetChildrenInternal()[i];
        const ZolvaEngine::UI::LayoutElement* element = FindLayoutElement(*child->GetGameObject());
        mins[i] = element != nullptr && element->m_MinHeight >= 0 ? element->m_MinHeight : 0;
        preferreds[i] = std::max(mins[i], element != nullptr && element->m_PreferredHeight >= 0 ? element->m_PreferredHeight : 0);
        totalMin += mins[i] + (i > 0 ? spacing : 0);
        totalPreferred += preferreds[i] + (i > 0 ? spacing : 0);
    }
    const float lerp = totalPreferred != totalMin
        ? std::min(1.0f, std::max(0.0f, (area.height - totalMin) / (totalPreferred - totalMin))) : 0;
    float pos = 0;
    for (size_t i = 0; i < count; ++i)
    {
        auto& child = static_cast<UI::RectTransform&>(*root.GetChildrenInternal()[i]);
        const float size = mins[i] + (preferreds[i] - mins[i]) * lerp;
        PlaceAlongAxis(child, 0, 0, area.width);
        PlaceAlongAxis(child, 1, pos, size);
        pos += size + spacing;
    }
}

// The grid laid out by hand over the tree: cells from the upper left, row by row.
void HandWrittenGrid(UI::RectTransform& root, float cell)
{
    const RectTransformRect area = root.GetRect();
    const int columns = std::max(1, static_cast<int>(std::floor((area.width + 0.001f) / cell)));
    const size_t count = root.GetChildrenCount();
    for (size_t i = 0; i < count; ++i)
    {
        auto& child = static_cast<UI::RectTransform&>(*root.GetChildrenInternal()[i]);
        PlaceAlongAxis(child, 0, cell * static_cast<float>(static_cast<int>(i) % columns), cell);
        PlaceAlongAxis(child, 1, cell * static_cast<float>(static_cast<int>(i) / columns), cell);
    }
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
    PlainColumn(mins, preferreds, 200, 15000, 2, plain);
    std::vector<float> handMins, handPreferreds;
    auto engine = [&] { ZolvaEngine::UI::LayoutRebuilder_ForceRebuildLayoutImmediate(ScriptOf(scene.root)); };
    auto hand = [&] { HandWrittenColumn(*scene.root, 2, handMins, handPreferreds); };
    PairedSamples samples;
    for (auto _ : state)
        samples.Run([&] { return PairedSamples::Seconds(engine); }, [&] { return PairedSamples::Seconds(hand); });
    samples.Report(state, "ratio");
    hand();
    const bool handRight = std::fabs(TopOf(*scene.children.back()) - plain.back().y) <= 0.01f;
    engine();
    const bool engineRight = std::fabs(TopOf(*scene.children.back()) - plain.back().y) <= 0.01f;
    if (!handRight || !engineRight)
        state.SkipWithError(handRight ? "the column's last child is not where the plain loop puts it"
                                      : "the hand-written column does not put its last child where the plain loop does");
}
BENCHMARK(VerticalGroupOf1000)->Unit(benchmark::kMicrosecond);

void GridOf32x32(benchmark::State& state)
{
    LayoutBenchScene& scene = GridScene();
    std::vector<PlainRect> plain(kGridSide * kGridSide);
    PlainGrid(kGridSide * kGridSide, kGridSide * 10, 10, plain);
    auto engine = [&] { ZolvaEngine::UI::LayoutRebuilder_ForceRebuildLayoutImmediate(ScriptOf(scene.root)); };
    auto hand = [&] { HandWrittenGrid(*scene.root, 10); };
    PairedSamples samples;
    for (auto _ : state)
        samples.Run([&] { return PairedSamples::Seconds(engine); }, [&] { return PairedSamples::Seconds(hand); });
    samples.Report(state, "ratio");
    hand();
    const bool handRight = std::fabs(TopOf(*scene.children.back()) - plain.back().y) <= 0.01f;
    engine();
    const bool engineRight = std::fabs(TopOf(*scene.children.back()) - plain.back().y) <= 0.01f;
    if (!handRight || !engineRight)
        state.SkipWithError(handRight ? "the grid's last cell is not where the plain loop puts it"
                                      : "the hand-written grid does not put its last cell where the plain loop does");
}
BENCHMARK(GridOf32x32)->Unit(benchmark::kMicrosecond);
}

KAVRIN_BEGIN_CLASS(LayoutBench_Marker, BenchMarker, kAssembly, "public class LayoutBench.Marker : ZolvaEngine.MonoBehaviour")
KAVRIN_END_CLASS()

BENCHMARK_MAIN();
