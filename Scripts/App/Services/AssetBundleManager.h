#pragma once

// App.AssetBundleManager: loads the app's content packages from a base location (the streaming-
// assets folder): first the manifest bundle named after the platform, then any bundle with all of
// its dependencies, choosing among variants by the active variant names. Loaded bundles are
// counted; a bundle is unloaded when its count reaches zero, and its dependencies are released
// with it. Asset and scene requests return load operations (App.BundleLoadOperation, an
// IEnumerator a coroutine can yield on) that the manager's Update advances once per frame. A
// failed bundle stays failed; an operation on it reports the error once and leaves the list.
//
// Bundle names are joined to the base with "/". The development server's address (a text
// resource) is used only after AllowDevelopmentServer(true).
//
// The downloads, manifest queries and bundle requests go through AssetBundleServices, so the
// bookkeeping runs in tests on fakes.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/AssetBundleModule/AssetBundleModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct LoadedBundle
{
    kavrin::Object header;
    ZolvaEngine::AssetBundle* bundle;
    int32_t referenceCount;
};

struct BundleLoadOperation
{
    kavrin::Object header;
};

struct AssetLoadOperation
{
    BundleLoadOperation base;
};

struct BundleAssetLoadOperation
{
    AssetLoadOperation base;
    kavrin::String* bundleName;
    kavrin::String* assetName;
    kavrin::String* error;
    kavrin::corlib::TypeObject* assetType;
    kavrin::Object* request;
    // The error was logged: a failed operation reports once.
    bool reported;
};

// An asset that is already there: done at once, never listed.
struct SimulatedAssetLoadOperation
{
    AssetLoadOperation base;
    kavrin::Object* simulatedObject;
};

struct ManifestLoadOperation
{
    BundleAssetLoadOperation base;
};

struct BundleSceneLoadOperation
{
    BundleLoadOperation base;
    kavrin::String* bundleName;
    kavrin::String* sceneName;
    bool additive;
    kavrin::String* error;
    kavrin::Object* request;
    bool reported;
};

struct AssetBundleManager
{
    ZolvaEngine::MonoBehaviour base;
};

using BundleStringArray = kavrin::ArrayOf<kavrin::String*>;

// What the manager asks of the engine. Downloads, manifests and requests are opaque objects here.
struct AssetBundleServices
{
    // A download of `url`: the manifest plainly, other bundles through the cache by their hash.
    kavrin::Object* (*startDownload)(kavrin::String* url, bool manifest, ZolvaEngine::Hash128 hash);
    kavrin::String* (*downloadError)(kavrin::Object* download);
    kavrin::String* (*downloadUrl)(kavrin::Object* download);
    bool (*downloadDone)(kavrin::Object* download);
    ZolvaEngine::AssetBundle* (*downloadBundle)(kavrin::Object* download);
    void (*disposeDownload)(kavrin::Object* download);
    void (*unloadBundle)(ZolvaEngine::AssetBundle* bundle);
    BundleStringArray* (*allDependencies)(kavrin::Object* manifest, kavrin::String* name);
    BundleStringArray* (*allVariants)(kavrin::Object* manifest);
    ZolvaEngine::Hash128 (*bundleHash)(kavrin::Object* manifest, kavrin::String* name);
    kavrin::Object* (*loadAsset)(ZolvaEngine::AssetBundle* bundle, kavrin::String* name, kavrin::corlib::TypeObject* type);
    bool (*requestDone)(kavrin::Object* request);
    kavrin::Object* (*requestAsset)(kavrin::Object* request);
    kavrin::Object* (*loadScene)(kavrin::String* name, bool additive);
    // The manager's component on a game object that survives scene loads.
    void (*createManagerObject)();
    // The development server's address resource: null when there is none.
    kavrin::String* (*developmentServerText)();
    // Every bundle the manifest names (unset: none).
    BundleStringArray* (*allBundles)(kavrin::Object* manifest) = nullptr;
};

