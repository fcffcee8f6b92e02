#pragma once

// What the widget runs share: colours and pixel checks of captured frames, and a probe counting
// the main thread's managed allocations at the end of every frame of a player run in this process.

#include "Classes/Tests/CaptureRunSupport.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/EndOfFrameCallbacks.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>

// A colour of a scene (0..1 a channel).
struct WidgetColour
{
    double r, g, b;
};

// The pixel's colour is within `tolerance` of the colour's 8-bit values.
inline bool WidgetIs(const CapturedFrame& f, int x, int row, WidgetColour c, double tolerance = 2.5)
{
    const uint8_t* p = f.Pixel(x, row);
    const double want[3] = {c.r * 255, c.g * 255, c.b * 255};
    for (int i = 0; i < 3; ++i)
        if (std::fabs(p[i] - want[i]) > tolerance)
            return false;
    return true;
}

inline std::string WidgetPixelText(const CapturedFrame& f, int x, int row)
{
    const uint8_t* p = f.Pixel(x, row);
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ") at " + std::to_string(x) + ", " +
           std::to_string(row);
}

// The main thread's managed allocation count at the end of each frame, by frame count.
class WidgetAllocationProbe : public EndOfFrameCallback
{
public:
    std::map<int, uint64_t> counts;
    int remaining = 0;

    // At this frame the sample's graph-turned, clip-posed and clip-blended cubes are destroyed
    // (with them their graph and animation): their scripts log every frame (texts the scripts
    // allocate), which would hide what the widgets allocate.
    int quietFromFrame = -1;

    void Invoke() override
    {
        const int frame = GetTimeManager().GetFrameCount();
        if (frame == quietFromFrame)
        {
            dynamic_array<Object*> objects(kMemTempAlloc);
            FindObjectsOfType(TypeOf<GameObject>(), objects);
            for (Object* object : objects)
            {
                const std::string name = static_cast<GameObject*>(object)->GetName();
                if (name == "SpinCube" || name == "SwayCube" || name == "BlendCube")
                    DestroyObjectHighLevel(object);
            }
        }
        counts[frame] = kavrin_thread_allocation_count();
        // Stops on its own once the run is over (the exit runs the queues once more).
        if (--remaining > 0)
            RegisterEndOfFrameCallback(this, true);
    }
};
