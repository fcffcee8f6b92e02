#pragma once

// App.EventThenDestroy: the target of a UI event that raises its own event once and then removes
// itself (the component only; its object stays).

#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct EventThenDestroy
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Events::ZolvaEvent* onFire;
};

void EventThenDestroy_ctor(EventThenDestroy* self);
// Invokes onFire (none set: nothing to invoke), then destroys this component at the end of the frame.
void EventThenDestroy_Fire(EventThenDestroy* self);
}

KAVRIN_DECLARE_CLASS(App_EventThenDestroy);
