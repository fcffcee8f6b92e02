#pragma once

// The asset-bundle module's layouts that other script modules name (the download handler of bundle
// requests and the download class).

#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
inline constexpr const char kAssetBundleModuleAssembly[] = "ZolvaEngine.AssetBundleModule.dll";

struct AssetBundle { Object base; };

// A bundle's name and version in the download cache.
struct CachedAssetBundle
{
    kavrin::String* name;
    Hash128 hash;
};
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_AssetBundle);
KAVRIN_DECLARE_CLASS(ZolvaEngine_CachedAssetBundle);
