/*
 * Decides how many threads realtime GI may use, converts lights to the values the kit takes, and
 * runs the kit's tasks on a group of worker threads. StartThreads creates one record per thread,
 * and that record's events carry all the hand-over: Execute stores a task and signals start, the
 * worker steps the task to its end and signals done, and Execute returns when every started worker
 * has answered. StopThreads wakes and joins the workers before freeing anything. HLRTManager puts
 * the group into the update manager's properties and supplies the system type the kit works with.
 */
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <cmath>

int GIThreadCount(int processorCount, int cpuUsagePercent)
{
    float share = (float)cpuUsagePercent / 100.0f;
    share = std::min(1.0f, std::max(0.0f, share));
    // The fraction is cut off, not rounded: 8 processors at 25 percent give 2 threads, and at 20
    // percent 1.6 becomes 1. The result is at least 1, even for a share of 0.
    int count = (int)((float)processorCount * share);
    count = std::min(count, processorCount);
    return count < 2 ? 1 : count;
}

int GIThreadCount(int processorCount)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // Without graphics settings the share is 0, which the other overload turns into one thread.
    const int usage = settings != nullptr ? settings->GetActiveTierSettings().realtimeGICPUUsage : 0;
    return GIThreadCount(processorCount, usage);
}

namespace
{
    float GIGammaToLinearChannel(float v)
    {
        // The sRGB curve up to 1, with the straight part also taking negative values. Above 1 a
        // plain power of 2.2 is used, so 2.0 gives about 4.59.
        if (v <= 0.04045f)
            return v / 12.92f;
        if (v < 1.0f)
            return std::pow((v + 0.055f) / 1.055f, 2.4f);
        if (v == 1.0f)
            return 1.0f;
        return std::pow(v, 2.2f);
    }
}

void GILightColor(const SharedLightData& light, float out[4])
{
    const float bounce = light.m_BounceIntensity;
    if (GetLightsUseLinearIntensity())
    {
        // The colour the light renders with (temperature included).
        out[0] = light.effectiveColor.r * bounce;
        out[1] = light.effectiveColor.g * bounce;
        out[2] = light.effectiveColor.b * bounce;
        out[3] = light.effectiveColor.a * bounce;
        return;
    }
    // Intensity and bounce are multiplied in before the conversion, so they are bent by the curve
    // too and can push a channel above 1. A red of 0.5 at intensity 2 and bounce 1 converts 1.0
    // and stays 1.0. Alpha is scaled but not converted.
    const float scale = light.m_Intensity * bounce;
    out[0] = GIGammaToLinearChannel(scale * light.m_Color.r);
    out[1] = GIGammaToLinearChannel(scale * light.m_Color.g);
    out[2] = GIGammaToLinearChannel(scale * light.m_Color.b);
    out[3] = scale * light.m_Color.a;
}

float GISpotAngle(const SharedLightData& light)
{
    if (light.m_Type != kLightSpot)
        return 0.0f;
    // Kept in double as the kit's cone fit expects; stored as a float.
    const double half = ((double)light.m_SpotAngle * 0.5 / 360.0) * 2.0 * M_PI;
    // The result is a full angle in radians, narrowed through the tangent of the half angle. For
    // 90 degrees the half angle has tangent 1, and 2 * atan(0.71875) is about 1.246, or 71.4
    // degrees.
    return (float)(2.0 * std::atan(std::tan(half) * 0.71875));
}

HLRTThreadGroup::HLRTThreadGroup(int32_t numThreads) : m_NumThreads(std::max(1, numThreads)) {}

HLRTThreadGroup::~HLRTThreadGroup()
{
    StopThreads();
}

void HLRTThreadGroup::Release()
{
    // The group deletes itself, and its destructor stops the threads, so the caller must not touch
    // it afterwards.
    HLRTThreadGroup* self = this;
    ZOLVA_DELETE(self, kMemGI);
}

void HLRTThreadGroup::StartThreads()
{
    // An earlier set is always torn down first.
    StopThreads();
    m_Threads.resize((size_t)m_NumThreads, nullptr);
    m_Workers.resize((size_t)m_NumThreads, nullptr);
    // All threads and records exist before the first worker runs, so neither array changes while a
    // worker is being started.
    for (int32_t i = 0; i < m_NumThreads; ++i)
    {
        m_Threads[(size_t)i] = ZOLVA_NEW(Thread, kMemGI)();
        m_Workers[(size_t)i] = ZOLVA_NEW(HLRTWorkerRecord, kMemGI)();
    }
    PrintfConsole("Setting up %d worker threads for Enlighten.\n", m_NumThreads);
    for (int32_t i = 0; i < m_NumThreads; ++i)
    {
        HLRTWorkerRecord* record = m_Workers[(size_t)i];
        record->task = nullptr;
        record->thread = m_Threads[(size_t)i];
        record->start.Reset();
        record->thread->SetName("EnlightenWorker");
        // The worker waits for this event before doing anything else, so its work begins only
        // after Run has returned.
        if (record->thread->Run(&HLRTThreadGroup::WorkerEntry, record, 0, -1))
            record->created.Signal();
    }
}

