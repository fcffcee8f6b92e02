/*
 * Answers false without the asset-bundle module; otherwise forwards the question to it.
 */
#include "Runtime/Misc/IAssetBundle.h"

#include "Runtime/BaseClasses/ModuleInterfaces.h"

bool IsAssetBundleClass(const RTTI& type)
{
    IAssetBundle* module = GetAssetBundleInterface();
    return module != nullptr && module->IsAssetBundleClass(type);
}
