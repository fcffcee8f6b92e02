// The canvas update registry against its plain anchor, in one run:
//   RegistryFrameVsPlainLoop/1000: 1,000 elements queued for layout and for graphics (their
//     transforms 0 to 9 levels deep, queued in shuffled order), rebuilt by one will-render event:
//     invalid-item sweep, the parents-first sort, layout stages 0 to 2, clipping, graphic stages 3
//     and 4, the completion calls. Queuing happens outside the timed part.
//   The anchor: a plain loop calling Rebuild on the same elements for stages 0 to 4, which is the
//     work the registry exists to schedule: the same calls in the same order (stages 0 to 2 parents
//     first, queue order within a depth; stages 3 and 4 in queue order), through the interface
//     helper, the same dispatch the registry's own calls go through. The ratio is then the
//     registry's share alone, not a difference in dispatch or in the order memory is visited.
//   RegistryFrameVsPlainLoopQuadRebuilds/1000: the same, each element building a quad in a vertex
//     helper at its graphic stage (what a graphic's geometry step starts with), so the ratio shows
//     the registry's share next to rebuilds that do some work.
// "ratio" is registry over anchor (medians of paired samples).

#include "Benchmarks/PairedSamples.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/VertexHelper.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

KAVRIN_DECLARE_CLASS(RegistryBench_Element);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);

namespace
{
const char kAssembly[] = "RegistryBench.dll";
constexpr int kDepths = 10;

struct BenchElement
{
    kavrin::Object header;
    ZolvaEngine::Transform* m_Transform;
    int32_t rebuilt;
};

bool g_BuildQuads = false;
ZolvaEngine::UI::VertexHelper* g_Helper = nullptr;
// Set while the untimed check records which element is rebuilt in which stage.
std::vector<std::pair<BenchElement*, int32_t>>* g_Trace = nullptr;

void BenchElement_Rebuild(BenchElement* self, ZolvaEngine::UI::CanvasUpdate executing)
{
    using namespace ZolvaEngine::UI;
    self->rebuilt += 1 + static_cast<int32_t>(executing);
    if (g_Trace != nullptr)
        g_Trace->emplace_back(self, static_cast<int32_t>(executing));
    if (!g_BuildQuads || executing != CanvasUpdate::PreRender)
        return;
    const ZolvaEngine::Color32 white{255, 255, 255, 255};
    VertexHelper_Clear(g_Helper);
    VertexHelper_AddVert(g_Helper, ZolvaEngine::Vector3{0, 0, 0}, white, ZolvaEngine::Vector2{0, 0});
    VertexHelper_AddVert(g_Helper, ZolvaEngine::Vector3{0, 10, 0}, white, ZolvaEngine::Vector2{0, 1});
    VertexHelper_AddVert(g_Helper, ZolvaEngine::Vector3{10, 10, 0}, white, ZolvaEngine::Vector2{1, 1});
    VertexHelper_AddVert(g_Helper, ZolvaEngine::Vector3{10, 0, 0}, white, ZolvaEngine::Vector2{1, 0});
    VertexHelper_AddTriangle(g_Helper, 0, 1, 2);
    VertexHelper_AddTriangle(g_Helper, 2, 3, 0);
}
ZolvaEngine::Transform* BenchElement_get_transform(BenchElement* self) { return self->m_Transform; }
void BenchElement_Complete(BenchElement*) {}
bool BenchElement_IsDestroyed(BenchElement*) { return false; }

struct BenchScene
{
    std::vector<kavrin::Object*> queued;   // shuffled: the order elements register in (the graphic order)
    std::vector<kavrin::Object*> ordered;  // parents first, queue order within a depth (the layout order)
};

BenchScene& StartOnce(int count)
{
    static BenchScene s_Scene;
    if (!s_Scene.queued.empty())
        return s_Scene;
    StartScriptingWithObjectLayerForBenchmarks(kAssembly);
    std::vector<ZolvaEngine::Transform*> chain;
    for (int i = 0; i < count; ++i)
    {
        const int depth = i % kDepths;
        GameObject* gameObject = CreateGameObject("element", "Transform", nullptr);
        Transform* transform = gameObject->QueryComponent<Transform>();
        if (depth > 0)
            transform->SetParent(reinterpret_cast<Transform*>(GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(
                                     reinterpret_cast<kavrin::Object*>(chain.back())))),
                                 false);
        else
            chain.clear();
        auto* script = reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(transform));
        chain.push_back(script);
        auto* element = reinterpret_cast<BenchElement*>(kavrin_object_new(RegistryBench_Element));
        element->m_Transform = script;
        kavrin_gchandle_new(&element->header, false);
        s_Scene.queued.push_back(&element->header);
    }
    g_Helper = ZolvaEngine::UI::VertexHelper_New();
    kavrin_gchandle_new(&g_Helper->header, false);
    std::mt19937 random(7);
    std::shuffle(s_Scene.queued.begin(), s_Scene.queued.end(), random);
    s_Scene.ordered = s_Scene.queued;
    std::stable_sort(s_Scene.ordered.begin(), s_Scene.ordered.end(), [](kavrin::Object* a, kavrin::Object* b) {
        return ZolvaEngine::UI::CanvasUpdateRegistry_CountAncestors(reinterpret_cast<BenchElement*>(a)->m_Transform) <
               ZolvaEngine::UI::CanvasUpdateRegistry_CountAncestors(reinterpret_cast<BenchElement*>(b)->m_Transform);
    });
    return s_Scene;
}

