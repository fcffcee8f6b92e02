#pragma once

// The touch table: touches reported by the shell at any moment between frames become, once per
// frame, a stable numbered list with finger ids, phases, and position, movement and time
// accumulated since the previous frame. 128 slots in static storage; nothing is allocated per
// touch or per frame. Main thread.

#include "Platform/Touches/PlatformTouch.h"

#include <cstdint>
#include <vector>

struct Touch
{
    int32_t fingerId;
    float position[2];
    float rawPosition[2];
    float positionDelta[2];
    float timeDelta;
    int32_t tapCount;
    int32_t phase;
    int32_t type;
    float pressure;
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle;
    float azimuthAngle;
};
static_assert(sizeof(Touch) == 68, "the script side reads the touch record directly");

enum { kMaxTouchSlots = 128 };

// Shell entries: the changed touches and the event's set of all touches.
void ZolvaSendTouchesBegin(const std::vector<zplatform::PlatformTouch*>& changed, const zplatform::PlatformTouchEvent& event);
void ZolvaSendTouchesEnded(const std::vector<zplatform::PlatformTouch*>& changed, const zplatform::PlatformTouchEvent& event);
void ZolvaSendTouchesCancelled(const std::vector<zplatform::PlatformTouch*>& changed, const zplatform::PlatformTouchEvent& event);
void ZolvaSendTouchesMoved(const std::vector<zplatform::PlatformTouch*>& changed, const zplatform::PlatformTouchEvent& event);
void ZolvaProcessTouchEvent(const std::vector<zplatform::PlatformTouch*>& changed, const zplatform::PlatformTouchEvent& event);
// 0 ignores the view's touches, 1 locates them in the main rendering view, else unregisters.
void ZolvaSetViewTouchMode(zplatform::PlatformView* view, int mode);
// The shell's main rendering view.
void ZolvaSetMainRenderingView(zplatform::PlatformView* view);
// A scripted mouse (the shell's session lines): the pointer at a point of the main view, given in
// the view's points, and a turn of the scroll wheel for the coming frame.
void ZolvaSetScriptedMousePosition(float pointX, float pointY);
void ZolvaAddScrollDelta(float dx, float dy);

// Also creates the event-based input system's backend when the player settings ask for it.
void ZolvaInitializeInput(bool disableOldInputManagerSupport);
void ZolvaShutdownInput();
void ResetAllTouches();
void ZolvaUpdateTouchesForFrame();
unsigned ZolvaGetTouchCount();
bool ZolvaGetTouch(unsigned index, Touch& out);
unsigned ZolvaGetActiveTouchCount();
bool ZolvaIsTouchPressureSupported();
bool ZolvaIsMultiTouchEnabled();
bool ZolvaIsMousePresent();
// The current touch frame number (1 after a reset).
uint32_t ZolvaGetTouchFrameNumber();
// Live slots (holding a platform touch), for tests.
int ZolvaGetLiveTouchSlotCount();

// The mouse simulation of the frame's touches (display 0 from the frame update).
void SimulateMouseWithTouches(int displayIndex);
