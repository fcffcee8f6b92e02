/*
 * Sequences the object layer's two start-up phases and its shut-down by calling the class
 * registry, the message handler and the manager context in a fixed order; it keeps no state of its
 * own.
 */
#include "Runtime/BaseClasses/ObjectLayerStartup.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"

void ObjectLayerInitializeNoGraphics()
{
    ClassRegistry& registry = GetClassRegistry();
    registry.AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(TypeOf<Object>());
    InitializeManagerContextClasses();
    registry.CallInitializeClassHooks();
}

void ObjectLayerInitializeGraphics()
{
    GetClassRegistry().CallPostInitializeClassHooks();
    GetMessageHandler().ResolveCallbacks();
}

void ObjectLayerCleanup()
{
    ClearManagerContext();
    GetMessageHandler().Cleanup();
    GetClassRegistry().CallCleanupClassHooks();
}