void* HLRTThreadGroup::WorkerEntry(void* userData)
{
    HLRTWorkerRecord* record = static_cast<HLRTWorkerRecord*>(userData);
    Thread* thread = record->thread;
    record->created.WaitForSignal();
    thread->SetPriority(kBelowNormalPriority);
    PrintfConsole("  Thread -> id: %llx -> priority: %d \n", (unsigned long long)Thread::GetCurrentThreadID(), thread->GetPriority());
    while (!thread->IsQuitSignaled())
    {
        record->start.WaitForSignal();
        // StopThreads uses the same event to wake an idle worker, so the quit flag is tested again
        // before a task is looked for.
        if (thread->IsQuitSignaled())
            break;
        if (Enlighten::TaskProcessor* task = record->task)
        {
            bool more = true;
            // Each call runs one step, and the loop ends when the kit reports that no more are
            // left.
            while (more)
                more = Enlighten::ExecuteTaskStep(task->context, task->threadIndex);
        }
        record->task = nullptr;
        // The task and the start event are cleared before done is signalled. Once done is set,
        // Execute may return and be called again, and a later reset could wipe out the next start
        // signal and leave both sides waiting.
        record->start.Reset();
        record->done.Signal();
    }
    return nullptr;
}

// Blocks until the workers have finished, so processors must stay alive for the call and hold one
// entry per worker. Each record has room for a single task, so calls must not overlap.
void HLRTThreadGroup::Execute(Enlighten::TaskProcessor* processors, const char*)
{
    const size_t count = std::min((size_t)m_NumThreads, m_Workers.size());
    for (size_t i = 0; i < count; ++i)
    {
        if (m_Workers[i] == nullptr)
            continue;
        m_Workers[i]->task = &processors[i];
        // The task is stored and done is reset before start is signalled. Resetting afterwards
        // could erase the answer of a worker that finished quickly.
        m_Workers[i]->done.Reset();
        m_Workers[i]->start.Signal();
    }
    for (size_t i = 0; i < count; ++i)
        if (m_Workers[i] != nullptr)
            m_Workers[i]->done.WaitForSignal();
}

void HLRTThreadGroup::StopThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i] == nullptr)
            continue;
        // Quit is set before the wake-up; the other way round, a worker could wake, see no quit
        // and go back to sleep.
        m_Threads[i]->SignalQuit();
        if (i < m_Workers.size() && m_Workers[i] != nullptr)
            m_Workers[i]->start.Signal();
        m_Threads[i]->WaitForExit(true);
    }
    // Freed only after the joins above, because a running worker still uses both its thread object
    // and its record. The entries are set to null, so a second call finds nothing to do.
    for (Thread*& thread : m_Threads)
    {
        if (thread != nullptr)
            ZOLVA_DELETE(thread, kMemGI);
        thread = nullptr;
    }
    for (HLRTWorkerRecord*& record : m_Workers)
    {
        if (record != nullptr)
            ZOLVA_DELETE(record, kMemGI);
        record = nullptr;
    }
}

void HLRTManager::Release()
{
    // Counterpart of the GeoNew in Create: the destructor is called by hand and the memory goes
    // back to the Geo allocator. The pointer is dead afterwards.
    this->~HLRTManager();
    Geo::AlignedFree(this, "HLRTManager this");
}

Enlighten::BaseSystem* HLRTManager::CreateSystemObject()
{
    // Gives the kit systems of the engine's own type, which can hold the atlas texture set that
    // BindSystemOutput assigns.
    return GeoNew<AtlasedSystem>(8, "AtlasedSystem");
}

Enlighten::UpdateManagerProperties HLRTManager::MakeProperties(uint32_t irradianceFormat, int lightmapsMode, HLRTThreadGroup* group)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_GpuTextureAllocator = nullptr;
    // Anything other than RGB9E5 falls back to RGBM, so an unknown value cannot reach the kit.
    properties.m_IrradianceOutputFormat = irradianceFormat == Enlighten::kOutputFormatRGB9E5 ? Enlighten::kOutputFormatRGB9E5 : Enlighten::kOutputFormatRGBM;
    properties.m_CubemapOutputFormat = 0;
    properties.m_OutputFormatByteOrder = 1;
    // Non-directional solves irradiance only, directional solves direction too.
    static const uint32_t kSolveTypes[2] = {0, 1};
    // Only mode 1 picks the directional solve; other values are treated as non-directional and
    // cannot index past the table.
    properties.m_SolveType = kSolveTypes[lightmapsMode == 1 ? 1 : 0];
    properties.m_CubemapParameterA = 4;
    properties.m_CubemapParameterB = 0;
    properties.m_StatsProfile = nullptr;
    properties.m_ThreadGroup = group;
    properties.m_Limiter = nullptr;
    properties.m_ThreadCreationCommand = nullptr;
    properties.m_WorkerThreadAffinity = ~0ull;
    properties.m_InputLightingPrecisionHint = 0;
    properties.m_UseEntireProbeSetSolver = false;
    properties.m_UseProbeSetLod = false;
    return properties;
}

HLRTManager* HLRTManager::Create(const Enlighten::UpdateManagerProperties& properties)
{
    HLRTManager* manager = GeoNew<HLRTManager>(8, "HLRTManager (properties)", &properties);
    if (manager == nullptr)
    {
        ErrorString("Realtime GI is turned off: the update manager could not be allocated.");
        // A failed Create releases the thread group named in the properties, so after a null
        // result the caller must neither use nor release it.
        if (properties.m_ThreadGroup != nullptr)
            properties.m_ThreadGroup->Release();
    }
    return manager;
}
