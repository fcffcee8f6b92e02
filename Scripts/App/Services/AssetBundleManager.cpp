// App.AssetBundleManager, App.LoadedBundle, the load operations and App.BundlePlatform
// (AssetBundleManager.h).

#include "Scripts/App/Services/AssetBundleManager.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinText.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/ZolvaWebRequestWWWModule/WWW.h"

#include <climits>
#include <string>
#include <vector>

// Loads asset bundles by name together with their dependencies, and hands out assets and scenes
// through operations that a coroutine can wait on. A load call starts downloads and queues an
// operation; the manager component's Update then moves finished downloads into the loaded or the
// failed table and gives queued operations a turn until they hold an engine request or an error.
// The manifest has to be loaded before other bundles, since it supplies their hashes, variants and
// dependencies. The tables are class statics keyed by bundle name, and downloads and bundle calls
// go through a service table that tests can replace.
KAVRIN_DECLARE_CLASS(ZolvaEngine_WWW);
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAsset);
KAVRIN_DECLARE_CLASS(ZolvaEngine_AssetBundleManifest);
KAVRIN_DECLARE_CLASS(Dictionary_AppString_LoadedBundle);
KAVRIN_DECLARE_CLASS(Dictionary_AppString_BundleWWW);
// The web request module's string table.
KAVRIN_DECLARE_CLASS(Dictionary_String_String_WebRequest);
KAVRIN_DECLARE_CLASS(Dictionary_AppString_BundleStringArray);
// The operations are held in the widget library's List<object> (any reference element).
KAVRIN_DECLARE_CLASS(List_UIObject);

