/*
 * Runs the playback of one clip: an unbounded time, its folded counterpart inside the clip range,
 * a weight with a fade, and a cursor into the clip's events. UpdateTime drives it: it moves the
 * clock, lets FireEvents walk the events that were passed, then hands over to UpdateFade, which
 * may stop the state. Event handlers can call back into the state in mid-walk, so SetTime and Stop
 * leave kEventSearch in m_Flags, and FireEvents reads that as a sign that the clock was moved
 * under it. Init registers the state with its clip, whose notifications refresh or drop the cached
 * range and event flag.
 */
#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    double LegacyStateNow()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetCurTime() : 0.0;
    }

    // FireEvents compares these signs before and after a handler to learn whether playback turned
    // round or halted.
    int LegacySpeedSign(float speed) { return speed > 0.0f ? 1 : (speed < 0.0f ? -1 : 0); }

    // Whole clip lengths in x, rounding towards minus infinity.
    double LegacyPingPongSegment(double x)
    {
        // The subtracted value is just under 1, so exact negative multiples stay put: -1.0 gives
        // -1, and -0.25 also gives -1.
        return x < 0.0 ? std::trunc(x - 0.99999994) : std::trunc(x);
    }
}

float WrapLegacyTime(float t, float start, float stop, int wrapMode)
{
    // The range is half open: t equal to stop goes on to the switch, where a loop folds it to
    // start while once, clamp and ping-pong yield stop.
    if (start <= t && t < stop)
        return t;
    switch (wrapMode)
    {
        case kWrapModeOnce:
        case kWrapModeClampForever:
            return t >= stop ? stop : start;
        case kWrapModeLoop:
        case kWrapModePingPong:
        {
            const float length = stop - start;
            // An empty or broken range has nowhere to fold to.
            if (!(length > 0.0f) || !std::isfinite(length) || !std::isfinite(t))
                return start;
            const float d = t - start;
            if (wrapMode == kWrapModeLoop)
            {
                // With start 1, stop 3 and t 6: d is 5, two whole lengths come off, and the result
                // is 2. The floor makes negative d work too: t 0 also gives 2.
                const float folded = d - length * std::floor(d / length);
                // For a tiny negative d, rounding can make folded equal to length; that case
                // becomes start, so a loop does not return stop.
                return start + (folded < length ? folded : 0.0f);
            }
            // One period is two lengths, and u is the distance from the turning point at stop.
            // With start 0, stop 2 and t 3: u is 1 and the result is 1; at t 2, u is 0 and the
            // result is stop.
            const float u = d - 2.0f * length * std::floor(d / (2.0f * length)) - length;
            return start + (length - std::fabs(u));
        }
        // The default mode, like any unknown value, leaves the time unbounded.
        default:
            return t;
    }
}

AnimationState::AnimationState()
    : m_Curves(nullptr), m_Weight(0.0f), m_WrappedTime(0.0f), m_Time(0.0), m_LastGlobalTime(0.0), m_Layer(0), m_Speed(1.0f),
    m_SyncedSpeed(1.0f), m_StopTime(0.0f), m_FadeOutLength(0.0f), m_FadeTarget(0.0f), m_Flags(0), m_EventIndex(-1), m_DirtyFlags(0),
    m_WrapMode(0), m_BlendMode(0), m_FadeSpeed(0.0f), m_EventStopTime(0.0f), m_SavedWeight(0.0f), m_ClipStartTime(0.0f),
    m_ClipStopTime(0.0f), m_Clip(nullptr), m_Name(kMemAnimation), m_ParentName(kMemAnimation)
{
    m_ClipUserNode.state = this;
}

AnimationState::~AnimationState()
{
    m_MixingTransforms.clear();
    ReleaseCurves();
    UnlinkFromClip();
    if (m_ScriptHandle.HasHandle())
    {
        // Script code keeps a dead reference rather than a pointer to freed memory.
        if (ScriptingObjectPtr wrapper = m_ScriptHandle.Resolve())
        {
            // This is the same slot that GetScriptWrapper fills, the first pointer-sized field
            // after the object header.
            intptr_t none = 0;
            std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, &none, sizeof(none));
        }
        m_ScriptHandle.ReleaseAndClear();
    }
}

void AnimationState::ReleaseCurves()
{
    // A list taken through ShareCurvesOf belongs to another state, so it is forgotten here, not
    // deleted. Clearing the flag below keeps a second call from deleting again.
    if (m_Flags & kOwnsCurves)
        delete m_Curves;
    m_Curves = nullptr;
    m_Flags &= ~kOwnsCurves;
}

