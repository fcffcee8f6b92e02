#pragma once

// App.BootLoader: the web build's boot loader over the same core as App.SceneBootLoader. Start
// asks for the load; every frame the load happens once build scene 1 is loadable (build scene 2
// when scene 1's path holds the alternate marker). Without Start, a host message can ask for it,
// and the host page is told the default state once.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct BootLoader
{
    ZolvaEngine::MonoBehaviour base;
    bool loadRequested;
    bool hostNotified;
};

void BootLoader_ctor(BootLoader* self);
void BootLoader_Start(BootLoader* self);
// Sets loadRequested when the text is LoadRequestText; any other text changes nothing.
void BootLoader_OnHostMessage(BootLoader* self, kavrin::String* text);
void BootLoader_Update(BootLoader* self);
}

KAVRIN_DECLARE_CLASS(App_BootLoader);
