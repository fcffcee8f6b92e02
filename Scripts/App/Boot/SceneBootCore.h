#pragma once

// The loading core both boot loaders stand on (App.SceneBootLoader and App.BootLoader): whether a
// build scene can be loaded, the log line naming it and the single-scene load, over services the
// tests replace (a fake build and a recording load). Also the fixed texts of the boot scene.

#include "Platform/Kavrin/KavrinCorlib.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZolvaEngine
{
struct Object;
}

namespace App
{
// The object of the boot scene that lives for the whole run (the app's services sit on it).
inline constexpr const char PersistentObjectName[] = "AppServices";
// The host message that asks the boot loader for the load.
inline constexpr const char LoadRequestText[] = "load";
// A build scene 1 whose path holds this text is skipped: build scene 2 loads instead.
inline constexpr const char AlternateSceneMarker[] = "Alternate";
// The host page's script functions and the argument of the second.
inline constexpr const char HostFunctionA[] = "SetModelState";
inline constexpr const char HostFunctionB[] = "SetHostFlag";
inline constexpr const char HostArgument[] = "appReady";
// The visibility state the model screens start from.
inline constexpr const char DefaultStateName[] = "Default";
// The log line before a boot load: the prefix, then the path of build scene 1.
inline constexpr const char kBootLoadLogPrefix[] = "Boot: loading scene ";

// What the core reads of the build and asks of the scene manager.
struct SceneBootServices
{
    int32_t (*sceneCount)();
    std::string (*scenePath)(int32_t buildIndex);
    // A synchronous single-scene load by build index.
    void (*loadSingle)(int32_t buildIndex);
};

// The engine's services (the build settings' scene list, the scene manager's load).
const SceneBootServices& SceneBoot_EngineServices();
const SceneBootServices& SceneBoot_GetServices();
// Null puts the engine's services back.
void SceneBoot_SetServicesForTests(const SceneBootServices* services);

// 0 <= buildIndex < the build's scene count.
bool SceneBoot_IsLoadable(int32_t buildIndex);
// Logs "Boot: loading scene <path of build scene 1>" and loads build scene 2 when
// `alternateToSceneTwo` is set and that path holds the alternate marker, else build scene 1.
// Returns the index it loaded.
int32_t SceneBoot_LoadAfterBoot(ZolvaEngine::Object* context, bool alternateToSceneTwo);
// Marks the active game object named PersistentObjectName to survive scene loads; false when
// there is none.
bool SceneBoot_KeepPersistentObject();

// The host page of a web build does not exist here: its script calls are recorded (and logged as
// "Host page call: <function>(<arguments>)") for whoever asks.
struct HostPageCall
{
    std::string function;
    std::vector<std::string> arguments;
};
void HostPage_Call(const char* function, const std::vector<std::string>& arguments);
const std::vector<HostPageCall>& HostPage_GetCalls();
void HostPage_ResetForTests();
}
