#pragma once

// The smallest units of the app's input-action manager: keys, key groups, mouse buttons, axes and
// touch gestures, each answering whether its trigger holds this frame. All of them read the
// frame's input through one injectable device (GestureInput_SetDevice), and the touches of a
// frame are read once into a reused buffer of at most kMaxGestureTouches (TouchFrame).

#include "Scripts/App/Input/GestureDelegates.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <typeindex>
#include <vector>

namespace App
{
using ZolvaEngine::Vector2;
using ZolvaEngine::Vector3;

// Thresholds and times of every pointer gesture (pixels and seconds).
struct GestureSettings
{
    static constexpr float doubleClickTime = 0.25f;
    static constexpr float panStep = 5.0f;
    static constexpr float rotateStep = 0.5f;
    static constexpr float dragThreshold = 25.0f;
    static constexpr float mouseSwipeMinStep = 20.0f;
    static constexpr float mouseSwipeMaxTime = 0.4f;
    static constexpr float zoomStep = 0.015f;
    static constexpr float pinchFactor = 0.005f;
    static constexpr float dragFactor = 0.15f;
    static constexpr float doubleTapInterval = 0.25f;
    static constexpr float swipeMaxTime = 0.4f;
    static constexpr float swipeMinStep = 15.0f;
    static constexpr float tapMaxTime = 0.5f;
    static constexpr float dragStartDistance = 25.0f;
    static constexpr float pinchStartDistance = 10.0f;
    static constexpr float parallelDotMin = 0.8f;
    static constexpr float parallelDotMax = 1.2f;

    // 1 mainly towards smaller x, 2 towards larger x, 3 towards larger y, 4 towards smaller y, 0 none.
    static int32_t GetSwipeDirection(Vector3 current, Vector3 previous);
};

// What a source hands to gesture handlers; each source owns one and refills it.
struct GestureInfo
{
    Vector2 previousPosition{0, 0};
    Vector2 position{0, 0};
    float previousDistance = 0;
    float distance = 0;
    int32_t Value = 0;

    int32_t get_Value() const { return Value; }
};

enum class InputType : int32_t
{
    None = 0,
    Up = 1,
    Down = 2,
    Held = 3,
    Move = 4,
    DoubleClick = 5,
    Pinch = 6,
    Tap = 7,
    Drag = 9,
    DoubleTap = 10,
    Swipe = 11,
};
const char* InputTypeName(InputType type);

// Touch phases as the engine numbers them.
enum GestureTouchPhase : int32_t { kTouchBegan = 0, kTouchMoved = 1, kTouchStationary = 2, kTouchEnded = 3, kTouchCanceled = 4 };

struct GestureTouch
{
    int32_t fingerId = 0;
    Vector2 position{0, 0};
    Vector2 deltaPosition{0, 0};
    int32_t phase = kTouchBegan;
};

// The player's input for the current frame. The engine device reads ZolvaEngine.Input and Time;
// tests and benchmarks install a scripted one.
class GestureInputDevice
{
public:
    virtual ~GestureInputDevice() = default;
    virtual bool GetKey(int32_t key) = 0;
    virtual bool GetKeyDown(int32_t key) = 0;
    virtual bool GetKeyUp(int32_t key) = 0;
    virtual bool HasMouseButton(int32_t button) = 0;
    virtual bool GetMouseButton(int32_t button) = 0;
    virtual bool GetMouseButtonDown(int32_t button) = 0;
    virtual bool GetMouseButtonUp(int32_t button) = 0;
    virtual Vector3 MousePosition() = 0;
    virtual bool HasAxis(const std::string& name) = 0;
    virtual float GetAxis(const std::string& name) = 0;
    virtual int32_t TouchCount() = 0;
    virtual GestureTouch GetTouch(int32_t index) = 0;
    virtual float SmoothDeltaTime() = 0;
    virtual float Time() = 0;
    // Changes once per frame; the touch buffer is refilled when it changes.
    virtual int32_t FrameCount() = 0;
    virtual void SetSimulateMouseWithTouches(bool) {}
};

constexpr int32_t kMaxGestureTouches = 10;

// The frame's touches, read once. Touches past the first kMaxGestureTouches, touches at a non-finite
// position, a finger that ends without having touched in the previous frame and a second touch
// with a finger id already read are left out, with one warning of each kind per touch sequence; a
// non-finite or negative frame time reads as 0.
struct TouchFrame
{
    std::array<GestureTouch, kMaxGestureTouches> touches{};
    int32_t count = 0;
    float deltaTime = 0;
    float time = 0;
    int32_t frame = -1;
    bool warnedTooMany = false;
    bool warnedNonFinite = false;
    bool warnedUnstarted = false;
    bool warnedDuplicate = false;
    // The fingers read in the previous frame, to tell an end without a start.
    std::array<int32_t, kMaxGestureTouches> previousIds{};
    int32_t previousCount = 0;

    void Read(GestureInputDevice& device);
};

GestureInputDevice& GestureInput_Device();
// Installs a device (null goes back to the engine's); the touch buffer is read again next frame.
void GestureInput_SetDevice(GestureInputDevice* device);
// The current frame's touches, refilled when the device's frame count changed.
const TouchFrame& GestureInput_Frame();
void GestureInput_ResetForTests();

class InputSource;
using InputSourceHandler = MulticastEvent<InputSource*>;

class InputSource
{
public:
    virtual ~InputSource() = default;
    virtual bool IsActive() = 0;
    virtual bool IsReleased() = 0;
    virtual std::type_index GetSourceType() const = 0;
    virtual void Update() {}
    virtual bool Equals(const InputSource& other) const = 0;
    virtual std::string ToString() const;

