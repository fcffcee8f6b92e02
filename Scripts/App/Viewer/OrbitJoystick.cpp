// App.OrbitJoystick: the joystick pad, the direction buttons and the zoom slider.

#include "Scripts/App/Viewer/OrbitJoystick.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/CameraController.h"
#include "Scripts/App/Viewer/CameraOrbit.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/Viewer/ModelVisibility.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <cstring>

namespace App
{
namespace
{
// Turns pointer drags, held direction buttons and slider values into camera moves. Each frame
// Update first pans for a held direction, through ViewButtonStep, and then, while a drag is on,
// calls Drag, which limits the offset and hands it to TurnOrbit to rotate the orbit. PointerDown
// has to run before Drag, because offsets are measured from the start point it records. The zoom
// path is separate: the slider's change event reaches ZoomFromSlider through the listener added in
// Awake, and SliderFromDistance does the reverse sum. Static methods take no instance and find the
// camera objects through their own singletons.
OrbitJoystick* s_OrbitJoystickInstance = nullptr;

// Uses the engine's own object-to-bool conversion instead of a plain pointer test; callers skip
// their work when it gives false.
bool OrbitJoystickAlive(void* object) { return ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

bool OrbitJoystickPreferenceOn(const char* key) { return ZolvaEngine::PlayerPrefs_GetIntDefault(kavrin_string_new(key), 0) == 1; }

void OrbitJoystickPlaceKnob(OrbitJoystick* self, ZolvaEngine::Vector2 position)
{
    if (OrbitJoystickAlive(self->Knob))
        ZolvaEngine::RectTransform_set_anchoredPosition(self->Knob, position);
}

// Drops the z of the device's mouse position. PointerDown and Drag both read the pointer here, so
// their difference is in one coordinate space.
ZolvaEngine::Vector2 OrbitJoystickPointer()
{
    const ZolvaEngine::Vector3 mouse = GestureInput_Device().MousePosition();
    return {mouse.x, mouse.y};
}
}

void OrbitJoystick_ctor(OrbitJoystick* self)
{
    self->TouchId = kJoystickNoTouch;
    self->HeldDirection = kavrin_string_new("");
    self->Offset = {0, 0};
    self->DragStart = {0, 0};
}

OrbitJoystick* OrbitJoystick_get_Instance() { return s_OrbitJoystickInstance; }

void OrbitJoystick_Awake(OrbitJoystick* self)
{
    s_OrbitJoystickInstance = self;
    // The slider reaches the static ZoomFromSlider through a listener added here: a scene's stored
    // listener names instance methods only.
    if (OrbitJoystickAlive(self->ZoomSlider) && self->ZoomSlider->m_OnValueChanged != nullptr)
        ZolvaEngine::Events::ZolvaEvent1_AddListener<float>(
            &self->ZoomSlider->m_OnValueChanged->base,
            reinterpret_cast<ZolvaEngine::Events::EventCallback1<float>*>(kavrin_delegate_new(
                ZolvaEngine::Events::EventCallbackClass<float>(), nullptr, kavrin_class_get_method_from_name(App_OrbitJoystick, "ZoomFromSlider", 1))));
}

void OrbitJoystick_Start(OrbitJoystick* self) { OrbitJoystick_SetShown(self, true); }

// The preference is read at each call, so a changed setting shows only when SetShown runs again.
// Passing true cannot override a preference that is off, while passing false hides the control
// without reading it.
void OrbitJoystick_SetShown(OrbitJoystick* self, bool show)
{
    ZolvaEngine::GameObject* gameObject = ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(self));
    if (!OrbitJoystickAlive(gameObject))
        return;
    ZolvaEngine::GameObject_SetActive(gameObject, show && OrbitJoystickPreferenceOn(kJoystickShownKey));
}

// Moves only the knob and sets the flag Recentre tests; Offset and Dragging are left alone, so
// ending a drag is PointerUp's work.
void OrbitJoystick_Release(OrbitJoystick* self)
{
    self->Released = true;
    OrbitJoystickPlaceKnob(self, {0, 0});
}

// Does nothing until Release has set the flag.
void OrbitJoystick_Recentre(OrbitJoystick* self)
{
    if (self->Released)
        OrbitJoystickPlaceKnob(self, {0, 0});
}

void OrbitJoystick_PointerDown(OrbitJoystick* self)
{
    self->DragStart = OrbitJoystickPointer();
    self->Dragging = true;
}

// Dragging must be cleared along with DragStart: with the start at zero, another Drag would take
// the pointer's absolute position as its offset.
void OrbitJoystick_PointerUp(OrbitJoystick* self)
{
    self->DragStart = {0, 0};
    self->Offset = {0, 0};
    OrbitJoystickPlaceKnob(self, {0, 0});
    self->Dragging = false;
}

kavrin::String* OrbitJoystick_get_HeldDirection(OrbitJoystick* self) { return self->HeldDirection; }

void OrbitJoystick_set_HeldDirection(OrbitJoystick* self, kavrin::String* direction) { self->HeldDirection = direction; }

void OrbitJoystick_Update(OrbitJoystick* self)
{
    // A null or empty direction means that no button is held. Otherwise the view pans one step per
    // frame, so the distance covered depends on the frame rate.
    if (self->HeldDirection != nullptr && !ZolvaEngine::ScriptText(self->HeldDirection).empty())
        OrbitJoystick_ViewButtonStep(self->HeldDirection);
    if (self->Dragging)
        OrbitJoystick_Drag(self);
}

// The offset is taken from the drag's start and not from the previous frame, so a pointer held
// still away from the start keeps turning the orbit.
void OrbitJoystick_Drag(OrbitJoystick* self)
{
    const ZolvaEngine::Vector2 pointer = OrbitJoystickPointer();
    ZolvaEngine::Vector2 offset{pointer.x - self->DragStart.x, pointer.y - self->DragStart.y};
    // A pointer off the number line leaves the knob where it was.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return;
    const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    // A negative or unset radius holds the knob at the centre rather than mirroring it.
    const float radius = self->Radius > 0.0f ? self->Radius : 0.0f;
    // Scales both axes alike, which keeps the direction: with radius 50 an offset of (60, 80) has
    // length 100, so scale is 0.5 and the result (30, 40). The strict comparison also means d is
    // above zero whenever it divides, even with a radius of 0.
    if (radius < d)
    {
        const float scale = radius / d;
        offset = {offset.x * scale, offset.y * scale};
    }
    self->Offset = offset;
    // The knob is placed before TurnOrbit can negate the stored offset, so it follows the pointer
    // even when the joystick is inverted.
    OrbitJoystickPlaceKnob(self, offset);
    OrbitJoystick_TurnOrbit(self);
}

void OrbitJoystick_TurnOrbit(OrbitJoystick* self)
{
    if (self->Offset.x == 0.0f && self->Offset.y == 0.0f)
        return;
    // Stored negated: Drag recomputes the offset from the pointer every frame, so it never
    // accumulates.
    if (OrbitJoystickPreferenceOn(kJoystickInvertedKey))
        self->Offset = {-self->Offset.x, -self->Offset.y};
    // The y part changes sign on the way to the orbit: an offset of (30, 40) calls Rotate with
    // (30, -40), or with (-30, 40) when inverted.
    if (CameraOrbit* orbit = CameraOrbit_get_Instance())
        CameraOrbit_Rotate(orbit, self->Offset.x, -self->Offset.y);
}

// The sign of speed carries the inversion: at speed 4 "Left" gives (-2, 0), and at -4 it gives (2,
// 0). A null or unknown name, including one in different case, gives no movement.
ZolvaEngine::Vector2 OrbitJoystick_ViewButtonOffset(const char* direction, float speed)
{
    if (direction == nullptr)
        return {0, 0};
    if (std::strcmp(direction, kViewButtonLeft) == 0)
        return {-0.5f * speed, 0};
    if (std::strcmp(direction, kViewButtonRight) == 0)
        return {0.5f * speed, 0};
    if (std::strcmp(direction, kViewButtonUp) == 0)
        return {0, 0.5f * speed};
    if (std::strcmp(direction, kViewButtonDown) == 0)
        return {0, -0.5f * speed};
    return {0, 0};
}

void OrbitJoystick_ViewButtonStep(kavrin::String* direction)
{
    CameraController* controller = CameraController_get_Instance();
    // Without a controller the speed is 0, so PanView is still called but with a zero offset.
    float speed = controller != nullptr ? controller->panSpeed : 0.0f;
    if (OrbitJoystickPreferenceOn(kViewButtonsInvertedKey))
        speed = -speed;
    // The copy is held in a local because the next line passes a pointer into its characters.
    const std::string name = direction != nullptr ? ZolvaEngine::ScriptText(direction) : std::string();
    const ZolvaEngine::Vector2 offset = OrbitJoystick_ViewButtonOffset(direction != nullptr ? name.c_str() : nullptr, speed);
    ModelVisibility_PanView(offset.x, offset.y);
}

void OrbitJoystick_ZoomFromSlider(float value)
{
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    if (orbit == nullptr)
        return;
    const float minDistance = CameraOrbit_get_MinDistance(orbit);
    // Maps 0 to the minimum distance and 1 to the maximum: with limits 2 and 10, a value of 0.25
    // gives 4. The value is not clamped here.
    CameraOrbit_Zoom(orbit, (CameraOrbit_get_MaxDistance(orbit) - minDistance) * value + minDistance);
}

// The inverse of ZoomFromSlider: with limits 2 and 10, a distance of 4 sets the slider to 0.25. A
// missing orbit or slider leaves everything unchanged.
void OrbitJoystick_SliderFromDistance(OrbitJoystick* self, float distance)
{
    CameraOrbit* orbit = CameraOrbit_get_Instance();
    if (orbit == nullptr || !OrbitJoystickAlive(self->ZoomSlider))
        return;
    const float minDistance = CameraOrbit_get_MinDistance(orbit);
    const float range = CameraOrbit_get_MaxDistance(orbit) - minDistance;
    // Equal limits leave no range to show: the slider stays where it is.
    if (!(range != 0.0f))
        return;
    ZolvaEngine::UI::Slider_set_value_Virtual(self->ZoomSlider, (distance - minDistance) / range);
}

void OrbitJoystick_ResetForTests() { s_OrbitJoystickInstance = nullptr; }
}