void AnimationState::UnlinkFromClip()
{
    m_ClipUserNode.RemoveFromList();
}

void AnimationState::Init(const core::string& name, AnimationClip* clip, int wrapMode, bool isClone, double now)
{
    m_Clip = clip;
    SetFlag(kIsClone, isClone);
    if (clip != nullptr)
    {
        const AnimationClip::Range range = clip->GetRange();
        m_ClipStartTime = range.start;
        m_ClipStopTime = range.stop;
        clip->GetLegacyStates().push_back(m_ClipUserNode);
        m_Name = name;
        SetFlag(kHasEvents, !clip->GetEvents().empty());
    }
    m_BlendMode = 0;
    m_Weight = 0.0f;
    m_WrappedTime = 0.0f;
    m_Time = 0.0;
    m_FadeOutLength = 0.0f;
    m_EventIndex = -1;
    m_LastGlobalTime = now;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_SyncedSpeed = 1.0f;
    // Curve ownership must survive, or the list would leak; the event and clone bits were set just
    // above. The rest, including enabled and fading, starts cleared.
    m_Flags &= (kOwnsCurves | kHasEvents | kIsClone);
    m_Flags |= kEventSearch;
    // Must follow the range and speed assignments, since the stop time is derived from both.
    // SetTime then folds time 0 with the new mode: a once clip that starts at 0.5 stands at 0.5.
    SetWrapMode(wrapMode);
    SetTime(0.0f);
    m_DirtyFlags = kRebind | kResort;
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime((float)m_Time);
    const bool forward = m_Speed >= 0.0f;
    // Modes that end by themselves stop at the clip end that playback runs towards; the others get
    // an infinity in that direction, which is not reached.
    if (mode == kWrapModeDefault || mode == kWrapModeOnce)
        m_StopTime = forward ? m_ClipStopTime : m_ClipStartTime;
    else
        m_StopTime = forward ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

void AnimationState::SetTime(float t)
{
    m_Time = t;
    m_WrappedTime = WrapTime(t);
    // The old event index means nothing at the new time, so the next FireEvents searches again.
    // During a walk this bit also tells FireEvents that a handler moved the clock.
    m_Flags = (uint16_t)((m_Flags & ~kEventCursorMask) | kEventSearch);
}

void AnimationState::SetEnabled(bool on)
{
    // Restarts the delta when the state goes from off to on. Disabled at 10 and enabled at 25, an
    // update at 25.1 advances by 0.1, not 15.1.
    if (on && !IsEnabled())
        m_LastGlobalTime = LegacyStateNow();
    SetFlag(kEnabled, on);
}

void AnimationState::Stop()
{
    // Must be tested before kEnabled is cleared below. The state is merely marked here; nothing is
    // freed.
    if (IsEnabled() && HasFlag(kAutoCleanup))
        m_Flags |= kDestroy;
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f);
    m_Flags &= ~(kFading | kEnabled | kStopWhenFaded | kEventCursorMask);
    m_Flags |= kEventSearch;
}

void AnimationState::SetWeightImmediate(float w)
{
    m_Weight = w;
    // Without this a running fade would overwrite the weight at the next update. Dropping
    // kEndFadeStarted also lets UpdateFade begin the end fade anew.
    m_Flags &= ~(kFading | kStopWhenFaded | kEndFadeStarted);
}

void AnimationState::FadeTo(float target, float length, bool stopWhenFaded)
{
    // Weight change per second: from 0.2 to 1 in 0.4 seconds gives 2. Very short lengths use a
    // huge factor, which also avoids dividing by zero.
    const float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    const bool sameTarget = IsFading() && std::fabs(m_FadeTarget - target) <= 0.0001f;
    // Asking again for the same target does not slow down a faster fade already under way.
    if (!(sameTarget && std::fabs(m_FadeSpeed) > std::fabs(speed)))
        m_FadeSpeed = speed;
    // With a speed of zero the weight would never pass the target and the fade would never finish.
    // The large value overshoots at the next advance, and AdvanceFade snaps back to the target.
    if (std::fabs(m_FadeSpeed) <= 0.0001f)
        m_FadeSpeed = 100000.0f;
    m_FadeTarget = target;
    m_Flags |= kFading;
    SetFlag(kStopWhenFaded, stopWhenFaded);
    m_Flags &= ~kEndFadeStarted;
}

