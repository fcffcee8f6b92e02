// The input sources of the app's input-action manager, the frame's touch buffer and the engine
// input device they read.

#include "Scripts/App/Input/InputSources.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Runtime/Input/InputAxisQuery.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include <algorithm>
#include <cmath>

namespace App
{
namespace
{
KAVRIN_EXTERN(GestureEngine_GetKeyInt, "ZolvaEngine.Input::GetKeyInt(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(GestureEngine_GetKeyUpInt, "ZolvaEngine.Input::GetKeyUpInt(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(GestureEngine_GetKeyDownInt, "ZolvaEngine.Input::GetKeyDownInt(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(GestureEngine_GetAxis, "ZolvaEngine.Input::GetAxis(System.String)", float(kavrin::String*));
KAVRIN_EXTERN(GestureEngine_GetMouseButton, "ZolvaEngine.Input::GetMouseButton(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(GestureEngine_GetMouseButtonDown, "ZolvaEngine.Input::GetMouseButtonDown(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(GestureEngine_GetMouseButtonUp, "ZolvaEngine.Input::GetMouseButtonUp(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(GestureEngine_MousePosition, "ZolvaEngine.Input::INTERNAL_get_mousePosition(ZolvaEngine.Vector3&)", void(Vector3&));
KAVRIN_EXTERN(GestureEngine_SimulateMouse, "ZolvaEngine.Input::set_simulateMouseWithTouches(System.Boolean)", void(bool));
KAVRIN_EXTERN(GestureEngine_GetTouch, "ZolvaEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,ZolvaEngine.Touch&)", void(int32_t, ZolvaEngine::Touch&));
KAVRIN_EXTERN(GestureEngine_TouchCount, "ZolvaEngine.Input::get_touchCount()", int32_t());
KAVRIN_EXTERN(GestureEngine_SmoothDeltaTime, "ZolvaEngine.Time::get_smoothDeltaTime()", float());
KAVRIN_EXTERN(GestureEngine_Time, "ZolvaEngine.Time::get_time()", float());
KAVRIN_EXTERN(GestureEngine_FrameCount, "ZolvaEngine.Time::get_frameCount()", int32_t());

// The engine's mouse buttons are 0 to 6; other indices raise there.
constexpr int32_t kGestureEngineMouseButtons = 7;

// The device used when no other is set: it forwards to the engine and holds no input state, only
// the cache of axis names.
class EngineGestureInputDevice final : public GestureInputDevice
{
public:
    bool GetKey(int32_t key) override { return GestureEngine_GetKeyInt(key); }
    bool GetKeyDown(int32_t key) override { return GestureEngine_GetKeyDownInt(key); }
    bool GetKeyUp(int32_t key) override { return GestureEngine_GetKeyUpInt(key); }
    bool HasMouseButton(int32_t button) override { return button >= 0 && button < kGestureEngineMouseButtons; }
    // The range check comes first and short-circuits: button 9 gives false without the engine
    // being called, where it would raise.
    bool GetMouseButton(int32_t button) override { return HasMouseButton(button) && GestureEngine_GetMouseButton(button); }
    bool GetMouseButtonDown(int32_t button) override { return HasMouseButton(button) && GestureEngine_GetMouseButtonDown(button); }
    bool GetMouseButtonUp(int32_t button) override { return HasMouseButton(button) && GestureEngine_GetMouseButtonUp(button); }
    Vector3 MousePosition() override
    {
        Vector3 value{0, 0, 0};
        GestureEngine_MousePosition(value);
        return value;
    }
    bool HasAxis(const std::string& name) override
    {
        return InputManager_HasAxisNamed(name.c_str());
    }
    // The axis names are few and polled every frame: each is made a managed string once and kept.
    float GetAxis(const std::string& name) override
    {
        // A linear search is enough for at most eight names; name and handle share the same index.
        for (int i = 0; i < m_AxisNameCount; ++i)
            if (m_AxisNames[static_cast<size_t>(i)] == name)
                return GestureEngine_GetAxis(reinterpret_cast<kavrin::String*>(kavrin_gchandle_get_target(m_AxisHandles[static_cast<size_t>(i)])));
        kavrin::String* text = kavrin_string_new(name.c_str());
        // Once eight names are stored, a further name still works but gets a new managed string on
        // each call.
        if (m_AxisNameCount < kCachedAxisNames)
        {
            m_AxisNames[static_cast<size_t>(m_AxisNameCount)] = name;
            // The count is raised only in this second store, so name and handle land in the same
            // slot.
            m_AxisHandles[static_cast<size_t>(m_AxisNameCount++)] = kavrin_gchandle_new(&text->header, false);
        }
        return GestureEngine_GetAxis(text);
    }
    int32_t TouchCount() override { return GestureEngine_TouchCount(); }
    GestureTouch GetTouch(int32_t index) override
    {
        // Copies just the fields the gesture code uses, which keeps the sources independent of the
        // engine's touch layout.
        ZolvaEngine::Touch touch{};
        GestureEngine_GetTouch(index, touch);
        GestureTouch result;
        result.fingerId = touch.m_FingerId;
        result.position = touch.m_Position;
        result.deltaPosition = touch.m_PositionDelta;
        result.phase = touch.m_Phase;
        return result;
    }
    float SmoothDeltaTime() override { return GestureEngine_SmoothDeltaTime(); }
    float Time() override { return GestureEngine_Time(); }
    int32_t FrameCount() override { return GestureEngine_FrameCount(); }
    void SetSimulateMouseWithTouches(bool value) override { GestureEngine_SimulateMouse(value); }

private:
    static constexpr int kCachedAxisNames = 8;
    std::array<std::string, kCachedAxisNames> m_AxisNames;
    std::array<uint32_t, kCachedAxisNames> m_AxisHandles{};
    int m_AxisNameCount = 0;
};

EngineGestureInputDevice s_EngineGestureDevice;
// Null stands for the engine device above.
GestureInputDevice* s_GestureDevice = nullptr;
// One snapshot shared by all sources, so that they judge the same touches within a frame.
TouchFrame s_GestureFrame;

const char kKeySourceUnsupported[] = "KeyInput: unsupported input type ";
const char kMouseSourceUnsupported[] = "MouseInput: unsupported input type ";
const char kTouchSourceUnsupported[] = "TouchGestureInput: unsupported input type ";

// Identity tag of the callbacks a source's constructor adds to its events.
void InputSourceConstructorCallback() {}

// Empty callbacks are not added. Both events use the same tag, which is no conflict because each
// event keeps its own list.
void AddSourceCallbacks(InputSource* source, const InputSourceCallback& activated, const InputSourceCallback& deactivated)
{
    if (activated)
        source->onActivated.Add(source, GestureMethodKey::Of(&InputSourceConstructorCallback), activated);
    if (deactivated)
        source->onDeactivated.Add(source, GestureMethodKey::Of(&InputSourceConstructorCallback), deactivated);
}

bool GestureFinite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
Vector2 GestureMouse2D() { const Vector3 m = GestureInput_Device().MousePosition(); return {m.x, m.y}; }
float GestureDot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
bool GestureTouchEnded(const GestureTouch& touch) { return touch.phase == kTouchEnded || touch.phase == kTouchCanceled; }
// The gesture machines count a finger as lifted in the ended phase only: a cancelled touch completes no tap.
bool GestureTouchLifted(const GestureTouch& touch) { return touch.phase == kTouchEnded; }
}

// The type is the number of an engine LogType and is cast unchecked; the callers here pass 2 for
// warnings and 3 for cancelled swipes.
void GestureLog(int type, const std::string& text) { ZolvaEngine::Debug_LogText(static_cast<ZolvaEngine::LogType>(type), text.c_str(), nullptr); }

float GestureDistance(Vector2 a, Vector2 b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A vector too short to have a direction becomes zero, and the negated test sends NaN the same
// way. ComputeDot relies on this: a resting finger yields a dot of 0.
Vector2 GestureNormalized(Vector2 v)
{
    const float magnitude = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(magnitude > 1e-5f))
        return {0, 0};
    return {v.x / magnitude, v.y / magnitude};
}

// Returns 1 for a step towards smaller x, 2 for larger x, 3 for larger y, 4 for smaller y and 0
// for no usable step. The difference is previous minus current, hence the signs: from (100, 50) to
// (80, 55) it is (20, -5), x dominates and is positive, so the result is 1. At equal size y
// decides.
int32_t GestureSettings::GetSwipeDirection(Vector3 current, Vector3 previous)
{
    Vector3 d{previous.x - current.x, previous.y - current.y, previous.z - current.z};
    const float magnitude = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(magnitude > 1e-5f))
        return 0;
    const float x = d.x / magnitude, y = d.y / magnitude;
    // Drops a step that runs almost wholly along z and so has no direction in the plane.
    if (x * x + y * y < 9.9999994e-11f)
        return 0;
    if (std::fabs(x) > std::fabs(y))
        return x > 0 ? 1 : 2;
    return y > 0 ? 4 : 3;
}

const char* InputTypeName(InputType type)
{
    switch (type)
    {
    case InputType::None: return "None";
    case InputType::Up: return "Up";
    case InputType::Down: return "Down";
    case InputType::Held: return "Held";
    case InputType::Move: return "Move";
    case InputType::DoubleClick: return "DoubleClick";
    case InputType::Pinch: return "Pinch";
    case InputType::Tap: return "Tap";
    case InputType::Drag: return "Drag";
    case InputType::DoubleTap: return "DoubleTap";
    case InputType::Swipe: return "Swipe";
    }
    return "8";
}

// Builds the frame's touch list from the device, filtering in a fixed order: non-finite positions,
// ends without a start, then repeated fingers. The survivors are packed from index 0, so three
// reported touches with the second left out give a count of 2, and an index here need not match
// the device's.
void TouchFrame::Read(GestureInputDevice& device)
{
    frame = device.FrameCount();
    const float dt = device.SmoothDeltaTime();
    // A negative or non-finite step becomes 0, so the gesture timers cannot run backwards or turn
    // into NaN.
    deltaTime = std::isfinite(dt) && dt > 0 ? dt : 0.0f;
    time = device.Time();
    const int32_t reported = device.TouchCount();
    count = 0;
    bool nonFinite = false;
    // Keeps the loop within the fixed arrays; a negative count reads nothing.
    const int32_t readable = std::clamp(reported, 0, kMaxGestureTouches);
    auto seenBefore = [this](int32_t id) { return std::find(previousIds.begin(), previousIds.begin() + previousCount, id) != previousIds.begin() + previousCount; };
    for (int32_t i = 0; i < readable; ++i)
    {
        GestureTouch touch = device.GetTouch(i);
        if (!GestureFinite(touch.position))
        {
            nonFinite = true;
            continue;
        }
        // An end counts only if the finger was down in the previous read. A finger that is first
        // reported in its ended phase is therefore dropped.
        if (GestureTouchEnded(touch) && !seenBefore(touch.fingerId))
        {
            if (!warnedUnstarted)
                GestureLog(2, "Touch input: finger " + std::to_string(touch.fingerId) + " ended without a start; it was left out");
            warnedUnstarted = true;
            continue;
        }
        // Only the touches kept so far are searched, so the first report of a finger wins.
        const auto end = touches.begin() + count;
        if (std::find_if(touches.begin(), end, [&](const GestureTouch& t) { return t.fingerId == touch.fingerId; }) != end)
        {
            if (!warnedDuplicate)
                GestureLog(2, "Touch input: finger " + std::to_string(touch.fingerId) + " was reported twice in one frame; the second touch was left out");
            warnedDuplicate = true;
            continue;
        }
        // The position is usable, so only the movement is discarded and the touch stays.
        if (!GestureFinite(touch.deltaPosition))
            touch.deltaPosition = {0, 0};
        touches[static_cast<size_t>(count++)] = touch;
    }
    if (reported > kMaxGestureTouches && !warnedTooMany)
        GestureLog(2, "Touch input: " + std::to_string(reported) + " touches in one frame; only the first 10 are read");
    // Follows this frame alone: the warning can come again after a frame with no more than the
    // maximum.
    warnedTooMany = reported > kMaxGestureTouches;
    if (nonFinite && !warnedNonFinite)
        GestureLog(2, "Touch input: a touch at a non-finite position was left out");
    // One warning of each kind per touch sequence: the flags clear when no finger touches.
    warnedNonFinite = reported > 0 && (warnedNonFinite || nonFinite);
    if (reported <= 0)
        warnedUnstarted = warnedDuplicate = false;
    // Must come after the loop, which still needs the previous frame's ids. Ended and cancelled
    // fingers are not carried over, so an id that is used again has to start anew.
    previousCount = 0;
    for (int32_t i = 0; i < count; ++i)
        if (!GestureTouchEnded(touches[static_cast<size_t>(i)]))
            previousIds[static_cast<size_t>(previousCount++)] = touches[static_cast<size_t>(i)].fingerId;
}

GestureInputDevice& GestureInput_Device() { return s_GestureDevice != nullptr ? *s_GestureDevice : s_EngineGestureDevice; }

// The device is borrowed, not owned, and has to outlive its use here; null returns to the engine
// device. The frame number -1 makes the next GestureInput_Frame read from the new device even
// within the same frame.
void GestureInput_SetDevice(GestureInputDevice* device)
{
    s_GestureDevice = device;
    s_GestureFrame.frame = -1;
}

// Reads at most once per frame number. A second read in the same frame would no longer find a
// lifted finger among the previous ids and would drop its end, so sources must take touches from
// here and not from the device.
const TouchFrame& GestureInput_Frame()
{
    GestureInputDevice& device = GestureInput_Device();
    if (device.FrameCount() != s_GestureFrame.frame)
        s_GestureFrame.Read(device);
    return s_GestureFrame;
}

void GestureInput_ResetForTests()
{
    s_GestureDevice = nullptr;
    // Goes further than SetDevice: remembered fingers and warning flags return to their initial
    // values as well.
    s_GestureFrame = TouchFrame{};
}

std::string InputSource::ToString() const { return GetSourceType().name(); }

// Two null pointers are equal, and null never equals a source.
bool InputSource::op_Equality(const InputSource* a, const InputSource* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->Equals(*b);
}

// Keys. A single key and a combination follow the same rules, over one key or any of several.

namespace
{
void StartKeySource(InputSource* source, InputType type, const InputSourceCallback& activated, const InputSourceCallback& deactivated)
{
    source->type = type;
    // The priority is what InputBinding::Priority compares when two bindings end in sources of the
    // same type.
    source->priority = type == InputType::DoubleClick ? 1 : 0;
    AddSourceCallbacks(source, activated, deactivated);
}

// Up and Down while any key went so this frame; Held (raising the source's events at its edges)
// while any key is held past the frame it went down.
bool KeySourceIsActive(InputSource* source, const int32_t* keys, size_t count)
{
    GestureInputDevice& device = GestureInput_Device();
    const auto anyKey = [&](auto test) { return std::any_of(keys, keys + count, test); };
    switch (source->type)
    {
    case InputType::Up: return anyKey([&](int32_t k) { return device.GetKeyUp(k); });
    case InputType::Down: return anyKey([&](int32_t k) { return device.GetKeyDown(k); });
    case InputType::Held:
    {
        // The old state is saved before the new one is computed, so each edge raises its event
        // once. The edges are noticed only when the source is asked. For a key pressed in frame 1,
        // Down is true in frame 1 and Held from frame 2 on.
        source->wasActive = source->isActive;
        source->isActive = anyKey([&](int32_t k) { return device.GetKey(k) && !device.GetKeyDown(k); });
        if (source->isActive && !source->wasActive)
            source->onActivated.Invoke(source);
        else if (!source->isActive && source->wasActive)
            source->onDeactivated.Invoke(source);
        return source->isActive;
    }
    default:
        GestureLog(2, std::string(kKeySourceUnsupported) + InputTypeName(source->type));
        return false;
    }
}

// Released once no key is held, nor (for an Up source) went up this frame.
bool KeySourceIsReleased(const InputSource* source, const int32_t* keys, size_t count)
{
    GestureInputDevice& device = GestureInput_Device();
    // In the frame a key goes up, an Up source is active, and without the first test it would
    // count as released at the same time. A Down source whose key stays held is not released
    // either, which keeps its binding latched until the key goes up.
    for (size_t i = 0; i < count; ++i)
        if ((source->type == InputType::Up && device.GetKeyUp(keys[i])) || device.GetKey(keys[i]))
            return false;
    return true;
}
}

KeyInput::KeyInput(InputType type_, int32_t key_, InputSourceCallback activated, InputSourceCallback deactivated) : key(key_)
{
    StartKeySource(this, type_, activated, deactivated);
}

// A single key is passed as an array of one, so both key sources share one implementation.
bool KeyInput::IsActive() { return KeySourceIsActive(this, &key, 1); }

bool KeyInput::IsReleased() { return KeySourceIsReleased(this, &key, 1); }

bool KeyInput::Equals(const InputSource& other) const
{
    // Comparing the exact dynamic type first is what makes the static_cast below valid.
    if (typeid(other) != typeid(KeyInput))
        return false;
    const auto& o = static_cast<const KeyInput&>(other);
    return o.key == key && o.type == type;
}

std::string KeyInput::ToString() const { return "Key " + std::to_string(key); }

KeyComboInput::KeyComboInput(InputType type_, InputSourceCallback activated, InputSourceCallback deactivated, std::vector<int32_t> keys_)
    : keys(std::move(keys_))
{
    StartKeySource(this, type_, activated, deactivated);
}

bool KeyComboInput::IsActive() { return KeySourceIsActive(this, keys.data(), keys.size()); }

bool KeyComboInput::IsReleased() { return KeySourceIsReleased(this, keys.data(), keys.size()); }

// The order of the keys does not matter: {1, 2} equals {2, 1}. Equal sizes and a match for each
// key suffice as long as no key is repeated.
bool KeyComboInput::Equals(const InputSource& other) const
{
    if (typeid(other) != typeid(KeyComboInput))
        return false;
    const auto& o = static_cast<const KeyComboInput&>(other);
    if (o.type != type || o.keys.size() != keys.size())
        return false;
    for (int32_t k : keys)
        if (std::find(o.keys.begin(), o.keys.end(), k) == o.keys.end())
            return false;
    return true;
}

// Mouse.

MouseInput::MouseInput(InputType type_, int32_t button_) : MouseInput(type_, button_, nullptr, nullptr) {}

MouseInput::MouseInput(InputType type_, int32_t button_, InputSourceCallback activated, InputSourceCallback deactivated)
{
    type = type_;
    // Availability is asked once, from the device set at construction, so a device has to be
    // installed before its sources are made. With button -1 the source is never active and counts
    // as released, so a binding that contains it cannot activate.
    if (GestureInput_Device().HasMouseButton(button_))
        button = button_;
    else
    {
        GestureLog(2, "MouseInput: mouse button " + std::to_string(button_) + " is not available; the source stays inert");
        button = -1;
    }
    // Between bindings that end in mouse sources, a double click goes before a swipe and a swipe
    // before a plain click.
    switch (type_)
    {
    case InputType::DoubleClick: priority = 3; break;
    case InputType::Swipe: priority = 2; break;
    case InputType::Drag: priority = 1; break;
    default: priority = 0; break;
    }
    AddSourceCallbacks(this, activated, deactivated);
}

// Gives up the current swipe but leaves swipeDone alone. While the button stays down, a new step
// longer than the minimum can arm it again.
void MouseInput::ResetSwipe()
{
    direction = 0;
    previousDirection = 0;
    previousPosition = position;
    pressPosition = position;
    swipeArmed = false;
    timer = 0;
    stationaryFrames = 0;
}

// Advances the source by one frame and must run before IsActive. The timer serves both the double
// click and the swipe, which cannot clash because a source has one type.
void MouseInput::Update()
{
    if (button < 0)
        return;
    GestureInputDevice& device = GestureInput_Device();
    const float dt = GestureInput_Frame().deltaTime;
    if (waitingSecondClick)
    {
        // The limit is tested before the frame's time is added, so the wait ends in the first
        // Update that finds the timer at or past the limit.
        if (timer >= GestureSettings::doubleClickTime)
        {
            waitingSecondClick = false;
            timer = 0;
        }
        else
            timer += dt;
    }
    if (type == InputType::Move)
    {
        // Keeps the last two positions; the source is active in frames where they differ.
        previousPosition = position;
        position = GestureMouse2D();
    }
    else if (type == InputType::Swipe)
    {
        // A completed swipe is a pulse of one frame: swipeDone is set in the release frame and
        // cleared by the next Update, while wasSwipeDone lets IsActive see both edges.
        wasSwipeDone = swipeDone;
        swipeDone = false;
        // The press has to be tested before the held state, as the button is also held in the
        // frame it goes down.
        if (device.GetMouseButtonDown(button))
        {
            position = previousPosition = pressPosition = GestureMouse2D();
            direction = previousDirection = 0;
            swipeArmed = false;
            timer = 0;
            stationaryFrames = 0;
        }
        else if (device.GetMouseButton(button))
        {
            previousPosition = position;
            position = GestureMouse2D();
            // A long enough step arms the swipe and sets its direction; shorter steps leave the
            // direction as it is.
            if (GestureDistance(position, previousPosition) > GestureSettings::mouseSwipeMinStep)
            {
                previousDirection = direction;
                direction = GestureSettings::GetSwipeDirection({position.x, position.y, 0}, {previousPosition.x, previousPosition.y, 0});
                swipeArmed = true;
                stationaryFrames = 0;
            }
            else if (!swipeArmed)
                return;
            // Reached only when armed, so neither the rest count nor the timer runs before the
            // first long step. Short steps that do change the position are not counted as rest,
            // but they do not clear the count either.
            if (GestureVectorsEqual(position, previousPosition))
                ++stationaryFrames;
            // Six resting frames since the last long step end the swipe, and so does a turn:
            // directions 1, 1, 3 reset it at the third step. The tests for 0 let the first step
            // pass, as it has no predecessor.
            if (stationaryFrames >= 6 || (previousDirection != 0 && direction != 0 && previousDirection != direction))
            {
                ResetSwipe();
                return;
            }
            // Time runs from the frame that armed the swipe, not from the press.
            timer += dt;
            if (timer >= GestureSettings::mouseSwipeMaxTime)
                ResetSwipe();
        }
        else if (device.GetMouseButtonUp(button) && swipeArmed)
        {
            // Only an armed swipe completes on release. The direction is kept, because IsActive
            // still has to copy it into info.
            swipeDone = true;
            swipeArmed = false;
        }
    }
}

// Double click and swipe change state or raise events here, so ask once per Update.
bool MouseInput::IsActive()
{
    if (button < 0)
        return false;
    GestureInputDevice& device = GestureInput_Device();
    switch (type)
    {
    case InputType::Up: return device.GetMouseButtonUp(button);
    case InputType::Down: return device.GetMouseButtonDown(button);
    case InputType::Held: return device.GetMouseButton(button);
    case InputType::Move: return !GestureVectorsEqual(position, previousPosition);
    case InputType::DoubleClick:
    {
        if (!device.GetMouseButtonDown(button))
            return false;
        // The first press finds no wait, returns false and starts one; a second press in time
        // returns true and ends it. A third press therefore begins a new pair and does not
        // complete another double click.
        const bool result = waitingSecondClick;
        waitingSecondClick = !waitingSecondClick;
        timer = 0;
        return result;
    }
    case InputType::Swipe:
        // Both edges come from the flags that Update shifts; a second call before the next Update
        // would raise the same event again.
        if (swipeDone && !wasSwipeDone)
            onActivated.Invoke(this);
        if (!swipeDone && wasSwipeDone)
        {
            onDeactivated.Invoke(this);
            return false;
        }
        info.Value = direction;
        return swipeDone;
    default:
        GestureLog(2, std::string(kMouseSourceUnsupported) + InputTypeName(type));
        return false;
    }
}

bool MouseInput::IsReleased()
{
    if (button < 0)
        return true;
    GestureInputDevice& device = GestureInput_Device();
    // Keeps an Up source from being active and released in the same frame.
    if (type == InputType::Up && device.GetMouseButtonUp(button))
        return false;
    return !device.GetMouseButton(button);
}

bool MouseInput::Equals(const InputSource& other) const
{
    if (typeid(other) != typeid(MouseInput))
        return false;
    const auto& o = static_cast<const MouseInput&>(other);
    return o.button == button && o.type == type;
}

std::string MouseInput::ToString() const { return "Mouse button " + std::to_string(button); }

// Axes.

AxisInput::AxisInput(std::string name)
{
    // An unknown axis leaves axisName empty, and that is the mark of an inert source: never
    // active, always released.
    if (GestureInput_Device().HasAxis(name))
        axisName = std::move(name);
    else
        GestureLog(2, "AxisInput: the input settings define no axis \"" + name + "\"; the source stays inert");
}

// The empty name is tested first, so an inert source does not reach the device. The comparison
// with zero is exact, so the smallest deflection counts as active.
bool AxisInput::IsActive() { return !axisName.empty() && GestureInput_Device().GetAxis(axisName) != 0.0f; }
bool AxisInput::IsReleased() { return axisName.empty() || GestureInput_Device().GetAxis(axisName) == 0.0f; }

bool AxisInput::Equals(const InputSource& other) const
{
    return typeid(other) == typeid(AxisInput) && static_cast<const AxisInput&>(other).axisName == axisName;
}

// Touch gestures.

TouchGestureInput::TouchGestureInput(InputType type_, int32_t fingers) : fingerCount(std::max(1, fingers))
{
    // fingerCount is at least 1 by now, even for an argument of 0, which CompleteTap and
    // UpdateDrag need for their divisions.
    type = type_;
    // Between bindings that end in touch sources, pinch goes before swipe, drag, double tap and
    // tap, in that order.
    switch (type_)
    {
    case InputType::Pinch: priority = 4; break;
    case InputType::Swipe: priority = 3; break;
    case InputType::Drag: priority = 2; break;
    case InputType::DoubleTap: priority = 1; break;
    default: priority = 0; break;
    }
}

bool TouchGestureInput::Equals(const InputSource& other) const
{
    if (typeid(other) != typeid(TouchGestureInput))
        return false;
    const auto& o = static_cast<const TouchGestureInput&>(other);
    return o.fingerCount == fingerCount && o.type == type;
}

// Abandons a tap or double tap. With waitForRelease set, the fingers still down cannot start a new
// one: all must leave the screen first.
void TouchGestureInput::Reset()
{
    timer = 0;
    waitForRelease = true;
    recognized = false;
    wasRecognized = false;
    firstTapDone = false;
}

void TouchGestureInput::ResetSwipe()
{
    direction = 0;
    previousDirection = 0;
    previousPosition = position;
    stationaryFrames = 0;
    swipeArmed = false;
}

// Compares the directions in which two fingers moved since the last call: 1 for parallel, -1 for
// opposite, 0 if one rested or they moved at right angles. Steps of (3, 0) and (-5, 0) give -1,
// since length is normalised away. The call moves the reference positions on, so repeating it with
// the same touches gives 0. The frame must hold two touches.
void TouchGestureInput::ComputeDot(const TouchFrame& frame)
{
    const Vector2 p0 = frame.touches[0].position, p1 = frame.touches[1].position;
    fingerDot = GestureDot(GestureNormalized(GestureSub(p0, finger0Position)), GestureNormalized(GestureSub(p1, finger1Position)));
    finger0Position = p0;
    finger1Position = p1;
}

// Advances the recogniser for this source's type; IsActive then reads the flags it leaves, so this
// comes first in each frame.
void TouchGestureInput::Update()
{
    const TouchFrame& frame = GestureInput_Frame();
    switch (type)
    {
    case InputType::Pinch: UpdatePinch(frame); break;
    case InputType::Tap: UpdateTap(frame); break;
    case InputType::Drag: UpdateDrag(frame); break;
    case InputType::DoubleTap: UpdateDoubleTap(frame); break;
    case InputType::Swipe: UpdateSwipe(frame); break;
    default: break;
    }
}

void TouchGestureInput::UpdatePinch(const TouchFrame& frame)
{
    // Saved before the early return below, so that lifting a finger still shows up as an edge in
    // IsActive.
    wasRecognized = recognized;
    previousTouchCount = touchCount;
    touchCount = frame.count;
    if (touchCount != 2)
    {
        recognized = false;
        travel = 0;
        return;
    }
    ComputeDot(frame);
    const Vector2 p0 = frame.touches[0].position, p1 = frame.touches[1].position;
    info.position = {(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
    info.previousDistance = info.distance;
    info.distance = GestureDistance(p0, p1);
    // When the second finger has just arrived, the stored distance belongs to an earlier gesture;
    // making both equal yields a change of 0.
    if (previousTouchCount != touchCount)
        info.previousDistance = info.distance;
    // Opposite motion builds up travel, and the pinch starts in the next such frame after the sum
    // reaches the limit. At a dot of 0 the old distance is kept, so the change is postponed, not
    // lost: from 100 to 104 with one finger resting it stays 100, and reaching 108 with both
    // moving apart then reports a change of 8.
    if (fingerDot > -GestureSettings::parallelDotMax && fingerDot < -GestureSettings::parallelDotMin)
    {
        if (!recognized)
        {
            if (travel >= GestureSettings::pinchStartDistance)
                recognized = true;
            else
                travel += std::fabs(info.distance - info.previousDistance);
        }
    }
    else if (fingerDot == 0)
        info.distance = info.previousDistance;
    // Fingers moving side by side make a drag, so a pinch in progress ends and has to build up its
    // travel again.
    if (fingerDot > GestureSettings::parallelDotMin && fingerDot < GestureSettings::parallelDotMax)
    {
        recognized = false;
        travel = 0;
    }
}

void TouchGestureInput::UpdateTap(const TouchFrame& frame)
{
    // After a Reset nothing is recognised until a frame without touches has been seen.
    if (waitForRelease)
    {
        if (frame.count > 0)
            return;
        waitForRelease = false;
    }
    if (!recognized && frame.count == 0)
        return;
    // One finger too many spoils the tap for good, until all are lifted.
    if (frame.count > fingerCount)
    {
        Reset();
        return;
    }
    if (!recognized)
    {
        // With fewer fingers than needed it simply waits; they may arrive in different frames, and
        // the timer starts with the last one.
        if (frame.count != fingerCount)
            return;
        recognized = true;
        timer = 0;
        endedCount = 0;
        info.position = {0, 0};
    }
    if (timer > GestureSettings::tapMaxTime)
    {
        Reset();
        return;
    }
    timer += frame.deltaTime;
    // Lifts may be spread over several frames, so positions are summed here and averaged in
    // CompleteTap: two fingers lifted at (10, 20) and (30, 40) sum to (40, 60) and give (20, 30).
    for (int32_t i = 0; i < frame.count; ++i)
        if (GestureTouchLifted(frame.touches[static_cast<size_t>(i)]))
        {
            info.position = GestureAdd(info.position, frame.touches[static_cast<size_t>(i)].position);
            ++endedCount;
        }
}

void TouchGestureInput::UpdateDrag(const TouchFrame& frame)
{
    previousTouchCount = touchCount;
    touchCount = frame.count;
    wasRecognized = recognized;
    previousPosition = position;
    // A touch too many or too few ends the drag at once, and the positions are zeroed so that the
    // next drag inherits nothing.
    if (touchCount != fingerCount)
    {
        recognized = false;
        travel = 0;
        position = previousPosition = {0, 0};
        return;
    }
    Vector2 sum{0, 0};
    endedCount = 0;
    for (int32_t i = 0; i < frame.count; ++i)
    {
        sum = GestureAdd(sum, frame.touches[static_cast<size_t>(i)].position);
        if (GestureTouchLifted(frame.touches[static_cast<size_t>(i)]))
            ++endedCount;
    }
    // The drag follows the mean of all touches, lifting ones included: (10, 10) and (30, 20) give
    // (20, 15). Only afterwards are the lifted fingers taken off the count.
    position = {sum.x / static_cast<float>(touchCount), sum.y / static_cast<float>(touchCount)};
    touchCount -= endedCount;
    // When fingers arrive or lift, the mean can jump without real movement, so this frame's step
    // is set to zero.
    if (touchCount != previousTouchCount)
    {
        previousPosition = position;
        travel = 0;
    }
    if (recognized)
        travel = GestureDistance(previousPosition, position);
    else
    {
        bool accumulate = true;
        // Two fingers may also be pinching. Opposite motion clears the travel, parallel motion
        // adds to it, and what lies between leaves it unchanged.
        if (fingerCount == 2)
        {
            ComputeDot(frame);
            if (fingerDot > -GestureSettings::parallelDotMax && fingerDot < -GestureSettings::parallelDotMin)
            {
                recognized = false;
                travel = 0;
                accumulate = false;
            }
            else if (!(fingerDot > GestureSettings::parallelDotMin && fingerDot < GestureSettings::parallelDotMax))
                accumulate = false;
        }
        if (accumulate)
            travel += GestureDistance(previousPosition, position);
        // The travel must exceed the limit; reaching it exactly is not enough.
        recognized = travel > GestureSettings::dragStartDistance;
    }
    info.position = position;
    info.previousPosition = previousPosition;
    if (recognized && fingerCount == 2)
    {
        // While two fingers drag, a frame in which they do not move side by side reports no
        // movement, although the drag itself goes on.
        ComputeDot(frame);
        if (!(fingerDot > GestureSettings::parallelDotMin && fingerDot < GestureSettings::parallelDotMax))
            info.position = info.previousPosition;
    }
}

void TouchGestureInput::UpdateDoubleTap(const TouchFrame& frame)
{
    if (waitForRelease)
    {
        if (frame.count > 0)
            return;
        waitForRelease = false;
    }
    if (frame.count > fingerCount)
    {
        Reset();
        return;
    }
    // The timer restarts at each press. The first tap has to end within the tap limit; the
    // double-tap interval then covers the time from the first press to the second, and again the
    // second press until it is lifted.
    if (!recognized && frame.count == fingerCount)
    {
        recognized = true;
        timer = 0;
        endedCount = 0;
        info.position = {0, 0};
    }
    if (firstTapDone)
    {
        if (timer > GestureSettings::doubleTapInterval)
            Reset();
        else
            timer += frame.deltaTime;
    }
    // Also taken when the interval has just expired, since Reset clears recognized.
    if (!recognized)
        return;
    if (!firstTapDone)
    {
        if (timer > GestureSettings::tapMaxTime)
            Reset();
        else
            timer += frame.deltaTime;
    }
    for (int32_t i = 0; i < frame.count; ++i)
        if (GestureTouchLifted(frame.touches[static_cast<size_t>(i)]))
        {
            info.position = GestureAdd(info.position, frame.touches[static_cast<size_t>(i)].position);
            ++endedCount;
        }
}

// Disarms the swipe without waiting for release: the finger may stay down, and its next long step
// arms a new one.
void TouchGestureInput::CancelSwipe(const char* why)
{
    GestureLog(3, why);
    direction = 0;
    previousDirection = 0;
    timer = 0;
    previousPosition = position;
    stationaryFrames = 0;
    swipeArmed = false;
}

// Follows the fingers while their number is right and reports the swipe once none is left. A
// two-finger swipe may lift one finger at a time: at a count of 1 the tracking pauses but the
// swipe stays armed, and at 0 it is recognised.
void TouchGestureInput::UpdateSwipe(const TouchFrame& frame)
{
    wasRecognized = recognized;
    previousTouchCount = touchCount;
    touchCount = frame.count;
    if (touchCount == fingerCount)
    {
        // The first touch alone stands for the group, whatever the finger count.
        const GestureTouch& first = frame.touches[0];
        previousPosition = position;
        position = first.position;
        if (touchCount == previousTouchCount)
        {
            // The touch's own delta decides whether the step is long enough, while the direction
            // comes from the stored positions.
            const Vector2 d = first.deltaPosition;
            if (std::sqrt(d.x * d.x + d.y * d.y) > GestureSettings::swipeMinStep)
            {
                previousDirection = direction;
                direction = GestureSettings::GetSwipeDirection({position.x, position.y, 0}, {previousPosition.x, previousPosition.y, 0});
                stationaryFrames = 0;
                swipeArmed = true;
            }
        }
        else
        {
            // The fingers have just reached the right number, so tracking starts afresh from this
            // position.
            direction = previousDirection = 0;
            timer = 0;
            previousPosition = position;
            stationaryFrames = 0;
            swipeArmed = false;
        }
        if (first.phase != kTouchBegan && swipeArmed)
        {
            if (first.phase == kTouchStationary)
                ++stationaryFrames;
            // The fourth resting frame since the last long step cancels, as does a turn between
            // two known directions. Only while armed does this check or the timer run.
            if (stationaryFrames > 3)
                CancelSwipe("Swipe cancelled: the finger rested");
            else if (previousDirection != 0 && direction != 0 && previousDirection != direction)
                CancelSwipe("Swipe cancelled: the direction changed");
            else
            {
                timer += frame.deltaTime;
                if (timer >= GestureSettings::swipeMaxTime)
                    CancelSwipe("Swipe cancelled: too slow");
            }
        }
    }
    if (touchCount == 0 && swipeArmed)
    {
        // True for this one frame: swipeArmed is cleared, so the next Update takes the other
        // branch and IsActive sees the falling edge.
        recognized = true;
        swipeArmed = false;
    }
    else
        recognized = false;
}

// A tap has no duration, so both events are raised in a row. recognized is cleared first, so
// listeners find the source ready for the next press.
bool TouchGestureInput::CompleteTap()
{
    recognized = false;
    info.position = {info.position.x / static_cast<float>(fingerCount), info.position.y / static_cast<float>(fingerCount)};
    onActivated.Invoke(this);
    onDeactivated.Invoke(this);
    return true;
}

// Has effects and must be asked once per Update: for pinch, drag and swipe, wasRecognized moves
// only there, so a repeated call would raise the same event again; for taps, the call uses up the
// recognised press.
bool TouchGestureInput::IsActive()
{
    const TouchFrame& frame = GestureInput_Frame();
    switch (type)
    {
    case InputType::Pinch:
    case InputType::Drag:
    case InputType::Swipe:
        if (recognized && !wasRecognized)
            onActivated.Invoke(this);
        if (!recognized && wasRecognized)
        {
            onDeactivated.Invoke(this);
            return false;
        }
        if (type == InputType::Swipe)
            info.Value = direction;
        return recognized;
    case InputType::Tap:
        if (!recognized)
            return false;
        if (endedCount < fingerCount && frame.count > 0)
            return false;
        return CompleteTap();
    case InputType::DoubleTap:
        if (!recognized)
            return false;
        if (endedCount < fingerCount && frame.count > 0)
            return false;
        // Cleared after either tap, so the next press is recognised anew. The first tap only sets
        // firstTapDone and returns false; the second completes the gesture and returns true.
        recognized = false;
        if (firstTapDone)
        {
            firstTapDone = false;
            return CompleteTap();
        }
        firstTapDone = true;
        return false;
    default:
        GestureLog(2, std::string(kTouchSourceUnsupported) + InputTypeName(type));
        return false;
    }
}
}