    GestureInfo* get_Info() { return &info; }
    bool get_isActive() const { return isActive; }
    void set_isActive(bool value) { isActive = value; }
    bool get_wasActive() const { return wasActive; }
    void set_wasActive(bool value) { wasActive = value; }
    InputType get_type() const { return type; }
    void set_type(InputType value) { type = value; }
    int32_t get_priority() const { return priority; }
    void set_priority(int32_t value) { priority = value; }

    static bool op_Equality(const InputSource* a, const InputSource* b);
    static bool op_Inequality(const InputSource* a, const InputSource* b) { return !op_Equality(a, b); }

    InputSourceHandler onActivated;
    InputSourceHandler onDeactivated;
    GestureInfo info;
    bool isActive = false;
    bool wasActive = false;
    InputType type = InputType::None;
    int32_t priority = 0;
};

// A callback given to a source's constructor; it joins the source's event.
using InputSourceCallback = std::function<void(InputSource*)>;

class KeyInput : public InputSource
{
public:
    KeyInput(InputType type, int32_t key, InputSourceCallback onActivated = nullptr, InputSourceCallback onDeactivated = nullptr);
    bool IsActive() override;
    bool IsReleased() override;
    std::type_index GetSourceType() const override { return typeid(KeyInput); }
    bool Equals(const InputSource& other) const override;
    std::string ToString() const override;

    int32_t key;
};

class KeyComboInput : public InputSource
{
public:
    KeyComboInput(InputType type, InputSourceCallback onActivated, InputSourceCallback onDeactivated, std::vector<int32_t> keys);
    bool IsActive() override;
    bool IsReleased() override;
    std::type_index GetSourceType() const override { return typeid(KeyComboInput); }
    bool Equals(const InputSource& other) const override;

    std::vector<int32_t> keys;
};

class MouseInput : public InputSource
{
public:
    MouseInput(InputType type, int32_t button);
    MouseInput(InputType type, int32_t button, InputSourceCallback onActivated, InputSourceCallback onDeactivated);
    bool IsActive() override;
    bool IsReleased() override;
    std::type_index GetSourceType() const override { return typeid(MouseInput); }
    void Update() override;
    bool Equals(const InputSource& other) const override;
    std::string ToString() const override;
    void ResetSwipe();

    Vector2 position{0, 0};
    Vector2 previousPosition{0, 0};
    Vector2 pressPosition{0, 0};
    bool swipeDone = false;
    bool wasSwipeDone = false;
    bool waitingSecondClick = false;
    bool swipeArmed = false;
    float timer = 0;
    int32_t stationaryFrames = 0;
    int32_t direction = 0;
    int32_t previousDirection = 0;
    int32_t button = -1;
};

// Active while the axis reads non-zero; an axis the input settings lack leaves it inert.
class AxisInput : public InputSource
{
public:
    explicit AxisInput(std::string axisName);
    bool IsActive() override;
    bool IsReleased() override;
    std::type_index GetSourceType() const override { return typeid(AxisInput); }
    bool Equals(const InputSource& other) const override;

    std::string axisName;
};

// Pinch, tap, drag, double tap and swipe over the frame's touches.
class TouchGestureInput : public InputSource
{
public:
    TouchGestureInput(InputType type, int32_t fingerCount);
    bool IsActive() override;
    bool IsReleased() override { return !recognized; }
    std::type_index GetSourceType() const override { return typeid(TouchGestureInput); }
    void Update() override;
    bool Equals(const InputSource& other) const override;
    void Reset();
    void ResetSwipe();

    bool waitForRelease = false;
    bool firstTapDone = false;
    bool recognized = false;
    bool wasRecognized = false;
    bool swipeArmed = false;
    int32_t previousTouchCount = 0;
    int32_t touchCount = 0;
    int32_t endedCount = 0;
    int32_t stationaryFrames = 0;
    Vector2 position{0, 0};
    Vector2 previousPosition{0, 0};
    Vector2 finger0Position{0, 0};
    Vector2 finger1Position{0, 0};
    int32_t previousDirection = 0;
    int32_t direction = 0;
    float timer = 0;
    float travel = 0;
    float fingerDot = 0;
    int32_t fingerCount = 1;

private:
    void ComputeDot(const TouchFrame& frame);
    void CancelSwipe(const char* why);
    void UpdatePinch(const TouchFrame& frame);
    void UpdateTap(const TouchFrame& frame);
    void UpdateDrag(const TouchFrame& frame);
    void UpdateDoubleTap(const TouchFrame& frame);
    void UpdateSwipe(const TouchFrame& frame);
    bool CompleteTap();
};

// Small vector helpers shared by the input layer.
float GestureDistance(Vector2 a, Vector2 b);
Vector2 GestureNormalized(Vector2 v);
inline Vector2 GestureSub(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vector2 GestureAdd(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
inline bool GestureVectorsEqual(Vector2 a, Vector2 b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < 9.9999994e-11f;
}
void GestureLog(int type, const std::string& text);
}
