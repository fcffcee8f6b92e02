#pragma once

// The engine's lights while they are active and enabled, in the order they were added (culling
// and the main-light choice walk this list). Main thread only.

#include "Runtime/Camera/Light.h"
#include "Runtime/Containers/ListElement.h"

class Light;

// The engine's lights while active and enabled, in the order they were added.
class LightManager
{
public:
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    List<Light>& GetAllLights() { return m_Lights; }

private:
    List<Light> m_Lights;
};

void InitializeLightManager();
void CleanupLightManager();
// The manager, or null outside InitializeLightManager / CleanupLightManager.
LightManager* GetLightManagerPtr();
