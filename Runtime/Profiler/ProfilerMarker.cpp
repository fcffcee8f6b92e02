#include "Runtime/Profiler/ProfilerMarker.h"

#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerManager.h"

namespace
{
    // Constant-initialised: static markers of any file may link themselves in at any time.
    ProfilerMarker* gFirstMarker = nullptr;
}

ProfilerMarker::ProfilerMarker(uint16_t category, const char* name, uint16_t flags)
    : m_EventCallbacks(nullptr), m_ID(-1), m_Flags(flags), m_Category(category), m_Name(name), m_Reserved(nullptr), m_Next(gFirstMarker)
{
    gFirstMarker = this;
    if (ProfilerManager* manager = GetProfilerManagerPtr())
        manager->RegisterMarker(this, true, true);
}

ProfilerMarker::~ProfilerMarker()
{
    for (ProfilerMarker** link = &gFirstMarker; *link != nullptr; link = &(*link)->m_Next)
    {
        if (*link == this)
        {
            *link = m_Next;
            break;
        }
    }
}

ProfilerMarker* ProfilerMarker::GetFirstMarker()
{
    return gFirstMarker;
}

ProfilerMarker gFrameTimeMarker(kProfilerInternal, "FrameTime", kProfilerMarkerFlagVerbosityInternal);
ProfilerMarker gCollectGlobalStatsMarker(kProfilerOverhead, "Profiler.CollectGlobalStats", kProfilerMarkerFlagVerbosityInternal);
ProfilerMarker gCollectAudioStatsMarker(kProfilerOverhead, "Profiler.CollectAudioStats", kProfilerMarkerFlagVerbosityInternal);
ProfilerMarker gCollectGPUSamplesMarker(kProfilerOverhead, "CollectGPUSamples", kProfilerMarkerFlagVerbosityInternal);
