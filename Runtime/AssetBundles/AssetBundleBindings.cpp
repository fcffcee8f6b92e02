// The natives of the asset-bundle module's script classes: ZolvaEngine.AssetBundle (load from
// bytes, asset requests, unload), ZolvaEngine.AssetBundleRequest (the asset) and
// ZolvaEngine.AssetBundleManifest (hashes, dependencies, variants).

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleLoadAssetOperation.h"
#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingArrayConversions.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace
{
    // Index into the array returned by GetAssetBundleScriptingClasses; it has to follow that
    // array's order.
    enum { kAssetBundleRequestClassEntry = 1 };

    // A null script string becomes an empty one, so the natives below can pass names on without a
    // null check.
    core::string AssetBundleBindingText(kavrin::String* text)
    {
        return text != nullptr ? ScriptingStringToCoreString(FromRuntimeString(text), kMemTempAlloc) : core::string();
    }

    // The bytes are read in place: the load runs to its end inside the call. Null or empty bytes
    // give null without a message.
    ScriptingObjectPtr AssetBundle_LoadFromMemory_Internal(ScriptingArrayPtr binary, uint32_t crc)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ScriptingByteArrayView(binary, bytes);
        if (bytes.empty())
            return nullptr;
        AssetBundle* bundle = LoadAssetBundleFromMemorySync(bytes, crc);
        // A failed load gives the script null, the same result as empty input.
        return bundle != nullptr ? ScriptingWrapperFor(bundle) : nullptr;
    }

    // Starts the request and returns its script wrapper at once; the asset is fetched later
    // through AssetBundleRequest_get_asset. The requested type is used twice: its engine type
    // narrows the load, and its script class is stored on the operation to filter the results.
    ScriptingObjectPtr AssetBundle_LoadAssetAsync_Internal(ScriptingObjectPtr self, kavrin::String* name, ScriptingObjectPtr type)
    {
        AssetBundle* bundle = static_cast<AssetBundle*>(ScriptingEngineSelf(self, *TypeOf<AssetBundle>()));
        // The exception is created inside the block but raised after it, when the name and error
        // strings are already destroyed. Raising it inside could skip their destructors, depending
        // on how the script runtime unwinds.
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr request = nullptr;
        {
            const core::string assetName = AssetBundleBindingText(name);
            // A null type leaves both the script class and the engine type null, which means no
            // type filter on the request.
            ScriptingClassPtr klass = type != nullptr ? ScriptingClassFromSystemType(type) : nullptr;
            // Script components ask for the engine type MonoBehaviour; the script class picks among them.
            const RTTI* nativeType = klass != nullptr ? FindNativeTypeForScriptClass(klass) : nullptr;
            core::string error;
            AssetBundleLoadAssetOperation* operation = LoadAssetAsync(bundle, assetName, nativeType, &error);
            if (operation == nullptr)
                exception = CreateInvalidOperationException("%s", error.c_str());
            else
            {
                // AssetBundleRequest_get_asset reads this class back, so it is set before the
                // script receives the request.
                operation->SetScriptClass(klass);
                void** classes = GetAssetBundleScriptingClasses();
                request = WrapAsyncOperationForScript(
                    operation, classes != nullptr ? static_cast<ScriptingClassPtr>(classes[kAssetBundleRequestClassEntry]) : nullptr);
            }
        }
        if (exception != nullptr)
            ScriptingRaiseException(exception);
        return request;
    }

    void AssetBundle_Unload(ScriptingObjectPtr self, bool unloadAllLoadedObjects)
    {
        UnloadAssetBundle(static_cast<AssetBundle*>(ScriptingEngineSelf(self, *TypeOf<AssetBundle>())), unloadAllLoadedObjects);
    }

    // Waits for the request when it is not done; then the first object it loaded, in load order,
    // whose script object is of the requested class.
    ScriptingObjectPtr AssetBundleRequest_get_asset(ScriptingObjectPtr self)
    {
        AssetBundleLoadAssetOperation& operation = ScriptingObjectWithIntPtrField<AssetBundleLoadAssetOperation>(self).GetReference();
        // Has to run before the candidate IDs are read, even when a class filter makes its own
        // result unused, because this call does the waiting.
        Object* first = operation.GetAsset();
        ScriptingClassPtr klass = operation.GetScriptClass();
        // No class was requested, so the first asset is returned unfiltered.
        if (klass == nullptr)
            return first != nullptr ? ScriptingWrapperFor(first) : nullptr;
        // The engine type alone cannot tell two script classes apart: for a request for one
        // MonoBehaviour class, candidates of another are passed over here. An ID whose object no
        // longer exists resolves to null and is skipped as well.
        for (InstanceID id : operation.GetCandidateIDs())
        {
            Object* object = Object::IDToPointer(id);
            ScriptingObjectPtr wrapper = object != nullptr ? ScriptingWrapperFor(object) : nullptr;
            if (wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
                return wrapper;
        }
        // Nothing of the requested class was found; null is returned even if the operation did
        // load some other object.
        return nullptr;
    }

    // Dereferences the result directly, so it relies on ScriptingEngineSelf returning an object.
    // The manifest natives below all resolve their script object through it.
    AssetBundleManifest& ManifestSelf(ScriptingObjectPtr self)
    {
        return *static_cast<AssetBundleManifest*>(ScriptingEngineSelf(self, *TypeOf<AssetBundleManifest>()));
    }

    ScriptingArrayPtr AssetBundleManifest_GetAllAssetBundlesWithVariant(ScriptingObjectPtr self)
    {
        return StringVectorToScriptingArray(ManifestSelf(self).GetAllAssetBundlesWithVariant());
    }

    ScriptingArrayPtr AssetBundleManifest_GetAllAssetBundles(ScriptingObjectPtr self)
    {
        return StringVectorToScriptingArray(ManifestSelf(self).GetAllAssetBundles());
    }

    ScriptingArrayPtr AssetBundleManifest_GetAllDependencies(ScriptingObjectPtr self, kavrin::String* assetBundleName)
    {
        AssetBundleManifest& manifest = ManifestSelf(self);
        return StringVectorToScriptingArray(manifest.GetAllDependencies(AssetBundleBindingText(assetBundleName)));
    }

    // The hash goes back through the reference parameter instead of a return value. A null bundle
    // name is looked up as an empty string.
    void AssetBundleManifest_GetAssetBundleHash(ScriptingObjectPtr manifest, kavrin::String* assetBundleName, Hash128& hash)
    {
        AssetBundleManifest& self = ManifestSelf(manifest);
        hash = self.GetAssetBundleHash(AssetBundleBindingText(assetBundleName));
    }

    // These objects are built during static initialization, each pairing a script method's full
    // name with its native. The text has to match the script declaration exactly, so renaming a
    // method there needs the same change here, and the parameters have to keep the same order and
    // types.
    ScriptingBindingNative s_LoadFromMemory("ZolvaEngine.AssetBundle::LoadFromMemory_Internal", &AssetBundle_LoadFromMemory_Internal);
    ScriptingBindingNative s_LoadAssetAsync("ZolvaEngine.AssetBundle::LoadAssetAsync_Internal", &AssetBundle_LoadAssetAsync_Internal);
    ScriptingBindingNative s_Unload("ZolvaEngine.AssetBundle::Unload", &AssetBundle_Unload);
    ScriptingBindingNative s_GetAsset("ZolvaEngine.AssetBundleRequest::get_asset", &AssetBundleRequest_get_asset);
    ScriptingBindingNative s_WithVariant("ZolvaEngine.AssetBundleManifest::GetAllAssetBundlesWithVariant",
                                         &AssetBundleManifest_GetAllAssetBundlesWithVariant);
    ScriptingBindingNative s_AllBundles("ZolvaEngine.AssetBundleManifest::GetAllAssetBundles", &AssetBundleManifest_GetAllAssetBundles);
    ScriptingBindingNative s_AllDependencies("ZolvaEngine.AssetBundleManifest::GetAllDependencies", &AssetBundleManifest_GetAllDependencies);
    // Bound under the INTERNAL_CALL_ name, unlike the other manifest methods; this is the native
    // with the reference parameter.
    ScriptingBindingNative s_BundleHash("ZolvaEngine.AssetBundleManifest::INTERNAL_CALL_GetAssetBundleHash",
                                        &AssetBundleManifest_GetAssetBundleHash);
}
