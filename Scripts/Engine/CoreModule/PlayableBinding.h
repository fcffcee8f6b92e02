#pragma once

// ZolvaEngine.Playables.PlayableBinding's layout and statics, for the playable asset and the
// modules whose assets list outputs.

#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/Playables.h"

namespace ZolvaEngine
{
namespace Playables
{
// PlayableBinding.CreateOutputMethod: (graph, stream name) -> output.
struct PlayableBindingCreateOutputMethod
{
    kavrin::corlib::Delegate base;
};

struct PlayableBinding
{
    kavrin::String* m_StreamName;
    Object* m_SourceObject;
    PlayableBindingCreateOutputMethod* m_CreateOutputMethod;
};

struct PlayableBindingStatics
{
    kavrin::ArrayOf<PlayableBinding>* None;
    double DefaultDuration;
};

kavrin::ArrayOf<PlayableBinding>* PlayableBinding_get_None();
double PlayableBinding_get_DefaultDuration();
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_PlayableBinding);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Playables_PlayableBinding_CreateOutputMethod);
