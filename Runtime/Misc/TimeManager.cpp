/*
 * Runs two clocks, one per frame and one in fixed steps, and copies the current one into
 * m_ActiveTime. BeginFrame moves the frame clock on from real time; NextFixedStep is then called
 * until it returns false, which brings the fixed clock up to it. Real time cut off by the frame
 * cap is dropped and not caught up later, because m_ZeroTime is recomputed after each advance.
 * RestartClock and MarkLevelLoaded set flags that make the next frames ignore the measured time.
 */
#include "Runtime/Misc/TimeManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cmath>

ZOLVA_IMPLEMENT_CLASS(TimeManager, 5, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)
INSTANTIATE_TEMPLATE_TRANSFER(TimeManager)

namespace
{
    const float kDefaultFixedTimestep = 0.02f;
    const float kResumeStep = 0.02f;
    const double kMinimumStep = 0.00001;
}

TimeManager::TimeManager(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_FirstFrameAfterReset(false), m_Resumed(false), m_FirstFixedFrameAfterReset(false),
      m_FrameCount(0), m_RenderFrameCount(0), m_ZeroTime(0.0), m_RealZeroTime(0.0), m_LevelLoadOffset(0.0),
      m_InFixedStep(false), m_TimeScale(0.0f), m_MaximumTimestep(0.0f), m_MaximumParticleTimestep(0.0f),
      m_FixedTimestep(kDefaultFixedTimestep)
{
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    // Divides by m_FixedTimestep, so that member must be initialised before this call.
    RestartClock();
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTimestep, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
}

void TimeManager::Reset()
{
    Super::Reset();
    SetFixedTimestep(kDefaultFixedTimestep);
    m_TimeScale = 1.0f;
    m_MaximumTimestep = 1.0f / 3.0f;
    m_MaximumParticleTimestep = 0.03f;
}

void TimeManager::SetFixedTimestep(float seconds)
{
    m_FixedTimestep = seconds;
    m_FixedTime.deltaTime = seconds;
}

void TimeManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_FixedTime.deltaTime = m_FixedTimestep;
    m_FixedTime.smoothDeltaTime = m_FixedTimestep;
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTimestep;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN passes a clamp unchanged and would stall the fixed-step loop; it takes the default.
    if (std::isnan(m_FixedTimestep))
        m_FixedTimestep = kDefaultFixedTimestep;
    m_FixedTimestep = std::clamp(m_FixedTimestep, 0.0001f, 10.0f);
    m_FixedTime.deltaTime = m_FixedTimestep;
    // Uses the timestep already clamped above: with a fixed step of 0.5, a maximum of 0.333 is
    // raised to 0.5.
    m_MaximumTimestep = std::max(m_MaximumTimestep, m_FixedTimestep);
    m_MaximumParticleTimestep = std::max(m_MaximumParticleTimestep, m_FixedTimestep);
}

void TimeManager::RestartClock()
{
    m_DynamicTime.time = m_DynamicTime.lastTime = m_DynamicTime.unscaledTime = 0.0;
    m_DynamicTime.deltaTime = m_DynamicTime.unscaledDeltaTime = kResumeStep;
    m_DynamicTime.invDeltaTime = 50.0f;
    m_DynamicTime.smoothDeltaTime = 0.0f;
    m_DynamicTime.smoothingWeight = 0.0f;

    m_FixedTime.time = m_FixedTime.lastTime = m_FixedTime.unscaledTime = 0.0;
    m_FixedTime.unscaledDeltaTime = m_FixedTimestep;
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTimestep;

    m_ActiveTime = m_DynamicTime;
    m_InFixedStep = false;
    // The first BeginFrame then updates only counters and unscaled time, the second advances by
    // 0.02 times the scale, and the first fixed step runs at time 0.
    m_FirstFrameAfterReset = m_Resumed = m_FirstFixedFrameAfterReset = true;
    m_FrameCount = m_RenderFrameCount = 0;

    m_RealZeroTime = m_ZeroTime = GetTimeSinceStartup();
    m_LevelLoadOffset = 0.0;
    // Invoked last, so that listeners see the clock fully restarted.
    GlobalCallbacks::Get().clockRestarted.Invoke();
}