void AnimationState::ShareCurvesOf(AnimationState& source)
{
    ReleaseCurves();
    // Borrowed: ReleaseCurves has cleared kOwnsCurves, so this state will not delete the list. The
    // pointer is valid just as long as the source keeps its list.
    m_Curves = source.m_Curves;
}

void AnimationState::AllocateCurves(size_t count)
{
    ReleaseCurves();
    m_Flags |= kOwnsCurves;
    m_Curves = new Curves(kMemAnimation);
    m_Curves->resize(count, nullptr);
}

ScriptingObjectPtr AnimationState::GetScriptWrapper()
{
    if (ScriptingObjectPtr existing = m_ScriptHandle.Resolve())
        return existing;
    ScriptingClassPtr klass = GetScriptingClassByPath("ZolvaEngine.AnimationModule.dll", "ZolvaEngine", "AnimationState");
    // The instance must have room for the native pointer, since the copy below writes straight
    // behind the header.
    if (klass == nullptr || ScriptingClassGetInstanceSize(klass) < (int)(kScriptingObjectHeaderSize + sizeof(intptr_t)))
        return nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    if (wrapper == nullptr)
        return nullptr;
    const intptr_t self = reinterpret_cast<intptr_t>(this);
    std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, &self, sizeof(self));
    m_ScriptHandle.AcquireStrong(wrapper);
    return wrapper;
}

void AnimationState::OnClipChanged()
{
    if (m_Clip == nullptr)
        return;
    const AnimationClip::Range range = m_Clip->GetRange();
    m_ClipStartTime = range.start;
    m_ClipStopTime = range.stop;
    SetFlag(kHasEvents, !m_Clip->GetEvents().empty());
    m_DirtyFlags |= kRebind;
}

void AnimationState::OnClipDestroyed()
{
    m_Clip = nullptr;
    // With this bit cleared UpdateTime fires no events, so it does not reach for the missing clip.
    m_Flags &= ~kHasEvents;
    m_DirtyFlags |= kRebind;
    UnlinkFromClip();
}

void AnimationState::SearchEventCursor(bool forward)
{
    // The caller must have checked m_Clip. The search relies on events ordered by time: with
    // events at 0.2, 0.5 and 0.9 and the clock at 0.6, forward finds index 2 and backward index 1.
    const AnimationClip::Events& events = m_Clip->GetEvents();
    const int count = (int)events.size();
    int found = -1;
    if (forward)
    {
        for (int i = 0; i < count; ++i)
            if (events[i].time >= m_WrappedTime)
            {
                found = i;
                break;
            }
    }
    else
    {
        for (int i = count - 1; i >= 0; --i)
            if (events[i].time <= m_WrappedTime)
            {
                found = i;
                break;
            }
    }
    m_Flags &= ~kEventCursorMask;
    if (found >= 0)
        m_EventIndex = found;
    else
        m_Flags |= kEventNone;
}

// Walks the cursor up to and including toTime. True lets the caller store its own wrapped time;
// false means the clock must stay as it is now, or that clip or component is gone. The boundary
// and timeOffset turn an event's clip time into unbounded time, negated for falling ping-pong
// segments.
bool AnimationState::FireEvents(bool forward, Animation* animation, bool reversedOffset, float toTime, float boundary, double timeOffset)
{
    if (m_Clip == nullptr || animation == nullptr)
        return false;
    if ((m_Flags & kEventCursorMask) == kEventSearch)
        SearchEventCursor(forward);
    if ((m_Flags & kEventCursorMask) == kEventNone || m_EventIndex < 0)
        return true;
    const float speedAtEntry = m_SyncedSpeed;
    const float wrappedAtEntry = m_WrappedTime;
    // The handler may destroy the component, so it is looked up again by id instead of touching
    // the pointer.
    const InstanceID animationID = animation->GetInstanceID();
    while (m_Clip != nullptr && m_EventIndex >= 0 && m_EventIndex < (int)m_Clip->GetEvents().size())
    {
        // A copy: the handler may change or destroy the clip's list.
        AnimationEvent event = m_Clip->GetEvents()[m_EventIndex];
        // The cursor stays on the first event not yet reached, and the next update continues from
        // there.
        if (forward ? event.time > toTime : event.time < toTime)
            return true;
        FireAnimationEvent(event, *animation, this, nullptr, nullptr);
        // The handler destroyed the component (its states wait for the outermost update to end).
        if (Object::IDToPointer(animationID) != animation)
            return false;
        if ((m_Flags & kEventCursorMask) == kEventSearch)
        {
            // If the direction is unchanged or the handler picked another time, its clock stands.
            if (LegacySpeedSign(m_SyncedSpeed) == LegacySpeedSign(speedAtEntry) || m_WrappedTime != wrappedAtEntry)
                return false;
            // Reversed in place: the clock stands at the event and the walk resumes from there.
            const double offset = event.time - boundary;
            // In a loop over 0 to 2 whose current pass began at 4, an event at 1.5 puts the time
            // at 5.5.
            m_Time = (reversedOffset ? -offset : offset) + timeOffset;
            m_WrappedTime = event.time;
            if (m_SyncedSpeed == 0.0f)
                m_Flags |= kEventCursorMask;
            else
            {
                // The event just fired is stepped over in the new direction, so it does not fire
                // twice.
                m_EventIndex += forward ? -1 : 1;
                m_Flags &= ~kEventCursorMask;
            }
            return false;
        }
        m_EventIndex += forward ? 1 : -1;
        if (m_EventIndex < 0)
            break;
    }
    return true;
}