namespace App
{
namespace
{
using kavrin::String;
using namespace ZolvaEngine;

using LoadedBundleTable = kavrin::Dictionary<String*, LoadedBundle*>;
using DownloadTable = kavrin::Dictionary<String*, kavrin::Object*>;
using ErrorTable = kavrin::Dictionary<String*, String*>;
using DependencyTable = kavrin::Dictionary<String*, kavrin::Array*>;
using OperationList = kavrin::List<BundleLoadOperation*>;

struct AssetBundleManagerStatics
{
    // Read by AssetBundleManager_Log: 0 lets information lines through.
    int32_t logMode;
    // Prefix of the bundle locations; BundleUrl adds a separator after it when it lacks one.
    String* baseUrl;
    // Wanted variants in order of preference: the lower index wins in ResolveVariant. Null counts
    // as no wanted variants.
    BundleStringArray* activeVariants;
    // Null until a ManifestLoadOperation has finished. While it is null, LoadBundle starts nothing
    // but a manifest bundle.
    kavrin::Object* manifest;
    // Bundles whose own download succeeded, each with its reference count. Whether their
    // dependencies are there too is checked by GetLoadedBundle.
    LoadedBundleTable* loadedBundles;
    // Downloads not yet taken in; UpdateTables removes and disposes of an entry once it has its
    // result.
    DownloadTable* downloads;
    // Failure texts by bundle name. GetLoadedBundle looks here first, so an entry hides a loaded
    // record of the same name.
    ErrorTable* downloadErrors;
    // Operations that still want a turn. One whose Update gives false leaves the list, while its
    // caller may go on polling IsDone.
    OperationList* operations;
    // From a bundle to the variant-resolved names it depends on. The arrays are stored as plain
    // kavrin::Array and cast back to BundleStringArray when read.
    DependencyTable* dependencies;
    bool developmentServerAllowed;
};

// The texts the manager logs and the names it uses.
constexpr const char kBundleLogPrefix[] = "[AssetBundleManager] ";
constexpr const char kBundleManagerObjectName[] = "AssetBundleManager";
constexpr const char kBundleManifestAssetName[] = "AssetBundleManifest";
constexpr const char kBundleNotInitialised[] = "Please initialize AssetBundleManifest by calling AssetBundleManager.Initialize()";
constexpr const char kBundleVariantWarning[] = "Ambiguous asset bundle variant chosen because there was no matching active variant: ";
constexpr const char kBundleUnloaded[] = " has been unloaded successfully";
constexpr const char kBundleDevelopmentServerResource[] = "AssetBundleServerURL";
constexpr const char kBundleDevelopmentServerMissing[] = "Development Server URL could not be found.";
constexpr const char kBundleDevelopmentServerRefused[] =
    "The development server is not used: AssetBundleManager.AllowDevelopmentServer(true) was not called.";
constexpr const char kBundleUrlScheme[] = "file://";
constexpr char kBundleBackslash = '\\', kBundleSeparator = '/';

// Null selects the engine's table. The pointer is kept as given, so a test's table has to live as
// long as it is set.
const AssetBundleServices* s_TestServices = nullptr;

AssetBundleManagerStatics* BundleStatics() { return kavrin::ClassStatics<AssetBundleManagerStatics>(App_AssetBundleManager); }

// Null gives an empty text, so callers can join names into messages and locations without testing
// them first.
std::string BundleUtf8(String* s)
{
    if (s == nullptr)
        return std::string();
    return kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(s), kavrin_string_length(s));
}

String* BundleString(const std::string& s) { return kavrin_string_new(s.c_str()); }

// ---- the engine's services ----
KAVRIN_EXTERN(BundleEngine_Unload, "ZolvaEngine.AssetBundle::Unload(System.Boolean)", void(AssetBundle*, bool));
KAVRIN_EXTERN(BundleEngine_Dependencies, "ZolvaEngine.AssetBundleManifest::GetAllDependencies(System.String)",
              BundleStringArray*(kavrin::Object*, String*));
KAVRIN_EXTERN(BundleEngine_Variants, "ZolvaEngine.AssetBundleManifest::GetAllAssetBundlesWithVariant()", BundleStringArray*(kavrin::Object*));
KAVRIN_EXTERN(BundleEngine_AllBundles, "ZolvaEngine.AssetBundleManifest::GetAllAssetBundles()", BundleStringArray*(kavrin::Object*));
KAVRIN_EXTERN(BundleEngine_Hash,
              "ZolvaEngine.AssetBundleManifest::INTERNAL_CALL_GetAssetBundleHash(ZolvaEngine.AssetBundleManifest,System.String,ZolvaEngine.Hash128&)",
              void(kavrin::Object*, String*, Hash128&));
KAVRIN_EXTERN(BundleEngine_LoadAsset, "ZolvaEngine.AssetBundle::LoadAssetAsync_Internal(System.String,System.Type)",
              kavrin::Object*(AssetBundle*, String*, kavrin::corlib::TypeObject*));
KAVRIN_EXTERN(BundleEngine_RequestDone, "ZolvaEngine.AsyncOperation::get_isDone()", bool(kavrin::Object*));
KAVRIN_EXTERN(BundleEngine_RequestAsset, "ZolvaEngine.AssetBundleRequest::get_asset()", Object*(kavrin::Object*));
KAVRIN_EXTERN(BundleEngine_LoadScene,
              "ZolvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)",
              kavrin::Object*(String*, int32_t, bool, bool));
KAVRIN_EXTERN(BundleEngine_TextAssetText, "ZolvaEngine.TextAsset::get_text()", String*(Object*));
KAVRIN_EXTERN(BundleEngine_Platform, "ZolvaEngine.Application::get_platform()", int32_t());
KAVRIN_EXTERN(BundleEngine_StreamingAssetsPath, "ZolvaEngine.Application::get_streamingAssetsPath()", String*());

// The manifest bundle is fetched by a plain download, as its hash cannot be known before a
// manifest exists. Other bundles go through the engine's cache under the manifest's hash, so a
// copy already cached under that hash can be used again.
kavrin::Object* BundleEngineStartDownload(String* url, bool manifest, Hash128 hash)
{
    if (!manifest)
        return reinterpret_cast<kavrin::Object*>(WWW_LoadFromCacheOrDownload(url, hash, 0));
    // The plain download: WWW's public constructor taking the URL.
    static kavrin::Method* ctor = kavrin_class_get_method_from_name(ZolvaEngine_WWW, ".ctor", 1);
    kavrin::Object* www = kavrin_object_new(ZolvaEngine_WWW);
    void* arguments[] = {url, nullptr};
    kavrin_method_get_call(ctor)(www, arguments, nullptr);
    return www;
}
String* BundleEngineDownloadError(kavrin::Object* d) { return WWW_get_error(reinterpret_cast<WWW*>(d)); }
String* BundleEngineDownloadUrl(kavrin::Object* d) { return Networking::ZolvaWebRequest_get_url(reinterpret_cast<WWW*>(d)->m_WebRequest); }
bool BundleEngineDownloadDone(kavrin::Object* d) { return WWW_get_isDone(reinterpret_cast<WWW*>(d)); }
AssetBundle* BundleEngineDownloadBundle(kavrin::Object* d) { return WWW_get_assetBundle(reinterpret_cast<WWW*>(d)); }
void BundleEngineDispose(kavrin::Object* d) { WWW_Dispose(reinterpret_cast<WWW*>(d)); }
// False releases the bundle but keeps the objects already loaded from it, so assets in use stay
// valid.
void BundleEngineUnload(AssetBundle* bundle) { BundleEngine_Unload(bundle, false); }
// The engine call writes its answer through the reference; this wrapper turns that into a return
// value to fit the service table.
Hash128 BundleEngineHash(kavrin::Object* manifest, String* name)
{
    Hash128 hash{};
    BundleEngine_Hash(manifest, name, hash);
    return hash;
}
bool BundleEngineRequestDone(kavrin::Object* request) { return BundleEngine_RequestDone(request); }
kavrin::Object* BundleEngineRequestAsset(kavrin::Object* request) { return reinterpret_cast<kavrin::Object*>(BundleEngine_RequestAsset(request)); }
// The scene is asked for by name, so the index argument is passed as -1.
kavrin::Object* BundleEngineLoadScene(String* name, bool additive) { return BundleEngine_LoadScene(name, -1, additive, false); }
// The component on this object receives the engine's Update and so drives the tables. It is kept
// across scene changes, because a non-additive scene load would otherwise destroy it and the
// queued operations would get no more turns.
void BundleEngineCreateManagerObject()
{
    GameObject* gameObject = GameObject_New(kavrin_string_new(kBundleManagerObjectName));
    GameObject_AddComponentOf(gameObject, App_AssetBundleManager);
    Object_DontDestroyOnLoad(&gameObject->base);
}
String* BundleEngineDevelopmentServerText()
{
    Object* resource = Resources_LoadOf(kavrin_string_new(kBundleDevelopmentServerResource), ZolvaEngine_TextAsset);
    // The engine's truth test fails for a destroyed object as well as for null. The null result
    // ends up as the "could not be found" message in UseDevelopmentServer.
    if (!Object_op_Implicit(resource))
        return nullptr;
    return BundleEngine_TextAssetText(resource);
}

// Filled by position, so the order here has to follow the member order of AssetBundleServices.
const AssetBundleServices kBundleEngineServices = {
    &BundleEngineStartDownload, &BundleEngineDownloadError, &BundleEngineDownloadUrl, &BundleEngineDownloadDone, &BundleEngineDownloadBundle,
    &BundleEngineDispose,       &BundleEngineUnload,        &BundleEngine_Dependencies, &BundleEngine_Variants,  &BundleEngineHash,
    &BundleEngine_LoadAsset,    &BundleEngineRequestDone,   &BundleEngineRequestAsset,  &BundleEngineLoadScene,  &BundleEngineCreateManagerObject,
    &BundleEngineDevelopmentServerText, &BundleEngine_AllBundles,
};

// Chosen anew on each call, so a table set by a test takes effect at once.
const AssetBundleServices& BundleServices() { return s_TestServices != nullptr ? *s_TestServices : kBundleEngineServices; }

// ---- the manager ----
void AssetBundleManager_Log(int32_t kind, String* text)
{
    const std::string message = kBundleLogPrefix + BundleUtf8(text);
    // Kind 2 is written whatever the log mode is; other kinds need mode 0.
    if (kind == 2)
        Debug_LogText(LogType::Error, message.c_str(), nullptr);
    else if (BundleStatics()->logMode == 0)
        Debug_LogText(LogType::Log, message.c_str(), nullptr);
}

void BundleLogInfo(const std::string& text) { AssetBundleManager_Log(0, BundleString(text)); }
// Goes straight to the engine's log, so the text carries no manager prefix and the log mode has no
// influence on it.
void BundleError(const std::string& text) { Debug_LogText(LogType::Error, text.c_str(), nullptr); }

// AssetBundleManager_ResetForTests runs this again. It puts new, empty tables in place and does
// not unload the bundles or dispose of the downloads that the old tables held.
void AssetBundleManager_cctor()
{
    AssetBundleManagerStatics* s = BundleStatics();
    s->logMode = 0;
    s->baseUrl = kavrin_string_empty();
    s->activeVariants = reinterpret_cast<BundleStringArray*>(kavrin_array_new(System_String, 0));
    s->manifest = nullptr;
    s->loadedBundles = reinterpret_cast<LoadedBundleTable*>(kavrin_object_new(Dictionary_AppString_LoadedBundle));
    s->downloads = reinterpret_cast<DownloadTable*>(kavrin_object_new(Dictionary_AppString_BundleWWW));
    s->downloadErrors = reinterpret_cast<ErrorTable*>(kavrin_object_new(Dictionary_String_String_WebRequest));
    s->operations = reinterpret_cast<OperationList*>(kavrin_object_new(List_UIObject));
    s->dependencies = reinterpret_cast<DependencyTable*>(kavrin_object_new(Dictionary_AppString_BundleStringArray));
    s->developmentServerAllowed = false;
}

// The bundle's location: the base and the name joined by one separator.
String* BundleUrl(String* name)
{
    // With base "/data/app" and name "ui", the separator gives "/data/app/", the leading slash
    // then brings in the scheme, and the result is the scheme followed by "/data/app/ui". A base
    // that already starts with a scheme only gets the separator, and an empty base leaves the bare
    // name.
    std::string base = BundleUtf8(BundleStatics()->baseUrl);
    if (!base.empty() && base.back() != kBundleSeparator)
        base += kBundleSeparator;
    // A folder path (the mobile players' streaming-assets folder) is read as a local file URL: the
    // downloader takes URLs only.
    if (!base.empty() && base[0] == kBundleSeparator)
        base = kBundleUrlScheme + base;
    return BundleString(base + BundleUtf8(name));
}

// The count starts at 1 for the request that started the download. Requests made after the bundle
// is loaded add to it in StartBundleDownload.
LoadedBundle* LoadedBundle_New(AssetBundle* bundle)
{
    auto* record = reinterpret_cast<LoadedBundle*>(kavrin_object_new(App_LoadedBundle));
    record->bundle = bundle;
    record->referenceCount = 1;
    return record;
}

// The constructor registered for scripts; it sets the same starting values as LoadedBundle_New.
void LoadedBundle_ctor(LoadedBundle* self, AssetBundle* bundle)
{
    self->bundle = bundle;
    self->referenceCount = 1;
}

// True when no new download was started.
bool AssetBundleManager_StartBundleDownload(String* name, bool manifest)
{
    AssetBundleManagerStatics* s = BundleStatics();
    LoadedBundle* loaded = nullptr;
    // Already loaded: the caller becomes one more holder and owes one ReleaseBundle.
    if (kavrin::dictionary_detail::TryGetValue(s->loadedBundles, name, loaded))
    {
        ++loaded->referenceCount;
        return true;
    }
    // A download under this name is still running, so a second one is not started.
    if (kavrin::dictionary_detail::ContainsKey(s->downloads, name))
        return true;
    // A manifest bundle, or a missing manifest, gives the zero hash. The engine's plain download
    // for manifests does not read it.
    const Hash128 hash = manifest || s->manifest == nullptr ? Hash128{} : BundleServices().bundleHash(s->manifest, name);
    kavrin::Object* download = BundleServices().startDownload(BundleUrl(name), manifest, hash);
    kavrin::dictionary_detail::Add(s->downloads, name, download);
    // False tells LoadBundle that this was a first request, whose dependencies have to be fetched
    // as well.
    return false;
}

// Called by LoadBundle after it started a new download. The engine's list holds indirect
// dependencies as well as direct ones, so the names are started one by one without recursing into
// their own dependencies.
void AssetBundleManager_LoadDependencies(String* name)
{
    AssetBundleManagerStatics* s = BundleStatics();
    if (s->manifest == nullptr)
    {
        BundleError(kBundleNotInitialised);
        return;
    }
    BundleStringArray* found = BundleServices().allDependencies(s->manifest, name);
    // No entry is stored for a bundle without dependencies; GetLoadedBundle and UnloadDependencies
    // read a missing entry as none.
    if (found == nullptr || found->length == 0)
        return;
    // A copy: the manifest's own array stays as it is.
    auto* list = reinterpret_cast<BundleStringArray*>(kavrin_array_new(System_String, found->length));
    // Variants are settled once, here. Waiting and releasing later use these stored names, so they
    // still match the tables when the active variants change in between.
    for (size_t i = 0; i < found->length; ++i)
        (*list)[i] = AssetBundleManager_ResolveVariant((*found)[i]);
    // The list has to be in the table before UpdateTables can mark the bundle as loaded, because
    // GetLoadedBundle uses it to hold the bundle back until its dependencies are there.
    kavrin::dictionary_detail::Add(s->dependencies, name, reinterpret_cast<kavrin::Array*>(list));
    // A dependency that is already loaded gets one more reference here instead of a download.
    for (size_t i = 0; i < list->length; ++i)
        AssetBundleManager_StartBundleDownload((*list)[i], false);
}

void AssetBundleManager_LoadBundle(String* name, bool manifest)
{
    BundleLogInfo(std::string("Loading Asset Bundle ") + (manifest ? "Manifest: " : ": ") + BundleUtf8(name));
    // Without the manifest there is neither a hash nor a dependency list, so the request ends here
    // and nothing enters the tables.
    if (!manifest && BundleStatics()->manifest == nullptr)
    {
        BundleError(kBundleNotInitialised);
        return;
    }
    // Dependencies are fetched only when this call started the download. A loaded bundle that is
    // requested two more times has a count of 3, yet its dependencies were taken once;
    // UnloadBundle matches this by letting them go only when the bundle itself goes.
    if (!AssetBundleManager_StartBundleDownload(name, manifest) && !manifest)
        AssetBundleManager_LoadDependencies(name);
}

// The count drops by one; at zero the bundle is unloaded. True when it was unloaded.
bool AssetBundleManager_ReleaseBundle(String* name)
{
    String* error = nullptr;
    // Gives null for a bundle that failed, is not loaded or still waits for a dependency; the
    // count is then left alone. The error text is not used here.
    LoadedBundle* record = AssetBundleManager_GetLoadedBundle(name, error);
    // A count of 2 drops to 1 and the bundle stays; a count of 1 drops to 0 and goes on to the
    // unload. The null test has to come first, as the decrement needs a record.
    if (record == nullptr || --record->referenceCount > 0)
        return false;
    BundleServices().unloadBundle(record->bundle);
    kavrin::dictionary_detail::Remove(BundleStatics()->loadedBundles, name);
    BundleLogInfo(BundleUtf8(name) + kBundleUnloaded);
    return true;
}

void AssetBundleManager_UnloadDependencies(String* name)
{
    AssetBundleManagerStatics* s = BundleStatics();
    kavrin::Array* held = nullptr;
    // No entry means that the bundle had no dependencies or that they were released earlier.
    if (!kavrin::dictionary_detail::TryGetValue(s->dependencies, name, held))
        return;
    auto* list = reinterpret_cast<BundleStringArray*>(held);
    for (size_t i = 0; i < list->length; ++i)
    {
        // A dependency that is itself a bundle with dependencies releases those with it.
        if (AssetBundleManager_ReleaseBundle((*list)[i]))
            AssetBundleManager_UnloadDependencies((*list)[i]);
    }
    // Removed after the loop, which still reads the list. A later load of the bundle then adds a
    // new entry under the same name.
    kavrin::dictionary_detail::Remove(s->dependencies, name);
}

// The order of adding is the order in which UpdateTables serves the operations.
void AssetBundleManager_AddOperation(BundleLoadOperation* operation)
{
    kavrin::list_detail::Add(BundleStatics()->operations, operation);
}

bool BundleLoadOperation_Update_Virtual(BundleLoadOperation* self);

// ---- the operations ----
kavrin::Method* BundleOperationSlot(const char* name)
{
    // Finds the slot by name on the abstract base, where it takes no arguments. CallVirtual then
    // reaches the override of the object's own class, so a renamed registration would break this
    // lookup.
    return kavrin_class_get_method_from_name(App_BundleLoadOperation, name, 0);
}

void BundleLoadOperation_ctor(BundleLoadOperation*) {}
// A coroutine that runs the operation sees null here, which makes it wait a frame before it calls
// MoveNext again.
kavrin::Object* BundleLoadOperation_get_Current(BundleLoadOperation*) { return nullptr; }
void BundleLoadOperation_Reset(BundleLoadOperation*) {}

void AssetLoadOperation_ctor(AssetLoadOperation* self) { BundleLoadOperation_ctor(&self->base); }

// An operation starts out waiting, with neither request nor error. Update ends the waiting by
// setting a request, or an error if the bundle failed, and IsDone reads which of them is there.
// The bundle name has to be the resolved one, since the tables are searched with it.
void BundleAssetLoadOperation_ctor(BundleAssetLoadOperation* self, String* bundleName, String* assetName, kavrin::corlib::TypeObject* type)
{
    AssetLoadOperation_ctor(&self->base);
    self->bundleName = bundleName;
    self->assetName = assetName;
    self->assetType = type;
    self->error = nullptr;
    self->request = nullptr;
    self->reported = false;
}

bool BundleAssetLoadOperation_Update(BundleAssetLoadOperation* self)
{
    // The engine request now runs by itself and IsDone follows it, so no further turn is needed.
    if (self->request != nullptr)
        return false;
    // A failed bundle: the operation is over (its completion test reports the error once).
    if (self->error != nullptr)
        return false;
    // Writes the error field directly: null while the bundle is still on its way, a text when a
    // download failed.
    LoadedBundle* record = AssetBundleManager_GetLoadedBundle(self->bundleName, self->error);
    // No record and no error means that the bundle or a dependency is still loading: true keeps
    // the operation in the list. With an error, false takes it out.
    if (record == nullptr)
        return self->error == nullptr;
    // Also reached when only a dependency failed: the record then comes with an error text, the
    // asset is requested all the same, and IsDone goes by the request.
    self->request = BundleServices().loadAsset(record->bundle, self->assetName, self->assetType);
    return false;
}

// The error once, the first time the operation is asked after it failed.
bool BundleReportOnce(String* error, bool& reported)
{
    // No error yet, so the operation that asks is still waiting for its bundle.
    if (error == nullptr)
        return false;
    // A coroutine may ask again after the end, so the flag keeps the log to one line while the
    // answer stays true.
    if (!reported)
    {
        reported = true;
        BundleError(BundleUtf8(error));
    }
    return true;
}

bool BundleAssetLoadOperation_IsDone(BundleAssetLoadOperation* self)
{
    // The request is tested before the error, so a dependency's failure does not end an operation
    // whose asset is being loaded. Without a request, only an error makes the operation done; that
    // lets a waiting coroutine go on after a failure, with a null asset.
    if (self->request != nullptr)
        return BundleServices().requestDone(self->request);
    return BundleReportOnce(self->error, self->reported);
}

kavrin::Object* BundleAssetLoadOperation_GetAsset(BundleAssetLoadOperation* self)
{
    // Null covers both an operation that is not finished and one that failed; IsDone tells them
    // apart.
    if (self->request == nullptr || !BundleServices().requestDone(self->request))
        return nullptr;
    kavrin::Object* asset = BundleServices().requestAsset(self->request);
    if (asset == nullptr || self->assetType == nullptr)
        return asset;
    // An asset of another type than the one asked for comes back as null, not as a wrongly typed
    // reference. When no class can be had from the type object, the asset is passed on unchecked.
    kavrin::Class* wanted = self->assetType->_impl != nullptr ? kavrin_class_from_type(self->assetType->_impl) : nullptr;
    return wanted != nullptr ? kavrin_object_isinst(asset, wanted) : asset;
}

// The object is there from the start, which is why IsDone answers true at once and Update never
// asks for another turn.
void SimulatedAssetLoadOperation_ctor(SimulatedAssetLoadOperation* self, kavrin::Object* simulatedObject)
{
    AssetLoadOperation_ctor(&self->base);
    self->simulatedObject = simulatedObject;
}
bool SimulatedAssetLoadOperation_Update(SimulatedAssetLoadOperation*) { return false; }
bool SimulatedAssetLoadOperation_IsDone(SimulatedAssetLoadOperation*) { return true; }

void ManifestLoadOperation_ctor(ManifestLoadOperation* self, String* bundleName, String* assetName, kavrin::corlib::TypeObject* type)
{
    BundleAssetLoadOperation_ctor(&self->base, bundleName, assetName, type);
}

bool ManifestLoadOperation_Update(ManifestLoadOperation* self)
{
    // The result is ignored on purpose: it turns false as soon as the request exists, and leaving
    // the list then would mean that nobody stores the manifest when the request finishes.
    BundleAssetLoadOperation_Update(&self->base);
    if (self->base.request != nullptr && BundleServices().requestDone(self->base.request))
    {
        // From here on LoadBundle accepts ordinary bundles. The asset is filtered by the manifest
        // type, so a wrong asset stores null.
        AssetBundleManager_set_Manifest(BundleAssetLoadOperation_GetAsset(&self->base));
        return false;
    }
    // A manifest that failed to load ends the operation too.
    return self->base.error == nullptr;
}

void BundleSceneLoadOperation_ctor(BundleSceneLoadOperation* self, String* bundleName, String* sceneName, bool additive)
{
    BundleLoadOperation_ctor(&self->base);
    self->bundleName = bundleName;
    self->sceneName = sceneName;
    self->additive = additive;
    self->error = nullptr;
    self->request = nullptr;
    self->reported = false;
}

bool BundleSceneLoadOperation_Update(BundleSceneLoadOperation* self)
{
    // Either one ends the waiting: a request is followed by IsDone, and an error is final.
    if (self->request != nullptr || self->error != nullptr)
        return false;
    // The record itself is not needed, because the engine finds the scene by name once its bundle
    // is loaded. Null without an error keeps the operation in the list for another try.
    if (AssetBundleManager_GetLoadedBundle(self->bundleName, self->error) == nullptr)
        return self->error == nullptr;
    self->request = BundleServices().loadScene(self->sceneName, self->additive);
    return false;
}

bool BundleSceneLoadOperation_IsDone(BundleSceneLoadOperation* self)
{
    // As for assets, a request decides alone; the error counts only when no request could be made.
    if (self->request != nullptr)
        return BundleServices().requestDone(self->request);
    return BundleReportOnce(self->error, self->reported);
}

void AssetBundleManager_ctor(AssetBundleManager*) {}
}

