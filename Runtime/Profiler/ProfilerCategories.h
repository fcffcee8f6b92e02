#pragma once

// The fixed categories profiler markers are grouped into, with their display colours.

#include <cstdint>

enum ProfilerCategory : uint16_t
{
    kProfilerRender = 0,
    kProfilerScripts,
    kProfilerManagedJobs,
    kProfilerSarvoJobs,
    kProfilerGUI,
    kProfilerPhysics,
    kProfilerAnimation,
    kProfilerAI,
    kProfilerAudio,
    kProfilerVideo,
    kProfilerParticles,
    kProfilerGi,
    kProfilerNetwork,
    kProfilerLoading,
    kProfilerOther,
    kProfilerGC,
    kProfilerVSync,
    kProfilerOverhead,
    kProfilerPlayerLoop,
    kProfilerDirector,
    kProfilerVR,
    kProfilerNativeMem,
    kProfilerInternal,
    kProfilerFileIO,
    kProfilerUILayout,
    kProfilerUIRender,
    kProfilerBuildInterface,
    kProfilerCategoryCount
};

struct ProfilerCategoryInfo
{
    const char* name;
    uint32_t color;         // red in the most significant byte, alpha in the least
    uint32_t colorReversed; // the same bytes in reverse order: r, g, b, a in memory
};

// Null for an index out of range.
const char* GetProfilerCategoryName(uint16_t index);
// The address of the byte-reversed colour word (r, g, b, a in memory); null out of range.
const uint32_t* GetProfilerCategoryColor(uint16_t index);
const ProfilerCategoryInfo& GetProfilerCategoryInfo(uint16_t index);
