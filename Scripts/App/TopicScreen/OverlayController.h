#pragma once

// App.OverlayController: the main screen's two layers that fade against each other, the overlay
// panel (the topic list that slides over the view) and the content layer behind it, each with its
// own canvas group. It shows and hides the panel with cross-fades and wraps screen changes in a
// fade of the content layer. Every fade is the screen switcher's fade-around coroutine started on
// the controller: 0.375 s backward (1 to 0), the routine, 0.375 s forward (0 to 1), input off
// meanwhile.

#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Base/SingletonBehaviour.h"

namespace App
{
struct OverlayController
{
    SingletonBehaviour<OverlayController> base;
    ZolvaEngine::Component* ContentGroup;    // CanvasGroup
    ZolvaEngine::Component* PanelGroup;      // CanvasGroup
    bool IsShown;
    bool IsHeld;
};

// The cross-fade of SetShown: a closure over the requested state.
struct OverlayCrossFade
{
    kavrin::Object header;
    OverlayController* controller;
    bool show;
};

void OverlayController_ctor(OverlayController* self);
OverlayController* OverlayController_get_Instance();
void OverlayController_Awake(OverlayController* self);
bool OverlayController_get_IsShown(OverlayController* self);
void OverlayController_set_IsShown(OverlayController* self, bool value);
bool OverlayController_get_IsHeld(OverlayController* self);
void OverlayController_set_IsHeld(OverlayController* self, bool value);
void OverlayController_SetHeld(OverlayController* self, bool value);
// The second flag under the name the list screens read it by.
bool OverlayController_get_IsBlocking(OverlayController* self);
// The fade callbacks (backward, value).
void OverlayController_FadeContentIn(OverlayController* self, bool backward, float value);
void OverlayController_FadeContentOutIn(OverlayController* self, bool backward, float value);
void OverlayController_FadeContentInOnly(OverlayController* self, bool backward, float value);
void OverlayCrossFade_Invoke(OverlayCrossFade* self, bool backward, float value);
void OverlayController_FadeAround(OverlayController* self, kavrin::IEnumerator* routine);
void OverlayController_RevealContent(OverlayController* self);
void OverlayController_SetShown(OverlayController* self, bool show);
void OverlayController_SetContentShown(OverlayController* self, bool shown);
void OverlayController_SetPanelState(OverlayController* self, bool shown);
void OverlayController_SetPanelStateWithAlpha(OverlayController* self, bool shown, bool withAlpha);
kavrin::IEnumerator* OverlayController_SetShownRoutine(OverlayController* self, bool show);
kavrin::IEnumerator* OverlayController_HideThenRun(OverlayController* self, kavrin::IEnumerator* routine);

// The two calls into classes built elsewhere: the compact layout's refresh before the panel shows,
// and the topic list's expansion. Unset: the scene's compact layout refreshes (none: nothing), and
// the list is not told.
struct OverlayControllerHooks
{
    void (*refreshCompactLayout)() = nullptr;
    void (*setListExpanded)(bool expanded) = nullptr;
};
void OverlayController_SetHooks(const OverlayControllerHooks& hooks);
void OverlayController_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_OverlayController);
KAVRIN_DECLARE_CLASS(App_OverlayController_CrossFade);