// Null goes back to the engine's services.
void AssetBundleManager_SetServicesForTests(const AssetBundleServices* services) { s_TestServices = services; }

BundleStringArray* AssetBundleManager_GetManifestBundleNames()
{
    kavrin::Object* manifest = BundleStatics()->manifest;
    // allBundles is the last entry of the table and may be missing from a test's table, hence the
    // test before the call.
    BundleStringArray* names = manifest != nullptr && BundleServices().allBundles != nullptr ? BundleServices().allBundles(manifest) : nullptr;
    // Callers get an empty array, not null, when there is no manifest or no answer.
    return names != nullptr ? names : reinterpret_cast<BundleStringArray*>(kavrin_array_new(System_String, 0));
}

void AssetBundleManager_LoadPackage(String* name) { AssetBundleManager_LoadBundle(name, false); }

void AssetBundleManager_ResetForTests() { AssetBundleManager_cctor(); }

kavrin::String* AssetBundleManager_GetStreamingAssetsUrl()
{
    String* path = BundleEngine_StreamingAssetsPath();
    // Mobile (iOS, Android) and console players read the folder as it is.
    const int32_t platform = BundleEngine_Platform();
    // The path is handed back without a scheme; BundleUrl puts one in front if the path starts
    // with a slash.
    if (platform == 8 || platform == 11 || platform == 25 || platform == 27)
        return path;
    std::string text = BundleUtf8(path);
    // Windows paths may hold backslashes while URLs use forward slashes: "C:\Game\Data" becomes
    // "C:/Game/Data".
    for (char& c : text)
        if (c == kBundleBackslash)
            c = kBundleSeparator;
    return BundleString(kBundleUrlScheme + text);
}