// The engine's services (null: back to them).
void AssetBundleManager_SetServicesForTests(const AssetBundleServices* services);
void AssetBundleManager_ResetForTests();

void AssetBundleManager_SetSourceDirectory(kavrin::String* relativePath);
void AssetBundleManager_SetSourceUrl(kavrin::String* absoluteUrl);
void AssetBundleManager_AllowDevelopmentServer(bool allowed);
void AssetBundleManager_UseDevelopmentServer();
kavrin::String* AssetBundleManager_GetStreamingAssetsUrl();
int32_t AssetBundleManager_get_LogMode();
void AssetBundleManager_set_LogMode(int32_t value);
kavrin::String* AssetBundleManager_get_BaseUrl();
void AssetBundleManager_set_BaseUrl(kavrin::String* value);
BundleStringArray* AssetBundleManager_get_ActiveVariants();
void AssetBundleManager_set_ActiveVariants(BundleStringArray* value);
void AssetBundleManager_set_Manifest(kavrin::Object* value);
kavrin::Object* AssetBundleManager_GetManifestForTests();
ManifestLoadOperation* AssetBundleManager_InitializeForPlatform();
ManifestLoadOperation* AssetBundleManager_Initialize(kavrin::String* manifestBundleName);
BundleAssetLoadOperation* AssetBundleManager_LoadAssetAsync(kavrin::String* bundleName, kavrin::String* assetName, kavrin::corlib::TypeObject* type);
BundleSceneLoadOperation* AssetBundleManager_LoadSceneAsync(kavrin::String* bundleName, kavrin::String* sceneName, bool additive);
void AssetBundleManager_UnloadBundle(kavrin::String* bundleName);
LoadedBundle* AssetBundleManager_GetLoadedBundle(kavrin::String* bundleName, kavrin::String*& error);
kavrin::String* AssetBundleManager_ResolveVariant(kavrin::String* name);
// A bundle with its dependencies, as an asset request would load it (nothing is requested from it).
void AssetBundleManager_LoadPackage(kavrin::String* name);
// The bundles the loaded manifest names, in its order (none before the manifest is loaded).
BundleStringArray* AssetBundleManager_GetManifestBundleNames();
// One frame: the finished downloads into the tables, then the operations advanced.
void AssetBundleManager_Update(AssetBundleManager* self);
void AssetBundleManager_UpdateTables();
// The counts the tests read: loaded bundles, downloads running, operations listed.
int32_t AssetBundleManager_LoadedCount();
int32_t AssetBundleManager_DownloadCount();
int32_t AssetBundleManager_OperationCount();

bool BundleLoadOperation_IsDone_Virtual(BundleLoadOperation* self);
bool BundleLoadOperation_MoveNext(BundleLoadOperation* self);
kavrin::Object* AssetLoadOperation_GetAsset(AssetLoadOperation* self);
SimulatedAssetLoadOperation* SimulatedAssetLoadOperation_New(kavrin::Object* simulatedObject);

// The folder the bundles of an engine platform value are built into; null for other platforms.
kavrin::String* BundlePlatform_GetFolderName(int32_t platform);
kavrin::String* BundlePlatform_GetCurrentFolderName();
}

KAVRIN_DECLARE_CLASS(App_AssetBundleManager);
KAVRIN_DECLARE_CLASS(App_LoadedBundle);
KAVRIN_DECLARE_CLASS(App_BundleLoadOperation);
KAVRIN_DECLARE_CLASS(App_AssetLoadOperation);
KAVRIN_DECLARE_CLASS(App_BundleAssetLoadOperation);
KAVRIN_DECLARE_CLASS(App_ManifestLoadOperation);
KAVRIN_DECLARE_CLASS(App_SimulatedAssetLoadOperation);
KAVRIN_DECLARE_CLASS(App_BundleSceneLoadOperation);
KAVRIN_DECLARE_CLASS(App_BundlePlatform);
