#pragma once

// One clip playing inside a legacy Animation component: its own clock (time, speed, wrap mode),
// its blend weight with an optional fade towards a target weight, its layer and blend mode, and
// the cursor into the clip's events. States are not stored; the component rebuilds them from its
// clip list. Script code sees a state as a tracked reference of class AnimationState.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>
#include <set>
#include <utility>

class Animation;

enum WrapMode : int32_t
{
    kWrapModeDefault = 0,
    kWrapModeOnce = 1,
    kWrapModeLoop = 2,
    kWrapModePingPong = 4,
    kWrapModeClampForever = 8,
};

// The clock rule shared by the states and the one-shot sampling of a clip.
float WrapLegacyTime(float t, float start, float stop, int wrapMode);

class AnimationState
{
public:
    enum Flags : uint16_t
    {
        kFading = 0x0001,
        kEnabled = 0x0002,
        kStopWhenFaded = 0x0004,
        kAutoCleanup = 0x0008,
        kOwnsCurves = 0x0010,
        kEndFadeStarted = 0x0020,
        kDestroy = 0x0040,
        kHasEvents = 0x0080,
        kIsClone = 0x0100,
        kEventSearch = 0x0200,
        kEventNone = 0x0400,
        kEventCursorMask = 0x0600,
    };
    enum DirtyFlags
    {
        kRebind = 1,
        kResort = 2,
    };
    // An ordered set of {transform instance id, recursive}.
    typedef std::set<std::pair<int, bool>> MixingTransforms;
    typedef dynamic_array<const void*> Curves;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const core::string& name, AnimationClip* clip, int wrapMode, bool isClone, double now);
    void SetWrapMode(int mode);
    void SetTime(float t);
    void SetEnabled(bool on);
    void Stop();
    void SetWeightImmediate(float w);
    void FadeTo(float target, float length, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    // Advances the clock, fires events, runs the fade; true when the fade-out stopped the state.
    bool UpdateTime(double now, Animation* animation);
    void ShareCurvesOf(AnimationState& source);
    void AllocateCurves(size_t count);
    // Created on first use; null without a scripting runtime.
    ScriptingObjectPtr GetScriptWrapper();

    // The clip's notifications (changed; destroyed).
    void OnClipChanged();
    void OnClipDestroyed();

    float WrapTime(float t) const { return WrapLegacyTime(t, m_ClipStartTime, m_ClipStopTime, m_WrapMode); }

    // Accessors.
    const core::string& GetName() const { return m_Name; }
    const core::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const core::string& name) { m_ParentName = name; }
    AnimationClip* GetClip() const { return m_Clip; }
    bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    bool HasFlag(uint16_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) { m_Flags = on ? (uint16_t)(m_Flags | flag) : (uint16_t)(m_Flags & ~flag); }
    uint16_t GetFlags() const { return m_Flags; }
    float GetWeight() const { return m_Weight; }
    void SetWeightRaw(float w) { m_Weight = w; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void SetWrappedTimeRaw(float t) { m_WrappedTime = t; }
    double GetTime() const { return m_Time; }
    int GetLayer() const { return m_Layer; }
    void SetLayer(int layer)
    {
        m_Layer = layer;
        m_DirtyFlags |= kResort;
    }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed)
    {
        m_Speed = speed;
        m_SyncedSpeed = speed;
    }
    float GetSyncedSpeed() const { return m_SyncedSpeed; }
    void SetSyncedSpeed(float speed) { m_SyncedSpeed = speed; }
    float GetStopTime() const { return m_StopTime; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    int GetWrapMode() const { return m_WrapMode; }
    int GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }
    int GetEventIndex() const { return m_EventIndex; }
    int GetDirtyFlags() const { return m_DirtyFlags; }
    void SetDirtyFlags(int flags) { m_DirtyFlags = flags; }
    float GetEventStopTime() const { return m_EventStopTime; }
    float GetSavedWeight() const { return m_SavedWeight; }
    void SetSavedWeight(float w) { m_SavedWeight = w; }
    float GetClipStartTime() const { return m_ClipStartTime; }
    float GetClipStopTime() const { return m_ClipStopTime; }
    Curves* GetCurves() const { return m_Curves; }
    const void* GetCurve(size_t index) const { return m_Curves != nullptr && index < m_Curves->size() ? (*m_Curves)[index] : nullptr; }
    MixingTransforms& GetMixingTransforms() { return m_MixingTransforms; }
    double GetLastGlobalTime() const { return m_LastGlobalTime; }
    bool HasScriptWrapper() const { return m_ScriptHandle.HasHandle(); }
    ScriptingObjectPtr GetExistingScriptWrapper() const { return m_ScriptHandle.Resolve(); }

private:
    bool UpdateFade(float delta);
    bool AdvanceFade(float dt, bool instant = false);
    bool FireEvents(bool forward, Animation* animation, bool reversedOffset, float toTime, float boundary, double timeOffset);
    void SearchEventCursor(bool forward);
    void ReleaseCurves();
    void UnlinkFromClip();

    ScriptingGCHandle m_ScriptHandle;
    Curves* m_Curves;
    float m_Weight;
    float m_WrappedTime;
    double m_Time;
    double m_LastGlobalTime;
    int m_Layer;
    float m_Speed;
    float m_SyncedSpeed;
    float m_StopTime;
    float m_FadeOutLength;
    float m_FadeTarget;
    uint16_t m_Flags;
    int m_EventIndex;
    int m_DirtyFlags;
    int m_WrapMode;
    int m_BlendMode;
    float m_FadeSpeed;
    float m_EventStopTime;
    float m_SavedWeight;
    float m_ClipStartTime;
    float m_ClipStopTime;
    AnimationClip* m_Clip;
    AnimationClipStateNode m_ClipUserNode;
    core::string m_Name;
    core::string m_ParentName;
    MixingTransforms m_MixingTransforms;

    friend class Animation;
};
