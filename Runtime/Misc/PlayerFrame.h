#pragma once

// Rendering one frame of the player and presenting it, through the graphics services of
// PlayerLoopSteps.h. Main thread.

#include <cstdint>

// Renders every camera and overlay of the frame; presentNow also ends the device frame and
// presents. A device in an invalid state that cannot recover skips the frame with a log entry.
void RenderFrame(bool presentNow);
void PresentFrame();
void DrawDisplayOverlays(int displayIndex);
// Only the main display is drawn.
bool IsDisplayActive(int displayIndex);

struct PlayerFrameStats
{
    uint32_t frameCount;
    uint32_t renderedFrames;
    uint32_t skippedFrames;
    uint32_t reserved;
};

const PlayerFrameStats& GetPlayerFrameStats();
