// The widget library's input path against its outside anchors, in one run (ratios printed, engine
// over anchor; nothing asserted about the times):
//   TouchFrameOverThousandHits: one steady event-system frame with a held touch under which a
//     scripted raycaster reports 1,000 hits (in a fixed shuffled order, distinct distances): the
//     module reads the touch, the event system collects and orders the hits with its comparator, the
//     module takes the first, finds nothing to enter, press or drag. Anchor: std::stable_sort of the
//     same 1,000 hits by distance, which is the part of the frame any implementation must pay;
//     "ratio_with_results" against a second anchor that also fills the 1,000 result records the
//     frame sorts (as the scripted raycaster fills the frame's list) before the same sort.
//   TouchModuleFrameOverThousandHits: the same frame run by the touch-only module.
//   RaycastOverThousandGraphics: the graphic raycaster of an overlay canvas holding 1,000 graphics
//     that all cover the pointer (so every one passes every test and is sorted): registry walk,
//     depth, switch, cull and rectangle tests, the graphics' own filters, the depth sort and the
//     facing test. Anchor: 1,000 plain rectangle tests and std::stable_sort of the hits by depth.
// Every benchmark makes its own scene and destroys it when it ends, so with random interleaving no
// benchmark's objects stay registered for the next (the raycast scene's 1,000 graphics would
// otherwise be raycast by every later touch frame).

#include "Benchmarks/PairedSamples.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Scripts/UI/GraphicRaycaster.h"
#include "Scripts/UI/InputModules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
using namespace ZolvaEngine::EventSystems;

const char kAssembly[] = "UIInputBench.dll";
constexpr int kHits = 1000;

struct BenchHit
{
    ZolvaEngine::GameObject* gameObject;
    float distance;
};
std::vector<BenchHit> g_BenchHits;

struct BenchInput
{
    BaseInput base;
};
int32_t BenchInput_touchCount(BenchInput*) { return 1; }
ZolvaEngine::Touch BenchInput_GetTouch(BenchInput*, int32_t)
{
    ZolvaEngine::Touch touch{};
    touch.m_FingerId = 1;
    touch.m_Position = ZolvaEngine::Vector2{50.0f, 50.0f};
    touch.m_Phase = 2;   // stationary
    return touch;
}
bool BenchInput_touchSupported(BenchInput*) { return true; }

struct BenchRaycaster
{
    BaseRaycaster base;
};
void BenchRaycaster_Raycast(BenchRaycaster* self, PointerEventData* eventData, RaycastResultList* results)
{
    const ZolvaEngine::Vector2 position = eventData->m_Position;
    for (const BenchHit& hit : g_BenchHits)
        RaycastResultList_AddHit(results, hit.gameObject, &self->base, hit.distance, 0, 0, 0, ZolvaEngine::Vector3{}, ZolvaEngine::Vector3{}, position);
}
ZolvaEngine::Camera* BenchRaycaster_eventCamera(BenchRaycaster*) { return nullptr; }

struct BenchGraphic
{
    ZolvaEngine::UI::Graphic base;
};

struct InputScene
{
    EventSystem* system = nullptr;
    std::vector<GameObject*> objects;   // destroyed when the benchmark ends
};

MonoBehaviour* AddBehaviour(GameObject* gameObject, kavrin::Class* klass)
{
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(klass);
    gameObject->AddComponentInternal(behaviour);
    return behaviour;
}

int32_t BenchScreenWidth() { return 1920; }
int32_t BenchScreenHeight() { return 1080; }
int32_t BenchRelativeMouseAt(int32_t, int32_t, int32_t& x, int32_t& y)
{
    x = 0;
    y = 0;
    return 0;
}

// The runtime with the canvas components' assembly, the screen answered by stand-ins.
void StartBenchRuntime()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    if (!GetMemoryManager().IsInitialized())
        GetMemoryManager().InitializeMainThread();
    MonoManager* manager = StartObjectLayerAndManagedRuntime(kAssembly);
    manager->GetAssemblyNames().push_back("ZolvaEngine.UIModule.dll");
    manager->GetAssemblyTypes().push_back(4);
    SetConsoleHook(&QuietConsoleForBenchmarks);
    kavrin::AddInternalCall("ZolvaEngine.Screen::get_width", &BenchScreenWidth);
    kavrin::AddInternalCall("ZolvaEngine.Screen::get_height", &BenchScreenHeight);
    kavrin::AddInternalCall("ZolvaEngine.Display::RelativeMouseAtImpl", &BenchRelativeMouseAt);
    SetManagerInContext(ManagerContext::kMonoManager, manager);
    manager->PostLoadStartup();
    if (!IsJobSystemCreated())
        CreateJobSystem();
}

