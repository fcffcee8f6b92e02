#pragma once

// Recogniser-based gestures: a touch driver tracks the fingers of each touch sequence from the
// frame's touches and feeds every recogniser the current group of touching fingers; each
// recogniser runs a small state machine (idle, running, failed, done) and raises events. The
// driver forwards drag begin and end and a swipe of its own as static events.

#include "Scripts/App/Input/InputSources.h"

#include <array>
#include <functional>
#include <vector>

namespace App
{
enum class RecognizerState : int32_t { Idle = 0, Running = 1, Failed = 2, Done = 3 };

// A finger of the current sequence. Phases: 0 none, 1 began, 2 moved, 3 stationary, 4 ended.
struct Finger
{
    int32_t id = 0;
    float touchStartTime = 0;
    int32_t phase = 0;
    Vector2 startPosition{0, 0};
    Vector2 position{0, 0};
    Vector2 previousPosition{0, 0};
    Vector2 delta{0, 0};
};

// The touching fingers of a frame, with their centre.
class FingerGroup
{
public:
    int32_t Count() const { return count; }
    Vector2 Centre() const { return centre; }
    // How far the centre has moved since the group took its present finger count.
    float CentreTravel() const { return GestureDistance(centre, startCentre); }
    // The finger that touched first, or null for an empty group.
    const Finger* Oldest() const;
    const Finger& operator[](int32_t index) const { return fingers[static_cast<size_t>(index)]; }

    std::array<Finger, kMaxGestureTouches> fingers{};
    int32_t count = 0;
    Vector2 centre{0, 0};
    Vector2 startCentre{0, 0};
};

class TouchRecognizer;
using RecognizerEvent = MulticastEvent<TouchRecognizer*>;
using RecognizerCheck = std::function<bool(TouchRecognizer*, const FingerGroup&)>;

// Turns the group a recogniser sees into another one.
class TouchFilter
{
public:
    virtual ~TouchFilter() = default;
    virtual const FingerGroup& Filter(const FingerGroup& group) = 0;
};

class TouchDriver;

class TouchRecognizer
{
public:
    // A recogniser that goes while a driver still feeds it leaves that driver first.
    virtual ~TouchRecognizer();

    RecognizerEvent stateChanged;
    RecognizerState previousState = RecognizerState::Idle;
    RecognizerState state = RecognizerState::Idle;
    int32_t resetPolicy = 2;
    int32_t lastTouchCount = 0;
    RecognizerCheck canBeginCheck;
    TouchFilter* touchFilter = nullptr;

    virtual void Reset() { SetState(RecognizerState::Idle); }
    virtual void OnSequenceStart();
    virtual void OnSequenceEnd();
    virtual RecognizerState TryBegin(const FingerGroup& group);
    virtual bool ShouldFail(const FingerGroup& group);
    virtual bool CanBegin(const FingerGroup& group);
    virtual int32_t RequiredFingerCount() const = 0;
    virtual void OnBegin(const FingerGroup&) {}
    virtual RecognizerState OnUpdate(const FingerGroup& group) = 0;

    void SetState(RecognizerState next);
    void ResetRecognizer() { Reset(); }
    bool IsRunning() const { return state == RecognizerState::Running; }
    // Called by the driver once per frame.
    void Update(const FingerGroup& group);

private:
    friend class TouchDriver;
    TouchDriver* m_Driver = nullptr; // the driver feeding this recogniser, if any
};

class GroupTouchRecognizer : public TouchRecognizer
{
public:
    int32_t RequiredFingerCount() const override { return requiredFingerCount; }
    int32_t get_requiredFingerCount() const { return requiredFingerCount; }
    void set_requiredFingerCount(int32_t value) { requiredFingerCount = value < 1 ? 1 : value; }
    Vector2 get_startPosition() const { return startPosition; }
    void set_startPosition(Vector2 value) { startPosition = value; }
    Vector2 get_position() const { return position; }
    void set_position(Vector2 value) { position = value; }

