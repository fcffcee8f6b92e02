#pragma once

// ZolvaEngine.WWW's layout and the rules its tests name.

#include "Scripts/Engine/AssetBundleModule/AssetBundleModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/ZolvaWebRequestModule/ZolvaWebRequestModule.h"

namespace ZolvaEngine
{
struct WWW
{
    CustomYieldInstruction base;
    Networking::ZolvaWebRequest* m_WebRequest;
    AssetBundle* m_AssetBundle;
};

// The reason phrase of an HTTP status code (HTTP/1.1), empty for codes without one.
const char* StatusCodeName(int64_t code);
// True once the request is done; waits (bounded) only for local file URLs.
bool WWW_WaitUntilDoneIfPossible(WWW* self);

// The public members the application's scripts call.
WWW* WWW_LoadFromCacheOrDownload(kavrin::String* url, Hash128 hash, uint32_t crc);
bool WWW_get_isDone(WWW* self);
kavrin::String* WWW_get_error(WWW* self);
AssetBundle* WWW_get_assetBundle(WWW* self);
void WWW_Dispose(WWW* self);
}
