// The natives of the script class DownloadHandlerAssetBundle.

#include "Modules/ZolvaWebRequestAssetBundle/Public/DownloadHandlerAssetBundle.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace
{
    core::string BundleHandlerBindingText(kavrin::String* text)
    {
        return text != nullptr ? ScriptingStringToCoreString(FromRuntimeString(text), kMemWebRequest) : core::string();
    }

    // The hash comes by reference and is copied before use.
    intptr_t DownloadHandlerAssetBundle_CreateCached_Injected(kavrin::Object* scriptObject, kavrin::String* url, kavrin::String* name,
                                                              Hash128& hash, uint32_t crc)
    {
        const Hash128 version = hash;
        const core::string urlText = BundleHandlerBindingText(url);
        const core::string nameText = BundleHandlerBindingText(name);
        return reinterpret_cast<intptr_t>(CreateDownloadHandlerAssetBundle(scriptObject, urlText, nameText, version, crc));
    }

    kavrin::Object* DownloadHandlerAssetBundle_get_assetBundle(kavrin::Object* self)
    {
        AssetBundle* bundle = ScriptingPointerSelf<DownloadHandlerAssetBundle>(self).GetAssetBundle();
        return bundle != nullptr ? ScriptingWrapperFor(bundle) : nullptr;
    }

    ScriptingBindingNative s_BundleHandlerCreate("ZolvaEngine.Networking.DownloadHandlerAssetBundle::CreateCached_Injected",
                                                 &DownloadHandlerAssetBundle_CreateCached_Injected);
    ScriptingBindingNative s_BundleHandlerGet("ZolvaEngine.Networking.DownloadHandlerAssetBundle::get_assetBundle",
                                              &DownloadHandlerAssetBundle_get_assetBundle);
}
