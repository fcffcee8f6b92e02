#pragma once

// The scene facts and loads that other script classes forward to (the application's level
// members): the active scene's build index and name, the build's scene count, and a load by name
// (index -1) or by build index (name null).

#include "Scripts/Engine/CoreModule/AsyncOperation.h"

namespace ZolvaEngine
{
int32_t ActiveSceneBuildIndex();
kavrin::String* ActiveSceneName();
int32_t SceneCountInBuildSettings();
AsyncOperation* LoadSceneByNameOrIndex(kavrin::String* name, int32_t buildIndex, bool additive, bool mustCompleteNextFrame);
// The path of build scene buildIndex ("" outside the list).
kavrin::String* ScenePathByBuildIndex(int32_t buildIndex);
}
