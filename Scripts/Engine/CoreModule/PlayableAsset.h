#pragma once

// ZolvaEngine.Playables.PlayableAsset's layout, for the script classes that derive from it.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
namespace Playables
{
struct PlayableAsset
{
    ScriptableObject base;
};
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_PlayableAsset);
