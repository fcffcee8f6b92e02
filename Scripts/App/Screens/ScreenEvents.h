#pragma once

// App.ScreenEvents: a screen's events hub. Its entries pair a kind of transition moment with an
// event the scene's authors attach listeners to; the screen switcher raises the kinds in the order
// of a transition (start, show or hide start, show or hide end, end). App.ScreenEventEntry is one
// entry; App.ScreenEventType numbers the kinds.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
enum class ScreenEventType : int32_t
{
    TransitionStart = 0,
    HideStart = 1,
    HideEnd = 2,
    ShowStart = 3,
    ShowEnd = 4,
    TransitionEnd = 5,
};

struct ScreenEventEntry
{
    kavrin::Object header;
    int32_t type;
    ZolvaEngine::Events::ZolvaEvent* event;
};

struct ScreenEvents
{
    ZolvaEngine::MonoBehaviour base;
    kavrin::List<ScreenEventEntry*>* entries;
};

void ScreenEventEntry_ctor(ScreenEventEntry* self);
ScreenEventEntry* ScreenEventEntry_New(ScreenEventType type);

void ScreenEvents_Raise(ScreenEvents* self, int32_t type);
void ScreenEvents_AddListener(ScreenEvents* self, int32_t type, ZolvaEngine::Events::EventCallback* listener);
// Appends an entry of that type (a scene's authored entries come from its file).
ScreenEventEntry* ScreenEvents_AddEntry(ScreenEvents* self, ScreenEventType type);
void ScreenEvents_OnTransitionStart(ScreenEvents* self);
void ScreenEvents_OnShowStart(ScreenEvents* self);
void ScreenEvents_OnHideStart(ScreenEvents* self);
void ScreenEvents_OnShowEnd(ScreenEvents* self);
void ScreenEvents_OnHideEnd(ScreenEvents* self);
void ScreenEvents_OnTransitionEnd(ScreenEvents* self);
// The six notifications through the hub's class; a missing or destroyed hub hears nothing.
void ScreenEvents_Notify(ScreenEvents* hub, ScreenEventType type);
}

KAVRIN_DECLARE_CLASS(App_ScreenEventType);
KAVRIN_DECLARE_CLASS(App_ScreenEventEntry);
KAVRIN_DECLARE_CLASS(App_ScreenEvents);
KAVRIN_DECLARE_CLASS(List_AppScreenEventEntry);
