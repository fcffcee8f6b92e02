// Touch recognisers and the driver that feeds them the frame's fingers.

#include "Scripts/App/Input/TouchRecognizers.h"

#include <algorithm>
#include <cmath>

namespace App
{
namespace
{
// The recogniser phase of an engine touch phase.
int32_t RecognizerPhase(int32_t enginePhase)
{
    // Any phase other than the three named becomes 4, ended, so an unexpected value takes the
    // finger out of the group instead of leaving it held.
    switch (enginePhase)
    {
    case kTouchBegan: return 1;
    case kTouchMoved: return 2;
    case kTouchStationary: return 3;
    default: return 4;
    }
}

float RecognizerDot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
}

// The strict comparison gives a tie to the finger with the lower index.
const Finger* FingerGroup::Oldest() const
{
    const Finger* oldest = nullptr;
    for (int32_t i = 0; i < count; ++i)
        if (oldest == nullptr || fingers[static_cast<size_t>(i)].touchStartTime < oldest->touchStartTime)
            oldest = &fingers[static_cast<size_t>(i)];
    return oldest;
}

// Base machine.

void TouchRecognizer::SetState(RecognizerState next)
{
    // Staying in the same state raises no event, so a recogniser that returns Running frame after
    // frame notifies once.
    if (next == state)
        return;
    previousState = state;
    state = next;
    // Raised after both fields are set, so a handler can read the old state and the new one.
    stateChanged.Invoke(this);
}

// With policy 2 a finished recogniser keeps its Failed or Done state between sequences and is
// cleared as the next one starts. Update calls this before its switch, so the same frame can
// already begin a gesture.
void TouchRecognizer::OnSequenceStart()
{
    if ((state == RecognizerState::Failed || state == RecognizerState::Done) && resetPolicy == 2)
        Reset();
}

void TouchRecognizer::OnSequenceEnd()
{
    if ((state == RecognizerState::Failed || state == RecognizerState::Done) && resetPolicy == 1)
        Reset();
}

// OnBegin runs before Update stores the returned state, so a handler called from it, such as one
// on dragBegan, still reads Idle. An empty group neither fails nor begins.
RecognizerState TouchRecognizer::TryBegin(const FingerGroup& group)
{
    if (ShouldFail(group))
        return RecognizerState::Failed;
    if (!CanBegin(group))
        return RecognizerState::Idle;
    OnBegin(group);
    return RecognizerState::Running;
}

bool TouchRecognizer::ShouldFail(const FingerGroup& group)
{
    // For two fingers, with the first down at 10.0 s: a lone finger at 10.1 s still waits, at
    // 10.25 s it fails. A group with too many fingers gets the same grace.
    if (group.Count() == RequiredFingerCount())
        return false;
    const Finger* oldest = group.Oldest();
    // The other fingers get a quarter of a second to arrive.
    return oldest != nullptr && GestureInput_Frame().time - oldest->touchStartTime >= 0.25f;
}

bool TouchRecognizer::CanBegin(const FingerGroup& group)
{
    // The count is tested first, so canBeginCheck is called with the required number of fingers
    // and may index them.
    return group.Count() == RequiredFingerCount() && (!canBeginCheck || canBeginCheck(this, group));
}

void TouchRecognizer::Update(const FingerGroup& input)
{
    // The filter's result is held by reference for the whole update, so it must stay valid until
    // then. The counts below are those of the filtered group.
    const FingerGroup& group = touchFilter != nullptr ? touchFilter->Filter(input) : input;
    if (group.Count() > 0 && lastTouchCount == 0)
        OnSequenceStart();
    switch (state)
    {
    case RecognizerState::Failed:
    case RecognizerState::Done:
        // This reset uses up the update: Failed or Done lasts until the next call, and a new
        // attempt waits for the one after.
        if (resetPolicy == 0)
            Reset();
        break;
    case RecognizerState::Idle: SetState(TryBegin(group)); break;
    case RecognizerState::Running: SetState(OnUpdate(group)); break;
    default:
        GestureLog(0, "TouchRecognizer: a recogniser is in the unknown state " + std::to_string(static_cast<int32_t>(state)) + "; it fails now");
        SetState(RecognizerState::Failed);
        break;
    }
    // Comes after the switch, so a recogniser that becomes Done on the last lift is reset in this
    // same call under policy 1.
    if (group.Count() == 0 && lastTouchCount > 0)
        OnSequenceEnd();
    lastTouchCount = group.Count();
}

// Drag.

bool DragTouchRecognizer::CanBegin(const FingerGroup& group)
{
    // Travel counts from the moment the group took its present finger count, so adding or lifting
    // a finger restarts the threshold.
    return TouchRecognizer::CanBegin(group) && group.CentreTravel() >= moveLimit;
}

void DragTouchRecognizer::OnBegin(const FingerGroup& group)
{
    // The start is where the threshold was passed, not where the finger went down. With
    // lastPosition set to the same point, the first moveDelta leaves out the travel spent on the
    // threshold.
    position = startPosition = group.Centre();
    moveDelta = {0, 0};
    lastPosition = position;
    dragBegan.Invoke(this);
}

RecognizerState DragTouchRecognizer::OnUpdate(const FingerGroup& group)
{
    if (group.Count() > requiredFingerCount)
        return RecognizerState::Failed;
    // Returns before reading the group's centre, so handlers of dragEnded see the last position
    // held with all fingers down.
    if (group.Count() < requiredFingerCount)
    {
        dragEnded.Invoke(this);
        return RecognizerState::Done;
    }
    position = group.Centre();
    moveDelta = GestureSub(position, lastPosition);
    if (moveDelta.x != 0 || moveDelta.y != 0)
        dragMoved.Invoke(this);
    lastPosition = position;
    return RecognizerState::Running;
}

// Hold.

void HoldTouchRecognizer::OnBegin(const FingerGroup& group)
{
    position = startPosition = group.Centre();
    startTime = GestureInput_Frame().time;
}

RecognizerState HoldTouchRecognizer::OnUpdate(const FingerGroup& group)
{
    if (group.Count() != requiredFingerCount)
        return RecognizerState::Failed;
    position = group.Centre();
    // Time is tested before travel, so once holdTime is reached the hold succeeds even if this
    // frame's movement exceeds moveLimit. Lifting earlier fails at the count test above.
    if (GestureInput_Frame().time - startTime >= holdTime)
    {
        held.Invoke(this);
        return RecognizerState::Done;
    }
    return GestureDistance(position, startPosition) > moveLimit ? RecognizerState::Failed : RecognizerState::Running;
}

// Per finger and pinch.

void PerFingerTouchRecognizer::Reset()
{
    // The base reset may raise stateChanged, whose handlers can still read the old positions,
    // because the arrays are zeroed afterwards.
    TouchRecognizer::Reset();
    const auto n = static_cast<size_t>(std::max(0, RequiredFingerCount()));
    startPositions.assign(n, Vector2{0, 0});
    positions.assign(n, Vector2{0, 0});
}

// Needs at least two fingers, which both callers check first. The dot product of the two
// directions is -1 when they are opposite; the default minDot of -0.7 accepts angles wider than
// about 134 degrees.
bool PinchTouchRecognizer::AgainstEachOther(const FingerGroup& group) const
{
    const Finger& a = group[0];
    const Finger& b = group[1];
    return a.phase == 2 && b.phase == 2 && RecognizerDot(GestureNormalized(a.delta), GestureNormalized(b.delta)) < minDot;
}

bool PinchTouchRecognizer::CanBegin(const FingerGroup& group)
{
    if (!TouchRecognizer::CanBegin(group) || !AgainstEachOther(group))
        return false;
    // Measured from where the fingers went down: a gap that grew from 100 to 106 gives 6, enough
    // for the default threshold of 5.
    const float change = GestureDistance(group[0].position, group[1].position) - GestureDistance(group[0].startPosition, group[1].startPosition);
    return std::fabs(change) >= minDistanceChange;
}

void PinchTouchRecognizer::OnBegin(const FingerGroup& group)
{
    startPositions.assign({group[0].startPosition, group[1].startPosition});
    positions.assign({group[0].position, group[1].position});
    pinchBegan.Invoke(this);
    const float d = GestureDistance(group[0].position, group[1].position) - GestureDistance(group[0].startPosition, group[1].startPosition);
    // With the default settings, a gap going from 100 to 112 gives d = 12 and a delta of 7; from
    // 100 to 88 gives d = -12 and a delta of -7.
    const float sign = d >= 0 ? 1.0f : -1.0f;
    // The part used up by the threshold is not reported.
    delta = deltaFactor * (d - sign * minDistanceChange);
    pinchMoved.Invoke(this);
}

RecognizerState PinchTouchRecognizer::OnUpdate(const FingerGroup& group)
{
    if (group.Count() < 2)
    {
        pinchEnded.Invoke(this);
        return RecognizerState::Done;
    }
    if (group.Count() > 2)
        return RecognizerState::Failed;
    if (positions.size() < 2)
        positions.assign(2, Vector2{0, 0});
    // Taken before the stored positions are overwritten. They are replaced even in frames that
    // report nothing, so unreported movement does not pile up into a later delta.
    const float before = GestureDistance(positions[0], positions[1]);
    positions[0] = group[0].position;
    positions[1] = group[1].position;
    if (group[0].phase != 2 || group[1].phase != 2)
        return RecognizerState::Running;
    const float change = GestureDistance(positions[0], positions[1]) - before;
    // Ignores rounding noise and fingers travelling the same way; the pinch keeps running in both
    // cases.
    if (std::fabs(change) > 0.001f && AgainstEachOther(group))
    {
        delta = change * deltaFactor;
        pinchMoved.Invoke(this);
    }
    return RecognizerState::Running;
}

// Mouse as a finger.

int32_t MouseTouchReader::GetPhase(const MouseFingerRecord& record)
{
    GestureInputDevice& device = GestureInput_Device();
    // Yields the recogniser phases: 1 in the frame of the press, 2 or 3 while held, 4 in the frame
    // of the release, otherwise 0. lastPosition is read but not updated here, so the caller has to
    // maintain it.
    if (device.GetMouseButton(record.button))
    {
        if (device.GetMouseButtonDown(record.button))
            return 1;
        return GestureDistance(GetPosition(), record.lastPosition) < 1.0f ? 3 : 2;
    }
    return device.GetMouseButtonUp(record.button) ? 4 : 0;
}

Vector2 MouseTouchReader::GetPosition()
{
    const Vector3 m = GestureInput_Device().MousePosition();
    return {m.x, m.y};
}

TouchRecognizer::~TouchRecognizer()
{
    if (m_Driver != nullptr)
        m_Driver->Remove(this);
}

// Driver.

TouchDriver::TouchDriver() = default;

TouchDriver::~TouchDriver()
{
    // Each Remove erases one entry, so the loop ends, and clears the recogniser's back pointer, so
    // one that outlives the driver does not call into it from its destructor.
    while (!m_Recognizers.empty())
        Remove(m_Recognizers.back());
}

void TouchDriver::ResetStaticsForTests()
{
    // These events are static, shared by all drivers, and keep their handlers after a driver is
    // gone.
    DragStarted.Clear();
    DragFinished.Clear();
    Swipe.Clear();
}

void TouchDriver::Add(TouchRecognizer* recognizer)
{
    // Adding twice to the same driver must do nothing, or the drag handlers would be attached
    // twice.
    if (recognizer == nullptr || recognizer->m_Driver == this)
        return;
    if (recognizer->m_Driver != nullptr)
        recognizer->m_Driver->Remove(recognizer);
    m_Recognizers.push_back(recognizer);
    recognizer->m_Driver = this;
    if (auto* drag = dynamic_cast<DragTouchRecognizer*>(recognizer))
    {
        drag->dragBegan.Add(this, &TouchDriver::OnDragBegan);
        drag->dragEnded.Add(this, &TouchDriver::OnDragEnded);
    }
}

void TouchDriver::Remove(TouchRecognizer* recognizer)
{
    // The pointer is just compared until it is found in the list, so null or a recogniser of
    // another driver is harmlessly ignored.
    auto found = std::find(m_Recognizers.begin(), m_Recognizers.end(), recognizer);
    if (found == m_Recognizers.end())
        return;
    recognizer->m_Driver = nullptr;
    // From a recogniser's own destructor the cast finds no drag part: its events are gone with it.
    if (auto* drag = dynamic_cast<DragTouchRecognizer*>(recognizer))
    {
        drag->dragBegan.Remove(this, &TouchDriver::OnDragBegan);
        drag->dragEnded.Remove(this, &TouchDriver::OnDragEnded);
    }
    m_Recognizers.erase(found);
}

void TouchDriver::OnDragBegan(TouchRecognizer* recognizer)
{
    auto* drag = static_cast<DragTouchRecognizer*>(recognizer);
    DragStarted.Invoke(drag->position, drag->startPosition);
}

void TouchDriver::OnDragEnded(TouchRecognizer* recognizer) { DragFinished.Invoke(static_cast<DragTouchRecognizer*>(recognizer)->position); }

// Runs in a fixed order: track the fingers, rebuild the group, test for a swipe, then feed the
// recognisers, which rely on the finished group.
void TouchDriver::Update()
{
    const TouchFrame& frame = GestureInput_Frame();
    // Follow each finger by id: a began touch (also one reusing a tracked id) starts a new record.
    std::array<Finger, kMaxGestureTouches> next{};
    int32_t nextCount = 0;
    for (int32_t i = 0; i < frame.count; ++i)
    {
        const GestureTouch& touch = frame.touches[static_cast<size_t>(i)];
        const Finger* known = nullptr;
        // Records that ended last frame are skipped, so an id used again after a lift gets a new
        // start time and position.
        for (int32_t k = 0; k < m_TrackedCount; ++k)
            if (m_Tracked[static_cast<size_t>(k)].id == touch.fingerId && m_Tracked[static_cast<size_t>(k)].phase != 4)
                known = &m_Tracked[static_cast<size_t>(k)];
        Finger finger;
        if (known == nullptr || touch.phase == kTouchBegan)
        {
            finger.id = touch.fingerId;
            finger.touchStartTime = frame.time;
            // Making the previous position equal to the current one gives a new finger a zero
            // delta.
            finger.startPosition = finger.previousPosition = touch.position;
        }
        else
        {
            // The copy carries over the id, start time and start position. A finger going from
            // (10, 0) to (14, 0) then gets a delta of (4, 0).
            finger = *known;
            finger.previousPosition = known->position;
        }
        finger.position = touch.position;
        finger.delta = GestureSub(touch.position, finger.previousPosition);
        finger.phase = RecognizerPhase(touch.phase);
        next[static_cast<size_t>(nextCount++)] = finger;
    }
    m_Tracked = next;
    m_TrackedCount = nextCount;

    // The group: fingers still touching.
    const int32_t previousGroupCount = m_Group.count;
    m_Group.count = 0;
    Vector2 sum{0, 0};
    for (int32_t i = 0; i < m_TrackedCount; ++i)
        if (m_Tracked[static_cast<size_t>(i)].phase != 4)
        {
            m_Group.fingers[static_cast<size_t>(m_Group.count++)] = m_Tracked[static_cast<size_t>(i)];
            sum = GestureAdd(sum, m_Tracked[static_cast<size_t>(i)].position);
        }
    if (m_Group.count > 0)
        m_Group.centre = {sum.x / static_cast<float>(m_Group.count), sum.y / static_cast<float>(m_Group.count)};
    // A changed count moves the centre though no finger moved: with fingers at x = 0 and 100,
    // lifting the second shifts it from 50 to 0. Restarting here keeps that jump out of
    // CentreTravel.
    if (m_Group.count != previousGroupCount)
        m_Group.startCentre = m_Group.centre;

    // The driver's own swipe: one finger, lifted soon after it went down, having travelled far.
    if (m_Group.count > 0 && !m_InSequence)
    {
        m_InSequence = true;
        m_SequenceFingers = 0;
        m_SequenceFirst = m_Group.fingers[0];
    }
    // Keeps the highest count, so a two-finger touch lifted one finger at a time is not taken for
    // a swipe.
    m_SequenceFingers = std::max(m_SequenceFingers, m_Group.count);
    if (m_InSequence && m_Group.count == 0)
    {
        m_InSequence = false;
        const Finger* last = nullptr;
        // A finger that ended this frame has left the group but is still tracked, with its final
        // position. One that vanished from the frame is not found, and no swipe is raised.
        for (int32_t i = 0; i < m_TrackedCount; ++i)
            if (m_Tracked[static_cast<size_t>(i)].id == m_SequenceFirst.id)
                last = &m_Tracked[static_cast<size_t>(i)];
        const float duration = frame.time - m_SequenceFirst.touchStartTime;
        // A duration above zero is also needed for the speed division below.
        if (m_SequenceFingers == 1 && last != nullptr && duration > 0 && duration <= swipeMaxDuration)
        {
            const Vector2 d = GestureSub(last->position, m_SequenceFirst.startPosition);
            // From (300, 200) to (180, 230) in 0.25 s, d is (-120, 30): horizontal, direction 2,
            // speed about 495. Equal travel on both axes counts as vertical.
            const bool horizontal = std::fabs(d.x) > std::fabs(d.y);
            const float along = horizontal ? std::fabs(d.x) : std::fabs(d.y);
            if (along >= swipeMinDistance)
            {
                const int32_t direction = horizontal ? (d.x < 0 ? 2 : 1) : (d.y > 0 ? 3 : 4);
                Swipe.Invoke(m_SequenceFirst.startPosition, direction, GestureDistance(last->position, m_SequenceFirst.startPosition) / duration);
            }
        }
    }

    // An empty group is fed too: a count of zero is how a running drag or pinch learns that its
    // fingers have lifted.
    for (size_t i = 0; i < m_Recognizers.size(); ++i)
        m_Recognizers[i]->Update(m_Group);
}
}
