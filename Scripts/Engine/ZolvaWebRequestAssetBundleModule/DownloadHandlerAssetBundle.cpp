// The asset-bundle request module ("ZolvaEngine.ZolvaWebRequestAssetBundleModule.dll"):
// DownloadHandlerAssetBundle turns the received data into an asset bundle (with a download cache
// keyed by name and hash); ZolvaWebRequestAssetBundle builds the GET request that uses it.

#include "Scripts/Engine/ZolvaWebRequestAssetBundleModule/DownloadHandlerAssetBundle.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine::Networking
{
namespace
{
// Creates the download handler for asset bundles and the GET request that carries it. Construction
// runs from DownloadHandlerAssetBundle_New through the constructor to the native create call,
// whose result lands in the base handler's m_Ptr; release is left to the base class. The finished
// bundle is read back from the native side, while raw bytes and text are refused with an
// exception. The functions in the unnamed namespace are reachable only through the class tables at
// the end or the three exported functions.
constexpr const char kZolvaWebRequestAssetBundleModuleAssembly[] = "ZolvaEngine.ZolvaWebRequestAssetBundleModule.dll";

// The signature string is the name the native is bound by, and the C++ type below it must describe
// the same parameters, including the hash passed by reference.
KAVRIN_EXTERN(DownloadHandlerAssetBundle_CreateCached_Injected,
              "ZolvaEngine.Networking.DownloadHandlerAssetBundle::CreateCached_Injected(ZolvaEngine.Networking.DownloadHandlerAssetBundle,System.String,System.String,ZolvaEngine.Hash128&,System.UInt32)",
              intptr_t(DownloadHandlerAssetBundle*, kavrin::String*, kavrin::String*, Hash128&, uint32_t));
KAVRIN_EXTERN(DownloadHandlerAssetBundle_get_assetBundle_Native, "ZolvaEngine.Networking.DownloadHandlerAssetBundle::get_assetBundle()",
              AssetBundle*(DownloadHandlerAssetBundle*));

intptr_t DownloadHandlerAssetBundle_CreateCached(DownloadHandlerAssetBundle* obj, kavrin::String* url, kavrin::String* name, Hash128 hash,
                                                 uint32_t crc)
{
    // The hash crosses by address: a local copy, so the native never sees the caller's storage.
    Hash128 local = hash;
    return DownloadHandlerAssetBundle_CreateCached_Injected(obj, url, name, local, crc);
}

// Stores the native handler where the base class's Dispose looks for it. It overwrites m_Ptr
// without releasing an earlier value, so it may run only once per object.
void DownloadHandlerAssetBundle_InternalCreateAssetBundleCached(DownloadHandlerAssetBundle* self, kavrin::String* url, kavrin::String* name,
                                                                Hash128 hash, uint32_t crc)
{
    self->base.m_Ptr = DownloadHandlerAssetBundle_CreateCached(self, url, name, hash, crc);
}

void DownloadHandlerAssetBundle_ctor(DownloadHandlerAssetBundle* self, kavrin::String* url, kavrin::String* name, Hash128 hash, uint32_t crc)
{
    DownloadHandlerAssetBundle_InternalCreateAssetBundleCached(self, url, name, hash, crc);
}

// Being marked noreturn lets the overrides below, which have a return type, end in this call
// without a return statement.
[[noreturn]] void RaiseNotSupported(const char* message)
{
    kavrin_raise_exception(kavrin_exception_from_class_msg(System_NotSupportedException, message));
}

// Overrides the base's virtual GetData, so reading the data property of this handler raises and
// does not return null.
kavrin::ArrayOf<uint8_t>* DownloadHandlerAssetBundle_GetData(DownloadHandlerAssetBundle*)
{
    RaiseNotSupported("Raw data access is not supported for asset bundles");
}

// Needs its own override: the base GetText would call GetData and raise the message about raw data
// where the caller asked for text.
kavrin::String* DownloadHandlerAssetBundle_GetText(DownloadHandlerAssetBundle*)
{
    RaiseNotSupported("String access is not supported for asset bundles");
}

ZolvaWebRequest* ZolvaWebRequestAssetBundle_GetAssetBundle(kavrin::String* uri, CachedAssetBundle cachedAssetBundle, uint32_t crc)
{
    DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle_New(uri, cachedAssetBundle.name, cachedAssetBundle.hash, crc);
    // The base is the first member, so its address is that of the handler object itself, and
    // virtual calls made through it still reach the overrides above.
    return ZolvaWebRequest_NewWithHandlers(uri, kavrin_string_new("GET"), &handler->base, nullptr);
}
}

// Allocation does not run the constructor, so the two steps must stay together; without the
// second, m_Ptr would never receive the native handler.
DownloadHandlerAssetBundle* DownloadHandlerAssetBundle_New(kavrin::String* url, kavrin::String* name, Hash128 hash, uint32_t crc)
{
    auto* handler = reinterpret_cast<DownloadHandlerAssetBundle*>(kavrin_object_new(ZolvaEngine_Networking_DownloadHandlerAssetBundle));
    DownloadHandlerAssetBundle_ctor(handler, url, name, hash, crc);
    return handler;
}

// Asks the native side on every call; no bundle is kept in the script object.
AssetBundle* DownloadHandlerAssetBundle_get_assetBundle(DownloadHandlerAssetBundle* self)
{
    return DownloadHandlerAssetBundle_get_assetBundle_Native(self);
}

// Lets C++ callers pass name and hash separately; they are packed into a CachedAssetBundle here
// because the script method takes them as one value.
ZolvaWebRequest* GetAssetBundleRequest(kavrin::String* uri, kavrin::String* name, Hash128 hash, uint32_t crc)
{
    return ZolvaWebRequestAssetBundle_GetAssetBundle(uri, CachedAssetBundle{name, hash}, crc);
}
}

