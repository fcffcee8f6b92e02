#pragma once

// App.CalloutOverlay: annotation callouts over a screen, in named sets that can each be switched on
// or off. Show instantiates the callouts (a label joined by a line to a point) and the markers of
// every switched-on set under their targets; Hide destroys them again. The show button is usable
// only while a set is on. App.CalloutSet, App.Callout and App.CalloutMarker are configured in the scene.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct Camera;
struct RectTransform;
namespace UI
{
struct Selectable;
}
}

namespace App
{
struct Callout
{
    kavrin::Object header;
    kavrin::String* text;
    ZolvaEngine::Transform* target;
    ZolvaEngine::Vector2 anchor;
    // From the label to the point of interest; its length is the line's length.
    ZolvaEngine::Vector2 line;
    bool leftPivot;
};

struct CalloutMarker
{
    kavrin::Object header;
    ZolvaEngine::Transform* target;
    ZolvaEngine::Vector2 phonePosition;
    ZolvaEngine::Vector2 tabletPosition;
    ZolvaEngine::GameObject* prefab;
};

struct CalloutSet
{
    ZolvaEngine::MonoBehaviour base;
    bool on;
    kavrin::String* name;
    kavrin::ArrayOf<Callout*>* callouts;
    kavrin::ArrayOf<CalloutMarker*>* markers;
};

struct CalloutOverlay
{
    SingletonBehaviour<CalloutOverlay> base;
    kavrin::ArrayOf<CalloutSet*>* sets;
    ZolvaEngine::Transform* defaultParent;
    ZolvaEngine::GameObject* calloutPrefab;
    ZolvaEngine::UI::Selectable* showButton;
    kavrin::List<ZolvaEngine::GameObject*>* createdObjects;
};

// App.CalloutAnchor: keeps its rect transform where a world point projects on the running screen,
// in the units of the screen-scaled canvas it lies on, measured from the canvas's lower left (the
// rect's anchors at 0, 0). A callout targeted at it points at that model point at every screen
// size and follows it as the camera moves.
struct CalloutAnchor
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::Camera* camera;
    ZolvaEngine::Vector3 worldPoint;
};

// The canvas position (from the lower left) of a screen pixel at a canvas scale factor (at least 0.0001).
ZolvaEngine::Vector2 CalloutAnchor_CanvasPosition(ZolvaEngine::Vector3 screenPoint, float scaleFactor);
// Projects the world point through the camera and moves the rect there; nothing without a camera.
void CalloutAnchor_LateUpdate(CalloutAnchor* self);

void Callout_ctor(Callout* self);
Callout* Callout_New();
kavrin::String* Callout_get_Text(Callout* self);
CalloutMarker* CalloutMarker_New();

bool CalloutSet_get_IsOn(CalloutSet* self);
// Stores the flag and refreshes the overlay's show button.
void CalloutSet_SetOn(CalloutSet* self, bool on);
// Nothing while off; else instantiates each callout and marker whose target is absent or active in
// the hierarchy and adds their objects to `created`. A callout's text is its label's text, or the
// key of a keyed localised label (its translation shows and follows the language). A prefab without a line child or a label, or a
// null entry, is a configuration error: ArgumentException (null entry: NullReferenceException).
void CalloutSet_Build(CalloutSet* self, kavrin::List<ZolvaEngine::GameObject*>* created, ZolvaEngine::GameObject* calloutPrefab,
                      ZolvaEngine::Transform* defaultParent);

CalloutOverlay* CalloutOverlay_get_Instance();
void CalloutOverlay_Awake(CalloutOverlay* self);
// The first set with this name (ordinal) is switched; then Refresh, also for an unknown name.
void CalloutOverlay_SetCalloutSetOn(CalloutOverlay* self, kavrin::String* name, bool on);
void CalloutOverlay_Refresh(CalloutOverlay* self);
void CalloutOverlay_Show(CalloutOverlay* self);
void CalloutOverlay_Hide(CalloutOverlay* self);

// The rotation about z, in degrees, that points a callout's line from the label back along `line`.
float Callout_LineAngle(ZolvaEngine::Vector2 line);
}

KAVRIN_DECLARE_CLASS(App_Callout);
KAVRIN_DECLARE_CLASS(App_CalloutMarker);
KAVRIN_DECLARE_CLASS(App_CalloutSet);
KAVRIN_DECLARE_CLASS(App_CalloutOverlay);
KAVRIN_DECLARE_CLASS(App_CalloutAnchor);