    int32_t requiredFingerCount = 1;
    Vector2 startPosition{0, 0};
    Vector2 position{0, 0};
};

class DragTouchRecognizer : public GroupTouchRecognizer
{
public:
    RecognizerEvent dragBegan, dragMoved, dragEnded;
    float moveLimit = 5;
    Vector2 moveDelta{0, 0};
    Vector2 lastPosition{0, 0};

    bool CanBegin(const FingerGroup& group) override;
    void OnBegin(const FingerGroup& group) override;
    RecognizerState OnUpdate(const FingerGroup& group) override;
};

class HoldTouchRecognizer : public GroupTouchRecognizer
{
public:
    RecognizerEvent held;
    float holdTime = 1.0f;
    float moveLimit = 5;
    float startTime = 0;
    float get_startTime() const { return startTime; }

    void OnBegin(const FingerGroup& group) override;
    RecognizerState OnUpdate(const FingerGroup& group) override;
};

class PerFingerTouchRecognizer : public TouchRecognizer
{
public:
    void Reset() override;
    Vector2 GetStartPosition(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(startPositions.size()) ? startPositions[static_cast<size_t>(index)] : Vector2{0, 0}; }

    std::vector<Vector2> startPositions;
    std::vector<Vector2> positions;
};

class PinchTouchRecognizer : public PerFingerTouchRecognizer
{
public:
    RecognizerEvent pinchBegan, pinchMoved, pinchEnded;
    float minDot = -0.7f;
    float minDistanceChange = 5;
    float deltaFactor = 1.0f;
    float delta = 0;

    int32_t RequiredFingerCount() const override { return 2; }
    bool CanBegin(const FingerGroup& group) override;
    void OnBegin(const FingerGroup& group) override;
    RecognizerState OnUpdate(const FingerGroup& group) override;

private:
    bool AgainstEachOther(const FingerGroup& group) const;
};

// The mouse as a finger, for recognisers on a desktop.
struct MouseFingerRecord
{
    int32_t button = 0;
    Vector2 lastPosition{0, 0};
};

struct MouseTouchReader
{
    static int32_t GetPhase(const MouseFingerRecord& record);
    static Vector2 GetPosition();
};

// Tracks fingers across frames, feeds the recognisers added to it, forwards their drag events
// and raises a swipe of its own when a one-finger sequence ends.
class TouchDriver
{
public:
    TouchDriver();
    ~TouchDriver();
    TouchDriver(const TouchDriver&) = delete;
    TouchDriver& operator=(const TouchDriver&) = delete;

    // Drag begun: the recogniser's position, then its start position.
    static inline MulticastEvent<Vector2, Vector2> DragStarted;
    // Drag ended: the recogniser's position.
    static inline MulticastEvent<Vector2> DragFinished;
    // A swipe: start position, direction (2 towards smaller x: forward, 1 towards larger x:
    // backward, 3 towards larger y, 4 towards smaller y) and speed in pixels per second.
    static inline MulticastEvent<Vector2, int32_t, float> Swipe;
    static void ResetStaticsForTests();

    // The recogniser is not owned: one that goes first leaves the driver as it goes. A
    // recogniser fed by another driver moves to this one.
    void Add(TouchRecognizer* recognizer);
    void Remove(TouchRecognizer* recognizer);
    size_t RecognizerCount() const { return m_Recognizers.size(); }
    void Update();
    const FingerGroup& Group() const { return m_Group; }

    // Swipe thresholds: travel along the main axis (pixels) and the longest duration (seconds).
    float swipeMinDistance = 50;
    float swipeMaxDuration = 0.5f;

private:
    void OnDragBegan(TouchRecognizer* recognizer);
    void OnDragEnded(TouchRecognizer* recognizer);

    std::vector<TouchRecognizer*> m_Recognizers;
    std::array<Finger, kMaxGestureTouches> m_Tracked{};
    int32_t m_TrackedCount = 0;
    FingerGroup m_Group;
    int32_t m_SequenceFingers = 0;   // most fingers seen in the current sequence
    Finger m_SequenceFirst;
    bool m_InSequence = false;
};
}
