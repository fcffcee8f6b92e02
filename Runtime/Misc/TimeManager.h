#pragma once

// The engine's notion of time: the scaled game clock and its per-frame step, the fixed-step clock
// of the FixedUpdate phase, unscaled time, a smoothed step, frame counters, the time since the
// last scene load and the real time since the clock was restarted. The player loop advances it
// (BeginFrame once per frame, NextFixedStep as the FixedUpdate loop condition); everything else
// reads the active record. Found through the manager context (entry 7). Main thread.

#include "Runtime/BaseClasses/GameManager.h"

struct TimeRecord
{
    double time = 0.0;
    double lastTime = 0.0;
    double unscaledTime = 0.0;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float smoothingWeight = 0.0f;
    float invDeltaTime = 0.0f;
};

class TimeManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(TimeManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    TimeManager(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    void RestartClock();
    // Advances the frame clock (first step of the Initialization phase).
    virtual void BeginFrame();
    // The FixedUpdate loop condition: true when one more fixed step runs, with the active record
    // switched to the fixed record.
    bool NextFixedStep();
    void MarkResumed() { m_Resumed = true; }
    // The player's pause: set while the application is paused (the clock's next frame after a
    // resume is marked by the platform's resume bookkeeping).
    void SetPause(bool paused) { m_Paused = paused; }
    bool IsPaused() const { return m_Paused; }
    void MarkLevelLoaded();
    // Real time since the last restart.
    double GetRealtimeSinceStart() const;

    // What readers see: the active record.
    double GetCurTime() const { return m_ActiveTime.time; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.invDeltaTime; }
    double GetUnscaledTime() const { return m_ActiveTime.unscaledTime; }
    float GetUnscaledDeltaTime() const { return m_ActiveTime.unscaledDeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.time + m_LevelLoadOffset; }
    const TimeRecord& GetActiveRecord() const { return m_ActiveTime; }
    const TimeRecord& GetFrameRecord() const { return m_DynamicTime; }
    const TimeRecord& GetFixedRecord() const { return m_FixedTime; }

    double GetFixedTime() const { return m_FixedTime.time; }
    double GetFrameTime() const { return m_DynamicTime.time; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    bool IsInFixedStep() const { return m_InFixedStep; }

    float GetFixedTimestep() const { return m_FixedTimestep; }
    void SetFixedTimestep(float seconds);
    float GetTimeScale() const { return m_TimeScale; }
    void SetTimeScale(float scale) { m_TimeScale = scale; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    void SetMaximumTimestep(float seconds) { m_MaximumTimestep = seconds; }
    float GetMaximumParticleTimestep() const { return m_MaximumParticleTimestep; }

    // Direct clock settings for code that drives time itself (tests of delayed calls).
    void SetFrameTime(double seconds);
    void SetFixedTime(double seconds);
    void SetInFixedStep(bool inFixedStep);
    void SetFrameCount(int frameCount) { m_FrameCount = frameCount; }

private:
    TimeRecord m_FixedTime;
    TimeRecord m_DynamicTime;
    TimeRecord m_ActiveTime;
    bool m_FirstFrameAfterReset;
    bool m_Resumed;
    bool m_Paused = false;
    bool m_FirstFixedFrameAfterReset;
    int m_FrameCount;
    int m_RenderFrameCount;
    double m_ZeroTime;
    double m_RealZeroTime;
    double m_LevelLoadOffset;
    bool m_InFixedStep;
    float m_TimeScale;
    float m_MaximumTimestep;
    float m_MaximumParticleTimestep;
    float m_FixedTimestep;
};

// The manager of context entry 7; null while it is not loaded.
TimeManager* GetTimeManagerPtr();
TimeManager& GetTimeManager();
