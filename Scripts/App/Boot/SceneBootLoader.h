#pragma once

// App.SceneBootLoader: the boot scene's loader. It keeps the app's persistent object and loads
// build scene 1 as soon as the build has it, checking again every frame until then. Its first Start
// in a run detects the device model (which checks the version).

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct SceneBootLoader
{
    ZolvaEngine::MonoBehaviour base;
    // The load was asked: a synchronous load replaces the scene a frame or two later, and until
    // then Update would ask again every frame.
    bool m_LoadAsked;
    // The build's lack of scene 1 was logged (once: the check repeats every frame).
    bool m_NoStartSceneLogged;
};

// Logged once by a loader whose build has no scene 1.
inline constexpr const char kSceneBootNoStartSceneText[] = "Boot: the build has no scene 1; the boot scene stays.";

void SceneBootLoader_Start(SceneBootLoader* self);
void SceneBootLoader_Update(SceneBootLoader* self);
// The device model is detected again at the next Start.
void SceneBootLoader_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_SceneBootLoader);
