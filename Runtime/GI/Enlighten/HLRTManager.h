#pragma once

// The engine's side of the kit's update manager: the manager subclass whose systems are
// AtlasedSystems, the "EnlightenWorker" pool the kit's update thread runs its parallel stages
// on, the pool's sizing rule and the conversions of an engine light into the kit's terms.

#include "Platform/Enlighten/UpdateManager.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Thread.h"

#include <cstdint>
#include <vector>

class SharedLightData;

// The worker threads for a tier CPU usage (percent) on a device with processorCount processors:
// the share truncated, at most one a processor, and never fewer than one.
int GIThreadCount(int processorCount, int cpuUsagePercent);
// The same for this device and the active tier's realtimeGICPUUsage.
int GIThreadCount(int processorCount);

// The kit's light colour of an engine light (red, green, blue, alpha).
void GILightColor(const SharedLightData& light, float out[4]);
// The kit's spot cone angle (radians); 0 for every light but a spot.
float GISpotAngle(const SharedLightData& light);

struct HLRTWorkerRecord
{
    Thread* thread = nullptr;
    Enlighten::TaskProcessor* task = nullptr;
    Semaphore start;
    Semaphore done;
    // Signalled once Thread::Run returned: the thread object's handle and scheduling fields are
    // written by the creating thread after the worker already runs, so the worker waits for it
    // before it changes its own priority.
    Semaphore created;
};

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit HLRTThreadGroup(int32_t numThreads);
    ~HLRTThreadGroup() override;
    void Release() override;
    void StartThreads() override;
    void StopThreads() override;
    int32_t GetNumThreads() const override { return m_NumThreads; }
    // Processor i on worker i; returns when every worker finished its processor.
    void Execute(Enlighten::TaskProcessor* processors, const char* stageName) override;

    // Live worker threads (tests check that a second StartThreads replaced the first set).
    const std::vector<Thread*>& GetThreads() const { return m_Threads; }

private:
    static void* WorkerEntry(void* userData);
    int32_t m_NumThreads;
    std::vector<Thread*> m_Threads;
    std::vector<HLRTWorkerRecord*> m_Workers;
};

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    explicit HLRTManager(const Enlighten::UpdateManagerProperties* properties) : MultithreadCpuUpdateManager(properties, nullptr) {}
    ~HLRTManager() override {}
    void Release() override;
    void Update() override { MultithreadCpuUpdateManager::Update(); }
    Enlighten::BaseSystem* CreateSystemObject() override;

    // The engine's properties for an irradiance format (5 or 6) and a lightmaps mode; the thread
    // group passes to the manager.
    static Enlighten::UpdateManagerProperties MakeProperties(uint32_t irradianceFormat, int lightmapsMode, HLRTThreadGroup* group);
    // Null, with one error, when the kit memory cannot be had.
    static HLRTManager* Create(const Enlighten::UpdateManagerProperties& properties);
};
