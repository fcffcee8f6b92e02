// Sample.BundleProps: downloads the sample props bundle from the streaming-assets folder with
// WWW.LoadFromCacheOrDownload, places a few copies of its model in a row under one root and
// combines them into a static batch, reporting each step to the log. The row starts where the
// script's own game object stands and runs along +x; the sample scene puts that object far below
// the scene, beyond every camera's far plane, so the scene's frames do not change, and a scene
// that moves it into view sees the batch drawn.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinText.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Mesh.h"
#include "Scripts/Engine/CoreModule/MeshSubsetCombineUtility.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/ZolvaWebRequestWWWModule/WWW.h"

#include <cstdio>
#include <string>

KAVRIN_DECLARE_CLASS(ZolvaEngine_Renderer);

namespace Sample
{
inline constexpr const char kBundlePropsAssembly[] = "App.dll";

struct BundleProps
{
    ZolvaEngine::MonoBehaviour base;
    int32_t m_Copies;
};

namespace
{
using namespace ZolvaEngine;
using kavrin::String;

// The bundle's file in the streaming-assets folder, its model, and the version the cache keeps it under.
constexpr const char kPropsBundleFile[] = "/samples_props.bundle";
constexpr const char kPropsModel[] = "assets/samples/props/heart.mesh";
constexpr Hash128 kPropsVersion{1, 0, 0, 0};
constexpr float kPropsSpacing = 1.5f;

KAVRIN_EXTERN(BundleProps_StreamingAssetsPath, "ZolvaEngine.Application::get_streamingAssetsPath()", String*());
KAVRIN_EXTERN(BundleProps_LoadAssetAsync, "ZolvaEngine.AssetBundle::LoadAssetAsync_Internal(System.String,System.Type)",
              kavrin::Object*(AssetBundle*, String*, kavrin::corlib::TypeObject*));
KAVRIN_EXTERN(BundleProps_RequestAsset, "ZolvaEngine.AssetBundleRequest::get_asset()", Object*(kavrin::Object*));
KAVRIN_EXTERN(BundleProps_GetSharedMaterial, "ZolvaEngine.Renderer::GetSharedMaterial()", Object*(Renderer*));
KAVRIN_EXTERN(BundleProps_SetSharedMaterial, "ZolvaEngine.Renderer::SetMaterial(ZolvaEngine.Material)", void(Renderer*, Object*));
KAVRIN_EXTERN(BundleProps_StaticBatchIndex, "ZolvaEngine.Renderer::get_staticBatchIndex()", int32_t(Renderer*));

Object* BundlePropsSelf(BundleProps* self) { return &self->base.base.base.base; }

void BundlePropsReport(BundleProps* self, LogType type, const std::string& text)
{
    Debug_LogText(type, ("BundleProps: " + text).c_str(), BundlePropsSelf(self));
}

std::string BundlePropsText(String* s)
{
    if (s == nullptr)
        return std::string();
    return kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(s), kavrin_string_length(s));
}

std::string BundlePropsName(Object* object) { return BundlePropsText(Object_get_name(object)); }

void BundleProps_ctor(BundleProps* self) { self->m_Copies = 4; }

kavrin::IEnumerator* BundleProps_Start(BundleProps* self)
{
    // The copies come from the scene file: a count out of range places none.
    if (self->m_Copies < 1 || self->m_Copies > 64)
    {
        BundlePropsReport(self, LogType::Error, "m_Copies is " + std::to_string(self->m_Copies) + "; it must lie between 1 and 64");
        co_return;
    }
    WWW* www = nullptr;
    {
        // Ends before the yield: a frame the player quits on while the download runs is collected
        // without its destructors, and a string held across the yield would leak its bytes.
        const std::string url = "file://" + BundlePropsText(BundleProps_StreamingAssetsPath()) + kPropsBundleFile;
        BundlePropsReport(self, LogType::Log, "downloading " + url);
        www = WWW_LoadFromCacheOrDownload(kavrin_string_new(url.c_str()), kPropsVersion, 0);
    }
    co_yield reinterpret_cast<kavrin::Object*>(www);

    if (String* error = WWW_get_error(www))
    {
        BundlePropsReport(self, LogType::Error, "the download failed: " + BundlePropsText(error));
        WWW_Dispose(www);
        co_return;
    }
    AssetBundle* bundle = WWW_get_assetBundle(www);
    if (!Object_op_Implicit(bundle != nullptr ? &bundle->base : nullptr))
    {
        BundlePropsReport(self, LogType::Error, "the download gave no asset bundle");
        WWW_Dispose(www);
        co_return;
    }
    // A second read gives the bundle the download already made.
    const bool sameBundle = WWW_get_assetBundle(www) == bundle;
    BundlePropsReport(self, LogType::Log, std::string("loaded the asset bundle '") + BundlePropsName(&bundle->base) +
                                              (sameBundle ? "' (read twice, the same bundle)" : "' (read twice, two bundles)"));
    WWW_Dispose(www);

    kavrin::Object* request = BundleProps_LoadAssetAsync(bundle, kavrin_string_new(kPropsModel), TypeOf(ZolvaEngine_Mesh));
    Object* asset = request != nullptr ? BundleProps_RequestAsset(request) : nullptr;
    if (!Object_op_Implicit(asset))
    {
        BundlePropsReport(self, LogType::Error, std::string("the bundle has no model ") + kPropsModel);
        co_return;
    }
    Mesh* model = reinterpret_cast<Mesh*>(asset);
    BundlePropsReport(self, LogType::Log, "loaded the model '" + BundlePropsName(asset) + "'");

    // The props draw with the material of the scene's skull.
    Object* material = nullptr;
    if (GameObject* skull = GameObject_Find(kavrin_string_new("Skull")))
        if (Component* renderer = GameObject_GetComponentOf(skull, ZolvaEngine_Renderer))
            material = BundleProps_GetSharedMaterial(reinterpret_cast<Renderer*>(renderer));

    GameObject* root = GameObject_New(kavrin_string_new("Props"));
    Transform* rootTransform = GameObject_get_transform(root);
    Transform_set_position(rootTransform, Transform_get_position(Component_get_transform(&self->base.base.base)));

    GameObject* original = GameObject_New(kavrin_string_new("Prop"));
    auto* filter = reinterpret_cast<MeshFilter*>(GameObject_AddComponentOf(original, ZolvaEngine_MeshFilter));
    MeshFilter_set_sharedMesh(filter, model);
    auto* renderer = reinterpret_cast<Renderer*>(GameObject_AddComponentOf(original, ZolvaEngine_MeshRenderer));
    if (material != nullptr)
        BundleProps_SetSharedMaterial(renderer, material);

    const int32_t copies = self->m_Copies;
    for (int32_t i = 0; i < copies; ++i)
    {
        GameObject* copy = i == 0 ? original : reinterpret_cast<GameObject*>(Object_Instantiate(&original->base));
        char name[32];
        std::snprintf(name, sizeof(name), "Prop %d", int(i + 1));
        Object_set_name(&copy->base, kavrin_string_new(name));
        Transform* transform = GameObject_get_transform(copy);
        Transform_SetParent(transform, rootTransform, false);
        Transform_set_localPosition(transform, Vector3{kPropsSpacing * float(i), 0.0f, 0.0f});
    }
    BundlePropsReport(self, LogType::Log, "placed " + std::to_string(copies) + " copies of the model under 'Props'");

    StaticBatchingUtility_Combine(root);

    int32_t batched = 0;
    std::string combinedName;
    for (int32_t i = 0; i < Transform_get_childCount(rootTransform); ++i)
    {
        GameObject* child = Component_get_gameObject(&Transform_GetChild(rootTransform, i)->base);
        auto* childRenderer = reinterpret_cast<Renderer*>(GameObject_GetComponentOf(child, ZolvaEngine_Renderer));
        auto* childFilter = reinterpret_cast<MeshFilter*>(GameObject_GetComponentOf(child, ZolvaEngine_MeshFilter));
        if (childRenderer == nullptr || childFilter == nullptr || BundleProps_StaticBatchIndex(childRenderer) == 0)
            continue;
        ++batched;
        Mesh* shared = MeshFilter_get_sharedMesh(childFilter);
        if (shared != nullptr && shared != model)
            combinedName = BundlePropsName(&shared->base);
    }
    BundlePropsReport(self, LogType::Log, std::to_string(batched) + " of " + std::to_string(copies) +
                                              " copies are statically batched in '" + combinedName + "'");
}
}
}

using namespace Sample;

KAVRIN_BEGIN_CLASS(Sample_BundleProps, BundleProps, kBundlePropsAssembly, "public class Sample.BundleProps : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(m_Copies, "public")
    KAVRIN_METHOD(BundleProps_ctor, "public .ctor()")
    KAVRIN_METHOD(BundleProps_Start, "private Start()")
KAVRIN_END_CLASS()
