/*
 * Loads a folder of asset bundles in dependency order, requests their assets and unloads them in
 * the opposite order. PlayerLoadContentPackages opens the manifest bundle and hands its names one
 * by one to LoadPackage, which recurses into the dependencies first, then opens the bundle and
 * queues its asset requests. FinishRequests runs once after that, waits for the queued operations,
 * reports failures and releases them. The list of instance ids ties loading to unloading: its
 * order is the load order, and PlayerUnloadContentPackages walks it from the back.
 */
#include "Runtime/Misc/PlayerContentPackages.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    const char* const kManifestBundleName = "Bundles";

    // Bundles in load order; kept as instance ids so a bundle destroyed elsewhere is not touched.
    std::vector<InstanceID> gLoadedPackages;
    // Leaves out the manifest bundle, which gLoadedPackages does hold: three loaded packages make
    // four ids and a count of 3.
    int gPackageCount = 0;

    AssetBundle* LoadedPackage(InstanceID id) { return dynamic_zolva_cast<AssetBundle>(Object::IDToPointer(id)); }

    // The file a package is built into: its name with "/" as "_", then ".bundle".
    core::string PackageFile(const core::string& folder, const core::string& name)
    {
        // For example "maps/forest" becomes "maps_forest.bundle" directly under the folder,
        // without a subfolder.
        std::string file(name.c_str());
        std::replace(file.begin(), file.end(), '/', '_');
        return AppendPathName(folder, core::string((file + ".bundle").c_str()));
    }

    AssetBundleManifest* FindManifest(AssetBundle& bundle)
    {
        for (const auto& entry : bundle.m_Container)
            if (AssetBundleManifest* manifest = dynamic_zolva_cast<AssetBundleManifest>(entry.second.asset))
                return manifest;
        return nullptr;
    }

    // Every asset of the package once. The requests of all packages are queued before any is
    // waited for, so the preload thread reads them in one go.
    struct PackageRequests
    {
        InstanceID bundle;
        // The container key, kept for the error text, with its operation, which FinishRequests
        // releases.
        std::vector<std::pair<core::string, AssetBundleLoadAssetOperation*> > requests;
    };
    std::vector<PackageRequests> gPendingRequests;

    void QueueAllAssets(AssetBundle& bundle)
    {
        PackageRequests package;
        package.bundle = bundle.GetInstanceID();
        for (const auto& entry : bundle.m_Container)
        {
            // Looks back at the last queued key only, so it counts on equal keys standing next to
            // each other: a, a, b gives two requests, for a and b.
            if (!package.requests.empty() && package.requests.back().first == entry.first)
                continue;
            if (AssetBundleLoadAssetOperation* request = LoadAssetAsync(&bundle, entry.first, nullptr, nullptr))
                package.requests.push_back(std::make_pair(entry.first, request));
        }
        // Added even when it has no requests, so the verbose log still reports the package with 0
        // assets.
        gPendingRequests.push_back(std::move(package));
    }

    // The shader a material of a package names resolves when the package loads, and the device
    // runs it (a shader it cannot run draws with the error shader).
    void ReportMaterialShader(Material& material, const AssetBundle* bundle)
    {
        Shader* shader = material.GetShaderPPtr().Get();
        if (shader != nullptr && !shader->IsSupported())
            ErrorStringFormat("The material '%s' of the content package '%s' cannot draw with its shader '%s'.", material.GetName(),
                              bundle != nullptr ? bundle->m_AssetBundleName.c_str() : "", shader->GetName());
        if (!IsPlayerVerbose())
            return;
        if (shader == nullptr)
            LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Material '%s' has no shader", material.GetName());
        else
            LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Material '%s' uses shader '%s'", material.GetName(), shader->GetName());
    }

    void FinishRequests()
    {
        for (PackageRequests& package : gPendingRequests)
        {
            // Looked up afresh because the bundle may have been destroyed since it was queued. Its
            // requests are still released then, but failed assets are not reported.
            AssetBundle* bundle = LoadedPackage(package.bundle);
            int loaded = 0;
            for (auto& request : package.requests)
            {
                if (Object* asset = request.second->GetAsset())
                {
                    ++loaded;
                    if (Material* material = dynamic_zolva_cast<Material>(asset))
                        ReportMaterialShader(*material, bundle);
                }
                else if (bundle != nullptr)
                    ErrorStringFormat("The asset '%s' of the content package '%s' could not be loaded.", request.first.c_str(),
                                      bundle->m_AssetBundleName.c_str());
                // Comes after the last use of the asset and on both paths, loaded or not, so no
                // queued operation keeps its reference.
                request.second->Release();
            }
            if (bundle != nullptr && IsPlayerVerbose())
                LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "Loaded content package '%s': %d assets",
                                bundle->m_AssetBundleName.c_str(), loaded);
        }
        gPendingRequests.clear();
    }

    // Compares the name stored in the bundle with the manifest's name, so a package counts as
    // loaded only while its bundle object exists.
    bool IsLoaded(const core::string& name)
    {
        for (InstanceID id : gLoadedPackages)
            if (AssetBundle* bundle = LoadedPackage(id); bundle != nullptr && bundle->m_AssetBundleName == name)
                return true;
        return false;
    }

    // The package after everything it depends on; a dependency cycle ends where it returns.
    bool LoadPackage(AssetBundleManifest& manifest, const core::string& folder, const core::string& name, std::vector<core::string>& visiting)
    {
        // visiting holds the names on the current recursion path. If A needs B and B needs A, the
        // call for A reaches B, B's call for A returns true here, B is loaded and then A.
        if (IsLoaded(name) || std::find(visiting.begin(), visiting.end(), name) != visiting.end())
            return true;
        visiting.push_back(name);
        bool dependenciesLoaded = true;
        // The call stands left of &&, so the remaining dependencies are still loaded after one has
        // failed.
        for (const core::string& dependency : manifest.GetAllDependencies(name))
            dependenciesLoaded = LoadPackage(manifest, folder, dependency, visiting) && dependenciesLoaded;
        visiting.pop_back();
        if (!dependenciesLoaded)
        {
            ErrorStringFormat("The content package '%s' is not loaded: a package it depends on failed.", name.c_str());
            return false;
        }
        AssetBundle* bundle = LoadAssetBundleFromFile(PackageFile(folder, name), 0);
        if (bundle == nullptr)
        {
            ErrorStringFormat("The content package '%s' could not be loaded.", name.c_str());
            return false;
        }
        // The dependencies have added their ids by now, so this one lands behind them; the reverse
        // walk at unload relies on that.
        gLoadedPackages.push_back(bundle->GetInstanceID());
        ++gPackageCount;
        QueueAllAssets(*bundle);
        return true;
    }
}