void AssetBundleManager_SetSourceDirectory(String* relativePath)
{
    // No separator is put between the two parts, so relativePath has to bring its own leading
    // slash. A missing one at the end is added by BundleUrl.
    BundleStatics()->baseUrl = BundleString(BundleUtf8(AssetBundleManager_GetStreamingAssetsUrl()) + BundleUtf8(relativePath));
}

void AssetBundleManager_SetSourceUrl(String* absoluteUrl)
{
    std::string url = BundleUtf8(absoluteUrl);
    // With "bundles" on iOS the base becomes "bundles/iOS/"; with "bundles/" it is the same, as
    // the separator is not doubled.
    if (!url.empty() && url.back() != kBundleSeparator)
        url += kBundleSeparator;
    BundleStatics()->baseUrl = BundleString(url + BundleUtf8(BundlePlatform_GetCurrentFolderName()) + kBundleSeparator);
}

void AssetBundleManager_AllowDevelopmentServer(bool allowed) { BundleStatics()->developmentServerAllowed = allowed; }

void AssetBundleManager_UseDevelopmentServer()
{
    // The permission is off after class initialisation, so AllowDevelopmentServer(true) has to
    // come first. A refusal leaves the base URL as it was.
    if (!BundleStatics()->developmentServerAllowed)
    {
        BundleError(kBundleDevelopmentServerRefused);
        return;
    }
    const std::string text = BundleUtf8(BundleServices().developmentServerText());
    // A missing resource arrives as an empty text, so it ends up in the same branch as a text of
    // blanks only.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
    {
        BundleError(kBundleDevelopmentServerMissing);
        return;
    }
    // Cuts the blanks and line ends around the address. For "  abc\n" first is 2 and the last kept
    // position is 4, so 4 - 2 + 1 = 3 characters are taken.
    AssetBundleManager_SetSourceUrl(BundleString(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1)));
}

