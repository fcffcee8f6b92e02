// The asset-bundle module's script classes ("ZolvaEngine.AssetBundleModule.dll"): AssetBundle
// (load from bytes, asset requests with their argument checks, unload), AssetBundleRequest (the
// requested asset), AssetBundleCreateRequest, AssetBundleManifest (hashes, dependencies,
// variants) and CachedAssetBundle (a bundle's name and version in the download cache).

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/AssetBundleModule/AssetBundleModule.h"
#include "Scripts/Engine/CoreModule/AsyncOperation.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
// Exposes the asset-bundle classes to script through native bindings plus a thin layer of C++
// wrappers. The KAVRIN_EXTERN lines name the native functions, the wrappers add default arguments,
// argument checks or a by-value result, and the class tables at the end tie both kinds to script
// signatures. Bundle contents and manifest data stay on the native side; only CachedAssetBundle
// carries fields of its own. Script is meant to enter through the public wrappers, because the
// internal bindings below them repeat none of the checks.
struct AssetBundleManifest { Object base; };
// Adds no field to AsyncOperation: the loaded asset is asked for through the get_asset binding
// rather than kept here.
struct AssetBundleRequest { AsyncOperation base; };
struct AssetBundleCreateRequest { AsyncOperation base; };

namespace
{
using kavrin::String;
using TypeObject = kavrin::corlib::TypeObject;
using StringArray = kavrin::ArrayOf<String*>;

KAVRIN_EXTERN(AssetBundle_LoadFromMemory_Internal, "ZolvaEngine.AssetBundle::LoadFromMemory_Internal(System.Byte[],System.UInt32)",
              AssetBundle*(kavrin::ArrayOf<uint8_t>*, uint32_t));
// Does no checking on this side of the binding; AssetBundle_LoadAssetAsync has to validate name
// and type before calling it.
KAVRIN_EXTERN(AssetBundle_LoadAssetAsync_Internal, "ZolvaEngine.AssetBundle::LoadAssetAsync_Internal(System.String,System.Type)",
              AssetBundleRequest*(AssetBundle*, String*, TypeObject*));
KAVRIN_EXTERN(AssetBundle_Unload, "ZolvaEngine.AssetBundle::Unload(System.Boolean)", void(AssetBundle*, bool));
KAVRIN_EXTERN(AssetBundleRequest_get_asset, "ZolvaEngine.AssetBundleRequest::get_asset()", Object*(AssetBundleRequest*));
KAVRIN_EXTERN(AssetBundleManifest_GetAllAssetBundles, "ZolvaEngine.AssetBundleManifest::GetAllAssetBundles()", StringArray*(AssetBundleManifest*));
KAVRIN_EXTERN(AssetBundleManifest_GetAllAssetBundlesWithVariant, "ZolvaEngine.AssetBundleManifest::GetAllAssetBundlesWithVariant()",
              StringArray*(AssetBundleManifest*));
// The hash comes back through the reference parameter, since the binding itself returns void.
// AssetBundleManifest_GetAssetBundleHash turns that into an ordinary return value.
KAVRIN_EXTERN(AssetBundleManifest_INTERNAL_CALL_GetAssetBundleHash,
              "ZolvaEngine.AssetBundleManifest::INTERNAL_CALL_GetAssetBundleHash(ZolvaEngine.AssetBundleManifest,System.String,ZolvaEngine.Hash128&)",
              void(AssetBundleManifest*, String*, Hash128&));
KAVRIN_EXTERN(AssetBundleManifest_GetAllDependencies, "ZolvaEngine.AssetBundleManifest::GetAllDependencies(System.String)",
              StringArray*(AssetBundleManifest*, String*));

// Takes the same path as the overload with a checksum, passing 0 for crc.
AssetBundle* AssetBundle_LoadFromMemory(kavrin::ArrayOf<uint8_t>* binary) { return AssetBundle_LoadFromMemory_Internal(binary, 0); }
// The C++ name differs from the one-argument form, but both are registered to script as
// LoadFromMemory and are told apart by their parameters.
AssetBundle* AssetBundle_LoadFromMemoryWithCrc(kavrin::ArrayOf<uint8_t>* binary, uint32_t crc)
{
    return AssetBundle_LoadFromMemory_Internal(binary, crc);
}

// Validates in a fixed order, name before type, so a call with both null reports "name". Nothing
// returns after a raise, so the function relies on the raise calls not coming back.
AssetBundleRequest* AssetBundle_LoadAssetAsync(AssetBundle* self, String* name, TypeObject* type)
{
    // Must come before the length test, which reads the string.
    if (!name)
        kavrin_raise_argument_null("name");
    // An empty name is a different error from a null one: it raises a plain argument exception
    // with a message, not the argument-null kind.
    if (kavrin_string_length(name) == 0)
        kavrin_raise_argument("The AssetBundle 'name' cannot be empty.", "name");
    if (!type)
        kavrin_raise_argument_null("type");
    return AssetBundle_LoadAssetAsync_Internal(self, name, type);
}

// Zeroed first: a name the manifest does not list leaves the hash all zero.
Hash128 AssetBundleManifest_GetAssetBundleHash(AssetBundleManifest* self, String* assetBundleName)
{
    Hash128 hash{};
    // hash is passed by reference, so whatever the native side writes is what the next line
    // returns.
    AssetBundleManifest_INTERNAL_CALL_GetAssetBundleHash(self, assetBundleName, hash);
    return hash;
}

// Fills a value type in place through self. The string is kept by reference, while the hash is
// copied whole.
void CachedAssetBundle_ctor(CachedAssetBundle* self, String* name, Hash128 hash)
{
    self->name = name;
    self->hash = hash;
}
String* CachedAssetBundle_get_name(CachedAssetBundle* self) { return self->name; }
Hash128 CachedAssetBundle_get_hash(CachedAssetBundle* self) { return self->hash; }

// Neither request type has fields of its own to set up, so both constructors are empty and exist
// to give script a .ctor to bind.
void AssetBundleRequest_ctor(AssetBundleRequest*) {}
void AssetBundleCreateRequest_ctor(AssetBundleCreateRequest*) {}
}
}

