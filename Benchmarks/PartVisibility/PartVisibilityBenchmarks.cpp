// Fading every part of a model and restoring it, against a plain loop, in one run:
//   FadeAllAndRestore: over a generated model of 5,000 drawn parts (50 groups of 100 under one
//     root, set up by the model registry), PartVisibility.FadeAll (every enabled part to its
//     see-through copy, tagged faded), then PartVisibility.ShowChildren of the model root (the
//     group walk gives every part its own material back, enabled, tagged solid).
//   The anchor: a loop over the same 5,000 native renderers setting the faded material, then the
//     original material and the enabled flag, which is the renderer work both sides do.
// Reported: the medians of both and their ratio (engine over anchor); nothing is asserted.

#include "Benchmarks/PairedSamples.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/App/Viewer/ModelRegistry.h"
#include "Scripts/App/Viewer/PartVisibility.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const char kAssembly[] = "PartVisibilityBenchmarks.dll";
constexpr int kGroups = 50;
constexpr int kPartsPerGroup = 100;

struct VisibilityBenchModel
{
    App::ModelRegistry* registry = nullptr;
    App::PartVisibility* service = nullptr;
    std::vector<Renderer*> renderers;
    ::Material* original = nullptr;
    ::Material* faded = nullptr;
    ZolvaEngine::Transform* root = nullptr;
};

GameObject& VisibilityBenchMake(const char* name, Transform* parent)
{
    GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
    if (parent != nullptr)
        gameObject->QueryComponent<Transform>()->SetParent(parent, false);
    return *gameObject;
}

VisibilityBenchModel& VisibilityBenchSetUp()
{
    static VisibilityBenchModel model;
    static bool started = false;
    if (started)
        return model;
    started = true;
    StartScriptingWithObjectLayerForBenchmarks(kAssembly);
    if (!GetTagManager())
        SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
    TagManager& tags = *GetTagManager();
    if (tags.StringToLayer(App::kLayerNormal) < 0)
    {
        tags.RegisterLayer(8, App::kLayerNormal);
        tags.RegisterLayer(9, App::kLayerBones);
        tags.RegisterLayer(10, App::kLayerSkin);
        tags.RegisterLayer(11, App::kLayerSelected);
        tags.RegisterTag(TagManager::kFirstUserTag, App::kLeafTag);
        tags.RegisterTag(TagManager::kFirstUserTag + 1, App::kRendererTag);
        tags.RegisterTag(TagManager::kFirstUserTag + 2, App::FadedTag);
    }
    // Without resources the registry logs its missing alias table once; that is expected here.
    GameObject& registryObject = VisibilityBenchMake("Registry", nullptr);
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    behaviour->SetScriptFromClass(App_ModelRegistry);
    model.registry = reinterpret_cast<App::ModelRegistry*>(behaviour->GetInstance());
    registryObject.AddComponentInternal(behaviour);
    Shader* diffuse = CreateObjectFromCode<Shader>();
    diffuse->SetName("Zolva/Diffuse");
    model.original = ::Material::CreateMaterial(diffuse, 0);
    VisibilityBenchMake(App::kModelParentName, nullptr);
    GameObject& root = VisibilityBenchMake("Body", nullptr);
    for (int g = 0; g < kGroups; ++g)
    {
        const std::string group = "Body~Group" + std::to_string(g);
        GameObject& groupObject = VisibilityBenchMake(group.c_str(), root.QueryComponent<Transform>());
        for (int p = 0; p < kPartsPerGroup; ++p)
        {
            const std::string name = "Group" + std::to_string(g) + "~Part" + std::to_string(g * kPartsPerGroup + p);
            GameObject* part = CreateGameObject(name.c_str(), "Transform", "MeshRenderer", nullptr);
            part->QueryComponent<Transform>()->SetParent(groupObject.QueryComponent<Transform>(), false);
            Renderer* renderer = part->QueryComponent<Renderer>();
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<::Material>(model.original), 0);
            model.renderers.push_back(renderer);
        }
    }
    if (!App::ModelRegistry_SetupModel(model.registry, reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(&root))))
        std::fprintf(stderr, "PartVisibilityBenchmarks: the model registry refused the generated model\n");
    model.service = App::PartVisibility_get_Instance();
    model.root = reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(root.QueryComponent<Transform>()));
    model.faded = ::Material::CreateMaterial(diffuse, 0);
    return model;
}

void VisibilityBenchAnchor(VisibilityBenchModel& model)
{
    for (Renderer* renderer : model.renderers)
        renderer->SetMaterial(PPtr<::Material>(model.faded), 0);
    for (Renderer* renderer : model.renderers)
    {
        renderer->SetMaterial(PPtr<::Material>(model.original), 0);
        renderer->SetEnabled(true);
    }
}

void FadeAllAndRestore(benchmark::State& state)
{
    VisibilityBenchModel& model = VisibilityBenchSetUp();
    if (model.service == nullptr)
    {
        state.SkipWithError("no part visibility service");
        return;
    }
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    App::PartVisibility_FadeAll(model.service);
                    App::PartVisibility_ShowChildren(model.service, model.root);
                });
            },
            [&] { return PairedSamples::Seconds([&] { VisibilityBenchAnchor(model); }); });
    }
    benchmark::DoNotOptimize(model.renderers.back()->GetEnabled());
    state.counters["parts"] = static_cast<double>(model.renderers.size());
    samples.Report(state, "fade_restore_over_plain_loop");
}
BENCHMARK(FadeAllAndRestore)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