int32_t AssetBundleManager_get_LogMode() { return BundleStatics()->logMode; }
void AssetBundleManager_set_LogMode(int32_t value) { BundleStatics()->logMode = value; }
String* AssetBundleManager_get_BaseUrl() { return BundleStatics()->baseUrl; }
void AssetBundleManager_set_BaseUrl(String* value) { BundleStatics()->baseUrl = value; }
BundleStringArray* AssetBundleManager_get_ActiveVariants() { return BundleStatics()->activeVariants; }
void AssetBundleManager_set_ActiveVariants(BundleStringArray* value) { BundleStatics()->activeVariants = value; }
// Called by ManifestLoadOperation_Update when the manifest asset is ready. Setting null makes
// LoadBundle refuse ordinary bundles again.
void AssetBundleManager_set_Manifest(kavrin::Object* value) { BundleStatics()->manifest = value; }
kavrin::Object* AssetBundleManager_GetManifestForTests() { return BundleStatics()->manifest; }

ManifestLoadOperation* AssetBundleManager_Initialize(String* manifestBundleName)
{
    // The object has to exist for the queued operation to get its turns, since its component's
    // Update calls UpdateTables.
    BundleServices().createManagerObject();
    // The name is used as given: variants cannot be resolved before there is a manifest.
    AssetBundleManager_LoadBundle(manifestBundleName, true);
    auto* operation = reinterpret_cast<ManifestLoadOperation*>(kavrin_object_new(App_ManifestLoadOperation));
    // The asset type makes GetAsset check that the loaded object really is a manifest.
    ManifestLoadOperation_ctor(operation, manifestBundleName, kavrin_string_new(kBundleManifestAssetName), TypeOf(ZolvaEngine_AssetBundleManifest));
    AssetBundleManager_AddOperation(&operation->base.base.base);
    return operation;
}

ManifestLoadOperation* AssetBundleManager_InitializeForPlatform()
{
    String* folder = BundlePlatform_GetCurrentFolderName();
    // The problem is logged and the load goes on with an empty name, so that the caller still gets
    // an operation to wait on instead of null.
    if (folder == nullptr)
    {
        BundleError("AssetBundleManager: this platform (" + std::to_string(BundleEngine_Platform()) + ") has no bundle folder.");
        folder = kavrin_string_empty();
    }
    return AssetBundleManager_Initialize(folder);
}

BundleAssetLoadOperation* AssetBundleManager_LoadAssetAsync(String* bundleName, String* assetName, kavrin::corlib::TypeObject* type)
{
    BundleLogInfo("Loading " + BundleUtf8(assetName) + " from " + BundleUtf8(bundleName) + " bundle");
    // The same resolved name goes to the load and to the operation. With the unresolved one, the
    // operation would look up "ui" while the tables hold, say, "ui.hd".
    String* resolved = AssetBundleManager_ResolveVariant(bundleName);
    AssetBundleManager_LoadBundle(resolved, false);
    auto* operation = reinterpret_cast<BundleAssetLoadOperation*>(kavrin_object_new(App_BundleAssetLoadOperation));
    BundleAssetLoadOperation_ctor(operation, resolved, assetName, type);
    // Queued after the load was started; UpdateTables picks it up on the manager's next Update, so
    // the caller gets it back still waiting.
    AssetBundleManager_AddOperation(&operation->base.base);
    return operation;
}