void TimeManager::BeginFrame()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;

    const double now = GetTimeSinceStartup();
    const double sinceRestart = now - m_RealZeroTime;
    // The difference has to be taken before unscaledTime is overwritten. Neither value is scaled
    // or capped.
    m_DynamicTime.unscaledDeltaTime = (float)(sinceRestart - m_DynamicTime.unscaledTime);
    m_DynamicTime.unscaledTime = sinceRestart;

    // m_Resumed stays set, so the time spent before the next frame is replaced by the resume step.
    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }

    const double old = m_DynamicTime.time;
    double next;
    if (m_Resumed)
        next = old + kResumeStep * m_TimeScale;
    else
    {
        // Real time since the last advance. If that was at now = 10 with time 4, m_ZeroTime is 6;
        // at 10.5 this gives 0.5. With a maximum of 0.333 and scale 1, time becomes 4.333 and
        // m_ZeroTime 6.167, so a frame at 10.52 measures 0.02 again.
        const double elapsed = (now - m_ZeroTime) - old;
        if (elapsed > m_MaximumTimestep)
            next = old + m_MaximumTimestep * m_TimeScale;
        else if (elapsed < kMinimumStep)
            next = old + kMinimumStep * m_TimeScale;
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            next = now - m_ZeroTime;
        else
            next = old + (float)elapsed * m_TimeScale;
    }

    const float delta = (float)(next - old);
    // With a time scale of 0 the delta is 0, and the inverse falls back to 1 instead of dividing
    // by zero.
    m_DynamicTime.invDeltaTime = delta > kMinimumStep ? 1.0f / delta : 1.0f;

    float& weight = m_DynamicTime.smoothingWeight;
    // From 0 the weight goes 0.2, 0.36, 0.488 and nears 1, so the share of the new delta goes 1,
    // 0.56, 0.41 and nears 0.2. The first delta therefore counts alone and is not averaged with a
    // meaningless zero.
    weight = weight * 0.8f + 0.2f;
    const float a = 0.2f / weight;
    m_DynamicTime.smoothDeltaTime = delta * a + m_DynamicTime.smoothDeltaTime * (1.0f - a);

    m_DynamicTime.lastTime = old;
    m_DynamicTime.time = next;
    m_DynamicTime.deltaTime = delta;
    m_ActiveTime = m_DynamicTime;
    m_InFixedStep = false;

    m_ZeroTime = now - next;

    if (m_Resumed)
    {
        m_Resumed = false;
        // Restarts the average, so the artificial resume step has no influence on the next
        // measured frame.
        m_DynamicTime.smoothingWeight = 0.0f;
    }
}

bool TimeManager::NextFixedStep()
{
    const double next = m_FixedTime.time + m_FixedTimestep;
    // With a step of 0.02, fixed time 0.04 and frame time 0.07, the step to 0.06 runs and the one
    // to 0.08 does not. The first step after a restart runs regardless, without advancing the
    // time.
    if (next > m_DynamicTime.time && !m_FirstFixedFrameAfterReset)
    {
        m_ActiveTime = m_DynamicTime;
        m_InFixedStep = false;
        return false;
    }

    m_FixedTime.lastTime = m_FixedTime.time;
    if (!m_FirstFixedFrameAfterReset)
        m_FixedTime.time = next;

    if (m_TimeScale != 0.0f)
    {
        // Places the fixed time on the unscaled line: fixed 1.0, frame 1.1, scale 0.5 and unscaled
        // 3.0 give 2.8. At scale 0 no such mapping exists and the old values stay.
        const double unscaled = (m_FixedTime.time - m_DynamicTime.time) / m_TimeScale + m_DynamicTime.unscaledTime;
        m_FixedTime.unscaledDeltaTime = (float)(unscaled - m_FixedTime.unscaledTime);
        m_FixedTime.unscaledTime = unscaled;
    }

    m_ActiveTime = m_FixedTime;
    m_InFixedStep = true;
    m_FirstFixedFrameAfterReset = false;
    return true;
}

void TimeManager::MarkLevelLoaded()
{
    // Adding this offset to the frame time gives the time since the level load; the clock itself
    // is not set back.
    m_LevelLoadOffset = -m_DynamicTime.time;
    m_FirstFrameAfterReset = true;
    m_Resumed = true;
}

double TimeManager::GetRealtimeSinceStart() const
{
    // Reads the clock at the call, so the result moves on within a frame and ignores scale and
    // cap.
    return GetTimeSinceStartup() - m_RealZeroTime;
}

void TimeManager::SetFrameTime(double seconds)
{
    m_DynamicTime.time = seconds;
    // During a fixed step m_ActiveTime holds the fixed clock and must not be replaced by frame
    // values.
    if (!m_InFixedStep)
        m_ActiveTime = m_DynamicTime;
}

void TimeManager::SetFixedTime(double seconds)
{
    m_FixedTime.time = seconds;
    if (m_InFixedStep)
        m_ActiveTime = m_FixedTime;
}

void TimeManager::SetInFixedStep(bool inFixedStep)
{
    m_InFixedStep = inFixedStep;
    m_ActiveTime = inFixedStep ? m_FixedTime : m_DynamicTime;
}

TimeManager* GetTimeManagerPtr()
{
    return dynamic_zolva_cast<TimeManager>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
}

TimeManager& GetTimeManager()
{
    // The manager must already be registered in the context, since the pointer is dereferenced
    // directly.
    return *GetTimeManagerPtr();
}