InputScene MakeInputScene(kavrin::Class* moduleClass)
{
    InputScene scene;
    StartBenchRuntime();
    auto benchClass = [](const char* name) { return kavrin_class_from_name(kavrin_image_loaded(kAssembly), "Bench", name); };

    GameObject* systemObject = CreateGameObject("EventSystem", "Transform", nullptr);
    scene.objects.push_back(systemObject);
    scene.system = reinterpret_cast<EventSystem*>(AddBehaviour(systemObject, ZolvaEngine_EventSystems_EventSystem)->GetInstance());
    auto* module = reinterpret_cast<BaseInputModule*>(AddBehaviour(systemObject, moduleClass)->GetInstance());
    auto* input = reinterpret_cast<BaseInput*>(AddBehaviour(systemObject, benchClass("BenchInput"))->GetInstance());
    BaseInputModule_set_inputOverride(module, input);
    GameObject* raycasterObject = CreateGameObject("Raycaster", "Transform", nullptr);
    scene.objects.push_back(raycasterObject);
    AddBehaviour(raycasterObject, benchClass("BenchRaycaster"));
    // Distinct distances in a shuffled order: the sort has work to do every frame.
    std::vector<float> distances(kHits);
    for (int i = 0; i < kHits; ++i)
        distances[static_cast<size_t>(i)] = 1.0f + static_cast<float>(i) * 0.5f;
    std::shuffle(distances.begin(), distances.end(), std::mt19937(12345));
    g_BenchHits.clear();
    for (int i = 0; i < kHits; ++i)
    {
        GameObject* target = CreateGameObject("hit", "Transform", nullptr);
        scene.objects.push_back(target);
        g_BenchHits.push_back({reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(target)), distances[static_cast<size_t>(i)]});
    }
    // The first frames make the module current and the touch's record.
    EventSystem_set_current(scene.system);
    for (int i = 0; i < 3; ++i)
        EventSystem_Update(scene.system);
    return scene;
}

void DestroyInputScene(InputScene& scene)
{
    g_BenchHits.clear();
    for (GameObject* gameObject : scene.objects)
        DestroyObjectHighLevel(gameObject, true);
    scene.objects.clear();
    scene.system = nullptr;
}

void RunFrameOverThousandHits(benchmark::State& state, InputScene& scene)
{
    EventSystem_set_current(scene.system);
    std::vector<BenchHit> sorted;
    sorted.reserve(g_BenchHits.size());
    std::vector<RaycastResult> results;
    results.reserve(g_BenchHits.size());
    BaseRaycaster* const module = nullptr;
    PairedSamples samples;
    PairedSamples withResults;
    for (auto _ : state)
    {
        samples.Run([&] { return PairedSamples::Seconds([&] { EventSystem_Update(scene.system); }); },
                    [&] {
                        return PairedSamples::Seconds([&] {
                            sorted.assign(g_BenchHits.begin(), g_BenchHits.end());
                            std::stable_sort(sorted.begin(), sorted.end(),
                                             [](const BenchHit& a, const BenchHit& b) { return a.distance < b.distance; });
                            benchmark::DoNotOptimize(sorted.data());
                        });
                    });
        // The second anchor also makes the hit records the frame sorts: the raycaster's results
        // filled as the scripted raycaster fills them, into a reused array, then sorted.
        withResults.Run([&] { return PairedSamples::Seconds([&] { EventSystem_Update(scene.system); }); },
                        [&] {
                            return PairedSamples::Seconds([&] {
                                results.clear();
                                for (const BenchHit& hit : g_BenchHits)
                                {
                                    // Each field stored in its slot, as the raycaster's list fill does.
                                    RaycastResult& result = results.emplace_back();
                                    result.m_GameObject = hit.gameObject;
                                    result.module = module;
                                    result.distance = hit.distance;
                                    result.index = static_cast<float>(results.size() - 1);
                                    result.depth = 0;
                                    result.sortingLayer = 0;
                                    result.sortingOrder = 0;
                                    result.worldPosition = ZolvaEngine::Vector3{};
                                    result.worldNormal = ZolvaEngine::Vector3{};
                                    result.screenPosition = ZolvaEngine::Vector2{50.0f, 50.0f};
                                }
                                std::stable_sort(results.begin(), results.end(),
                                                 [](const RaycastResult& a, const RaycastResult& b) { return a.distance < b.distance; });
                                benchmark::DoNotOptimize(results.data());
                            });
                        });
    }
    withResults.Report(state, "ratio_with_results");
    samples.Report(state, "ratio");
    state.counters["anchor_with_results_us"] = withResults.AnchorMedian() * 1e6;
}

void RunFrameWithModule(benchmark::State& state, kavrin::Class* moduleClass)
{
    InputScene scene = MakeInputScene(moduleClass);
    RunFrameOverThousandHits(state, scene);
    DestroyInputScene(scene);
}

// The runtime starts before a class symbol is read.
void TouchFrameOverThousandHits(benchmark::State& state)
{
    StartBenchRuntime();
    RunFrameWithModule(state, ZolvaEngine_EventSystems_StandaloneInputModule);
}
void TouchModuleFrameOverThousandHits(benchmark::State& state)
{
    StartBenchRuntime();
    RunFrameWithModule(state, ZolvaEngine_EventSystems_TouchInputModule);
}
BENCHMARK(TouchModuleFrameOverThousandHits);
BENCHMARK(TouchFrameOverThousandHits);

struct PlainRect
{
    float xMin, yMin, xMax, yMax;
    int32_t depth;
};