BundleSceneLoadOperation* AssetBundleManager_LoadSceneAsync(String* bundleName, String* sceneName, bool additive)
{
    BundleLogInfo("Loading " + BundleUtf8(sceneName) + " from " + BundleUtf8(bundleName) + " bundle");
    // Resolved once for both the load and the operation, as in LoadAssetAsync. The scene name is
    // passed on unchanged.
    String* resolved = AssetBundleManager_ResolveVariant(bundleName);
    AssetBundleManager_LoadBundle(resolved, false);
    auto* operation = reinterpret_cast<BundleSceneLoadOperation*>(kavrin_object_new(App_BundleSceneLoadOperation));
    BundleSceneLoadOperation_ctor(operation, resolved, sceneName, additive);
    AssetBundleManager_AddOperation(&operation->base);
    return operation;
}

// The name is looked up as given, without ResolveVariant, so it has to be the name under which the
// bundle was loaded, variant included.
void AssetBundleManager_UnloadBundle(String* bundleName)
{
    // The dependencies go only with the bundle itself: while it is still counted it needs them.
    if (AssetBundleManager_ReleaseBundle(bundleName))
        AssetBundleManager_UnloadDependencies(bundleName);
}

// Answers in three ways: a record means ready for use, null with an error means failed, and null
// without an error means not loaded yet. A record can also come with an error, when the bundle
// itself is loaded but one of its dependencies failed.
LoadedBundle* AssetBundleManager_GetLoadedBundle(String* bundleName, String*& error)
{
    AssetBundleManagerStatics* s = BundleStatics();
    error = nullptr;
    // A failed download is final for the caller, so it is told apart from a bundle that is merely
    // missing.
    if (kavrin::dictionary_detail::TryGetValue(s->downloadErrors, bundleName, error))
        return nullptr;
    LoadedBundle* record = nullptr;
    if (!kavrin::dictionary_detail::TryGetValue(s->loadedBundles, bundleName, record))
        return nullptr;
    kavrin::Array* held = nullptr;
    // No stored list means no dependencies, so the bundle is ready by itself.
    if (!kavrin::dictionary_detail::TryGetValue(s->dependencies, bundleName, held))
        return record;
    auto* list = reinterpret_cast<BundleStringArray*>(held);
    for (size_t i = 0; i < list->length; ++i)
    {
        String* dependencyError = nullptr;
        if (kavrin::dictionary_detail::TryGetValue(s->downloadErrors, (*list)[i], dependencyError))
        {
            // The first failed dependency ends the search, and the record is still handed out. The
            // list order matters: with a failed name before a missing one the record comes back at
            // once, while the other way round gives null until the missing one has loaded.
            error = dependencyError;
            return record;
        }
        LoadedBundle* dependency = nullptr;
        // A dependency is still on its way, so the bundle is held back; assets loaded now could
        // lack what they refer to.
        if (!kavrin::dictionary_detail::TryGetValue(s->loadedBundles, (*list)[i], dependency))
            return nullptr;
    }
    return record;
}

// Picks the manifest's bundle with the same base name whose variant comes first in activeVariants.
// With active variants "hd", "sd" and the bundles "ui.sd", "ui.hd", "ui.xl", a request for "ui"
// gives the ranks 1, 0 and INT_MAX - 1, so "ui.hd" is returned. A variant in the requested name
// itself is cut off and plays no part.
String* AssetBundleManager_ResolveVariant(String* name)
{
    AssetBundleManagerStatics* s = BundleStatics();
    // Without a manifest there are no candidates and the name comes back unchanged.
    BundleStringArray* candidates = s->manifest != nullptr ? BundleServices().allVariants(s->manifest) : nullptr;
    const std::string text = BundleUtf8(name);
    // The base ends at the first dot. A name without one is taken whole, as find then gives npos.
    const std::string base = text.substr(0, text.find('.'));
    int32_t bestRank = INT_MAX, bestIndex = -1;
    for (size_t i = 0; candidates != nullptr && i < candidates->length; ++i)
    {
        const std::string candidate = BundleUtf8((*candidates)[i]);
        const size_t dot = candidate.find('.');
        if (candidate.substr(0, dot) != base)
            continue;
        const std::string variant = dot == std::string::npos ? std::string() : candidate.substr(dot + 1);
        // The rank for a variant that is not active: worse than any index in activeVariants, but
        // still better than the initial INT_MAX, so such a bundle is taken when nothing else fits.
        int32_t rank = INT_MAX - 1;
        for (size_t v = 0; s->activeVariants != nullptr && v < s->activeVariants->length; ++v)
            if (BundleUtf8((*s->activeVariants)[v]) == variant)
            {
                rank = int32_t(v);
                break;
            }
        // A strict comparison, so among equal ranks the candidate listed first in the manifest
        // wins.
        if (rank < bestRank)
        {
            bestRank = rank;
            bestIndex = int32_t(i);
        }
    }
    // No bundle with variants shares the base name, so this is an ordinary bundle and keeps its
    // name.
    if (bestIndex < 0)
        return name;
    // The best candidate has no active variant, so the choice depends only on the manifest's
    // order; the warning names the bundle taken.
    if (bestRank == INT_MAX - 1)
        Debug_LogText(LogType::Warning, (kBundleVariantWarning + BundleUtf8((*candidates)[size_t(bestIndex)])).c_str(), nullptr);
    return (*candidates)[size_t(bestIndex)];
}

// One pass of the manager. Downloads are taken in first and operations served after them, so an
// operation can use a bundle in the same pass in which its download finished.
void AssetBundleManager_UpdateTables()
{
    AssetBundleManagerStatics* s = BundleStatics();
    const AssetBundleServices& services = BundleServices();
    // Names are collected here and removed after the loop, because the downloads table must not
    // change while it is being enumerated.
    std::vector<String*> finished;
    auto entries = kavrin::dictionary_detail::GetEnumerator(s->downloads);
    while (kavrin::dictionary_detail::EnumeratorMoveNext(&entries))
    {
        String* name = entries._current.key;
        kavrin::Object* download = entries._current.value;
        // The error is asked for before the done state, so a failed download is not mistaken for
        // one that delivered a bundle.
        if (String* error = services.downloadError(download))
        {
            const std::string text = "Failed downloading bundle " + BundleUtf8(name) + " from " + BundleUtf8(services.downloadUrl(download)) + ": " +
                                     BundleUtf8(error);
            kavrin::dictionary_detail::SetItem(s->downloadErrors, name, BundleString(text));
            finished.push_back(name);
            continue;
        }
        if (!services.downloadDone(download))
            continue;
        // A download can succeed and still hold no usable bundle. That is stored as an error as
        // well, so that waiting operations end instead of waiting on.
        AssetBundle* bundle = services.downloadBundle(download);
        if (bundle == nullptr)
            kavrin::dictionary_detail::SetItem(s->downloadErrors, name, BundleString(BundleUtf8(name) + " is not a valid asset bundle."));
        else
        {
            kavrin::dictionary_detail::SetItem(s->loadedBundles, name, LoadedBundle_New(bundle));
            // An information line (errors wait for the operation that asks): a run shows each bundle it loaded.
            BundleLogInfo(BundleUtf8(name) + " is loaded.");
        }
        finished.push_back(name);
    }
    // The bundle was taken from the download above, so the download can now be disposed of. It is
    // read from the table before its entry is removed, since the table is where the pointer is
    // found.
    for (String* name : finished)
    {
        kavrin::Object* download = nullptr;
        kavrin::dictionary_detail::TryGetValue(s->downloads, name, download);
        kavrin::dictionary_detail::Remove(s->downloads, name);
        services.disposeDownload(download);
    }
    // The index moves on only when an operation stays; after RemoveAt the next one has moved into
    // the same place. With A, B, C and A finished, B is served at index 0 next. The count is read
    // afresh on each round for the same reason.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(s->operations);)
    {
        if (BundleLoadOperation_Update_Virtual(kavrin::list_detail::GetItem(s->operations, i)))
            ++i;
        else
            kavrin::list_detail::RemoveAt(s->operations, i);
    }
}

