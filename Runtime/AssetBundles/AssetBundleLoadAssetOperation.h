#pragma once

// An asset request on a loaded bundle: on the main thread it picks the container entries that
// match the name and type and gathers their preload ranges; on the preload thread it follows those
// objects through the preload tables of the bundle and of the bundles it depends on, and reads
// what is not loaded yet; the main thread integrates what was read, like any load operation.
// Requests are registered with the bundle manager while they exist, so that an unused-asset scan
// keeps the objects of finished requests.

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class AssetBundleLoadAssetOperation : public LoadOperation
{
public:
    // type: the requested type (null: any). allMatches keeps every matching entry instead of
    // stopping at the first exact one.
    AssetBundleLoadAssetOperation(MemLabelId label, AssetBundle* bundle, const core::string& name, const RTTI* type, bool allMatches);
    ~AssetBundleLoadAssetOperation() override;

    void RunOnPreloadThread() override;
    // The first candidate that loads as the requested type; completes the preload work first
    // when the request is not done (blocking).
    Object* GetAsset();

    // The script class a script request asked for (finer than the engine type: script components).
    void SetScriptClass(ScriptingClassPtr klass) { m_ScriptClass = klass; }
    ScriptingClassPtr GetScriptClass() const { return m_ScriptClass; }

    const dynamic_array<InstanceID>& GetCandidateIDs() const { return m_CandidateIDs; }
    const dynamic_array<InstanceID>& GetPreloadIDs() const { return m_PreloadIDs; }
    const dynamic_array<InstanceID>& GetLoadedPreloadIDs() const { return m_LoadedPreloadIDs; }

private:
    void CollectCandidates(AssetBundle& bundle, AssetBundle::Range range, bool allMatches);
    void AddDependencies(dynamic_array<InstanceID>& ids);

    InstanceID m_AssetBundleInstanceID;
    core::string m_AssetBundleName;
    core::string m_AssetName;
    const RTTI* m_Type;
    dynamic_array<InstanceID> m_CandidateIDs;
    dynamic_array<InstanceID> m_PreloadIDs;
    dynamic_array<InstanceID> m_LoadedPreloadIDs;
    ScriptingClassPtr m_ScriptClass = nullptr;
};

// The entry behind the script call: a queued request (the caller's reference), or null with
// outError set for a bundle of streamed scenes.
AssetBundleLoadAssetOperation* LoadAssetAsync(AssetBundle* bundle, const core::string& name, const RTTI* type, core::string* outError);