using namespace ZolvaEngine;

// The tables list wrappers and raw bindings side by side. Where no wrapper exists, as with Unload
// or GetAllDependencies, the public script method is the native binding itself. A signature text
// here has to match the parameters of the function it names.
KAVRIN_BEGIN_CLASS(ZolvaEngine_AssetBundle, AssetBundle, kAssetBundleModuleAssembly, "public sealed class ZolvaEngine.AssetBundle : ZolvaEngine.Object")
    KAVRIN_METHOD(AssetBundle_LoadFromMemory, "public static LoadFromMemory(binary)")
    KAVRIN_METHOD(AssetBundle_LoadFromMemoryWithCrc, "public static LoadFromMemory(binary, crc)")
    KAVRIN_METHOD(AssetBundle_LoadFromMemory_Internal, "internal static LoadFromMemory_Internal(binary, crc)")
    KAVRIN_METHOD(AssetBundle_LoadAssetAsync, "public LoadAssetAsync(name, type)")
    KAVRIN_METHOD(AssetBundle_LoadAssetAsync_Internal, "private LoadAssetAsync_Internal(name, type)")
    KAVRIN_METHOD(AssetBundle_Unload, "public Unload(unloadAllLoadedObjects)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AssetBundleManifest, AssetBundleManifest, kAssetBundleModuleAssembly,
                   "public class ZolvaEngine.AssetBundleManifest : ZolvaEngine.Object")
    KAVRIN_METHOD(AssetBundleManifest_GetAllAssetBundles, "public GetAllAssetBundles()")
    KAVRIN_METHOD(AssetBundleManifest_GetAllAssetBundlesWithVariant, "public GetAllAssetBundlesWithVariant()")
    KAVRIN_METHOD(AssetBundleManifest_GetAllDependencies, "public GetAllDependencies(assetBundleName)")
    KAVRIN_METHOD(AssetBundleManifest_GetAssetBundleHash, "public GetAssetBundleHash(assetBundleName)")
    KAVRIN_METHOD(AssetBundleManifest_INTERNAL_CALL_GetAssetBundleHash,
                  "private static INTERNAL_CALL_GetAssetBundleHash(self, assetBundleName, out value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AssetBundleRequest, AssetBundleRequest, kAssetBundleModuleAssembly,
                   "public class ZolvaEngine.AssetBundleRequest : ZolvaEngine.AsyncOperation")
    KAVRIN_METHOD(AssetBundleRequest_ctor, "public .ctor()")
    KAVRIN_METHOD(AssetBundleRequest_get_asset, "public get_asset()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_AssetBundleCreateRequest, AssetBundleCreateRequest, kAssetBundleModuleAssembly,
                   "public class ZolvaEngine.AssetBundleCreateRequest : ZolvaEngine.AsyncOperation")
    KAVRIN_METHOD(AssetBundleCreateRequest_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_CachedAssetBundle, CachedAssetBundle, kAssetBundleModuleAssembly, "public struct ZolvaEngine.CachedAssetBundle")
    KAVRIN_FIELD(name, "private")
    KAVRIN_FIELD(hash, "private")
    KAVRIN_METHOD(CachedAssetBundle_ctor, "public .ctor(name, hash)")
    KAVRIN_METHOD(CachedAssetBundle_get_name, "public get_name()")
    KAVRIN_METHOD(CachedAssetBundle_get_hash, "public get_hash()")
KAVRIN_END_CLASS()