using namespace ZolvaEngine;
using namespace ZolvaEngine::Networking;

// The override marks on GetData and GetText match the virtual methods of DownloadHandler. Dispose
// and Finalize are not listed, since the base class's versions work on the same m_Ptr.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_DownloadHandlerAssetBundle, DownloadHandlerAssetBundle, kZolvaWebRequestAssetBundleModuleAssembly,
                   "public sealed class ZolvaEngine.Networking.DownloadHandlerAssetBundle : ZolvaEngine.Networking.DownloadHandler")
    KAVRIN_METHOD(DownloadHandlerAssetBundle_ctor, "public .ctor(url, name, hash, crc)")
    KAVRIN_METHOD(DownloadHandlerAssetBundle_CreateCached, "internal static CreateCached(obj, url, name, hash, crc)")
    KAVRIN_METHOD(DownloadHandlerAssetBundle_InternalCreateAssetBundleCached, "private InternalCreateAssetBundleCached(url, name, hash, crc)")
    KAVRIN_METHOD(DownloadHandlerAssetBundle_GetData, "protected override GetData()")
    KAVRIN_METHOD(DownloadHandlerAssetBundle_GetText, "protected override GetText()")
    KAVRIN_METHOD(DownloadHandlerAssetBundle_get_assetBundle, "public get_assetBundle()")
    KAVRIN_METHOD(DownloadHandlerAssetBundle_CreateCached_Injected, "private static CreateCached_Injected(obj, url, name, ref hash, crc)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Networking_ZolvaWebRequestAssetBundle, kavrin::Object, kZolvaWebRequestAssetBundleModuleAssembly,
                   "public static class ZolvaEngine.Networking.ZolvaWebRequestAssetBundle")
    KAVRIN_METHOD(ZolvaWebRequestAssetBundle_GetAssetBundle, "public static GetAssetBundle(uri, cachedAssetBundle, crc)")
KAVRIN_END_CLASS()
