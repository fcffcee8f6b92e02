#pragma once

// ZolvaEngine.Networking.DownloadHandlerAssetBundle's layout and the members the download class
// calls.

#include "Scripts/Engine/AssetBundleModule/AssetBundleModule.h"
#include "Scripts/Engine/ZolvaWebRequestModule/ZolvaWebRequestModule.h"

namespace ZolvaEngine::Networking
{
struct DownloadHandlerAssetBundle { DownloadHandler base; };

DownloadHandlerAssetBundle* DownloadHandlerAssetBundle_New(kavrin::String* url, kavrin::String* name, Hash128 hash, uint32_t crc);
AssetBundle* DownloadHandlerAssetBundle_get_assetBundle(DownloadHandlerAssetBundle* self);
// ZolvaWebRequestAssetBundle.GetAssetBundle with the cached bundle's parts.
ZolvaWebRequest* GetAssetBundleRequest(kavrin::String* uri, kavrin::String* name, Hash128 hash, uint32_t crc);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Networking_DownloadHandlerAssetBundle);
