#pragma once

// The natives scripts reach scenes through ("ZolvaEngine.SceneManagement.Scene",
// "ZolvaEngine.SceneManagement.SceneManager", "ZolvaEngine.Object::DontDestroyOnLoad"). A script
// Scene value is the scene's handle.

#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

int Scene_GetBuildIndexInternal(int handle);
kavrin::String* Scene_GetNameInternal(int handle);
int SceneManager_get_sceneCountInBuildSettings();
// The script Scene value: the scene handle.
struct ScriptingSceneValue
{
    int32_t handle;
};
void SceneManager_GetActiveScene_Injected(ScriptingSceneValue& ret);
void Object_DontDestroyOnLoad(ScriptingObjectPtr target);
// The script AsyncOperation of the started load, null when none started (the load logs why).
ScriptingObjectPtr SceneManager_LoadSceneAsyncNameIndexInternal(kavrin::String* sceneName, int32_t buildIndex, bool additive,
                                                              bool mustCompleteNextFrame);
