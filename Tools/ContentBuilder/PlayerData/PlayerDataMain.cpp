// Builds a player Data folder from text sources.
//
//   PlayerDataBuilder <source folder> <data folder>
//
// Exit code 0 on success, 1 for a usage error, 2 when a source is malformed or a file cannot be
// written.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: PlayerDataBuilder <source folder> <data folder>\n");
        return 1;
    }
    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    InitializeFileSystem();
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    ObjectLayerInitializeGraphics();
    // The modules' services are the player's: without them the JSON field values of the scene's
    // script components would have no reader and be dropped.
    ModuleManager& modules = ModuleManager::Get();
    modules.InitializeModules();
    modules.GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);
    std::string error;
    const bool ok = ContentBuilder::BuildPlayerData(argv[1], argv[2], &error);
    if (!ok)
        fprintf(stderr, "PlayerDataBuilder: %s\n", error.c_str());
    // The build's script objects (the skin's styles among them) give back their native records
    // before the engine goes: the program ends, so every one still alive is finalized.
    ScriptingFinalizeAllObjects();
    ObjectLayerCleanup();
    modules.GetList(ModuleManager::kPhaseCleanup).Invoke(nullptr);
    RunStaticInitDestroy();
    CleanupFileSystem();
    return ok ? 0 : 2;
}