bool AnimationState::UpdateTime(double now, Animation* animation)
{
    const float delta = (float)(now - m_LastGlobalTime);
    // Updated even when the speed is zero, so paused time is not caught up later.
    m_LastGlobalTime = now;
    const float step = delta * m_SyncedSpeed;
    if (step != 0.0f)
    {
        const double oldTime = m_Time;
        const float oldWrapped = m_WrappedTime;
        m_Time += step;
        // Not folded yet: the loop case compares it with the range to see whether an end was
        // crossed.
        const float candidate = m_WrappedTime + step;
        const bool forward = m_SyncedSpeed >= 0.0f;
        const bool events = HasFlag(kHasEvents) && m_Clip != nullptr && animation != nullptr;
        const float start = m_ClipStartTime;
        const float stop = m_ClipStopTime;
        float wrapped = candidate;
        bool interrupted = false;
        switch (m_WrapMode)
        {
            case kWrapModeDefault:
                wrapped = candidate;
                if (events)
                    interrupted = !FireEvents(forward, animation, false, candidate, 0.0f, 0.0);
                break;
            case kWrapModeOnce:
            case kWrapModeClampForever:
            {
                // Events are walked to the unclamped time, which still includes one lying exactly
                // on the clip's end.
                const float t = (float)m_Time;
                wrapped = t < start ? start : (t > stop ? stop : t);
                if (events)
                    interrupted = !FireEvents(forward, animation, false, t, 0.0f, 0.0);
                break;
            }
            case kWrapModeLoop:
            {
                wrapped = WrapLegacyTime((float)m_Time, start, stop, kWrapModeLoop);
                if (!events)
                    break;
                // The unbounded time at which a pass began. For a clip from 0 to 2, going from 3.5
                // to 4.5 gives an old base of 2 and a new base of 4.
                const double oldBase = oldTime - (oldWrapped - start);
                const double newBase = m_Time - (wrapped - start);
                const int eventCount = (int)m_Clip->GetEvents().size();
                if (candidate >= stop)
                {
                    // Crossing an end takes two walks: the rest of the old pass, then the new pass
                    // from its first event up to the wrapped time. The clip is tested again
                    // between them because a handler may have destroyed it.
                    interrupted = !FireEvents(forward, animation, false, stop, start, oldBase);
                    if (!interrupted && m_Clip != nullptr)
                    {
                        m_EventIndex = 0;
                        m_Flags &= ~kEventCursorMask;
                        interrupted = !FireEvents(forward, animation, false, wrapped, start, newBase);
                    }
                }
                else if (candidate < start)
                {
                    interrupted = !FireEvents(forward, animation, false, start, start, oldBase);
                    if (!interrupted && m_Clip != nullptr)
                    {
                        m_EventIndex = eventCount - 1;
                        m_Flags &= ~kEventCursorMask;
                        interrupted = !FireEvents(forward, animation, false, wrapped, start, newBase);
                    }
                }
                else
                    interrupted = !FireEvents(forward, animation, false, wrapped, start, newBase);
                break;
            }
            case kWrapModePingPong:
            {
                wrapped = WrapLegacyTime((float)m_Time, start, stop, kWrapModePingPong);
                if (!events)
                    break;
                const double length = (double)stop - (double)start;
                if (!(length > 0.0))
                    break;
                const double oldSegment = LegacyPingPongSegment((oldTime - start) / length);
                const double newSegment = LegacyPingPongSegment((m_Time - start) / length);
                const bool oldOdd = std::fmod(std::fabs(oldSegment), 2.0) == 1.0;
                const bool newOdd = std::fmod(std::fabs(newSegment), 2.0) == 1.0;
                // Odd segments run the clip backwards, so the event walk is forward when exactly
                // one of "playing forward" and "odd segment" holds.
                const bool oldDirection = forward != oldOdd;
                const bool newDirection = forward != newOdd;
                // The unbounded time of an event of a segment: rising segments count from their
                // start, falling ones back from their end.
                const double oldOffset = start + (oldOdd ? oldSegment + 1.0 : oldSegment) * length;
                // With start 0 and length 2, segment 1 gives 4; an event at 1.5 then lies at 4 -
                // 1.5 = 2.5, which folds back to 1.5.
                const double newOffset = start + (newOdd ? newSegment + 1.0 : newSegment) * length;
                if (oldSegment == newSegment)
                    interrupted = !FireEvents(newDirection, animation, newOdd, wrapped, start, newOffset);
                else
                {
                    const float end = oldDirection ? stop : start;
                    interrupted = !FireEvents(oldDirection, animation, oldOdd, end, start, oldOffset);
                    if (!interrupted && m_Clip != nullptr)
                    {
                        const AnimationClip::Events& list = m_Clip->GetEvents();
                        const int count = (int)list.size();
                        // Just past the turning point: an event on the end itself fired on the
                        // way in (with a single event the index leaves the list).
                        if (count == 0)
                            m_EventIndex = -1;
                        else if (oldDirection)
                            m_EventIndex = list[count - 1].time == stop ? count - 2 : count - 1;
                        else
                            m_EventIndex = list[0].time == start ? 1 : 0;
                        // Marks the index chosen above as valid; a leftover kEventNone would skip
                        // the second walk.
                        m_Flags &= ~kEventCursorMask;
                        interrupted = !FireEvents(newDirection, animation, newOdd, wrapped, start, newOffset);
                    }
                }
                break;
            }
            default:
                ErrorString("Unknown wrapMode");
                wrapped = candidate;
                break;
        }
        // After an interruption m_WrappedTime already holds what the handler or FireEvents set.
        if (!interrupted)
            m_WrappedTime = wrapped;
    }
    // Fades run on the plain time delta, unaffected by the playback speed, and go on at speed
    // zero.
    return UpdateFade(delta);
}

