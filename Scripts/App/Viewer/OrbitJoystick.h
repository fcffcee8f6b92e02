#pragma once

// App.OrbitJoystick: the on-screen orbit control. A knob dragged from the pad's centre turns the
// orbit camera every frame, four held direction buttons slide the view, and a slider follows and
// sets the orbit distance. Shown only when the user's show-joystick preference is on; the joystick
// and the buttons each have an invert preference.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct RectTransform;
namespace UI
{
struct Slider;
}
}

namespace App
{
struct OrbitJoystick
{
    ZolvaEngine::MonoBehaviour base;
    float Radius;
    ZolvaEngine::UI::Slider* ZoomSlider;
    ZolvaEngine::RectTransform* Knob;
    int32_t TouchId;
    bool Released;
    ZolvaEngine::Vector2 Offset;
    kavrin::String* HeldDirection;
    ZolvaEngine::Vector2 DragStart;
    bool Dragging;
};

// The integer preferences (1 on, anything else or absent off).
inline constexpr const char kJoystickShownKey[] = "JoystickShown";
inline constexpr const char kJoystickInvertedKey[] = "JoystickInverted";
inline constexpr const char kViewButtonsInvertedKey[] = "ViewButtonsInverted";
// The direction buttons' names, compared exactly.
inline constexpr const char kViewButtonLeft[] = "Left";
inline constexpr const char kViewButtonRight[] = "Right";
inline constexpr const char kViewButtonUp[] = "Up";
inline constexpr const char kViewButtonDown[] = "Down";
inline constexpr int32_t kJoystickNoTouch = -999;

void OrbitJoystick_ctor(OrbitJoystick* self);
OrbitJoystick* OrbitJoystick_get_Instance();
// Records the instance and makes the zoom slider's changes call ZoomFromSlider.
void OrbitJoystick_Awake(OrbitJoystick* self);
// The screen shows the control as it starts: SetShown(true), so the show-joystick preference decides.
void OrbitJoystick_Start(OrbitJoystick* self);
void OrbitJoystick_SetShown(OrbitJoystick* self, bool show);
void OrbitJoystick_Release(OrbitJoystick* self);
void OrbitJoystick_Recentre(OrbitJoystick* self);
void OrbitJoystick_PointerDown(OrbitJoystick* self);
void OrbitJoystick_PointerUp(OrbitJoystick* self);
kavrin::String* OrbitJoystick_get_HeldDirection(OrbitJoystick* self);
void OrbitJoystick_set_HeldDirection(OrbitJoystick* self, kavrin::String* direction);
void OrbitJoystick_Update(OrbitJoystick* self);
// The knob follows the pointer from the drag start, kept within Radius, then TurnOrbit.
void OrbitJoystick_Drag(OrbitJoystick* self);
// Rotates the orbit by the offset (negated first, and stored so, when the joystick is inverted).
void OrbitJoystick_TurnOrbit(OrbitJoystick* self);
// The screen-offset pan by half the controller's pan speed in the named direction.
void OrbitJoystick_ViewButtonStep(kavrin::String* direction);
// The pan offset a direction asks for with a pan speed (already inverted when asked).
ZolvaEngine::Vector2 OrbitJoystick_ViewButtonOffset(const char* direction, float speed);
void OrbitJoystick_ZoomFromSlider(float value);
void OrbitJoystick_SliderFromDistance(OrbitJoystick* self, float distance);

void OrbitJoystick_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_OrbitJoystick);