struct GraphicScene
{
    GameObject* canvasObject = nullptr;
    ZolvaEngine::UI::GraphicRaycaster* raycaster = nullptr;
    PointerEventData* pointer = nullptr;
    RaycastResultList* results = nullptr;
    uint32_t pointerHandle = 0, resultsHandle = 0;
    std::vector<PlainRect> rects;
};

GraphicScene MakeGraphicScene()
{
    GraphicScene scene;
    StartBenchRuntime();
    GameObject* canvasObject = CreateGameObject("canvas", "RectTransform", "Canvas", nullptr);
    scene.canvasObject = canvasObject;
    UI::Canvas* canvas = canvasObject->QueryComponent<UI::Canvas>();
    scene.raycaster = reinterpret_cast<ZolvaEngine::UI::GraphicRaycaster*>(
        AddBehaviour(canvasObject, ZolvaEngine_UI_GraphicRaycaster)->GetInstance());
    kavrin::Class* graphicClass = kavrin_class_from_name(kavrin_image_loaded(kAssembly), "Bench", "BenchGraphic");
    for (int i = 0; i < kHits; ++i)
    {
        GameObject* gameObject = CreateGameObject("graphic", "RectTransform", "CanvasRenderer", nullptr);
        UI::RectTransform& rect = *gameObject->QueryComponent<UI::RectTransform>();
        rect.SetParent(canvasObject->QueryComponent<Transform>(), false);
        const float size = 200.0f + static_cast<float>(i % 7);
        rect.SetSizeDelta(Vector2f(size, size));
        rect.SetPosition(Vector3f(100.0f, 100.0f, 0.0f));
        AddBehaviour(gameObject, graphicClass);
        scene.rects.push_back({100.0f - size / 2, 100.0f - size / 2, 100.0f + size / 2, 100.0f + size / 2, i});
    }
    canvas->SetDirty(UI::kCanvasDirtyOrder);
    UI::Canvas::RebuildRendererOrder(*canvas);
    // The anchor's rectangles in a shuffled order, as the sort meets them.
    std::shuffle(scene.rects.begin(), scene.rects.end(), std::mt19937(6789));
    scene.pointer = PointerEventData_New(nullptr);
    scene.pointer->m_Position = ZolvaEngine::Vector2{100.0f, 100.0f};
    scene.pointerHandle = kavrin_gchandle_new(&scene.pointer->base.base.header, false);
    scene.results = reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult));
    scene.resultsHandle = kavrin_gchandle_new(&scene.results->header, false);
    return scene;
}

// The canvas goes with its graphics (they are its children), and with it the raycaster's
// registration.
void DestroyGraphicScene(GraphicScene& scene)
{
    DestroyObjectHighLevel(scene.canvasObject, true);
    kavrin_gchandle_free(scene.pointerHandle);
    kavrin_gchandle_free(scene.resultsHandle);
    scene = GraphicScene{};
}

void RaycastOverThousandGraphics(benchmark::State& state)
{
    GraphicScene scene = MakeGraphicScene();
    std::vector<const PlainRect*> hits;
    hits.reserve(scene.rects.size());
    PairedSamples samples;
    bool complete = true;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    kavrin::list_detail::Clear(scene.results);
                    BaseRaycaster_Raycast_Virtual(&scene.raycaster->base, scene.pointer, scene.results);
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    hits.clear();
                    for (const PlainRect& r : scene.rects)
                        if (100.0f >= r.xMin && 100.0f < r.xMax && 100.0f >= r.yMin && 100.0f < r.yMax)
                            hits.push_back(&r);
                    std::stable_sort(hits.begin(), hits.end(), [](const PlainRect* a, const PlainRect* b) { return a->depth > b->depth; });
                    benchmark::DoNotOptimize(hits.data());
                });
            });
        complete = complete && kavrin::list_detail::GetCount(scene.results) == kHits;
    }
    DestroyGraphicScene(scene);
    if (!complete)
        state.SkipWithError("the raycaster did not hit every graphic");
    samples.Report(state, "ratio");
}
BENCHMARK(RaycastOverThousandGraphics);
}

KAVRIN_BEGIN_CLASS(Bench_BenchInput, BenchInput, kAssembly, "public class Bench.BenchInput : ZolvaEngine.EventSystems.BaseInput")
    KAVRIN_METHOD(BenchInput_touchCount, "public override get_touchCount()")
    KAVRIN_METHOD(BenchInput_GetTouch, "public override GetTouch(index)")
    KAVRIN_METHOD(BenchInput_touchSupported, "public override get_touchSupported()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Bench_BenchRaycaster, BenchRaycaster, kAssembly, "public class Bench.BenchRaycaster : ZolvaEngine.EventSystems.BaseRaycaster")
    KAVRIN_METHOD(BenchRaycaster_Raycast, "public override Raycast(eventData, resultAppendList)")
    KAVRIN_METHOD(BenchRaycaster_eventCamera, "public override get_eventCamera()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(Bench_BenchGraphic, BenchGraphic, kAssembly, "public class Bench.BenchGraphic : ZolvaEngine.UI.Graphic")
KAVRIN_END_CLASS()

BENCHMARK_MAIN();
