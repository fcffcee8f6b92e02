// App.FrameRateMeter: per-interval mean of the per-frame rates.

#include "Scripts/App/Widgets/FrameRateMeter.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Measures the frame rate over intervals of real time and holds the last result in fps. Start and
// Update read the clock and pass it to StartAt and UpdateAt, which do the work on whatever time
// they are given. StartAt must come first, because it sets the reference time and the length of
// the first interval.
KAVRIN_EXTERN(FrameRateMeterRealtime, "ZolvaEngine.Time::get_realtimeSinceStartup()", float());

void FrameRateMeter_Start(FrameRateMeter* self) { FrameRateMeter_StartAt(self, FrameRateMeterRealtime()); }
void FrameRateMeter_Update(FrameRateMeter* self) { FrameRateMeter_UpdateAt(self, FrameRateMeterRealtime()); }
}

void FrameRateMeter_ctor(FrameRateMeter* self)
{
    self->updateInterval = 1.0f;
    // This value is what get_Fps reports until the first interval closes.
    self->fps = 15.0f;
}

float FrameRateMeter_get_Fps(FrameRateMeter* self) { return self->fps; }
// True from the third completed interval on.
bool FrameRateMeter_get_IsSettled(FrameRateMeter* self) { return self->intervals > 2; }

void FrameRateMeter_StartAt(FrameRateMeter* self, float realTime)
{
    self->timeLeft = self->updateInterval;
    self->lastTime = realTime;
}

void FrameRateMeter_UpdateAt(FrameRateMeter* self, float realTime)
{
    ++self->frames;
    self->now = realTime;
    self->frameTime = self->now - self->lastTime;
    self->lastTime = self->now;
    self->timeLeft -= self->frameTime;
    // Rates are summed, not times: frames of 0.1 s and 0.4 s give 10 and 2.5, so a mean of 6.25,
    // although 2 frames in 0.5 s would be 4.
    self->accumulatedRate += 1.0f / self->frameTime;
    // With an interval of 1 and frames of 0.4 s, timeLeft goes 0.6, 0.2, -0.2, so the third frame
    // closes it.
    if (self->timeLeft > 0.0f)
        return;
    // The overshooting interval is not shortened: the next one starts with the full length.
    self->fps = self->accumulatedRate / static_cast<float>(self->frames);
    self->frames = 0;
    self->timeLeft = self->updateInterval;
    self->accumulatedRate = 0.0f;
    ++self->intervals;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_FrameRateMeter, FrameRateMeter, kAppScriptAssembly, "public class App.FrameRateMeter : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(updateInterval, "public")
    KAVRIN_FIELD(accumulatedRate, "private")
    KAVRIN_FIELD(frames, "private")
    KAVRIN_FIELD(timeLeft, "private")
    KAVRIN_FIELD(fps, "private")
    KAVRIN_FIELD(lastTime, "private")
    KAVRIN_FIELD(intervals, "private")
    KAVRIN_FIELD(now, "private")
    KAVRIN_FIELD(frameTime, "private")
    KAVRIN_METHOD(FrameRateMeter_ctor, "public .ctor()")
    KAVRIN_METHOD(FrameRateMeter_get_Fps, "public get_Fps()")
    KAVRIN_METHOD(FrameRateMeter_get_IsSettled, "public get_IsSettled()")
    KAVRIN_METHOD(FrameRateMeter_Start, "private Start()")
    KAVRIN_METHOD(FrameRateMeter_Update, "private Update()")
KAVRIN_END_CLASS()
