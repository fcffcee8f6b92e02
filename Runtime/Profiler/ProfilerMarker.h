#pragma once

// Named profiler markers, declared as static objects. Every marker links itself into one global
// list when it is constructed and registers with the profiler manager when one exists; without a
// manager its id stays -1.

#include <cstdint>

class ProfilerMarker;

enum ProfilerMarkerFlags : uint16_t
{
    kProfilerMarkerFlagDefault = 0,
    // The engine's own bookkeeping markers.
    kProfilerMarkerFlagVerbosityInternal = 8,
};

typedef void (*ProfilerMarkerEventFunction)(const ProfilerMarker* marker, uint16_t eventType, uint16_t eventDataCount, const void* eventData, void* userData);

// One link of a marker's event-callback chain.
struct ProfilerMarkerEventCallback
{
    ProfilerMarkerEventFunction callback;
    void* userData;
    ProfilerMarkerEventCallback* next;
};

class ProfilerMarker
{
public:
    ProfilerMarker(uint16_t category, const char* name, uint16_t flags = kProfilerMarkerFlagDefault);
    // Markers made at run time leave the global list when they go.
    ~ProfilerMarker();

    ProfilerMarker(const ProfilerMarker&) = delete;
    ProfilerMarker& operator=(const ProfilerMarker&) = delete;

    int32_t GetID() const { return m_ID; }
    uint16_t GetFlags() const { return m_Flags; }
    uint16_t GetCategory() const { return m_Category; }
    const char* GetName() const { return m_Name; }
    ProfilerMarker* GetNext() const { return m_Next; }

    // The most recently constructed marker; the list runs through GetNext.
    static ProfilerMarker* GetFirstMarker();

    // Fields in declaration order are the marker record: event-callback chain, id, flags,
    // category, name (not copied), a reserved word, link to the next marker.
    ProfilerMarkerEventCallback* m_EventCallbacks;
    int32_t m_ID;
    uint16_t m_Flags;
    uint16_t m_Category;
    const char* m_Name;
    void* m_Reserved;
    ProfilerMarker* m_Next;
};

// Markers of the core runtime.
extern ProfilerMarker gFrameTimeMarker;             // "FrameTime"
extern ProfilerMarker gCollectGlobalStatsMarker;    // "Profiler.CollectGlobalStats"
extern ProfilerMarker gCollectAudioStatsMarker;     // "Profiler.CollectAudioStats"
extern ProfilerMarker gCollectGPUSamplesMarker;     // "CollectGPUSamples"
