#pragma once

// The time manager as far as the object layer reads it: the fixed-step clock, the frame clock, the
// clock of the step now running and the frame count. The player loop (and tests) advance them; the
// manager is found through the manager context (entry 7).

#include "Runtime/BaseClasses/GameManager.h"

class TimeManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(TimeManager, GlobalGameManager)
public:
    TimeManager(MemLabelId label, ObjectCreationMode mode);

    // Seconds of the fixed-step clock.
    double GetFixedTime() const { return m_FixedTime; }
    // Seconds of the frame clock.
    double GetFrameTime() const { return m_FrameTime; }
    // The clock of the step now running: the fixed-step clock inside the fixed-rate steps, else
    // the frame clock.
    double GetCurTime() const { return m_InFixedStep ? m_FixedTime : m_FrameTime; }
    int GetFrameCount() const { return m_FrameCount; }
    bool IsInFixedStep() const { return m_InFixedStep; }

    // Set by the player loop's time step.
    void SetFrameTime(double seconds) { m_FrameTime = seconds; }
    void SetFixedTime(double seconds) { m_FixedTime = seconds; }
    void SetInFixedStep(bool inFixedStep) { m_InFixedStep = inFixedStep; }
    void SetFrameCount(int frameCount) { m_FrameCount = frameCount; }

private:
    double m_FrameTime;
    double m_FixedTime;
    int m_FrameCount;
    bool m_InFixedStep;
};

// The manager of context entry 7; null while it is not loaded.
TimeManager* GetTimeManagerPtr();