void AssetBundleManager_Update(AssetBundleManager*) { AssetBundleManager_UpdateTables(); }

int32_t AssetBundleManager_LoadedCount() { return kavrin::dictionary_detail::GetCount(BundleStatics()->loadedBundles); }
int32_t AssetBundleManager_DownloadCount() { return kavrin::dictionary_detail::GetCount(BundleStatics()->downloads); }
int32_t AssetBundleManager_OperationCount() { return kavrin::list_detail::GetCount(BundleStatics()->operations); }

namespace
{
bool BundleLoadOperation_Update_Virtual(BundleLoadOperation* self)
{
    // The slot is looked up on the first call and kept, so a pass over many operations does not
    // search by name each time.
    static kavrin::Method* method = BundleOperationSlot("Update");
    return kavrin::CallVirtual<bool>(method, self);
}
}

bool BundleLoadOperation_IsDone_Virtual(BundleLoadOperation* self)
{
    static kavrin::Method* method = BundleOperationSlot("IsDone");
    return kavrin::CallVirtual<bool>(method, self);
}

// Lets a coroutine wait on the operation itself: it goes on stepping while IsDone is false. Asking
// does not advance the work, which happens in the manager's Update.
bool BundleLoadOperation_MoveNext(BundleLoadOperation* self) { return !BundleLoadOperation_IsDone_Virtual(self); }

kavrin::Object* AssetLoadOperation_GetAsset(AssetLoadOperation* self)
{
    // A simulated operation has no request and simply hands out the object it was made with.
    if (kavrin_object_isinst(&self->base.header, App_SimulatedAssetLoadOperation) != nullptr)
        return reinterpret_cast<SimulatedAssetLoadOperation*>(self)->simulatedObject;
    // A ManifestLoadOperation passes this test too, being derived from the bundle operation. Other
    // kinds have no asset to give.
    if (kavrin_object_isinst(&self->base.header, App_BundleAssetLoadOperation) == nullptr)
        return nullptr;
    return BundleAssetLoadOperation_GetAsset(reinterpret_cast<BundleAssetLoadOperation*>(self));
}

// The operation is not put into the manager's list; it is done from the start and needs no turn.
SimulatedAssetLoadOperation* SimulatedAssetLoadOperation_New(kavrin::Object* simulatedObject)
{
    auto* operation = reinterpret_cast<SimulatedAssetLoadOperation*>(kavrin_object_new(App_SimulatedAssetLoadOperation));
    SimulatedAssetLoadOperation_ctor(operation, simulatedObject);
    return operation;
}

// Folder name under which a platform's bundles are kept, also used as the manifest bundle's name
// by InitializeForPlatform. Null means that the platform has none, which callers have to expect.
String* BundlePlatform_GetFolderName(int32_t platform)
{
    switch (platform)
    {
        case 1: return kavrin_string_new("OSX");
        case 2: return kavrin_string_new("Windows");
        case 8: return kavrin_string_new("iOS");
        case 11: return kavrin_string_new("Android");
        case 17: return kavrin_string_new("WebGL");
        default: return nullptr;
    }
}

// Asks the engine for the running platform each time; the result is null where GetFolderName knows
// no folder.
String* BundlePlatform_GetCurrentFolderName() { return BundlePlatform_GetFolderName(BundleEngine_Platform()); }
}

using namespace App;

