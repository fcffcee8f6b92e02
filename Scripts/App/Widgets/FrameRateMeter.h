#pragma once

// App.FrameRateMeter: the frame rate as the mean of the per-frame rates (1 / frame time) of each
// interval of real time. It reads 15 until the first interval completes.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cstdint>

namespace App
{
struct FrameRateMeter
{
    ZolvaEngine::MonoBehaviour base;
    float updateInterval;
    float accumulatedRate;
    int32_t frames;
    float timeLeft;
    float fps;
    float lastTime;
    int32_t intervals;
    float now;
    float frameTime;
};

void FrameRateMeter_ctor(FrameRateMeter* self);
float FrameRateMeter_get_Fps(FrameRateMeter* self);
// More than two intervals have completed.
bool FrameRateMeter_get_IsSettled(FrameRateMeter* self);
// Start and Update at the given real time (the engine callbacks pass the engine's).
void FrameRateMeter_StartAt(FrameRateMeter* self, float realTime);
void FrameRateMeter_UpdateAt(FrameRateMeter* self, float realTime);
}
