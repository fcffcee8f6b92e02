// The collection instances of App.AssetBundleManager's tables (AssetBundleManager.h).

#include "Scripts/App/Services/AssetBundleManager.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/App/AppAssembly.h"

using App::kAppScriptAssembly;

KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_LoadedBundle, kavrin::String*, App::LoadedBundle*, "string", "App.LoadedBundle", kAppScriptAssembly)
KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_BundleWWW, kavrin::String*, kavrin::Object*, "string", "ZolvaEngine.WWW", kAppScriptAssembly)
// The dependency lists are string arrays, held as arrays.
KAVRIN_DICTIONARY_INSTANCE(Dictionary_AppString_BundleStringArray, kavrin::String*, kavrin::Array*, "string", "System.Array", kAppScriptAssembly)
