#pragma once

// What the object operations ask of the asset-bundle module (reached through
// GetAssetBundleInterface, null while the module is absent).

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

#include <vector>

class IAssetBundle
{
public:
    virtual ~IAssetBundle() {}
    // Whether objects of the class are asset bundles.
    virtual bool IsAssetBundleClass(const RTTI& type) = 0;
    // The module's objects that must survive an unused-asset collection.
    virtual void CollectAssetBundleObjectsInUse(dynamic_array<InstanceID>& out) = 0;
    // The path prefix under which the files of loaded bundles are found.
    virtual const char* GetArchiveProtocol() { return "archive:/"; }
    // The files of a scene inside a loaded bundle; false when no loaded bundle holds it.
    virtual bool ResolveSceneFiles(const core::string& sceneName, core::string& outScenePath, core::string& outSceneFile,
        core::string& outSharedAssetsFile) { return false; }
    // Adds to ids what the named bundles' preload tables list for them, sorted into load order.
    virtual void AddPreloadDependencies(const std::vector<core::string>& dependencyNames, dynamic_array<InstanceID>& ids, bool scriptsOnly) {}
    // Appends the preload ranges of a bundle's entries for path; false when none matched.
    virtual bool CollectPreloadDataForPath(Object* object, const core::string& path, dynamic_array<InstanceID>& ids) { return false; }
};

// Whether the asset-bundle module exists and says objects of the class are asset bundles.
bool IsAssetBundleClass(const RTTI& type);
