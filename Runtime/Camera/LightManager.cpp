#include "Runtime/Camera/LightManager.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
    LightManager* gLightManager = nullptr;
}

void LightManager::AddLight(Light& light)
{
    light.RemoveFromList();
    m_Lights.push_back(light);
}

void LightManager::RemoveLight(Light& light)
{
    light.RemoveFromList();
}

void InitializeLightManager()
{
    if (gLightManager == nullptr)
        gLightManager = ZOLVA_NEW(LightManager, kMemDefault)();
}

void CleanupLightManager()
{
    if (gLightManager == nullptr)
        return;
    ZOLVA_DELETE(gLightManager, kMemDefault);
    gLightManager = nullptr;
}

LightManager* GetLightManagerPtr()
{
    return gLightManager;
}
