#pragma once

// What the object operations ask of the asset-bundle module (reached through
// GetAssetBundleInterface, null while the module is absent).

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"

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
};

// Whether the asset-bundle module exists and says objects of the class are asset bundles.
bool IsAssetBundleClass(const RTTI& type);
