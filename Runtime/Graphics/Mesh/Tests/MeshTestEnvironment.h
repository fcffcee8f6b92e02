#pragma once

// Meshes are objects: their tests need the class registry and the object layer started once.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"

inline void EnsureObjectLayerForMeshTests()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RunStaticInitCreate();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
}
