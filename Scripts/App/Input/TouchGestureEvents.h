#pragma once

// The app's input-action manager and gesture event hub. Each frame it polls its actions (keys,
// mouse buttons, axes and touch gestures), decides which fire (the source switches, and
// arbitration between bindings that share inputs), runs their handlers in order and raises the
// keyboard rotate and pan events. What the input means reaches the rest of the app only through
// the 25 static events below; the switches and pointer queries are static too.
//
// The manager is driven by calling Awake once and Update and LateUpdate each frame; it reads the
// input through GestureInput_Device (InputSources.h), so tests install a scripted device.

#include "Scripts/App/Input/InputBindings.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace App
{
// Delegate types of the hub's events, by argument list.
using GestureEventHandler = MulticastEvent<GestureInfo*>;
using GestureSignal = MulticastEvent<>;
using GesturePositionEvent = MulticastEvent<Vector2>;
using GestureMoveEvent = MulticastEvent<Vector2, Vector2>;
using GestureHeldEvent = MulticastEvent<bool>;
using GestureZoomEvent = MulticastEvent<Vector2, float>;
using GestureStepEvent = MulticastEvent<float>;

// Literals of the app's input settings: the mouse rotation pair and the zoom axis.
inline constexpr const char kGestureRotateAxisX[] = "Mouse X";
inline constexpr const char kGestureRotateAxisY[] = "Mouse Y";
inline constexpr const char kGestureZoomAxis[] = "Mouse ScrollWheel";

class TouchGestureEvents
{
public:
    using ActionSetter = std::function<void(InputAction*)>;

    TouchGestureEvents() = default;
    virtual ~TouchGestureEvents() = default;

    // The 25 events, in declaration order.
    static inline GestureSignal ShortcutZ;
    static inline GestureSignal ShortcutShiftZ;
    static inline GestureSignal ShortcutR;
    static inline GestureSignal ShortcutSpace;
    static inline GestureMoveEvent Rotate;
    static inline GesturePositionEvent Drag;
    static inline GestureMoveEvent Pan;
    static inline GesturePositionEvent Tap;
    static inline GesturePositionEvent DoubleTap;
    static inline GestureHeldEvent ModifierHeld;
    static inline GestureHeldEvent ShortcutTHeld;
    static inline GestureHeldEvent ShortcutPHeld;
    static inline GesturePositionEvent DragStarted;
    static inline GesturePositionEvent DragEnded;
    static inline GestureSignal RotateStarted;
    static inline GestureSignal RotateEnded;
    static inline GestureSignal PanStarted;
    static inline GestureSignal PanEnded;
    static inline GestureZoomEvent ScrollZoom;
    static inline GestureZoomEvent PinchZoom;
    static inline GestureStepEvent ZoomStep;
    static inline GestureSignal ShortcutH;
    static inline GestureSignal ShortcutV;
    static inline GestureSignal ShortcutO;
    static inline GestureEventHandler GestureEvent;

    static void add_GestureEvent(void (*handler)(GestureInfo*)) { GestureEvent.Add(handler); }
    static void remove_GestureEvent(void (*handler)(GestureInfo*)) { GestureEvent.Remove(handler); }

    // Switches.
    static inline bool inputDisabled = false;
    static inline bool keyboardDisabled = false;
    static inline bool mouseDisabled = false;
    static inline bool touchDisabled = false;
    static inline bool dragDisabled = false;
    static inline bool invertPan = false;
    static inline bool invertRotation = false;
    static inline Vector2 pointerPosition{0, 0};

    static void DisableAll() { inputDisabled = true; }
    static void EnableAll() { inputDisabled = false; }
    static void DisableKeyboard() { keyboardDisabled = true; }
    static void EnableKeyboard() { keyboardDisabled = false; }
    static void DisableMouse() { mouseDisabled = true; }
    static void EnableMouse() { mouseDisabled = false; }
    static void DisableTouch() { touchDisabled = true; }
    static void EnableTouch() { touchDisabled = false; }
    static void DisableDrag() { dragDisabled = true; }
    static void EnableDrag() { dragDisabled = false; }
    static bool IsInputEnabled() { return !inputDisabled; }
    static bool IsKeyboardEnabled() { return !keyboardDisabled; }
    static bool IsMouseEnabled() { return !mouseDisabled; }
    static bool IsTouchEnabled() { return !touchDisabled; }
    static void SetInvertPan(bool value) { invertPan = value; }
    static void SetInvertRotation(bool value) { invertRotation = value; }
    static float GetPanStep() { return invertPan ? -GestureSettings::panStep : GestureSettings::panStep; }
    static float GetRotateStep() { return invertRotation ? -GestureSettings::rotateStep : GestureSettings::rotateStep; }
    static bool IsMouseDown();
    static bool IsTouchDown();
    static bool IsPointerDown() { return IsMouseDown() || IsTouchDown(); }
    static Vector2 CurrentPointerPosition();
    static void StartPan() { PanStarted.Invoke(); }
    static void EndPan() { PanEnded.Invoke(); }
    static void StartRotate() { RotateStarted.Invoke(); }
    static void EndRotate() { RotateEnded.Invoke(); }
    // Clears every event and switch (tests).
    static void ResetStaticsForTests();

    // The 36 default actions (set by the table's setters).
    InputAction* ShortcutZAction = nullptr;
    InputAction* ShortcutShiftZAction = nullptr;
    InputAction* ShortcutRAction = nullptr;
    InputAction* ShortcutSpaceAction = nullptr;
    InputAction* RotateUpAction = nullptr;
    InputAction* RotateDownAction = nullptr;
    InputAction* RotateLeftAction = nullptr;
    InputAction* RotateRightAction = nullptr;
    InputAction* LockXAction = nullptr;
    InputAction* LockYAction = nullptr;
    InputAction* PanUpAction = nullptr;
    InputAction* PanDownAction = nullptr;
    InputAction* PanLeftAction = nullptr;
    InputAction* PanRightAction = nullptr;
    InputAction* MousePanAction = nullptr;
    InputAction* MouseRotateAction = nullptr;
    InputAction* MouseTapAction = nullptr;
    InputAction* MouseDoubleTapAction = nullptr;
    InputAction* ModifierAction = nullptr;
    InputAction* ShortcutTAction = nullptr;
    InputAction* ShortcutPAction = nullptr;
    InputAction* ScrollZoomAction = nullptr;
    InputAction* MouseDragAction = nullptr;
    InputAction* TouchTapAction = nullptr;
    InputAction* TouchDoubleTapAction = nullptr;
    InputAction* TwoFingerTapAction = nullptr;
    InputAction* TouchRotateAction = nullptr;
    InputAction* TouchPanAction = nullptr;
    InputAction* PinchZoomAction = nullptr;
    InputAction* TouchDragAction = nullptr;
    InputAction* ZoomInAction = nullptr;
    InputAction* ZoomOutAction = nullptr;
    InputAction* ShortcutHAction = nullptr;
    InputAction* ShortcutVAction = nullptr;
    InputAction* ShortcutOAction = nullptr;
    InputAction* SwipeAction = nullptr;

    Vector3 lastMousePosition{0, 0, 0};
    std::vector<std::shared_ptr<InputAction>> actions;
    std::vector<InputAction*> executeList;
    std::vector<InputBinding*> activeBindings;
    std::vector<InputBinding*> releaseList;
    bool invertScroll = false;
    bool rotatingNow = false;
    bool wasRotating = false;
    bool panningNow = false;
    bool wasPanning = false;
    Vector2 keyPanAnchor{0, 0};
    Vector2 keyRotateAnchor{0, 0};
    Vector2 panAccumulator{0, 0};
    Vector2 rotationAccumulator{0, 0};
    bool IsPanning = false;
    bool IsRotating = false;

    void Awake();
    void Update();
    void LateUpdate();

    virtual void InitializeBindings();
    // Handlers of the default table.
    virtual void OnShortcutZ(InputAction* action);
    virtual void OnShortcutShiftZ(InputAction* action);
    virtual void OnShortcutR(InputAction* action);
    virtual void OnShortcutSpace(InputAction* action);
    virtual void KeyRotateUp(InputAction* action);
    virtual void KeyRotateDown(InputAction* action);
    virtual void KeyRotateLeft(InputAction* action);
    virtual void KeyRotateRight(InputAction* action);
    virtual void KeyPanUp(InputAction* action);
    virtual void KeyPanDown(InputAction* action);
    virtual void KeyPanLeft(InputAction* action);
    virtual void KeyPanRight(InputAction* action);
    virtual void MouseRotate(InputAction* action);
    virtual void MouseTap(InputAction* action);
    virtual void MouseDoubleTap(InputAction* action);
    virtual void MousePan(InputAction* action);
    virtual void OnModifierHeld(bool held);
    virtual void OnShortcutTHeld(bool held);
    virtual void OnShortcutPHeld(bool held);
    virtual void MouseScrollZoom(InputAction* action);
    virtual void OnDrag(Vector2 position);
    virtual void TouchTap(InputAction* action);
    virtual void TouchRotate(InputAction* action);
    virtual void TouchDoubleTap(InputAction* action);
    virtual void TouchPan(InputAction* action);
    virtual void TouchPinchZoom(InputAction* action);
    virtual void TouchDrag(InputAction* action);
    virtual void KeyZoomIn(InputAction* action);
    virtual void KeyZoomOut(InputAction* action);
    virtual void OnShortcutH(InputAction* action);
    virtual void OnShortcutV(InputAction* action);
    virtual void OnShortcutO(InputAction* action);
    virtual void OnSwipe(InputAction* action);
    // Value hooks.
    virtual Vector2 ReadMouseRotation();
    virtual float ReadScrollZoom();
    virtual float GetZoomStep();
    virtual Vector2 ConstrainRotation(Vector2 d);

    InputAction* CreateAction(ActionHandler handler, BindingList bindings);
    InputAction* CreateAction(ActionHandler handler, ActionHandler onStart, ActionHandler onEnd, BindingList bindings);
    InputAction* CreateAction(const ActionSetter& setter, ActionHandler handler, BindingList bindings);
    InputAction* CreateAction(const ActionSetter& setter, ActionHandler handler, ActionHandler onStart, ActionHandler onEnd, BindingList bindings);
    InputAction* ReplaceAction(InputAction* old, ActionHandler handler, BindingList bindings);
    InputAction* ReplaceAction(const ActionSetter& setter, InputAction* old, ActionHandler handler, BindingList bindings);
    void SortActions();
    static int32_t CompareByLongestBinding(const InputAction* a, const InputAction* b);
    bool CanExecute(InputAction* action);
    bool HasConflict(InputBinding* binding);
    void OnBindingActivated(InputBinding* binding);
    void OnBindingDeactivated(InputBinding* binding);
    void AddActiveBinding(InputBinding* binding);
    void RemoveActiveBinding(InputBinding* binding);

protected:
    // A handler that calls a method of this manager.
    template<class M>
    ActionHandler Handler(M method)
    {
        return [this, method](InputAction* action) { (this->*method)(action); };
    }
    // The first gesture of the action's current binding, or null.
    static GestureInfo* FirstGesture(InputAction* action);

private:
    InputAction* Register(std::shared_ptr<InputAction> action);
    // The binding loses against o (true), or o's latch is cleared when it loses (false).
    bool LosesTo(InputBinding* o, InputBinding* binding, bool clearLoser);
};

// The app's manager: only the swipe action, on one finger or the left mouse button.
class SwipeInputManager : public TouchGestureEvents
{
public:
    void InitializeBindings() override;
    void DisableInput() { DisableAll(); }
    void EnableInput() { EnableAll(); }
    // Stores the action as the swipe action and exempts it from the source switches.
    void SetSwipeAction(InputAction* action);
};

struct FirstpassStub
{
    static void* ReturnNull() { return nullptr; }
};
}