using namespace App;

// Awake looks up ZoomFromSlider by its name and one parameter, so renaming that method here means
// changing the lookup string too.
KAVRIN_BEGIN_CLASS(App_OrbitJoystick, OrbitJoystick, kAppScriptAssembly, "public class App.OrbitJoystick : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(Radius, "public")
    KAVRIN_FIELD(ZoomSlider, "public")
    KAVRIN_FIELD(Knob, "public")
    KAVRIN_FIELD(TouchId, "public")
    KAVRIN_FIELD(Released, "public")
    KAVRIN_FIELD(Offset, "public")
    KAVRIN_FIELD(HeldDirection, "private")
    KAVRIN_FIELD(DragStart, "private")
    KAVRIN_FIELD(Dragging, "private")
    KAVRIN_METHOD(OrbitJoystick_ctor, "public .ctor()")
    KAVRIN_METHOD(OrbitJoystick_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(OrbitJoystick_Awake, "private Awake()")
    KAVRIN_METHOD(OrbitJoystick_Start, "private Start()")
    KAVRIN_METHOD(OrbitJoystick_SetShown, "public SetShown(show)")
    KAVRIN_METHOD(OrbitJoystick_Release, "public Release()")
    KAVRIN_METHOD(OrbitJoystick_Recentre, "public Recentre()")
    KAVRIN_METHOD(OrbitJoystick_PointerDown, "public PointerDown()")
    KAVRIN_METHOD(OrbitJoystick_PointerUp, "public PointerUp()")
    KAVRIN_METHOD(OrbitJoystick_get_HeldDirection, "public get_HeldDirection()")
    KAVRIN_METHOD(OrbitJoystick_set_HeldDirection, "public set_HeldDirection(value)")
    KAVRIN_METHOD(OrbitJoystick_Update, "private Update()")
    KAVRIN_METHOD(OrbitJoystick_Drag, "public Drag()")
    KAVRIN_METHOD(OrbitJoystick_TurnOrbit, "public TurnOrbit()")
    KAVRIN_METHOD(OrbitJoystick_ViewButtonStep, "public static ViewButtonStep(direction)")
    KAVRIN_METHOD(OrbitJoystick_ZoomFromSlider, "public static ZoomFromSlider(value)")
    KAVRIN_METHOD(OrbitJoystick_SliderFromDistance, "public SliderFromDistance(distance)")
KAVRIN_END_CLASS()
