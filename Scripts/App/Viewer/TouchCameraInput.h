#pragma once

// App.TouchCameraInput: two-finger touches on the orbiting camera. A pinch zooms toward the point
// between the fingers, two fingers moving together hand over to the camera controller's pan, and a
// short two-finger tap that neither zoomed nor panned cycles the selected part between solid,
// see-through and hidden. It also keeps the largest finger count of the gesture.

#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Base/SingletonBehaviour.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

namespace App
{
// Raised after a two-finger tap changed the selection's visibility: true solid, false see-through,
// no value hidden.
struct VisibilityStateEvent
{
    ZolvaEngine::Events::ZolvaEvent1<ZolvaEngine::Events::NullableBool> base;
};

struct TouchCameraInput
{
    SingletonBehaviour<TouchCameraInput> base;
    VisibilityStateEvent* visibilityStateChanged;
    bool pinchActive;
    float previousSpan;
    float currentSpan;
    float zoomFactor;
    int32_t maxTouches;
    ZolvaEngine::Vector3 finger1;
    ZolvaEngine::Vector3 finger2;
    ZolvaEngine::Touch touch1;
    ZolvaEngine::Touch touch2;
    kavrin::String* visibilityState;
    bool panActive;
    bool gestureActive;
    float startDistance;
    ZolvaEngine::Vector3 startTarget;
    bool orbitChanged;
    int32_t antiParallelFrames;
    int32_t parallelFrames;
    ZolvaEngine::Vector2 pinchCentre;
    ZolvaEngine::Vector3 localBefore;
    ZolvaEngine::Vector3 localAfter;
};

// The texts kept in visibilityState; the see-through tag is the one the fading code gives parts.
inline constexpr const char kVisibilityHiddenState[] = "hidden";
inline constexpr const char kVisibilitySeeThroughState[] = "faded";
inline constexpr const char kVisibilitySolidState[] = "solid";
inline constexpr const char kSeeThroughTag[] = "Faded";

// What the gestures ask of the selection and the model's visibility operations (unset, the current
// selection is the scene's SelectionManager's and the visibility operations are ModelVisibility's).
struct TouchCameraHooks
{
    ZolvaEngine::GameObject* (*currentSelection)() = nullptr;
    bool (*modelAllowsVisibility)() = nullptr;
    void (*ShowSelectedAsSolid)() = nullptr;
    void (*HideSelected)() = nullptr;
    void (*FadeSelected)() = nullptr;
};
void TouchCameraInput_SetHooks(const TouchCameraHooks& hooks);

void TouchCameraInput_ctor(TouchCameraInput* self);
TouchCameraInput* TouchCameraInput_get_Instance();
void TouchCameraInput_Awake(TouchCameraInput* self);
void TouchCameraInput_Update(TouchCameraInput* self);
void TouchCameraInput_Pinch(TouchCameraInput* self, bool on);
void TouchCameraInput_SetPan(TouchCameraInput* self, bool on);
void TouchCameraInput_CycleVisibility(TouchCameraInput* self);
// The pinch's zoom factor: the orbit distance over its maximum, at least 0.25.
float TouchCameraInput_ZoomFactorFor(float distance, float maxDistance);
int32_t TouchCameraInput_get_MaxTouches(TouchCameraInput* self);
void TouchCameraInput_set_MaxTouches(TouchCameraInput* self, int32_t value);

void TouchCameraInput_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_TouchCameraInput);
KAVRIN_DECLARE_CLASS(App_VisibilityStateEvent);
