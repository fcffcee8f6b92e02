#pragma once

// App.SceneBootLoader: the boot scene's loader. It keeps the app's persistent object and loads
// build scene 1 as soon as the build has it, checking again every frame until then.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct SceneBootLoader
{
    ZolvaEngine::MonoBehaviour base;
};

void SceneBootLoader_Start(SceneBootLoader* self);
void SceneBootLoader_Update(SceneBootLoader* self);
}

KAVRIN_DECLARE_CLASS(App_SceneBootLoader);