// Each field of AssetBundleManagerStatics is listed here with its script type, so a field added to
// the struct needs its line as well. Further down, the names "Update" and "IsDone" in the abstract
// operation's registration are the ones BundleOperationSlot searches for, and the derived
// operations register their overrides under the same names.
KAVRIN_BEGIN_CLASS(App_AssetBundleManager, AssetBundleManager, kAppScriptAssembly, "public class App.AssetBundleManager : ZolvaEngine.MonoBehaviour")
    KAVRIN_STATICS(AssetBundleManagerStatics)
    KAVRIN_STATIC_FIELD(logMode, "private static int")
    KAVRIN_STATIC_FIELD(baseUrl, "private static string")
    KAVRIN_STATIC_FIELD(activeVariants, "private static string[]")
    KAVRIN_STATIC_FIELD(manifest, "private static ZolvaEngine.AssetBundleManifest")
    KAVRIN_STATIC_FIELD(loadedBundles, "private static System.Collections.Generic.Dictionary`2<string, App.LoadedBundle>")
    KAVRIN_STATIC_FIELD(downloads, "private static System.Collections.Generic.Dictionary`2<string, ZolvaEngine.WWW>")
    KAVRIN_STATIC_FIELD(downloadErrors, "private static System.Collections.Generic.Dictionary`2<string, string>")
    KAVRIN_STATIC_FIELD(operations, "private static System.Collections.Generic.List`1<object>")
    KAVRIN_STATIC_FIELD(dependencies, "private static System.Collections.Generic.Dictionary`2<string, System.Array>")
    KAVRIN_STATIC_FIELD(developmentServerAllowed, "private static bool")
    KAVRIN_METHOD(AssetBundleManager_cctor, ".cctor()")
    KAVRIN_METHOD(AssetBundleManager_ctor, "public .ctor()")
    KAVRIN_METHOD(AssetBundleManager_Log, "private static Log(kind, text)")
    KAVRIN_METHOD(AssetBundleManager_GetStreamingAssetsUrl, "private static GetStreamingAssetsUrl()")
    KAVRIN_METHOD(AssetBundleManager_SetSourceDirectory, "public static SetSourceDirectory(relativePath)")
    KAVRIN_METHOD(AssetBundleManager_SetSourceUrl, "public static SetSourceUrl(absoluteUrl)")
    KAVRIN_METHOD(AssetBundleManager_AllowDevelopmentServer, "public static AllowDevelopmentServer(allowed)")
    KAVRIN_METHOD(AssetBundleManager_UseDevelopmentServer, "public static UseDevelopmentServer()")
    KAVRIN_METHOD(AssetBundleManager_get_LogMode, "public static get_LogMode()")
    KAVRIN_METHOD(AssetBundleManager_set_LogMode, "public static set_LogMode(value)")
    KAVRIN_METHOD(AssetBundleManager_get_BaseUrl, "public static get_BaseUrl()")
    KAVRIN_METHOD(AssetBundleManager_set_BaseUrl, "public static set_BaseUrl(value)")
    KAVRIN_METHOD(AssetBundleManager_get_ActiveVariants, "public static get_ActiveVariants()")
    KAVRIN_METHOD(AssetBundleManager_set_ActiveVariants, "public static set_ActiveVariants(value)")
    KAVRIN_METHOD(AssetBundleManager_set_Manifest, "public static set_Manifest(value)")
    KAVRIN_METHOD(AssetBundleManager_InitializeForPlatform, "public static InitializeForPlatform()")
    KAVRIN_METHOD(AssetBundleManager_Initialize, "public static Initialize(manifestAssetBundleName)")
    KAVRIN_METHOD(AssetBundleManager_LoadAssetAsync, "public static LoadAssetAsync(assetBundleName, assetName, type)")
    KAVRIN_METHOD(AssetBundleManager_LoadSceneAsync, "public static LoadSceneAsync(assetBundleName, levelName, isAdditive)")
    KAVRIN_METHOD(AssetBundleManager_UnloadBundle, "public static UnloadBundle(assetBundleName)")
    KAVRIN_METHOD(AssetBundleManager_GetLoadedBundle, "public static GetLoadedBundle(assetBundleName, out error)")
    KAVRIN_METHOD(AssetBundleManager_LoadBundle, "protected static LoadBundle(assetBundleName, isManifest)")
    KAVRIN_METHOD(AssetBundleManager_StartBundleDownload, "protected static StartBundleDownload(assetBundleName, isManifest)")
    KAVRIN_METHOD(AssetBundleManager_LoadDependencies, "protected static LoadDependencies(assetBundleName)")
    KAVRIN_METHOD(AssetBundleManager_ResolveVariant, "protected static ResolveVariant(assetBundleName)")
    KAVRIN_METHOD(AssetBundleManager_GetManifestBundleNames, "public static GetManifestBundleNames()")
    KAVRIN_METHOD(AssetBundleManager_ReleaseBundle, "protected static ReleaseBundle(assetBundleName)")
    KAVRIN_METHOD(AssetBundleManager_UnloadDependencies, "protected static UnloadDependencies(assetBundleName)")
    KAVRIN_METHOD(AssetBundleManager_Update, "private Update()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_LoadedBundle, LoadedBundle, kAppScriptAssembly, "public class App.LoadedBundle")
    KAVRIN_FIELD(bundle, "public ZolvaEngine.AssetBundle")
    KAVRIN_FIELD(referenceCount, "public int")
    KAVRIN_METHOD(LoadedBundle_ctor, "public .ctor(assetBundle)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_BundleLoadOperation, BundleLoadOperation, kAppScriptAssembly,
                   "public abstract class App.BundleLoadOperation : System.Object, System.Collections.IEnumerator")
    KAVRIN_METHOD(BundleLoadOperation_ctor, "protected .ctor()")
    KAVRIN_METHOD(BundleLoadOperation_get_Current, "public get_Current()")
    KAVRIN_METHOD(BundleLoadOperation_MoveNext, "public MoveNext()")
    KAVRIN_METHOD(BundleLoadOperation_Reset, "public Reset()")
    KAVRIN_ABSTRACT("public abstract bool Update()")
    KAVRIN_ABSTRACT("public abstract bool IsDone()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_AssetLoadOperation, AssetLoadOperation, kAppScriptAssembly, "public abstract class App.AssetLoadOperation : App.BundleLoadOperation")
    KAVRIN_METHOD(AssetLoadOperation_ctor, "protected .ctor()")
    KAVRIN_METHOD(AssetLoadOperation_GetAsset, "public GetAsset()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_BundleAssetLoadOperation, BundleAssetLoadOperation, kAppScriptAssembly,
                   "public class App.BundleAssetLoadOperation : App.AssetLoadOperation")
    KAVRIN_FIELD(bundleName, "protected string")
    KAVRIN_FIELD(assetName, "protected string")
    KAVRIN_FIELD(error, "protected string")
    KAVRIN_FIELD(assetType, "protected System.Type")
    KAVRIN_FIELD(request, "protected ZolvaEngine.AssetBundleRequest")
    KAVRIN_FIELD(reported, "private bool")
    KAVRIN_METHOD(BundleAssetLoadOperation_ctor, "public .ctor(bundleName, assetName, type)")
    KAVRIN_METHOD(BundleAssetLoadOperation_Update, "public override Update()")
    KAVRIN_METHOD(BundleAssetLoadOperation_IsDone, "public override IsDone()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_SimulatedAssetLoadOperation, SimulatedAssetLoadOperation, kAppScriptAssembly,
                   "public class App.SimulatedAssetLoadOperation : App.AssetLoadOperation")
    KAVRIN_FIELD(simulatedObject, "private object")
    KAVRIN_METHOD(SimulatedAssetLoadOperation_ctor, "public .ctor(simulatedObject)")
    KAVRIN_METHOD(SimulatedAssetLoadOperation_Update, "public override Update()")
    KAVRIN_METHOD(SimulatedAssetLoadOperation_IsDone, "public override IsDone()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ManifestLoadOperation, ManifestLoadOperation, kAppScriptAssembly,
                   "public class App.ManifestLoadOperation : App.BundleAssetLoadOperation")
    KAVRIN_METHOD(ManifestLoadOperation_ctor, "public .ctor(bundleName, assetName, type)")
    KAVRIN_METHOD(ManifestLoadOperation_Update, "public override Update()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_BundleSceneLoadOperation, BundleSceneLoadOperation, kAppScriptAssembly,
                   "public class App.BundleSceneLoadOperation : App.BundleLoadOperation")
    KAVRIN_FIELD(bundleName, "protected string")
    KAVRIN_FIELD(sceneName, "protected string")
    KAVRIN_FIELD(additive, "protected bool")
    KAVRIN_FIELD(error, "protected string")
    KAVRIN_FIELD(request, "protected ZolvaEngine.AsyncOperation")
    KAVRIN_FIELD(reported, "private bool")
    KAVRIN_METHOD(BundleSceneLoadOperation_ctor, "public .ctor(bundleName, levelName, isAdditive)")
    KAVRIN_METHOD(BundleSceneLoadOperation_Update, "public override Update()")
    KAVRIN_METHOD(BundleSceneLoadOperation_IsDone, "public override IsDone()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_BundlePlatform, kavrin::Object, kAppScriptAssembly, "public class App.BundlePlatform")
    KAVRIN_METHOD(BundlePlatform_GetFolderName, "public static GetFolderName(platform)")
    KAVRIN_METHOD(BundlePlatform_GetCurrentFolderName, "public static GetCurrentFolderName()")
KAVRIN_END_CLASS()