int PlayerLoadContentPackages(const core::string& bundlesFolder)
{
    const core::string manifestFile = AppendPathName(bundlesFolder, core::string(kManifestBundleName));
    if (!IsFileCreated(manifestFile))
    {
        if (IsPlayerVerbose())
            LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0, "No content packages: '%s' does not exist",
                            manifestFile.c_str());
        return 0;
    }
    AssetBundle* manifestBundle = LoadAssetBundleFromFile(manifestFile, 0);
    if (manifestBundle == nullptr)
    {
        ErrorStringFormat("The content package manifest '%s' could not be loaded.", manifestFile.c_str());
        return 0;
    }
    // Entered first, so it is unloaded last, and before the search below, so it is also unloaded
    // when it holds no manifest.
    gLoadedPackages.push_back(manifestBundle->GetInstanceID());
    AssetBundleManifest* manifest = FindManifest(*manifestBundle);
    if (manifest == nullptr)
    {
        ErrorStringFormat("The content package manifest '%s' holds no manifest.", manifestFile.c_str());
        return 0;
    }
    std::vector<core::string> visiting;
    // The result is ignored: a failed package has logged its error and the others still get their
    // turn.
    for (const auto& entry : manifest->m_AssetBundleNames)
        LoadPackage(*manifest, bundlesFolder, entry.second, visiting);
    FinishRequests();
    return gPackageCount;
}

int GetPlayerContentPackageCount() { return gPackageCount; }

void PlayerUnloadContentPackages()
{
    // Dependants before what they depend on.
    for (auto it = gLoadedPackages.rbegin(); it != gLoadedPackages.rend(); ++it)
        if (AssetBundle* bundle = LoadedPackage(*it))
            UnloadAssetBundle(bundle, true);
    gLoadedPackages.clear();
    gPackageCount = 0;
}