void RenderFrame()
{
    static kavrin::Method* send = kavrin_class_get_method_from_name(ZolvaEngine_Canvas, "SendWillRenderCanvases", 0);
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(send, nullptr, nullptr, &exception);
    if (exception != nullptr)
        kavrin_raise_exception(exception);
}

void QueueAll(const BenchScene& scene)
{
    for (kavrin::Object* element : scene.queued)
    {
        ZolvaEngine::UI::CanvasUpdateRegistry_TryRegisterForLayoutRebuild(element);
        ZolvaEngine::UI::CanvasUpdateRegistry_TryRegisterForGraphicRebuild(element);
    }
}

void RunAnchor(const BenchScene& scene)
{
    using namespace ZolvaEngine::UI;
    for (int32_t stage = 0; stage <= static_cast<int32_t>(CanvasUpdate::LatePreRender); ++stage)
        for (kavrin::Object* element : stage <= static_cast<int32_t>(CanvasUpdate::PostLayout) ? scene.ordered : scene.queued)
            ICanvasElement_Rebuild(element, static_cast<CanvasUpdate>(stage));
}

// One untimed frame and one anchor pass, recorded: true when both made the same rebuild calls in
// the same order.
bool AnchorMatchesRegistry(const BenchScene& scene)
{
    std::vector<std::pair<BenchElement*, int32_t>> frame, anchor;
    QueueAll(scene);
    g_Trace = &frame;
    RenderFrame();
    g_Trace = &anchor;
    RunAnchor(scene);
    g_Trace = nullptr;
    return !frame.empty() && frame == anchor;
}

void RunRegistryFrameVsPlainLoop(benchmark::State& state, bool buildQuads)
{
    BenchScene& scene = StartOnce(static_cast<int>(state.range(0)));
    g_BuildQuads = buildQuads;
    if (!AnchorMatchesRegistry(scene))
    {
        state.SkipWithError("the anchor does not make the registry's rebuild calls in the registry's order");
        return;
    }
    PairedSamples samples;
    for (kavrin::Object* element : scene.queued)
        reinterpret_cast<BenchElement*>(element)->rebuilt = 0;
    int64_t expected = 0;
    int64_t rebuilt = 0;
    for (auto _ : state)
    {
        QueueAll(scene);
        samples.Run([&] { return PairedSamples::Seconds([&] { RenderFrame(); }); },
                    [&] { return PairedSamples::Seconds([&] { RunAnchor(scene); }); });
        expected += 2 * 15 * static_cast<int64_t>(scene.queued.size());
    }
    for (kavrin::Object* element : scene.queued)
        rebuilt += reinterpret_cast<BenchElement*>(element)->rebuilt;
    samples.Report(state, "ratio");
    state.counters["rebuilt"] = static_cast<double>(rebuilt);
    state.counters["expected"] = static_cast<double>(expected);
    if (rebuilt != expected)
        state.SkipWithError("the registry did not rebuild every element in every stage");
}
void RegistryFrameVsPlainLoop(benchmark::State& state) { RunRegistryFrameVsPlainLoop(state, false); }
void RegistryFrameVsPlainLoopQuadRebuilds(benchmark::State& state) { RunRegistryFrameVsPlainLoop(state, true); }
BENCHMARK(RegistryFrameVsPlainLoop)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RegistryFrameVsPlainLoopQuadRebuilds)->Arg(1000)->Unit(benchmark::kMicrosecond);
}

KAVRIN_BEGIN_CLASS(RegistryBench_Element, BenchElement, kAssembly, "public class RegistryBench.Element : ZolvaEngine.UI.ICanvasElement")
    KAVRIN_FIELD(m_Transform, "public")
    KAVRIN_FIELD(rebuilt, "public")
    KAVRIN_METHOD(BenchElement_Rebuild, "public virtual Rebuild(executing)")
    KAVRIN_METHOD(BenchElement_get_transform, "public virtual get_transform()")
    KAVRIN_METHOD(BenchElement_Complete, "public virtual LayoutComplete()")
    KAVRIN_METHOD(BenchElement_Complete, "public virtual GraphicUpdateComplete()")
    KAVRIN_METHOD(BenchElement_IsDestroyed, "public virtual IsDestroyed()")
KAVRIN_END_CLASS()

BENCHMARK_MAIN();