bool AnimationState::AdvanceFade(float dt, bool instant)
{
    m_Weight += m_FadeSpeed * dt;
    // The comparison is strict, so a weight landing exactly on the target finishes at the
    // following advance.
    const bool done = instant || (m_FadeSpeed > 0.0f && m_Weight > m_FadeTarget) || (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTarget);
    if (!done)
        return false;
    m_Weight = m_FadeTarget;
    const bool stopWhenFaded = HasFlag(kStopWhenFaded);
    m_Flags &= ~(kFading | kEndFadeStarted);
    if (!stopWhenFaded)
        return false;
    // Saved before Stop, which resets the wrapped time.
    m_EventStopTime = m_WrappedTime;
    Stop();
    return true;
}

bool AnimationState::UpdateFade(float delta)
{
    if (!HasFlag(kEndFadeStarted) && (m_WrapMode == kWrapModeDefault || m_WrapMode == kWrapModeOnce))
    {
        // How far the time has gone past the start of the fade-out. With stop time 5, fade-out 1
        // and time 4.25 it is 0.25, so a weight of 1 first drops to 0.75 to make up for the late
        // start.
        const float remaining = m_Speed >= 0.0f ? (float)(m_Time - (m_StopTime - m_FadeOutLength))
                                                : (float)((m_StopTime + m_FadeOutLength) - m_Time);
        if (remaining > 0.0f)
        {
            FadeTo(0.0f, m_FadeOutLength, true);
            // Must come after FadeTo, which clears this bit. While it is set, later updates
            // continue the fade instead of starting it again.
            m_Flags |= kEndFadeStarted;
            // A fade-out of length 0 ends at once.
            const bool first = m_FadeOutLength <= 0.0f ? AdvanceFade(0.0f, true) : AdvanceFade(remaining);
            if (IsFading())
                return AdvanceFade(delta);
            return first;
        }
    }
    if (IsFading())
        return AdvanceFade(delta);
    return false;
}
